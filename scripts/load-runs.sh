# The pieces the measuring scripts share: a fresh zv_load_server per run (one camera or many),
# the sending floor zv_send_floor, the GStreamer pipeline that does the program's work, and
# zv_load runs whose JSON summaries go to $results. Sourced by scripts/perf-targets.sh and scripts/format-figures.sh, which set before it: $server_bin, $load,
# $results, and the frames' $width, $height, $quality and the options saying them, $format; and,
# to use zv_send_floor (bench/load/SendFloor.h), $floor_bin.
work=$(mktemp -d)
server_pid=
server_input=
floor_pid=
floor_input=
gst_pid=

cleanup() {
  if [ -n "$server_input" ]; then exec {server_input}>&-; fi
  if [ -n "$floor_input" ]; then exec {floor_input}>&-; fi
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
  if [ -n "$floor_pid" ]; then kill "$floor_pid" 2>/dev/null || true; fi
  if [ -n "$gst_pid" ]; then kill "$gst_pid" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# launch NAME PROGRAM ARGS...: starts PROGRAM, which prints its ports on one line and serves
# until its standard input closes. Sets launched_pid, launched_input (the descriptor that holds
# its input open) and launched_ports (the line). Its standard error goes to
# $results/NAME-errors.log.
launch() {
  local name=$1 program=$2
  shift 2
  local fifo=$work/$name.in
  rm -f "$fifo" "$work/$name.port"
  mkfifo "$fifo"
  "$program" "$@" <"$fifo" >"$work/$name.port" 2>>"$results/$name-errors.log" &
  launched_pid=$!
  exec {launched_input}>"$fifo"
  launched_ports=
  # A thousand cameras' ports may come in more than one write: read fails until the line is whole.
  for _ in $(seq 100); do
    if read -r launched_ports <"$work/$name.port" 2>/dev/null && [ -n "$launched_ports" ]; then
      return 0
    fi
    sleep 0.1
  done
  echo "$name did not tell its port: $(tail -n 3 "$results/$name-errors.log")" >&2
  exit 1
}

# finish PID INPUT: closes the input of a launched program, which then ends; it is killed if it
# has not within 5 s.
finish() {
  local pid=$1 input=$2
  exec {input}>&-
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# start_server [ARGS...]: a fresh server, with the frames' format and ARGS (--cameras N, --label
# TEXT). Sets server_pid, server_port (the first camera's), server_ports (every camera's, as it
# printed them, separated by spaces) and server_port_list (the same with commas, for zv_load's
# --ports).
start_server() {
  launch server "$server_bin" "${format[@]}" "$@"
  server_pid=$launched_pid
  server_input=$launched_input
  server_ports=$launched_ports
  server_port=${server_ports%% *}
  server_port_list=${server_ports// /,}
}

stop_server() {
  finish "$server_pid" "$server_input"
  server_input=
  server_pid=
}

# start_floor: zv_send_floor, which sends one frame of the card (some 21 KB at 640 x 400) as every
# part, one sendmsg each. Sets floor_pid and floor_port.
start_floor() {
  launch floor "$floor_bin" "${format[@]}"
  floor_pid=$launched_pid
  floor_input=$launched_input
  floor_port=$launched_ports
}

stop_floor() {
  finish "$floor_pid" "$floor_input"
  floor_input=
  floor_pid=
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

# The arguments of a zv_load run as the script shows them: a list of a thousand ports is cut to
# its first two and its count.
shown_args() {
  local arg out=()
  for arg in "$@"; do
    if [[ $arg =~ ^([0-9]+,[0-9]+),([0-9]+,){2,}[0-9]+$ ]]; then
      arg="${BASH_REMATCH[1]},... ($(($(tr -cd , <<<"$arg" | wc -c) + 1)) ports)"
    fi
    out+=("$arg")
  done
  echo "${out[*]}"
}

# run_load NAME ARGS...: one zv_load run, told the frames' size and quality, its JSON summary in
# $results/NAME.json. A run that finds malformed parts or failed connections still counts: its
# errors show in the table.
run_load() {
  local name=$1
  shift
  echo "=== $name: zv_load $(shown_args "$@")"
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
  echo "=== $name: zv_load $(shown_args "$@")"
  local status=0
  "$load" --json "${format[@]}" "$@" >"$results/$name.json" 2>"$results/$name.err" || status=$?
  if [ "$status" -ge 2 ]; then
    echo "zv_load could not run ($status): $(cat "$results/$name.err")" >&2
    rm -f "$results/$name.json"
  fi
}

