#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
BUILD=$BUILD ./scripts/build.sh
ctest --test-dir "$BUILD" --output-on-failure -j "$(nproc)"
./scripts/fuzz.sh  # libFuzzer targets for about a minute each; skipped without clang
