#!/usr/bin/env bash
# Runs one command on an X server of its own, as on a real desktop:
#   xvfb-openbox.sh [--dpi N] [--bare] -- command [args...]
# Starts Xvfb on a free display with Xft.dpi N (default 96) in the root window's resources, then the openbox
# window manager (--bare: none, a bare X server), runs the command with DISPLAY set and the xcb platform, and
# stops both servers again, whatever happens to the command. Exits with the command's exit status.
set -euo pipefail

dpi=96
wm=openbox
while (($#)); do
  case "$1" in
    --dpi) dpi=$2; shift 2 ;;
    --bare) wm=; shift ;;
    --) shift; break ;;
    *) echo "xvfb-openbox.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
(($#)) || { echo "xvfb-openbox.sh: no command" >&2; exit 2; }

work=$(mktemp -d)
xvfb_pid=
wm_pid=
stop() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 143' TERM INT HUP

# Waits up to five seconds for a condition, polling.
await() {
  local i
  for i in $(seq 100); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}
ours() {  # our server holds the display (a display taken by someone else fails our Xvfb)
  kill -0 "$xvfb_pid" 2>/dev/null && [ "$(tr -d ' ' 2>/dev/null <"/tmp/.X$display-lock")" = "$xvfb_pid" ] \
    && xprop -display ":$display" -root >/dev/null 2>&1
}
gone() { ! kill -0 "$xvfb_pid" 2>/dev/null; }

# Random display numbers far from the usual ones, so that parallel tests and other users' servers do not
# meet; a number in use makes Xvfb fail, and the next one is tried. The servers get SIGKILL if this script
# dies without its clean-up (killed by a time-out), and so does the command.
display=
for _ in $(seq 30); do
  candidate=$((300 + RANDOM % 600))
  [ -e "/tmp/.X$candidate-lock" ] && continue
  display=$candidate
  setpriv --pdeathsig KILL Xvfb ":$display" -screen 0 1920x1200x24 -noreset -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    ours && break
    gone && break
    sleep 0.05
  done
  ours && break
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=
  display=
done
if [ -z "$display" ]; then
  echo "xvfb-openbox.sh: no X server could be started" >&2
  cat "$work/xvfb.log" >&2 || true
  exit 1
fi
export DISPLAY=":$display"

# Qt reads the DPI from the root window's resources (a TAB after the colon).
printf 'Xft.dpi:\t%s\n' "$dpi" | xrdb -nocpp -load -

if [ -n "$wm" ]; then
  setpriv --pdeathsig KILL openbox --sm-disable >"$work/wm.log" 2>&1 &
  wm_pid=$!
  managed() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
  if ! await managed; then
    echo "xvfb-openbox.sh: openbox did not start" >&2
    cat "$work/wm.log" >&2 || true
    exit 1
  fi
fi

# The command learns the DPI from the server, as the client does; XFT_DPI tells it what to expect.
export QT_QPA_PLATFORM=xcb XFT_DPI=$dpi
unset QT_FONT_DPI
rc=0
setpriv --pdeathsig KILL "$@" || rc=$?
exit "$rc"
