#!/bin/bash
# Runs two built fich programs side by side and tells whether they behave
# alike: the same key scripts (headless, keys on standard input) and the
# same subcommand runs, each in a fresh folder with the same starting
# files, and compares what each left: the screen (FICH_SCREEN), the
# folder's files, the printer output (FICH_PRINTER, FICH_PRINTER2),
# standard output, standard error and the exit status. One line per
# script; the exit status is 1 when any script differs, 2 on a usage or
# set-up error.
#
# By hand only, never in `make test`. To check a change against the commit
# it starts from (BASE):
#   git worktree add /tmp/fich-old BASE
#   cmake -S /tmp/fich-old -B /tmp/fich-old/build -DCMAKE_BUILD_TYPE=Release -DFICH_TESTS=OFF
#   cmake --build /tmp/fich-old/build -j 4
#   tests/compare/run_side_by_side.sh /tmp/fich-old/build/fich build/fich
#   git worktree remove --force /tmp/fich-old
# KEEP=1 keeps the runs' folders (named on standard error) for a look.
#
# The scripts are the files of scripts/ beside this one:
#   NAME.keys  key bytes as printf's %b reads them (\r Enter, \033 Esc, \0H
#              Up, \x00 for a NUL before a digit); lines that start with #
#              are left out, and so are the line ends. Each line is a step:
#              the keys of the first line are run, then those of the first
#              two, and so on, each from a fresh folder, and the screen and
#              the folder after each step are compared; so a line ends where
#              a screen worth comparing stands (a message, a prompt).
#   NAME.args  subcommand runs, one a line, its arguments as the shell
#              splits them; run one after the other in the same folder,
#              each with its standard input from NAME.input when that
#              exists, else empty. Lines that start with # are left out.
# The starting folder holds the texts of start/ and the card files that
# the old program's create and import make of them (so both start alike):
#   CARDS.fic  200-byte records, margin 60, one per line of cards.txt
#   P.fic, S.fic  100-byte records, one per line of people.txt
#   NOTES.TXT  a DOS text without an index
#   b/P.fic    a copy of P.fic with its index in drive b: (FICH_DRIVE_B)
set -u

if [ $# -ne 2 ] || [ ! -x "$1" ] || [ ! -x "$2" ]; then
  echo "usage: $0 OLD_FICH NEW_FICH (two built fich programs)" >&2
  exit 2
fi
old=$(realpath "$1")
new=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d /tmp/fich-side-XXXXXX) || exit 2
if [ "${KEEP:-0}" = 1 ]; then
  echo "the runs stay in $tmp" >&2
else
  trap 'rm -rf "$tmp"' EXIT
fi

# The starting folder, made once.
start=$tmp/start
mkdir -p "$start/b"
cp "$here"/start/* "$start/"
(
  cd "$start" &&
    "$old" create CARDS.fic --record-length 200 --margin 60 &&
    "$old" import --end '\n' cards.txt CARDS.fic &&
    "$old" create P.fic --record-length 100 &&
    "$old" import --end '\n' people.txt P.fic &&
    "$old" create S.fic --record-length 100 &&
    "$old" import --end '\n' people.txt S.fic &&
    cp P.fic P.map b/
) >"$tmp/start.log" 2>&1 || {
  echo "the starting files cannot be made:" >&2
  cat "$tmp/start.log" >&2
  exit 2
}

# Runs `program` once in $tmp/run/work (always the same path, so that no
# folder name differs), its standard input from `input` and `args` as its
# arguments, and puts what it gave out (standard output and error, exit
# status, the screen and both printers' output) in $tmp/run/TAG/.
run_once() {
  local program=$1 input=$2 tag=$3
  shift 3
  local out=$tmp/run
  mkdir -p "$out/$tag"
  (
    cd "$out/work" || exit 2
    unset NO_COLOR FICH_PRINTER3
    export FICH_SCREEN=$out/$tag/screen.txt FICH_PRINTER=$out/$tag/printer1.txt \
      FICH_PRINTER2=$out/$tag/printer2.txt FICH_DRIVE_B=$out/work/b ESCDELAY=50
    "$program" "$@" <"$input" >"$out/$tag/stdout" 2>"$out/$tag/stderr"
    echo $? >"$out/$tag/status"
  )
}

# Runs `program` on the script `script`, leaving in $tmp/run one folder
# per run: for a key script, one for the keys of its first line, of its
# first two lines and so on, each run in a fresh starting folder and with
# that folder as it was left (so the screen and files after each step are
# compared); for subcommands, one per line, run one after the other in
# one folder, which is kept at the end.
run() {
  local program=$1 script=$2
  local out=$tmp/run n=0 line tag keys=""
  rm -rf "$out"
  mkdir -p "$out"
  case $script in
    *.keys)
      while IFS= read -r line || [ -n "$line" ]; do
        case $line in '#'*) continue ;; esac
        n=$((n + 1))
        tag=$(printf 'step%02d' "$n")
        keys+=$line
        cp -r "$start" "$out/work"
        printf '%b' "$keys" >"$out/keys"
        run_once "$program" "$out/keys" "$tag"
        mv "$out/work" "$out/$tag/work"
      done <"$script"
      rm -f "$out/keys"
      ;;
    *.args)
      local input=/dev/null
      [ -e "${script%.args}.input" ] && input=${script%.args}.input
      cp -r "$start" "$out/work"
      while IFS= read -r line || [ -n "$line" ]; do
        case $line in '#'* | '') continue ;; esac
        n=$((n + 1))
        eval "set -- $line"
        run_once "$program" "$input" "$(printf 'run%02d' "$n")" "$@"
      done <"$script"
      ;;
  esac
}

differ=0
for script in "$here"/scripts/*.keys "$here"/scripts/*.args; do
  [ -e "$script" ] || continue
  name=$(basename "$script")
  run "$old" "$script"
  rm -rf "$tmp/old"
  mv "$tmp/run" "$tmp/old"
  run "$new" "$script"
  rm -rf "$tmp/new"
  mv "$tmp/run" "$tmp/new"
  if diff -rq "$tmp/old" "$tmp/new" >"$tmp/diff" 2>&1; then
    printf '%-22s identical (exit %s)\n' "$name" "$(cat "$tmp"/new/*/status | tr '\n' ' ' | sed 's/ $//')"
  else
    # What differs, by name: "step03/screen.txt", "run02/status", ...
    printf '%-22s DIFFERS: %s\n' "$name" "$(sed -E "s#^Files $tmp/old/([^ ]+) and .*#\1#; s#^Only in $tmp/(old|new)/?([^:]*): #only in \1: \2/#" "$tmp/diff" | tr '\n' ' ')"
    differ=1
    if [ "${KEEP:-0}" = 1 ]; then
      mv "$tmp/old" "$tmp/old.$name"
      mv "$tmp/new" "$tmp/new.$name"
    fi
  fi
done
exit $differ
