#!/usr/bin/env bash
# Draws the intro movie "intro.mp4" into the application's resources folder with FFmpeg's own
# sources and filters: a short movie that shows how a round is played, in the colours of the
# game's box. No sound. The movie screen shows a landscape movie turned a quarter clockwise onto
# the portrait screen, so the scenes are drawn upright in portrait and then stored turned a
# quarter the other way: they read upright on the screen.
#
#   make-intro-movie.sh <resources folder>
set -euo pipefail
output=${1:?usage: make-intro-movie.sh <resources folder>}
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
serif=/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf
[ -f "$font" ] && [ -f "$serif" ] || { echo "make-intro-movie.sh: the DejaVu fonts are missing (fonts-dejavu-core)" >&2; exit 1; }
mkdir -p "$output"

# Four scenes of one second each; every text fades in over a fifth of a second. The texts hold no
# colons, which the filter syntax would take for option separators.
text() {  # text, size, y, start, end, font[, colour]
  printf "drawtext=fontfile=%s:text='%s':fontsize=%s:fontcolor=%s:x=(w-text_w)/2:y=%s:" "$6" "$1" "$2" "${7:-0xFAEED0}" "$3"
  printf "shadowcolor=0x00000088:shadowx=2:shadowy=2:enable='between(t,%s,%s)':alpha='min(1,(t-%s)*5)'" "$4" "$5" "$4"
}
filters=(
  "drawbox=x=12:y=12:w=iw-24:h=ih-24:color=0xF0A080@0.9:t=3"
  "drawbox=x='(iw-260)/2':y=196:w=260:h=120:color=0xFAEED0@0.95:t=fill:enable='between(t,1,4)'"
  "$(text 'Brovix' 64 '(h-text_h)/2' 0 1 "$serif")"
  "$(text 'Hold the deck' 28 92 1 4 "$font")"
  "$(text 'to your forehead' 28 128 1 4 "$font")"
  "$(text 'Elephant' 40 236 1 2 "$font" 0xB0281E)"
  "$(text 'Guitar' 40 236 2 3 "$font" 0xB0281E)"
  "$(text 'Rainbow' 40 236 3 4 "$font" 0xB0281E)"
  "$(text 'Friends give clues' 24 400 1 2 "$font")"
  "$(text 'Got it? Tilt down!' 24 400 2 3 "$font")"
  "$(text 'Pass? Tilt up!' 24 400 3 4 "$font")"
  "transpose=2"
)
filter=$(IFS=,; echo "${filters[*]}")
ffmpeg -hide_banner -loglevel error -y \
  -f lavfi -i "color=c=0xB0281E:s=320x568:r=24:d=4" \
  -vf "$filter" \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p -movflags +faststart -an \
  "$output/intro.mp4"
