#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs every test: the plain build, the same suite
# under AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer, then the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
BUILD=$BUILD ./scripts/build.sh
ctest --test-dir "$BUILD" --output-on-failure -j "$(nproc)"

# The sanitizer build: gcc, like the plain one (and like Qt here, which is not instrumented).
SANITIZE_BUILD=${SANITIZE_BUILD:-build-asan}
cmake -S . -B "$SANITIZE_BUILD" -G Ninja -DZUVA_SANITIZE=ON >/dev/null
cmake --build "$SANITIZE_BUILD"
ctest --test-dir "$SANITIZE_BUILD" --output-on-failure -j "$(nproc)"

./scripts/fuzz.sh  # libFuzzer targets for about a minute each; skipped without clang
