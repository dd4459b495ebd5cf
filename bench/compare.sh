#!/usr/bin/env bash
# The comparison run behind `make bench`: Fich headless against GNU grep,
# SQLite FTS5 (trigram tokenizer) and ripgrep when present, whole process,
# warm cache, runs alternating, medians and ratios; the same cards as a
# UTF-8 card file with accented names against the code page 437 ones and
# FTS5.
#
# Usage: bench/compare.sh [BUILD_FOLDER] [DATA_FOLDER]
#   BUILD_FOLDER  a Release build with the tests (fich, fich_bench_data), default build
#   DATA_FOLDER   where the generated data lives (kept for the next run), default /tmp/fich-bench
# Environment: BIG=1 also searches 2,000,000 cards; RUNS (default 7) runs of each;
#   TEXT_MB the size of the text file indexed (default 100, 500 with BIG=1).
set -u

build=$(cd "${1:-build}" && pwd) || exit 1
data=${2:-/tmp/fich-bench}
runs=${RUNS:-7}
big=${BIG:-0}
if [ "$big" = 1 ]; then text_mb=${TEXT_MB:-500}; else text_mb=${TEXT_MB:-100}; fi
fich=$build/fich
generate=$build/fich_bench_data
timer=$build/fich_bench_time
for tool in "$fich" "$generate" "$timer"; do
  [ -x "$tool" ] || { echo "compare.sh: no $tool (build Release with FICH_TESTS=ON)" >&2; exit 1; }
done

# sqlite3 and GNU grep come from Debian packages when missing.
missing=""
command -v sqlite3 >/dev/null || missing="$missing sqlite3"
grep --version 2>/dev/null | grep -q GNU || missing="$missing grep"
if [ -n "$missing" ]; then
  echo "installing:$missing"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -q && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q $missing
fi
command -v sqlite3 >/dev/null || { echo "compare.sh: sqlite3 is missing" >&2; exit 1; }
have_rg=0
command -v rg >/dev/null && have_rg=1

mkdir -p "$data" || exit 1
data=$(cd "$data" && pwd)
times=$data/times
rm -rf "$times"
mkdir -p "$times"
export FICH_SCREEN=/dev/null

# The keys: a rare term (20 hits at 200,000 cards), an AND, an OR, no hit.
fich_keys=("zanzibar" "zanzibar&harbour" "zanzibar|quixotic" "xylophonist")
fts_keys=('"zanzibar"' '"zanzibar" AND "harbour"' '"zanzibar" OR "quixotic"' '"xylophonist"')
key_names=(rare and or none)
# Enough "Search" answers for every hit's browse menu; the rest fall into
# the key prompt, and Fich ends when the input runs out.
continues=$(printf 'S%.0s' $(seq 1 200))

# Runs program "${@:3}" once in the current folder, its standard input
# from file $2, and appends its wall time (ms) to $times/$1 and its peak
# resident memory (KiB) to $times/$1.peak. The launcher times the program
# alone, from just before its start to its end: a shell's own fork and
# wait would add about as much as a search takes to every figure. The
# output goes to a file: GNU grep stops at its first match when it writes
# to /dev/null.
measure() {
  local name=$1 input=$2
  shift 2
  local ms status kib
  read -r ms status kib < <("$timer" "$input" "$times/out" "$@")
  # Fich ends with 2 when its keys run out; anything else is a failed run.
  if [ -z "$status" ] || [ "$status" -gt 2 ]; then
    echo "compare.sh: $name ended with status ${status:-unknown}" >&2
    failures=$((failures + 1))
  fi
  echo "$ms" >>"$times/$name"
  echo "$kib" >>"$times/$name.peak"
}

# The median of $times/$1, in ms.
median() {
  sort -n "$times/$1" | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "-"; exit }
    if (NR % 2) printf "%.2f", v[(NR + 1) / 2]; else printf "%.2f", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Drops files "$@" from the page cache and reads each back once, so that
# every tool finds its files as a read from disk leaves them: files just
# written in small pieces (the generated data) are held in small pages,
# which makes every tool's reads of them slower than they are after any
# read from disk.
warm() {
  local f
  for f in "$@"; do
    sync "$f" && dd if="$f" iflag=nocache count=0 status=none
    cat "$f" >/dev/null
  done
}

