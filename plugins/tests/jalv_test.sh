#!/usr/bin/env bash
# An LV2 plugin in a JACK host: jalv, headless, on PipeWire's JACK emulation
# (pw-jack) in a private PipeWire. PipeWire must report the plugin's latency
# for jalv's ports. pw-play plays speech over noise through a virtual
# microphone into jalv; pw-record records jalv's output next to its input,
# and the recording must hold the library's own output, delayed by at least
# the plugin's latency, with the noise in the pauses down by the depth.
# With PROBE.so, jalv loads the plugin through the real-time probe, which
# must count nothing inside run() while PipeWire drives jalv.
#   jalv_test.sh LIB LIVE_CHECK PLUGIN_CHECK CHANNELS [PROBE.so]
set -euo pipefail
lib=$(realpath "$1") check=$2 plugin_check=$3 channels=$4 probe=${5:-}
voice=/usr/share/sounds/alsa/Front_Center.wav
source "$(dirname "$0")/live_graph.sh"

if [ "$channels" = 1 ]; then
  uri=urn:ans:lv2:mono label=ans_mono depth=-30
  positions=(MONO) ins=(in) outs=(out)
else
  uri=urn:ans:lv2:stereo label=ans_stereo depth=-40
  positions=(FL FR) ins=(in_l in_r) outs=(out_l out_r)
fi
# The recorder's channels are numbered, not placed, so nothing mixes them:
# jalv's outputs first, then its inputs.
taps=()
for ((c = 0; c < 2 * channels; ++c)); do taps+=("AUX$c"); done
join() { local IFS=$1; shift; echo "$*"; }

work=$(mktemp -d)
export LV2_PATH=$lib/lv2
[ -n "$probe" ] && live_probe "$work" "$lib" "$(realpath "$probe")"
"$check" fixture "$voice" "$work/in.wav" "$channels"
live_mic "$work/mic.conf" "$channels" "$(join , "${positions[@]}")"
live_start "$work" "$work/mic.conf"

# jalv's console reads commands from its input and quits at its end.
mkfifo "$work/jalv.in"
exec 3<>"$work/jalv.in"
live_stdin=$work/jalv.in live_spawn jalv env LD_PRELOAD="$live_preload" \
  pw-jack jalv -x -n ans -c "depth=$depth" "$uri"
live_node ans >/dev/null

latency=$("$plugin_check" latency "$lib/ladspa/ans.so" "$label" 48000)
# What PipeWire reports from jalv's input to its output, in frames, while
# nothing is linked to it (links add their ends' latencies). jalv passes the
# plugin's latency on once the plugin has run.
reported=
for _ in $(seq 100); do
  reported=$(timeout 5 pw-dump | python3 -c '
import json, sys
for o in json.load(sys.stdin):
    info = o.get("info") or {}
    if o.get("type", "").endswith(":Port") and (info.get("props") or {}).get("port.name") == sys.argv[1]:
        for p in info["params"]["Latency"]:
            if p["direction"] == "Input":
                print(p["minRate"], p["maxRate"])
' "${outs[0]}")
  [ "$reported" = "$latency $latency" ] && break
  sleep 0.1
done
[ "$reported" = "$latency $latency" ] ||
  live_fail "PipeWire reports a latency of '$reported' frames for ${outs[0]}, the plugin $latency"
echo "PipeWire reports the plugin's latency, $latency frames"

live_spawn record pw-record --target 0 --rate 48000 --channels $((2 * channels)) \
  --channel-map "$(join , "${taps[@]}")" --format f32 \
  -P '{ node.name = test-record channelmix.disable = true }' "$work/out.wav"
live_spawn play pw-play --target 0 -P '{ node.name = test-play }' "$work/in.wav"
live_ports test-record Input $((2 * channels)) 48000 "$(join , "${taps[@]}")"
live_ports test-play Output "$channels" 48000 "$(join , "${positions[@]}")"
for c in "${!ins[@]}"; do
  live_link "ans:${outs[$c]}" "test-record:input_${taps[$c]}"
  live_link "test-mic:capture_${positions[$c]}" "test-record:input_${taps[$c + channels]}"
  live_link "test-mic:capture_${positions[$c]}" "ans:${ins[$c]}"
done
for c in "${!ins[@]}"; do
  live_link "test-play:output_${positions[$c]}" "test-mic:input_${positions[$c]}"
done
live_wait play
sleep 0.5
live_stop record
kill -0 "${live_pid_of[jalv]}" || live_fail "jalv exited: $(cat "$work/jalv.log")"
"$check" compare "$voice" "$work/out.wav" "$channels" "$latency" "$depth" "$live_quantum" 10
if [ -n "$probe" ]; then
  live_stop jalv
  live_probe_check "$(soxi -s "$work/in.wav")" jalv
fi
