#!/usr/bin/env bash
# Draws the pictures that the client carries inside its executable: the five interface icons, the four QR-code
# cards and the application icon (also as app-icon.ico). The build uses the committed files; run this again only to change a picture,
# e.g. after changing ZUVA_SUPPORT_NUMBER:   ZUVA_SUPPORT_NUMBER=1234567890 resources/make-images.sh
# Needs ImageMagick, qrencode and the Noto Sans CJK fonts (all installed by scripts/setup.sh). The output is the
# same on every run (no time stamps are written).
set -euo pipefail
cd "$(dirname "$0")"

SUPPORT_NUMBER=${ZUVA_SUPPORT_NUMBER:-2850061234}
ALIPAY_TEXT=${ZUVA_ALIPAY_TEXT:-ZUVA-PAY-ALIPAY-DEMO}
WECHATPAY_TEXT=${ZUVA_WECHATPAY_TEXT:-ZUVA-PAY-WECHAT-DEMO}

FONT=Noto-Sans-CJK-SC
FONT_BOLD=Noto-Sans-CJK-SC-Bold
for f in "$FONT" "$FONT_BOLD"; do
  convert -list font | grep -q "Font: $f\$" || { echo "make-images: font $f not found (apt-get install fonts-noto-cjk)" >&2; exit 1; }
done
command -v qrencode >/dev/null || { echo "make-images: qrencode not found" >&2; exit 1; }

TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

BLUE='#2B7BF3'      # main colour of the icons
BLUE_DARK='#1B5FCF'
GREEN='#17B26A'
AMBER='#F59E0B'
INK='#1F2937'       # text on the cards
GREY='#6B7280'

PNG_OUT=(-depth 8 -strip -define "png:exclude-chunks=date,time")
JPG_OUT=(-strip -quality 93 -sampling-factor 1x1 -interlace none)

# icon FILE WIDTH HEIGHT MVG: draws MVG (in output pixels) four times larger and scales it down, for smooth edges.
icon() {
  local file=$1 w=$2 h=$3 mvg=$4
  convert -size $((w * 4))x$((h * 4)) xc:none -draw "scale 4,4 $mvg" \
    -filter Triangle -resize "${w}x${h}!" "${PNG_OUT[@]}" "PNG32:$file"
}

# Software library: a grid of four apps, one of them a different shape.
icon soft.png 132 136 "
  fill '$BLUE' stroke none
  roundrectangle 8,10 60,62 13,13
  roundrectangle 8,74 60,126 13,13
  roundrectangle 72,74 124,126 13,13
  fill '$GREEN'
  circle 98,36 98,9"

# Download tasks: a list whose last line makes room for a round download badge.
icon downloadlist.png 132 132 "
  fill '$BLUE' stroke none
  circle 16,22 16,30
  roundrectangle 34,14 122,30 8,8
  circle 16,56 16,64
  roundrectangle 34,48 122,64 8,8
  circle 16,90 16,98
  roundrectangle 34,82 64,98 8,8
  fill '$GREEN'
  circle 100,100 100,70
  fill none stroke white stroke-width 7 stroke-linecap round stroke-linejoin round
  line 100,84 100,114
  polyline 88,103 100,115 112,103"

# Remote service: a support headset with a microphone.
icon Remote.png 132 134 "
  fill none stroke '$BLUE' stroke-width 11 stroke-linecap round
  arc 18,16 114,112 180,360
  fill '$BLUE' stroke none
  roundrectangle 8,60 38,104 12,12
  roundrectangle 94,60 124,104 12,12
  fill none stroke '$BLUE_DARK' stroke-width 7 stroke-linecap round
  path 'M 109,102 Q 109,124 84,124'
  fill '$BLUE_DARK' stroke none
  roundrectangle 62,116 88,132 8,8"

# Pause (shown on the button of a running task).
icon Pause.png 132 131 "
  fill '$AMBER' stroke none
  circle 66,65.5 66,3.5
  fill white
  roundrectangle 44,37 59,94 5,5
  roundrectangle 73,37 88,94 5,5"

# Download (shown on the button of an idle or finished task).
icon download.png 132 132 "
  fill '$BLUE' stroke none
  circle 66,66 66,4
  fill none stroke white stroke-width 11 stroke-linecap round stroke-linejoin round
  line 66,32 66,80
  polyline 45,60 66,81 87,60
  line 42,98 90,98"

# Application icon: a blue tile with the app grid, the last app being a download badge.
convert -size 1024x1024 gradient:'#4C9BFF'-'#1E5FD8' \
  \( -size 1024x1024 xc:black -fill white -draw "roundrectangle 32,32 991,991 220,220" \) \
  -alpha off -compose CopyOpacity -composite -compose Over \
  -draw "scale 4,4 fill white stroke none
         roundrectangle 56,56 118,118 16,16
         roundrectangle 138,56 200,118 16,16
         roundrectangle 56,138 118,200 16,16
         fill '$GREEN' circle 169,169 169,132
         fill none stroke white stroke-width 10 stroke-linecap round stroke-linejoin round
         line 169,150 169,187
         polyline 155,174 169,188 183,174" \
  -filter Triangle -resize 256x256! "${PNG_OUT[@]}" PNG32:app-icon.png