# The highest peak resident memory (KiB) of the runs of $times/$1.
peak() { sort -n "$times/$1.peak" | tail -1; }

ratio() {
  if [ "$1" = - ] || [ "$2" = - ]; then echo -; else awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; fi
}

peaks=()
failures=0

# Generates (once) the cards at $1 in $data/n$1, with the FTS5 database.
prepare() {
  local dir=$data/n$1
  if [ ! -s "$dir/cards.db" ]; then
    echo "generating $1 cards in $dir"
    rm -rf "$dir" && mkdir -p "$dir" || exit 1
    "$generate" "$dir" "$1" || exit 1
    # Built under another name, so that an interrupted build is not taken
    # for a finished one.
    (cd "$dir" && sqlite3 cards.db.new <<'SQL'
CREATE VIRTUAL TABLE cards USING fts5(body, tokenize='trigram');
.mode tabs
.import cards.txt cards
SQL
    ) && mv "$dir/cards.db.new" "$dir/cards.db" || exit 1
  fi
}

# The searches at $1 cards, alternating, one warm-up of each first.
search_size() {
  local n=$1
  prepare "$n"
  cd "$data/n$n" || exit 1
  warm BENCH.fic BENCH.map cards.txt cards.db
  echo "searching $n cards: $runs runs of each"
  local r i
  # Fich takes its keys from a file, as a script of keys would be given.
  for i in 0 1 2 3; do
    printf ' FOBENCH\rS%s\r%s' "${fich_keys[$i]}" "$continues" >"$times/keys.$i"
  done
  for r in $(seq 0 "$runs"); do
    for i in 0 1 2 3; do
      local tag=$n.${key_names[$i]}
      [ "$r" = 0 ] && tag=warm
      measure "fich.$tag" "$times/keys.$i" "$fich"
      measure "fts5.$tag" /dev/null sqlite3 cards.db \
        "SELECT rowid, body FROM cards WHERE cards MATCH '${fts_keys[$i]}';"
      if [ "$i" = 0 ] || [ "$i" = 3 ]; then
        measure "grep.$tag" /dev/null grep -ciF "${fich_keys[$i]}" cards.txt
        [ "$have_rg" = 1 ] && measure "rg.$tag" /dev/null rg -ciF "${fich_keys[$i]}" cards.txt
      fi
    done
  done
  for i in 0 1 2 3; do
    peaks+=("search $n ${key_names[$i]}: fich $(peak "fich.$n.${key_names[$i]}") KiB, FTS5 $(peak "fts5.$n.${key_names[$i]}") KiB")
  done
  printf '\n%-22s %10s %10s %10s %10s %11s %11s\n' "cards $n, key" fich FTS5 grep rg fich/FTS5 fich/grep
  for i in 0 1 2 3; do
    local k=$n.${key_names[$i]} f s g rgm
    f=$(median "fich.$k")
    s=$(median "fts5.$k")
    g=-; rgm=-
    [ -s "$times/grep.$k" ] && g=$(median "grep.$k")
    [ -s "$times/rg.$k" ] && rgm=$(median "rg.$k")
    printf '%-22s %10s %10s %10s %10s %11s %11s\n' "${key_names[$i]} ${fich_keys[$i]}" \
      "$f" "$s" "$g" "$rgm" "$(ratio "$f" "$s")" "$(ratio "$f" "$g")"
  done
  echo
  cd "$data" || exit 1
}

# Generates (once) the cards at $1 as a UTF-8 card file with accented
# names in $data/u$1, with their FTS5 database: the trigram tokenizer with
# remove_diacritics where this SQLite offers it (3.45 on), plain trigram
# otherwise (its name is kept in the folder's "tokenizer").
prepare_utf8() {
  local dir=$data/u$1
  if [ ! -s "$dir/cards.db" ]; then
    echo "generating $1 UTF-8 cards in $dir"
    rm -rf "$dir" && mkdir -p "$dir" || exit 1
    "$generate" --utf8 "$dir" "$1" || exit 1
    local tokenizer="trigram remove_diacritics 1"
    sqlite3 :memory: "CREATE VIRTUAL TABLE t USING fts5(b, tokenize='$tokenizer');" 2>/dev/null ||
      tokenizer=trigram
    echo "$tokenizer" >"$dir/tokenizer"
    (cd "$dir" && sqlite3 cards.db.new <<SQL
CREATE VIRTUAL TABLE cards USING fts5(body, tokenize='$tokenizer');
.mode tabs
.import cards.txt cards
SQL
    ) && mv "$dir/cards.db.new" "$dir/cards.db" || exit 1
  fi
}

