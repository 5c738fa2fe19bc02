#!/usr/bin/env bash
# Loads the plugins from the build tree into a real host and checks what it
# shows or produces.
#   host_test.sh LIB PLUGIN_CHECK list-ladspa|list-lv2|validate-ttl
#   host_test.sh LIB PLUGIN_CHECK HOST CHANNELS RATE [MODE]
# HOST is applyplugin, sox, lv2file, ffmpeg (its lv2 filter), ffmpeg-ladspa,
# gst-ladspa, gst-lv2 (GStreamer's elements), ecasound, mpv-lv2 or mpv-ladspa
# (mpv's lavfi).
# LIB is <build>/lib, holding ladspa/ans.so and lv2/ans.lv2. MODE, default
# or speech (default: default), is set on the "Speech mode" port, where the
# host lets us set it; the output must be the library's in that mode.
set -euo pipefail
lib=$1 check=$2 host=$3 channels=${4:-1} rate=${5:-48000} mode=${6:-default}
case $mode in default) speech=0 ;; speech) speech=1 ;; *) echo "unknown mode $mode" >&2; exit 2 ;; esac
export LADSPA_PATH=$lib/ladspa LV2_PATH=$lib/lv2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

expect() {  # file, fixed strings that must each appear in it
  local file=$1; shift
  for line in "$@"; do
    grep -qF -- "$line" "$file" || { echo "missing: $line"; cat "$file"; exit 1; }
  done
}

if [ "$channels" = 1 ]; then
  label=ans_mono uri=urn:ans:lv2:mono depth=-30
else
  label=ans_stereo uri=urn:ans:lv2:stereo depth=-40
fi
latency() {
  "$check" latency "$lib/ladspa/ans.so" "$label" "$rate"
}

case $host in
list-ladspa)
  analyseplugin "$lib/ladspa/ans.so" >out.txt
  expect out.txt 'Plugin Label: "ans_mono"' 'Plugin Label: "ans_stereo"' \
    'Environment: Normal or Hard Real-Time' \
    '"Input" input, audio' '"Output" output, audio' \
    '"Input L" input, audio' '"Input R" input, audio' \
    '"Output L" output, audio' '"Output R" output, audio' \
    '"Depth (dB)" input, control, -90 to -3' '"latency" output, control, integer' \
    '"Speech mode" input, control, toggled, default 0'
  [ "$(grep -c '"Depth (dB)"' out.txt)" = 2 ] || { cat out.txt; exit 1; }
  ;;
list-lv2)
  lv2ls >out.txt 2>&1
  expect out.txt urn:ans:lv2:mono urn:ans:lv2:stereo
  lv2info urn:ans:lv2:mono >mono.txt 2>&1
  expect mono.txt 'Has latency:       yes, reported by port 3' 'lv2core#hardRTCapable' \
    'Symbol:      in' 'Symbol:      out' 'Symbol:      depth' 'Name:        Depth (dB)' \
    'Minimum:     -90.000000' 'Maximum:     -3.000000' 'Default:     -20.000000' \
    'Symbol:      latency' 'lv2core#reportsLatency' \
    'Symbol:      speech' 'Name:        Speech mode' 'lv2core#enumeration' \
    'Scale Points:' '= "default"' '= "speech"'
  lv2info urn:ans:lv2:stereo >stereo.txt 2>&1
  expect stereo.txt 'Has latency:       yes, reported by port 5' \
    'Symbol:      in_l' 'Symbol:      in_r' 'Symbol:      out_l' 'Symbol:      out_r' \
    'Default:     -20.000000'
  ;;
