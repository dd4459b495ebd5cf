#!/bin/sh
# Installs the Debian packages that Fich builds and tests with and that
# this machine lacks, through sudo when not run as root. `make run` calls
# it as `tools/setup.sh run` (what a Release build needs); `make test` and
# .ci/run as `tools/setup.sh test` (the tests' needs as well).
set -eu

need="g++ cmake make libncurses-dev libutf8proc-dev"
case "${1:-test}" in
  run) ;;
  # groff-base renders the manual page for its test.
  test) need="$need libgtest-dev tmux groff-base" ;;
  *)
    echo "usage: tools/setup.sh [run|test]" >&2
    exit 2
    ;;
esac

if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
  echo "tools/setup.sh: not a Debian system; make sure these are installed: $need" >&2
  exit 0
fi

missing=""
for p in $need; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
    missing="$missing $p"
done
[ -n "$missing" ] || exit 0

echo "installing:$missing"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "tools/setup.sh: not root and no sudo: install as root:$missing" >&2
    exit 1
  fi
  sudo="sudo"
fi
$sudo apt-get update -q
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q $missing