# The same picture as the Windows program file's icon.
./make-icon.sh

# qr TEXT SIZE: writes $TMP/qr.png, a QR code of TEXT as large as fits in SIZE pixels with whole-pixel modules.
qr() {
  local text=$1 size=$2 modules scale
  qrencode -l M -m 0 -s 1 -t PNG -o "$TMP/qr1.png" -- "$text"
  modules=$(identify -format %w "$TMP/qr1.png")
  scale=$((size / modules))
  qrencode -l M -m 0 -s "$scale" -t PNG -o "$TMP/qr.png" -- "$text"
}

# card FILE W H MARGIN RADIUS HEADER_H COLOUR QR_TEXT QR_SIZE QR_TOP TITLE TITLE_PT SUBTITLE SUB_PT [TEXT PT COLOUR Y FONT]...
# A light page with a white rounded card: coloured header with title and subtitle, the QR code, then text lines.
card() {
  local file=$1 w=$2 h=$3 m=$4 r=$5 hh=$6 colour=$7 qrtext=$8 qrsize=$9 qrtop=${10} title=${11} tpt=${12} sub=${13} spt=${14}
  shift 14
  qr "$qrtext" "$qrsize"
  local qw; qw=$(identify -format %w "$TMP/qr.png")
  local args=(-size "${w}x${h}" xc:'#EEF2F7'
    -fill white -draw "roundrectangle $m,$m $((w - m - 1)),$((h - m - 1)) $r,$r"
    -fill "$colour" -draw "roundrectangle $m,$m $((w - m - 1)),$((m + hh + r)) $r,$r"
    -fill white -draw "rectangle $m,$((m + hh)) $((w - m - 1)),$((m + hh + r + 1))"
    -gravity north
    -font "$FONT_BOLD" -pointsize "$tpt" -fill white -annotate +0+$((m + hh * 16 / 100)) "$title"
    -font "$FONT" -pointsize "$spt" -fill '#FFFFFFE0' -annotate +0+$((m + hh * 64 / 100)) "$sub"
    "$TMP/qr.png" -gravity north -geometry +0+$((qrtop + (qrsize - qw) / 2)) -composite)
  while (($#)); do
    args+=(-font "$5" -pointsize "$2" -fill "$3" -annotate +0+"$4" "$1")
    shift 5
  done
  convert "${args[@]}" "${JPG_OUT[@]}" "$TMP/card.jpg"
  mv "$TMP/card.jpg" "$file"
  printf '%s\t%s\n' "$file" "$qrtext" >>"$TMP/qr-texts.txt"
}

# Support cards. The client paints its own two-line note near the bottom edge, so the lower part stays plain.
card "客服1QQ.jpg" 600 1089 20 28 150 '#12B7F5' "QQ:$SUPPORT_NUMBER" 480 214 \
  "QQ 客服" 54 "Zuva资源库 在线客服" 28 \
  "QQ号：$SUPPORT_NUMBER" 40 "$INK" 722 "$FONT_BOLD" \
  "扫一扫上面的二维码，添加客服QQ好友" 27 "$GREY" 786 "$FONT"

card "客服2微信.jpg" 600 819 16 26 124 '#07C160' "WeChat:$SUPPORT_NUMBER" 380 170 \
  "微信客服" 50 "Zuva资源库 在线客服" 26 \
  "微信号：$SUPPORT_NUMBER" 36 "$INK" 568 "$FONT_BOLD" \
  "扫一扫上面的二维码，添加客服微信" 25 "$GREY" 624 "$FONT"

# Payment cards: sample codes only, and they say so.
card "alipay_公司.jpg" 1080 1680 36 48 270 '#1677FF' "$ALIPAY_TEXT" 760 390 \
  "支付宝" 100 "扫码向 Zuva资源库 付款" 46 \
  "Zuva资源库" 64 "$INK" 1190 "$FONT_BOLD" \
  "示例收款码 · 仅供演示" 52 '#E5484D' 1300 "$FONT_BOLD" \
  "这不是真实的付款二维码，请勿付款" 40 "$GREY" 1390 "$FONT" \
  "付款前请先联系客服确认" 40 "$GREY" 1460 "$FONT"

card "weixinpay.jpg" 600 814 16 26 130 '#07C160' "$WECHATPAY_TEXT" 400 180 \
  "微信支付" 52 "扫码向 Zuva资源库 付款" 26 \
  "Zuva资源库" 36 "$INK" 604 "$FONT_BOLD" \
  "示例收款码 · 仅供演示" 30 '#E5484D' 664 "$FONT_BOLD" \
  "这不是真实的付款二维码，请勿付款" 24 "$GREY" 720 "$FONT"

# What each QR code holds; the build compares it with ZUVA_SUPPORT_NUMBER.
mv "$TMP/qr-texts.txt" qr-texts.txt

identify -format '%f %wx%h\n' soft.png downloadlist.png Remote.png Pause.png download.png app-icon.png \
  "客服1QQ.jpg" "客服2微信.jpg" "alipay_公司.jpg" weixinpay.jpg