# The UTF-8 cards at $1: the rare key (which folds to the accented
# zanzíbar), the accented key typed in capitals and the key with no hit,
# each next to the same key over the code page 437 cards (which hold
# zanzibar unaccented; ZANZÍBAR has a letter code page 437 lacks and is not
# searched there) and FTS5 given the key that finds the same rows.
search_utf8() {
  local n=$1
  prepare "$n"
  prepare_utf8 "$n"
  local u=$data/u$n c=$data/n$n tokenizer
  tokenizer=$(cat "$u/tokenizer")
  warm "$u/BENCH.fic" "$u/BENCH.map" "$u/cards.db" "$c/BENCH.fic" "$c/BENCH.map"
  local keys=("zanzibar" "ZANZÍBAR" "xylophonist")
  local names=(rare accented none)
  local fts=('"zanzibar"' '"zanzíbar"' '"xylophonist"')
  # Without remove_diacritics FTS5 is given the accent the cards hold.
  [ "$tokenizer" = trigram ] && fts[0]='"zanzíbar"'
  echo "searching $n UTF-8 cards: $runs runs of each (FTS5 tokenizer: $tokenizer)"
  local r i
  for i in 0 1 2; do
    printf ' FOBENCH\rS%s\r%s' "${keys[$i]}" "$continues" >"$times/ukeys.$i"
  done
  for r in $(seq 0 "$runs"); do
    for i in 0 1 2; do
      local tag=$n.${names[$i]}
      [ "$r" = 0 ] && tag=warm
      cd "$u" || exit 1
      measure "fichu.$tag" "$times/ukeys.$i" "$fich"
      measure "ftsu.$tag" /dev/null sqlite3 cards.db \
        "SELECT rowid, body FROM cards WHERE cards MATCH '${fts[$i]}';"
      if [ "$i" != 1 ]; then
        cd "$c" || exit 1
        measure "fichc.$tag" "$times/ukeys.$i" "$fich"
      fi
    done
  done
  for i in 0 1 2; do
    peaks+=("search $n UTF-8 ${names[$i]}: fich $(peak "fichu.$n.${names[$i]}") KiB, FTS5 $(peak "ftsu.$n.${names[$i]}") KiB")
  done
  printf '\n%-24s %11s %11s %11s %12s %11s\n' "UTF-8 cards $n, key" "fich UTF-8" "fich cp437" \
    "FTS5 UTF-8" "UTF-8/cp437" "fich/FTS5"
  for i in 0 1 2; do
    local k=$n.${names[$i]} f p t
    f=$(median "fichu.$k")
    t=$(median "ftsu.$k")
    p=-
    [ -s "$times/fichc.$k" ] && p=$(median "fichc.$k")
    printf '%-24s %11s %11s %11s %12s %11s\n' "${names[$i]} ${keys[$i]}" "$f" "$p" "$t" \
      "$(ratio "$f" "$p")" "$(ratio "$f" "$t")"
  done
  echo
  cd "$data" || exit 1
}

search_size 200000
[ "$big" = 1 ] && search_size 2000000
search_utf8 200000

# Building the index of 200,000 cards (and of the text file): the map is
# removed before each run, outside the timing.
work=$data/index
rm -rf "$work" && mkdir -p "$work" || exit 1
cp "$data/n200000/BENCH.fic" "$work/" || exit 1
if [ ! -s "$data/text/NOTES.TXT" ] || [ "$(cat "$data/text/size" 2>/dev/null)" != "$text_mb" ]; then
  echo "generating a text file of $text_mb MB"
  rm -rf "$data/text" && mkdir -p "$data/text" || exit 1
  "$generate" "$data/text" 1 "$text_mb" || exit 1
  echo "$text_mb" >"$data/text/size"
