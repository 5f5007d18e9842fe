#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the client and runs it against the stand-in maker's server
# with the sample catalogue. Uses the user's display, or a virtual one (Xvfb) when there is none.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
BUILD=$BUILD ./scripts/build.sh
bin=$(realpath "$BUILD/bin")

work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT

"$bin/zuva-standin-server" --catalogue tools/sample-catalogue.xml --rate "${DEMO_RATE:-2000000}" \
    --port-file "$work/port" >"$work/server.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")
echo "stand-in maker's server on 127.0.0.1:$port"

if [ -z "${DISPLAY:-}" ]; then
  Xvfb :93 -screen 0 1280x1024x24 -noreset >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  export DISPLAY=:93
  sleep 1
  echo "no display: the client runs on the virtual display :93"
fi

# The client reaches the maker's server through the system proxy setting, pointed at the stand-in.
export http_proxy="http://127.0.0.1:$port" no_proxy=""
mkdir -p "$work/run"
cd "$work/run"    # downloads land in ./DuvArov below the current directory
"$bin/zuva"