validate-ttl)
  # Checks every property and class we use against the LV2 schemas.
  sord_validate /usr/lib/lv2/*.lv2/*.ttl "$lib"/lv2/ans.lv2/*.ttl >out.txt 2>&1 || true
  expect out.txt 'Found 0 errors'
  ;;
applyplugin)  # 16-bit files only; controls are set before activate
  "$check" fixture in.wav "$rate" "$channels" 1.5 pcm16
  applyplugin in.wav out.wav ans.so "$label" "$depth" "$speech" >/dev/null
  "$check" compare in.wav out.wav "$(latency)" int16-floor "$depth" "$depth" "$mode"
  ;;
sox)  # sox compensates the reported latency itself (-l)
  "$check" fixture in.wav "$rate" "$channels" 1.5 float
  sox in.wav -e signed -b 32 out.wav ladspa -l ans "$label" "$depth" "$speech"
  "$check" compare in.wav out.wav 0 int32-trunc "$depth" "$depth" "$mode"
  ;;
lv2file|ffmpeg)  # both activate the plugin at the default depth, then set it
  "$check" fixture in.wav "$rate" "$channels" 1.5 float
  if [ "$host" = lv2file ]; then
    lv2file -i in.wav -o out.wav -p "depth:$depth" -p "speech:$speech" "$uri" >/dev/null
  else
    ffmpeg -nostdin -v error -i in.wav -af "lv2=p=${uri//:/\\\\:}:c=depth=$depth|speech=$speech" \
      -c:a pcm_f32le out.wav
  fi
  "$check" compare in.wav out.wav "$(latency)" float "$depth" -20 "$mode"
  ;;
ffmpeg-ladspa)  # controls set before activate; l=1 removes the latency, full length
  "$check" fixture in.wav "$rate" "$channels" 1.5 float
  ffmpeg -nostdin -v error -i in.wav -af "ladspa=f=ans:p=$label:c=c0=$depth|c1=$speech:l=1" \
    -c:a pcm_f32le out.wav
  "$check" compare in.wav out.wav 0 float "$depth" "$depth" "$mode"
  ;;
mpv-lv2|mpv-ladspa)  # ffmpeg's filters in mpv's lavfi; no latency compensation.
  # ffmpeg's lv2 filter gives a mono plugin's output a bare channel count,
  # which mpv's sink refuses (it would drop the filter and play the input
  # as it is): channelmap names the layout, as docs/plugins.md says.
  "$check" fixture in.wav "$rate" "$channels" 1.5 float
  if [ "$host" = mpv-lv2 ]; then
    filter="lv2=p=${uri//:/\\\\:}:c=depth=$depth|speech=$speech" activated=-20
    [ "$channels" = 1 ] && filter+=",channelmap=map=0:channel_layout=mono"
  else
    filter="ladspa=f=ans:p=$label:c=c0=$depth|c1=$speech" activated=$depth
  fi
  mpv --no-config --really-quiet --no-video --audio-format=float --ao=pcm \
    --ao-pcm-file=out.wav --af="lavfi=[$filter]" in.wav
  "$check" compare in.wav out.wav "$(latency)" float "$depth" "$activated" "$mode"
  ;;
gst-ladspa|gst-lv2)  # controls set before activate; no latency compensation,
  # so the output keeps the input's length and its last block is lost
  "$check" fixture in.wav "$rate" "$channels" 1.5 float
  # GStreamer shows the LADSPA toggle as a boolean, the LV2 enumeration by its names.
  if [ "$host" = gst-ladspa ]; then
    element=ladspa-ans-so-${label//_/-} control=speech-mode=$([ "$speech" = 1 ] && echo true || echo false)
  else
    element=${uri//:/-} control=speech=$mode
  fi
  GST_REGISTRY=$work/registry.bin gst-launch-1.0 -q filesrc location=in.wav ! wavparse ! \
    "$element" depth="$depth" "$control" ! wavenc ! filesink location=out.wav
  "$check" compare in.wav out.wav "$(latency)" float "$depth" "$depth" "$mode"
  ;;
ecasound)  # no latency compensation; LADSPA defaults are ignored, so the
  # depth is always given (with none it runs at 0 dB, which counts as -3 dB);
  # it counts the latency output among the parameters, so a 0 stands for it
  "$check" fixture in.wav "$rate" "$channels" 1.5 float
  ecasound -q -f:f32_le,"$channels","$rate" -i in.wav -o out.wav -el:"$label","$depth",0,"$speech" >/dev/null
  "$check" compare in.wav out.wav "$(latency)" float "$depth" "$depth" "$mode"
  ecasound -q -f:f32_le,"$channels","$rate" -i in.wav -o default.wav -el:"$label" >/dev/null
  "$check" compare in.wav default.wav "$(latency)" float -3 -3 default
  ;;
*)
  echo "unknown host $host" >&2
  exit 2
  ;;
esac
