#!/usr/bin/env bash
# Synthesises the game's interface sounds (".caf", 44.1 kHz, 16-bit mono) into the given folder.
# Every sound is made here from tones and noise with sox: short, soft at both ends, and each
# recognisably its own. The build runs this into its resources folder.
#   tools/make-sounds.sh <output folder>
set -euo pipefail
out=${1:?usage: make-sounds.sh <output folder>}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

FORMAT=(-r 44100 -c 1 -b 16 -e signed-integer)

# part <file> <sox synth arguments...>: one piece of a sound, into the work folder.
part() {
  local file=$1; shift
  sox -V1 -n "${FORMAT[@]}" "$work/$file.wav" synth "$@"
}

# tone <file> <seconds> <frequency> [shape]: a note that rings out.
tone() {
  part "$1" "$2" "${4:-sine}" "$3" fade q 0.005 "$2" "$(awk "BEGIN { print $2 * 0.7 }")"
}

# sound <name> <work files...> [-- <effects...>]: joins the pieces into "<name>.caf".
sound() {
  local name=$1; shift
  local inputs=() effects=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do inputs+=("$work/$1.wav"); shift; done
  [ "${1:-}" = "--" ] && { shift; effects=("$@"); }
  sox -V1 "${inputs[@]}" "${FORMAT[@]}" "$work/joined.wav" ${effects[@]+"${effects[@]}"}
  sox -V1 "$work/joined.wav" "${FORMAT[@]}" -t caf "$out/$name.caf" gain -n -3 fade 0.003 0 0.01
}

# mixed <name> <work files...>: plays the pieces together.
mixed() {
  local name=$1; shift
  local inputs=()
  for piece in "$@"; do inputs+=("$work/$piece.wav"); done
  sox -V1 -m "${inputs[@]}" "${FORMAT[@]}" -t caf "$out/$name.caf" gain -n -3 fade 0.003 0 0.02
}

silence() { part "$1" "$2" sine 0 vol 0; }

# Notes (Hz).
C5=523.25; E5=659.25; G5=783.99; A5=880; C6=1046.5; E6=1318.5; G6=1568; C7=2093

# Lid and deck movements: filtered noise, the sound of card and paper.
part lid 0.55 pinknoise lowpass 1800 fade q 0.08 0.55 0.35
sound "Box Cover Slide Off" lid
part flip 0.14 whitenoise bandpass 2500 1200 fade q 0.01 0.14 0.1
sound "Deck Flip" flip
sound "Deck Flip Reverse" flip -- reverse
part zoom 0.4 pinknoise highpass 600 fade q 0.3 0.4 0.08
sound "Deck Zoom" zoom
part pickup 0.16 pluck 660 fade q 0.002 0.16 0.12
sound "Deck Pick Up To Drag" pickup
part putback 0.18 pluck 392 fade q 0.002 0.18 0.14
sound "Deck Put Back" putback
part box 0.6 brownnoise lowpass 900 fade q 0.02 0.6 0.45
sound "Deck Slide Into Box" box
part draw 0.2 whitenoise highpass 3000 fade q 0.12 0.2 0.07
sound "Draw New Card" draw
part tear 0.32 whitenoise bandpass 3500 2500 tremolo 40 80 fade q 0.005 0.32 0.15
sound "TearOff" tear
part print 0.7 pinknoise bandpass 1500 800 tremolo 14 90 fade q 0.05 0.7 0.2
sound "Print" print

# Credits and shortcuts: gliding and stepping tones.
part open 0.26 sine 500-950 fade q 0.01 0.26 0.12
sound "Credits Open" open
part close 0.26 sine 950-500 fade q 0.01 0.26 0.12
sound "Credits Close" close
tone down1 0.09 $G5 triangle; tone down2 0.14 $C5 triangle
sound "Shortcuts Down" down1 down2
tone up1 0.09 $C5 triangle; tone up2 0.14 $G5 triangle
sound "Shortcuts Up" up1 up2

# The round.
tone ready1 0.1 $C5; tone ready2 0.1 $E5; tone ready3 0.1 $G5; tone ready4 0.3 $C6
sound "Get Ready" ready1 ready2 ready3 ready4
tone count 0.16 $A5
sound "321" count
tone chime1 0.12 $E6; tone chime2 0.4 $G6
sound "Correct Chime" chime1 chime2
part pass 0.32 triangle 440-290 fade q 0.01 0.32 0.2
sound "Pass" pass
part buzzer 0.8 square 175 lowpass 1400 fade q 0.01 0.8 0.15
sound "Round End Buzzer" buzzer
tone tick 0.05 1000; silence gap1 0.2; tone tock 0.05 800; silence gap2 0.2
sound "Time Low Loop" tick gap1 tock gap2
part score 0.09 pluck 1200 fade q 0.002 0.09 0.07
sound "Score Card" score
tone ding 0.35 $C7
sound "Score Card Correct" ding
tone card1 0.1 660 triangle; tone card2 0.18 $A5 triangle
sound "Instructional Card" card1 card2

# Rewards: chords and sparkles.
tone chordC 0.7 $C5; tone chordE 0.7 $E5; tone chordG 0.7 $G5; tone chordC6 0.7 $C6
mixed "IAP Complete" chordC chordE chordG chordC6
tone s1 0.07 $C6; tone s2 0.07 $E6; tone s3 0.07 $G6; tone s4 0.25 $C7
sound "Successful Facebook Share" s1 s2 s3 s4

# Buttons: soft clicks, lower going down than coming up.
tone bdown 0.05 300
sound "ButtonDown" bdown
tone bup 0.05 450
sound "ButtonUp" bup
