#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer, UndefinedBehaviorSanitizer) in a build directory
# of their own and runs each for a bounded time from its seeds. Skipped when clang or its fuzzer runtime is
# missing. FUZZ_SECONDS sets the time per target (default 60).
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
cmake --build "$build" --target fuzz_load_tasks

run() { # target seeds-folder
  local corpus="$build/fuzz/$1/corpus" artifacts="$build/fuzz/$1/artifacts/"
  mkdir -p "$corpus" "$artifacts"
  echo "fuzz: $1 for ${seconds}s"
  # Targets that go through a file are several times faster on a memory file system.
  local tmp=${TMPDIR:-/tmp}
  [ -d /dev/shm ] && [ -w /dev/shm ] && tmp=/dev/shm
  TMPDIR=$tmp UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/bin/$1" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts" "$corpus" "$2"
}
run fuzz_load_tasks tests/download/fuzz/load_tasks_seeds
