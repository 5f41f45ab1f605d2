# The pieces the measuring scripts share: a fresh zv_load_server per run, the GStreamer pipeline
# that does the program's work, and zv_load runs whose JSON summaries go to $results. Sourced by
# scripts/perf-targets.sh and scripts/format-figures.sh, which set before it: $server_bin, $load,
# $results, and the frames' $width, $height, $quality and the options saying them, $format.
work=$(mktemp -d)
server_pid=
server_input=
gst_pid=

cleanup() {
  if [ -n "$server_input" ]; then exec {server_input}>&-; fi
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
  if [ -n "$gst_pid" ]; then kill "$gst_pid" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Starts a fresh server; it prints its port and serves until its standard input closes.
start_server() {
  local fifo=$work/server.in
  rm -f "$fifo" "$work/server.port"
  mkfifo "$fifo"
  "$server_bin" "${format[@]}" <"$fifo" >"$work/server.port" 2>>"$results/server-errors.log" &
  server_pid=$!
  exec {server_input}>"$fifo"
  server_port=
  for _ in $(seq 100); do
    if read -r server_port <"$work/server.port" 2>/dev/null && [ -n "$server_port" ]; then
      return 0
    fi
    sleep 0.1
  done
  echo "the server did not tell its port: $(tail -n 3 "$results/server-errors.log")" >&2
  exit 1
}

stop_server() {
  exec {server_input}>&-
  server_input=
  for _ in $(seq 50); do
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# The GStreamer pipeline that does the program's work: a test picture of the frames' size with a
# clock drawn over it, compressed like the program's frames, as multipart parts to a TCP client.
# videotestsrc is not live, and the sink does not wait for the clock, so it runs as fast as it
# can; the frame rate in the caps only sets the timestamps the clock shows.
start_gst() {
  gst_port=$(free_port)
  gst-launch-1.0 -q videotestsrc \
    ! video/x-raw,width="$width",height="$height",framerate=1000/1 \
    ! timeoverlay \
    ! jpegenc quality="$quality" idct-method=float \
    ! multipartmux \
    ! tcpserversink host=127.0.0.1 port="$gst_port" sync=false \
    >>"$results/gstreamer.log" 2>&1 &
  gst_pid=$!
  for _ in $(seq 100); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$gst_port") 2>/dev/null; then return 0; fi
    sleep 0.1
  done
  echo "the GStreamer pipeline did not listen" >&2
  exit 1
}

stop_gst() {
  kill "$gst_pid" 2>/dev/null || true
  wait "$gst_pid" 2>/dev/null || true
  gst_pid=
}

# run_load NAME ARGS...: one zv_load run, told the frames' size and quality, its JSON summary in
# $results/NAME.json. A run that finds malformed parts or failed connections still counts: its
# errors show in the table.
run_load() {
  local name=$1
  shift
  echo "=== $name: zv_load $*"
  local status=0
  "$load" --json "${format[@]}" "$@" >"$results/$name.json" || status=$?
  if [ "$status" -ge 2 ]; then
    echo "zv_load could not run ($status)" >&2
    exit 1
  fi
}

# run_age_load NAME ARGS...: like run_load, for a run that reads the clock drawn on the frames.
# Where the frames' size and quality blur the clock's digits beyond telling them apart, zv_load
# says so and does not run; the script goes on, and the table has no figure for that row.
run_age_load() {
  local name=$1
  shift
  echo "=== $name: zv_load $*"
  local status=0
  "$load" --json "${format[@]}" "$@" >"$results/$name.json" 2>"$results/$name.err" || status=$?
  if [ "$status" -ge 2 ]; then
    echo "zv_load could not run ($status): $(cat "$results/$name.err")" >&2
    rm -f "$results/$name.json"
  fi
}

