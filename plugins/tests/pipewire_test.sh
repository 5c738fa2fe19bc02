#!/usr/bin/env bash
# Starts a private, headless PipeWire (dummy driver, a null sink) with the
# example filter-chain configuration as a drop-in and the LV2 bundle from
# the build tree, and checks that the noise-suppressed source comes up.
#   pipewire_test.sh LIB EXAMPLE.conf
set -euo pipefail
lib=$1 example=$2
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/run" "$work/conf/ans-test.conf.d"
cp "$example" "$work/conf/ans-test.conf.d/"
cat >"$work/conf/ans-test.conf" <<'CONF'
context.properties = {
    core.daemon  = true
    core.name    = pipewire-0
    support.dbus = false
}
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.*       = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-spa-node-factory }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-access }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-link-factory }
]
context.objects = [
    { factory = spa-node-factory
      args = { factory.name = support.node.driver node.name = Dummy-Driver priority.driver = 20000 } }
    { factory = adapter
      args = { factory.name = support.null-audio-sink node.name = test-sink
               media.class = Audio/Sink audio.position = [ MONO ] } }
]
CONF
export XDG_RUNTIME_DIR=$work/run LV2_PATH=$lib/lv2
unset PIPEWIRE_REMOTE
# The filter-chain module is mandatory here: if the plugin cannot be found or
# instantiated, PipeWire exits at start-up.
PIPEWIRE_CONFIG_DIR=$work/conf pipewire -c ans-test.conf >"$work/pipewire.log" 2>&1 &
pid=$!
for _ in $(seq 50); do
  kill -0 "$pid" 2>/dev/null || { cat "$work/pipewire.log"; echo "pipewire exited"; exit 1; }
  if timeout 5 pw-dump >"$work/dump.json" 2>/dev/null &&
     grep -q '"node.name": "ans_source"' "$work/dump.json"; then
    break
  fi
  sleep 0.1
done
for want in '"node.name": "ans_source"' '"node.name": "capture.ans_source"' \
            '"media.class": "Audio/Source"' '"node.description": "Noise-suppressed microphone"'; do
  grep -qF "$want" "$work/dump.json" || { cat "$work/pipewire.log"; echo "missing $want"; exit 1; }
done
echo "PipeWire offers the noise-suppressed microphone"
