# A private, headless PipeWire for the live tests, sourced by them. No
# session manager: the tests give each stream its ports (PortConfig) and make
# every link themselves, so nothing moves behind their back. Everything runs
# under a private XDG_RUNTIME_DIR; every process started here is stopped on
# exit, whatever the outcome.
#   live_start WORK CONF.d-FILES...   start PipeWire with these drop-ins
#   live_mic FILE CHANNELS POSITIONS  write a drop-in for "test-mic", a virtual
#                                     source: what is played into its inputs
#                                     comes out of its capture_ ports
#   live_spawn NAME COMMAND...        run a client in the background, its
#                                     input from $live_stdin (or /dev/null)
#   live_node NAME                    wait for a node, print its id
#   live_ports NODE DIRECTION CHANNELS RATE POSITIONS
#   live_link OUT_PORT IN_PORT
#   live_wait NAME                    wait for a client started by live_spawn
#   live_stop NAME                    stop it (SIGINT, so recorders finish)
#   live_probe WORK LIB PROBE.so      load the LV2 plugins through the probe
#                                     (rt_probe.cpp): LV2_PATH, the probe's
#                                     environment, $live_preload for hosts
#   live_probe_check MIN_FRAMES [jalv] after the host has exited: the plugin
#                                     ran that many frames at least, without
#                                     allocating, locking, calling the system
#                                     or waiting, nor faulting a page in when
#                                     the host locked its memory (PipeWire
#                                     does here, jalv does not)

live_pids=()
live_work=
# Frames per server cycle, fixed. Long cycles leave the clients time to keep
# up on a loaded machine; a late client would drop a cycle of audio.
live_quantum=4096

live_cleanup() {
  local pid
  for pid in "${live_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${live_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  # ANS_LIVE_KEEP=1 keeps the files (logs, fixture, recording) for a look.
  if [ -n "$live_work" ] && [ -z "${ANS_LIVE_KEEP:-}" ]; then rm -rf "$live_work"; fi
  [ -n "${ANS_LIVE_KEEP:-}" ] && echo "kept $live_work" >&2
  return 0
}
trap live_cleanup EXIT

live_fail() {
  echo "FAIL: $*" >&2
  [ -f "$live_work/pipewire.log" ] && tail -n 40 "$live_work/pipewire.log" >&2
  exit 1
}

declare -A live_pid_of

live_spawn() {
  local name=$1; shift
  "$@" <"${live_stdin:-/dev/null}" >"$live_work/$name.log" 2>&1 &
  live_pids+=($!)
  live_pid_of[$name]=$!
}

live_start() {
  live_work=$1; shift
  mkdir -p "$live_work/run" "$live_work/conf/live.conf.d"
  cp "$@" "$live_work/conf/live.conf.d/"
  cat >"$live_work/conf/live.conf" <<CONF
context.properties = {
    core.daemon  = true
    core.name    = pipewire-0
    support.dbus = false
    # As a real-time host should: no page of the server (stacks, code) is
    # left to fault in on first use inside a plugin's run().
    mem.mlock-all = true
    default.clock.rate    = 48000
    default.clock.quantum     = $live_quantum
    default.clock.min-quantum = $live_quantum
    default.clock.max-quantum = $live_quantum
}
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.*       = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-rt args = { nice.level = -11 } flags = [ ifexists nofail ] }
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-spa-node-factory }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-access }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-link-factory }
]
context.objects = [
    { factory = metadata args = { metadata.name = default } }
    { factory = spa-node-factory
      args = { factory.name = support.node.driver node.name = Dummy-Driver
               priority.driver = 20000 } }
]
CONF
  export XDG_RUNTIME_DIR=$live_work/run
  unset PIPEWIRE_REMOTE PIPEWIRE_CONFIG_DIR PIPEWIRE_CONFIG_NAME
  # Only the server reads the private configuration; clients keep their own.
  PIPEWIRE_CONFIG_DIR=$live_work/conf LD_PRELOAD=${live_preload:-} \
    pipewire -c live.conf >"$live_work/pipewire.log" 2>&1 &
  live_pids+=($!)
  live_pid_of[pipewire]=$!
  local _
  for _ in $(seq 100); do
    kill -0 "${live_pid_of[pipewire]}" 2>/dev/null || live_fail "pipewire exited at start-up"
    if timeout 5 pw-cli info 0 >/dev/null 2>&1; then
      # Clients run their audio threads real-time too (jalv's JACK
      # configuration does so already).
      export PIPEWIRE_CONFIG_NAME=client-rt.conf
      return 0
    fi
    sleep 0.1
  done
  live_fail "pipewire does not answer"
}

live_mic() {
  cat >"$1" <<CONF
context.objects = [
    { factory = adapter
      args = { factory.name = support.null-audio-sink node.name = test-mic
               node.description = "Test microphone"
               media.class = Audio/Source/Virtual audio.position = [ $3 ]
               adapter.auto-port-config = { mode = dsp monitor = true control = false
                                            position = preserve } } }
]
CONF
}

live_node() {
  local _ id
  for _ in $(seq 100); do
    id=$(timeout 5 pw-cli ls Node 2>/dev/null |
      awk -v want="node.name = \"$1\"" '/^\tid /{id=$2} index($0, want){sub(",", "", id); print id}')
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  live_fail "no node $1"
}

live_ports() {
  local node=$1 dir=$2 channels=$3 rate=$4 positions=$5
  timeout 5 pw-cli set-param "$(live_node "$node")" PortConfig "{ direction: $dir, mode: dsp,
    format: { mediaType: audio, mediaSubtype: raw, format: F32P, rate: $rate,
              channels: $channels, position: [ $positions ] } }" >/dev/null ||
    live_fail "cannot configure the ports of $node"
}

live_link() {
  local _
  for _ in $(seq 50); do
    timeout 5 pw-link "$1" "$2" 2>/dev/null && return 0
    sleep 0.1
  done
  live_fail "cannot link $1 to $2"
}

live_wait() {
  wait "${live_pid_of[$1]}" || live_fail "$1 failed: $(cat "$live_work/$1.log")"
}

live_stop() {
  kill -INT "${live_pid_of[$1]}" 2>/dev/null || true
  wait "${live_pid_of[$1]}" 2>/dev/null || true
}

live_preload=

live_probe() {
  local bundle=$1/probe/ans.lv2
  mkdir -p "$bundle"
  cp "$2"/lv2/ans.lv2/*.ttl "$bundle/"
  ln -s "$3" "$bundle/ans.so"
  export LV2_PATH=$1/probe ANS_RT_PROBE_PLUGIN=$2/lv2/ans.lv2/ans.so
  export ANS_RT_PROBE_REPORT=$1/probe.txt
  live_preload=$3
}

live_probe_check() {
  [ -s "$ANS_RT_PROBE_REPORT" ] || live_fail "the probe wrote no report"
  local report
  report=$(cat "$ANS_RT_PROBE_REPORT")
  echo "in run(): $report"
  read -r _ runs _ frames _ allocations _ locks _ syscalls _ faults _ waits <<<"$report"
  [ "$frames" -ge "$1" ] || live_fail "the plugin ran $frames frames, want $1 at least"
  if [ "${2:-}" = jalv ]; then
    faults=0
  elif grep -q "could not mlockall" "$live_work/pipewire.log"; then
    echo "PipeWire could not lock its memory; page faults not checked"
    faults=0
  fi
  [ "$allocations$locks$syscalls$faults$waits" = 00000 ] ||
    live_fail "the plugin's run() is not real-time safe: $report"
}
