#!/usr/bin/env bash
# The desktop filter as installed, in a live graph: the build is installed
# into a scratch prefix, a private PipeWire runs with a virtual microphone and
# no filter, and the installed "ans-live on" (no systemd here) starts the
# filter as a standalone process against it. Speech over noise is played into
# the microphone through the filter to a recorder; the recording must hold
# the library's output at the depth and in the mode ans-live was given, delayed by the
# plugin's reported latency, and "ans-live status" must read back that
# depth, and a depth set while it runs. "ans-live off" must then remove the filter and its process.
#   live_installed_test.sh BUILD_DIR LIVE_CHECK PLUGIN_CHECK CHANNELS DEPTH [MODE]
set -euo pipefail
build=$1 check=$2 plugin_check=$3 channels=$4 depth=$5 mode=${6:-default}
voice=/usr/share/sounds/alsa/Front_Center.wav
source "$(dirname "$0")/live_graph.sh"

work=$(mktemp -d)
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
live=$prefix/bin/ans-live
grep -qx "ExecStart=$live run" "$prefix/lib/systemd/user/ans-live.service" ||
  live_fail "the user unit does not run $live"
if [ "$channels" = 2 ]; then
  positions="FL,FR" layout=(--stereo) ports=(FL FR)
else
  positions=MONO layout=(--mono) ports=(MONO)
fi
live_mic "$work/mic.conf" "$channels" "$positions"
"$check" fixture "$voice" "$work/in.wav" "$channels"
live_start "$work" "$work/mic.conf"
# Stopped on exit too, whatever happens.
stop_filter() { "$live" off --no-systemd >/dev/null 2>&1 || true; live_cleanup; }
trap stop_filter EXIT

"$live" on --no-systemd "${layout[@]}" --depth "$depth" --mode "$mode" ||
  live_fail "ans-live on failed"
status=$("$live" status --no-systemd)
echo "$status"
grep -q '^on (process [0-9]*)' <<<"$status" || live_fail "status does not say on: $status"
grep -qx "depth $depth" <<<"$status" || live_fail "status does not read back depth $depth"
want_speech=0
[ "$mode" = speech ] && want_speech=1
grep -qx "speech $want_speech" <<<"$status" || live_fail "status does not read back mode $mode"

map=$(seq -s, -f 'AUX%g' 0 $((2 * channels - 1)))
live_spawn record pw-record --target 0 --rate 48000 --channels $((2 * channels)) \
  --channel-map "$map" --format f32 -P '{ node.name = test-record channelmix.disable = true }' \
  "$work/out.wav"
live_spawn play pw-play --target 0 -P '{ node.name = test-play }' "$work/in.wav"
live_ports capture.ans_source Input "$channels" 48000 "${positions/,/, }"
live_ports ans_source Output "$channels" 48000 "${positions/,/, }"
live_ports test-record Input $((2 * channels)) 48000 "${map//,/, }"
live_ports test-play Output "$channels" 48000 "${positions/,/, }"
# Recorder first (filter output, then the microphone), the player last.
for i in "${!ports[@]}"; do
  live_link "ans_source:capture_${ports[$i]}" "test-record:input_AUX$i"
  live_link "test-mic:capture_${ports[$i]}" "test-record:input_AUX$((i + channels))"
  live_link "test-mic:capture_${ports[$i]}" "capture.ans_source:input_${ports[$i]}"
done
for port in "${ports[@]}"; do live_link "test-play:output_$port" "test-mic:input_$port"; done
live_wait play
sleep 0.5
live_stop record
plugin=ans_mono
[ "$channels" = 2 ] && plugin=ans_stereo
latency=$("$plugin_check" latency "$prefix/lib/ladspa/ans.so" "$plugin" 48000)
"$check" compare "$voice" "$work/out.wav" "$channels" "$latency" "$depth" "$live_quantum" 0 "$mode"

# A change while running reaches the plugin and reads back.
"$live" set --depth -40 >/dev/null
"$live" status --no-systemd | grep -qx "depth -40" || live_fail "set --depth -40 does not read back"
"$live" off --no-systemd >/dev/null
[ "$("$live" status --no-systemd)" = off ] || live_fail "the filter still runs after off"
[ ! -e "$XDG_RUNTIME_DIR/ans-live/pid" ] || live_fail "off left the pid file"
# Without a PipeWire to ask, status and set say so and fail.
for command in status "set --depth -30"; do
  if said=$(PIPEWIRE_RUNTIME_DIR=$work/nowhere "$live" $command --no-systemd 2>&1); then
    live_fail "$command without PipeWire exited 0: $said"
  fi
  grep -q "cannot reach PipeWire" <<<"$said" || live_fail "$command without PipeWire said: '$said'"
done
echo "installed filter: $channels channel(s) at $depth dB in $mode mode, latency $latency frames"
