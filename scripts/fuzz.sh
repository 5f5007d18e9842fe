#!/usr/bin/env bash
# Builds every libFuzzer target (fuzz_<name>, wherever the build defines one) with clang, AddressSanitizer
# and UndefinedBehaviorSanitizer in a build directory of its own, and runs each for a bounded time from its
# seeds in tests/<area>/fuzz/<name>_seeds/, all at once (they are independent). Skipped when clang or its
# fuzzer runtime is missing. FUZZ_SECONDS sets the time per target (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
build=${FUZZ_BUILD:-build-fuzz}

probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$probe/p.cpp"
if ! command -v clang++ >/dev/null ||
   ! clang++ -fsanitize=fuzzer,address,undefined "$probe/p.cpp" -o "$probe/p" 2>/dev/null; then
  echo "fuzz: clang with libFuzzer not available, skipped"
  exit 0
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DZUVA_FUZZ=ON >/dev/null
# Every target the build knows by a fuzz_ name; only they and what they use are built.
mapfile -t targets < <(cmake --build "$build" --target help | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\): .*/\1/p' |
                       grep -Ev '_autogen(_timestamp_deps)?$' | sort -u)
if ((${#targets[@]} == 0)); then
  echo "fuzz: no fuzz targets defined" >&2
  exit 1
fi
cmake --build "$build" --target "${targets[@]}"

# Targets that go through a file are several times faster on a memory file system.
tmp=${TMPDIR:-/tmp}
[ -d /dev/shm ] && [ -w /dev/shm ] && tmp=/dev/shm

run() { # target: runs it from its seeds, output in $build/fuzz/<target>/log
  local name=${1#fuzz_} dir="$build/fuzz/$1" exe seeds
  exe=$(find "$build" -type f -name "$1" -perm -u+x -print -quit)
  seeds=$(find tests -type d -path "tests/*/fuzz/${name}_seeds" -print -quit)
  if [ -z "$exe" ] || [ -z "$seeds" ]; then
    echo "fuzz: $1: no executable or no tests/<area>/fuzz/${name}_seeds" >"$dir/log"
    return 1
  fi
  mkdir -p "$dir/corpus" "$dir/artifacts"
  TMPDIR=$tmp "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$dir/artifacts/" "$dir/corpus" "$seeds" >"$dir/log" 2>&1
}

echo "fuzz: ${targets[*]} for ${seconds}s each, in parallel"
declare -A pids
for t in "${targets[@]}"; do
  mkdir -p "$build/fuzz/$t"
  run "$t" &
  pids[$t]=$!
done
failed=0
for t in "${targets[@]}"; do
  if wait "${pids[$t]}"; then
    echo "fuzz: $t: $(sed -n 's/^stat::number_of_executed_units: *//p' "$build/fuzz/$t/log") runs, no finding"
  else
    failed=1
    echo "fuzz: $t FAILED (artifacts in $build/fuzz/$t/artifacts/); the end of its log:"
    tail -n 60 "$build/fuzz/$t/log"
  fi
done
exit $failed
