#!/usr/bin/env bash
# Writes app-icon.ico, the icon of the Windows program file, from app-icon.png: an icon file holding that
# picture as its one 256 x 256, 32-bit image, stored as PNG (as Windows reads icons of that size). The build
# uses the committed file; make-images.sh runs this after drawing app-icon.png. Needs bash and coreutils only.
set -euo pipefail
cd "$(dirname "$0")"

# le32 N: N as four little-endian bytes.
le32() {
  local n=$1 i
  for i in 0 8 16 24; do
    printf "\\$(printf '%03o' $(((n >> i) & 255)))"
  done
}

png=app-icon.png
[ "$(od -An -tu1 -j16 -N8 "$png" | tr -s ' ')" = " 0 0 1 0 0 0 1 0" ] || {
  echo "make-icon: $png is not 256 x 256" >&2
  exit 1
}
{
  printf '\0\0\1\0\1\0'        # reserved, type 1 (icon), one image
  printf '\0\0\0\0\1\0\40\0'   # width and height 256 (written as 0), no palette, reserved, 1 plane, 32 bits
  le32 "$(stat -c %s "$png")"  # bytes of the image
  le32 22                      # where it starts: after this header and the one directory entry
  cat "$png"
} >app-icon.ico.new
mv app-icon.ico.new app-icon.ico