fi
ln -sf "$data/text/NOTES.TXT" "$work/NOTES.TXT"
cd "$work" || exit 1
warm BENCH.fic NOTES.TXT
printf ' FOBENCH\r\rY' >"$times/keys.cards"
printf ' FONOTES.TXT\r\rY1\r' >"$times/keys.text"
echo "building indexes: $runs runs of each"
for r in $(seq 1 "$runs"); do
  rm -f BENCH.map && measure build.cards "$times/keys.cards" "$fich"
  rm -f NOTES.map && measure build.text "$times/keys.text" "$fich"
done
[ -s BENCH.map ] || echo "compare.sh: the card index was not built" >&2
[ -s NOTES.map ] || echo "compare.sh: the text index was not built" >&2
rm -f BENCH.map NOTES.map
peaks+=("index build 200000 cards: fich $(peak build.cards) KiB")
peaks+=("index build $text_mb MB text: fich $(peak build.text) KiB")

# Importing a text file of 40 MB (the cards one a line) into an empty card
# file of 256-byte records: Files, Copy from S to P. The card file is
# emptied before each run, outside the timing.
imp=$data/import
if [ ! -s "$imp/NOTES.map" ] || [ ! -s "$imp/empty.fic" ]; then
  echo "generating a text file of 40 MB to import"
  rm -rf "$imp" && mkdir -p "$imp" || exit 1
  "$generate" "$imp" 0 40 || exit 1
  mv "$imp/BENCH.fic" "$imp/empty.fic" && mv "$imp/BENCH.map" "$imp/empty.map" || exit 1
  (cd "$imp" && printf ' FONOTES.TXT\r\rY1\r' | "$fich" >/dev/null 2>&1)
fi
cd "$imp" || exit 1
warm NOTES.TXT
printf ' FOBENCH\rFOSNOTES.TXT\rFCSPEY' >"$times/keys.import"
echo "importing a 40 MB text file: $runs runs"
for r in $(seq 1 "$runs"); do
  cp empty.fic BENCH.fic && cp empty.map BENCH.map || exit 1
  measure import "$times/keys.import" "$fich"
done
[ "$(stat -c %s BENCH.fic)" -gt 40000000 ] || echo "compare.sh: the import added too little" >&2
cp empty.fic BENCH.fic && cp empty.map BENCH.map || exit 1
peaks+=("import 40 MB text: fich $(peak import) KiB")
cd "$data" || exit 1

# Opening a file in a folder of 20,000 files against an empty folder.
crowd=$data/crowd
alone=$data/alone
if [ ! -s "$crowd/BENCH.map" ]; then
  rm -rf "$crowd" "$alone" && mkdir -p "$crowd" "$alone" || exit 1
  "$generate" "$alone" 1000 || exit 1
  cp "$alone"/BENCH.fic "$alone"/BENCH.map "$crowd/"
  (cd "$crowd" && seq -f 'file%05.0f.dat' 1 20000 | xargs touch)
fi
printf ' FOBENCH\r' >"$times/keys.open"
echo "opening a file: $runs runs of each"
for r in $(seq 0 "$runs"); do
  tag=open; [ "$r" = 0 ] && tag=warm
  cd "$crowd" && measure "$tag.crowd" "$times/keys.open" "$fich"
  cd "$alone" && measure "$tag.alone" "$times/keys.open" "$fich"
done
cd "$data" || exit 1

echo
printf '%-40s %10s\n' "index build 200000 cards (ms)" "$(median build.cards)"
printf '%-40s %10s\n' "index build $text_mb MB text file (ms)" "$(median build.text)"
printf '%-40s %10s\n' "import 40 MB text file (ms)" "$(median import)"
printf '%-40s %10s\n' "open in a folder of 20,000 files (ms)" "$(median open.crowd)"
printf '%-40s %10s\n' "open in an empty folder (ms)" "$(median open.alone)"
echo
echo "peak resident memory:"
for p in "${peaks[@]}"; do echo "  $p"; done
[ "$failures" = 0 ] || echo "compare.sh: $failures runs failed: their times mean nothing" >&2

if [ -x "$build/fich_micro_bench" ]; then
  echo
  "$build/fich_micro_bench" --benchmark_min_time=0.1
fi
