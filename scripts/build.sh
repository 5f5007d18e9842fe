#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine and builds everything into $BUILD (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
BUILD=${BUILD:-build}
cmake -S . -B "$BUILD" -G Ninja
cmake --build "$BUILD"
