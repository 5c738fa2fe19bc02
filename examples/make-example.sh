#!/usr/bin/env bash
# Regenerates the bundled example from nothing but espeak-ng and sox:
#   clean-speech.wav  three synthesised sentences with pauses between them
#   noise.wav         stationary noise: pink noise plus a 50 Hz mains hum
#                     with harmonics, scaled to 5 dB below the speech
#   noisy-speech.wav  the sum of the two, sample for sample
# All 16 kHz mono 16-bit. Deterministic: sox runs in repeatable mode
# (fixed random seed) without dither, so the same tool versions give the
# same bytes, and noisy = clean + noise holds exactly in 16-bit integers.
set -euo pipefail
cd "$(dirname "$0")"
rate=16000
snr_db=5
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
sox_() { sox -R -D -V1 "$@"; }

sentences=(
  "The fan hums in the corner."
  "Please call me back tomorrow morning."
  "Now the noise is gone."
)
parts=("$tmp/lead.wav")
sox_ -n -r $rate -c 1 -b 16 "$tmp/lead.wav" trim 0 0.7
sox_ -n -r $rate -c 1 -b 16 "$tmp/pause.wav" trim 0 0.7
for i in "${!sentences[@]}"; do
  espeak-ng -v en-us -s 160 -w "$tmp/raw$i.wav" "${sentences[$i]}"
  sox_ "$tmp/raw$i.wav" -r $rate -b 16 "$tmp/s$i.wav"
  parts+=("$tmp/s$i.wav" "$tmp/pause.wav")
done
# Speech peaks at -6 dBFS, leaving headroom for the noise on top.
sox_ "${parts[@]}" -b 16 clean-speech.wav gain -n -6
seconds=$(soxi -D clean-speech.wav)

# Hum: 50 Hz and its harmonics, falling off with the order, mixed to mono.
sox_ -n -r $rate -b 16 "$tmp/hum.wav" synth "$seconds" \
  sine 50 sine 100 sine 150 sine 200 sine 250 sine 350 \
  remix 1v0.5,2v0.35,3v0.3,4v0.15,5v0.12,6v0.06
sox_ -n -r $rate -b 16 "$tmp/pink.wav" synth "$seconds" pinknoise vol 0.4
sox_ -m -v 1 "$tmp/pink.wav" -v 1 "$tmp/hum.wav" -b 16 "$tmp/noise-raw.wav"

rms_db() { sox -V1 "$1" -n stats 2>&1 | awk '/RMS lev dB/ {print $4}'; }
gain=$(awk -v s="$(rms_db clean-speech.wav)" -v n="$(rms_db "$tmp/noise-raw.wav")" -v snr=$snr_db \
  'BEGIN { printf "%.2f", s - snr - n }')
sox_ "$tmp/noise-raw.wav" -b 16 noise.wav gain "$gain"
sox_ -m -v 1 clean-speech.wav -v 1 noise.wav -b 16 noisy-speech.wav

echo "make-example: $(soxi -D noisy-speech.wav) s, speech $(rms_db clean-speech.wav) dBFS," \
  "noise $(rms_db noise.wav) dBFS (SNR over the whole file: $snr_db dB)"
