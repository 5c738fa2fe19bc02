#!/usr/bin/env bash
# The example configuration in a live graph: a private PipeWire loads
# examples/pipewire/ans-source.conf as a drop-in, with the LV2 bundle from the
# build tree. A virtual microphone plays speech over noise into the filter's
# capture side, pw-record records "Noise-suppressed microphone" next to the
# microphone itself, and the recording must hold the library's own output,
# delayed by at least the plugin's latency, with the noise in the pauses down
# by the depth.
# With PROBE.so, the plugin is loaded through the real-time probe and must
# also keep the real-time rules while PipeWire drives it.
#   pipewire_test.sh LIB EXAMPLE.conf LIVE_CHECK PLUGIN_CHECK [PROBE.so]
set -euo pipefail
lib=$(realpath "$1") example=$2 check=$3 plugin_check=$4 probe=${5:-}
voice=/usr/share/sounds/alsa/Front_Center.wav
source "$(dirname "$0")/live_graph.sh"

work=$(mktemp -d)
live_mic "$work/mic.conf" 1 MONO
export LV2_PATH=$lib/lv2
[ -n "$probe" ] && live_probe "$work" "$lib" "$(realpath "$probe")"
"$check" fixture "$voice" "$work/in.wav" 1
live_start "$work" "$example" "$work/mic.conf"
dump=$(timeout 5 pw-dump)
for want in '"node.name": "ans_source"' '"node.name": "capture.ans_source"' \
            '"media.class": "Audio/Source"' '"node.description": "Noise-suppressed microphone"'; do
  grep -qF "$want" <<<"$dump" || live_fail "missing $want"
done

# The recorder and the player wait unlinked. The recorder's link comes first,
# so it starts with the filter; the filter starts with the microphone's link
# and runs on silence until the player's link, which comes last.
# The recorder's channels are numbered, not placed, so nothing mixes them.
live_spawn record pw-record --target 0 --rate 48000 --channels 2 --channel-map AUX0,AUX1 \
  --format f32 -P '{ node.name = test-record channelmix.disable = true }' "$work/out.wav"
live_spawn play pw-play --target 0 -P '{ node.name = test-play }' "$work/in.wav"
live_ports capture.ans_source Input 1 48000 MONO
live_ports ans_source Output 1 48000 MONO
live_ports test-record Input 2 48000 "AUX0, AUX1"
live_ports test-play Output 1 48000 MONO
live_link ans_source:capture_MONO test-record:input_AUX0
live_link test-mic:capture_MONO test-record:input_AUX1
live_link test-mic:capture_MONO capture.ans_source:input_MONO
live_link test-play:output_MONO test-mic:input_MONO
live_wait play
sleep 0.5
live_stop record
latency=$("$plugin_check" latency "$lib/ladspa/ans.so" ans_mono 48000)
"$check" compare "$voice" "$work/out.wav" 1 "$latency" -20 "$live_quantum" 0
if [ -n "$probe" ]; then
  live_stop pipewire
  live_probe_check "$(soxi -s "$work/in.wav")"
fi
