# shellcheck shell=bash disable=SC2154
# Shared by the compare scripts, which source it from the repository's top folder after
# setting `work`, the folder the generated files and the runs' folders go to.

now() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }
min() { calc "($1 < $2) ? $1 : $2"; }

# Builds the tool alone, in release, from the sources in `source` into `dir`; further
# arguments go to the configure step.
build_tool() {
  local source=$1 dir=$2
  shift 2
  cmake -S "$source" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DLORVENK_BUILD_TESTS=OFF "$@" >/dev/null
  cmake --build "$dir" -j4 --target lorvenk >/dev/null
}

# Writes `minutes` of 48 kHz noise and its scaled copy to $work/ref.raw and $work/proc.raw.
make_noise_pair() {
  local minutes=$1
  ${CXX:-c++} -O2 -std=c++20 bench/make_noise_pair.cpp -o "$work/make_noise_pair"
  echo "== generating $minutes minutes of 48 kHz noise and its scaled copy in $work"
  "$work/make_noise_pair" "$((minutes * 60 * 48000))" "$work/ref.raw" "$work/proc.raw"
}

# Runs `binary` as "lorvenk" on the pair in the folder $work/`name`, with any further
# arguments; prints the wall time in seconds.
run_tool() {
  local name=$1 binary=$2
  shift 2
  mkdir -p "$work/$name"
  rm -f "$work/$name/results.txt"
  local start end
  start=$(now)
  (cd "$work/$name" && exec -a lorvenk "$binary" -i ../ref.raw -o ../proc.raw -t results.txt \
    -r 48000 "$@" >console.txt)
  end=$(now)
  calc "$end - $start"
}

# Prints the wall time in seconds of reading both files with cat.
run_cat() {
  local start end
  start=$(now)
  cat "$work/ref.raw" "$work/proc.raw" >/dev/null
  end=$(now)
  calc "$end - $start"
}

# Prints the peak resident memory in KB of `binary` on the pair in $work/`name`, with any
# further arguments (needs /usr/bin/time).
peak_kb() {
  local name=$1 binary=$2
  shift 2
  (cd "$work/$name" && rm -f results.txt && /usr/bin/time -f '%M' "$binary" -i ../ref.raw \
    -o ../proc.raw -t results.txt -r 48000 "$@" 2>&1 >/dev/null | tail -n 1)
}
