#!/usr/bin/env bash
# Measures the performance targets in one run and prints a table of target, figure, goal and
# whether it is met; the table is saved to build/perf-targets.txt and every run's JSON summary
# to build/perf-targets/. It builds the release preset, then drives a fresh zv_load_server
# (tests/system/load) for each target with the load client zv_load (bench/load), and compares one
# flat-out client with a GStreamer pipeline doing the same work, alternating the two.
# Rows 8 to 12 measure a thousand cameras on two cores:
# - 8a and 8b: 1,000 clients at 25 fps on one camera, and one client on each of 1,000 cameras
#   (labelled "CAM %n"), three runs of each taking turns: how many clients keep 24 fps (the
#   median of the three), with the server's and the load client's processor time per frame;
# - 9: the resident memory each stream adds, one on each of 1,000 cameras, over the server with
#   those cameras listening and no client once the disc's shared codes are made;
# - 10: the frame age's p99 and max for one client at 25 fps with a 16 KB receive buffer;
# - 11: 2,000 connections at once spread over 10 cameras, each closed after its first frame: the
#   longest time to a first frame;
# - 12: one client flat out, the server's frames per CPU-second with the client's frame rate and
#   how far the clock drawn on the frames moves per frame; and 12b, in turns with it, the same
#   client against zv_send_floor (bench/load), which sends one fixed frame with one sendmsg per
#   part: its processor time per frame is the floor of sending alone, and the ratio says what
#   making the frames adds.
# It takes about six and a half minutes and needs the machine to itself: the figures are
# processor times and frame rates.
#   bash scripts/perf-targets.sh [--size WxH] [--quality Q]
# --size and --quality make the server's frames and GStreamer's of that size and JPEG quality
# (by default the card's own, 640x400 at quality 90); the load client is told them too, since it
# reads the clock drawn on the frames. The goals stay those set for the card's own size.
set -euo pipefail
cd "$(dirname "$0")/.."

size=640x400
quality=90
usage="usage: bash scripts/perf-targets.sh [--size WxH] [--quality Q]"
while [ $# -gt 0 ]; do
  case $1 in
    --size)
      [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }
      size=$2
      shift 2
      ;;
    --size=*)
      size=${1#--size=}
      shift
      ;;
    --quality)
      [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }
      quality=$2
      shift 2
      ;;
    --quality=*)
      quality=${1#--quality=}
      shift
      ;;
    *)
      echo "$usage" >&2
      exit 2
      ;;
  esac
done
# The server checks the limits as the program does; here only the form, which the GStreamer
# pipeline needs apart.
if ! [[ $size =~ ^([0-9]+)[xX]([0-9]+)$ ]]; then
  echo "--size: '$size' is not a frame size WxH" >&2
  exit 2
fi
width=$((10#${BASH_REMATCH[1]}))
height=$((10#${BASH_REMATCH[2]}))
if ! [[ $quality =~ ^[0-9]+$ ]] || [ "$((10#$quality))" -lt 1 ] || [ "$((10#$quality))" -gt 100 ]; then
  echo "--quality: '$quality' is not a JPEG quality (1 to 100)" >&2
  exit 2
fi
quality=$((10#$quality))
format=(--size "${width}x${height}" --quality "$quality")

build=build/release
load=$build/bench/load/zv_load
server_bin=$build/tests/system/load/zv_load_server
floor_bin=$build/bench/load/zv_send_floor
results=build/perf-targets
table=build/perf-targets.txt

echo "=== building the release preset"
cmake --preset release >/dev/null
cmake --build --preset release -j2 --target zv_load zv_load_server zv_send_floor >/dev/null

rm -rf "$results"
mkdir -p "$results"
source scripts/load-runs.sh

echo "=== 1: one client flat out, ours and GStreamer alternating, 10 s each"
start_server
for round in 1 2; do
  run_load "1-ours-$round" --port "$server_port" --clients 1 --seconds 10 --pid "$server_pid"
  start_gst
  run_load "1-gstreamer-$round" --port "$gst_port" --raw-multipart --clients 1 --seconds 10 \
    --pid "$gst_pid"
  stop_gst
done
stop_server

echo "=== 2: 300 clients at 25 frames per second"
start_server
run_load 2-paced-300 --port "$server_port" --clients 300 --fps 25 --seconds 20 --pid "$server_pid"
stop_server

echo "=== 3: frame age, one client at 25 frames per second with a 16 KB receive buffer"
start_server
run_age_load 3-age --port "$server_port" --clients 1 --fps 25 --rcvbuf 16384 --age --seconds 10 \
  --pid "$server_pid"
stop_server

# The warm-up lasts more than one turn of the disc (6.3 s), so that the codes of every position of
# the disc, which all connections share, are made before the baseline is taken: the figure is
# what each further client costs. The README gives the shared codes' size beside it.
echo "=== 4: memory, after a warm-up, with no client and with 256 clients at 10 frames per second"
start_server
run_load 4-warm-up --port "$server_port" --clients 1 --seconds 8
run_load 4-no-client --port "$server_port" --clients 0 --seconds 1 --pid "$server_pid"
run_load 4-256-clients --port "$server_port" --clients 256 --fps 10 --seconds 10 \
  --pid "$server_pid"
stop_server

# Each connection is closed after its first frame, as in the burst test of tests/system/load, so that
# the figure is the cost of starting and not of streaming to 500 clients.
echo "=== 5: start, 500 clients at once, then one client 200 times in a row"
start_server
run_load 5-burst-500 --port "$server_port" --clients 500 --sequence 1 --seconds 10 \
  --pid "$server_pid"
stop_server
start_server
run_load 5-sequence-200 --port "$server_port" --clients 1 --sequence 200 --seconds 60 \
  --pid "$server_pid"
stop_server

echo "=== 6 and 7: 64 clients flat out, then no client"
start_server
run_load 6-fairness-64 --port "$server_port" --clients 64 --seconds 10 --pid "$server_pid"
# The workers of the clients that just left end with their next send.
sleep 1
run_load 7-idle --port "$server_port" --clients 0 --seconds 5 --pid "$server_pid"
stop_server

# A fresh server for every run, and the two shapes in turns, so that a slow spell of the machine
# falls on both alike.
echo "=== 8: 1,000 clients at 25 fps on one camera (a), one on each of 1,000 cameras (b), in turns"
for round in 1 2 3; do
  start_server
  run_load "8a-one-camera-$round" --port "$server_port" --clients 1000 --fps 25 --seconds 20 \
    --pid "$server_pid"
  stop_server
  start_server --cameras 1000 --label "CAM %n"
  run_load "8b-1000-cameras-$round" --ports "$server_port_list" --clients 1000 --fps 25 \
    --seconds 20 --pid "$server_pid"
  stop_server
done

# As in 4, the warm-up makes the disc's shared codes before the baseline is taken; one stream
# warms every camera, since the codes are shared by every connection of the format.
echo "=== 9: memory, 1,000 cameras after a warm-up, with no client and with one stream on each"
start_server --cameras 1000
run_load 9-warm-up --port "$server_port" --clients 1 --seconds 8
run_load 9-no-stream --port "$server_port" --clients 0 --seconds 1 --pid "$server_pid"
run_load 9-1000-streams --ports "$server_port_list" --clients 1000 --fps 25 --seconds 10 \
  --pid "$server_pid"
stop_server

# The same shape as 3, twice as long, so that its 99th percentile rests on some 500 frames.
echo "=== 10: frame age, one client at 25 frames per second with a 16 KB receive buffer"
start_server
run_age_load 10-age --port "$server_port" --clients 1 --fps 25 --rcvbuf 16384 --age --seconds 20 \
  --pid "$server_pid"
stop_server

echo "=== 11: 2,000 connections at once over 10 cameras, each closed after its first frame"
start_server --cameras 10
run_load 11-burst-2000 --ports "$server_port_list" --clients 2000 --sequence 1 --seconds 10 \
  --pid "$server_pid"
stop_server

# The clock is read on every 64th frame where the frames' size and quality leave its digits
# readable; elsewhere row 12 has its figure without the clock's step. The floor's frames are read
# the same way, so that the load client does the same work beside both.
clock_steps=(--clock-steps 64)
if ! "$load" "${format[@]}" --port 1 --clients 0 --seconds 0.001 "${clock_steps[@]}" \
  >/dev/null 2>&1; then
  clock_steps=()
fi
echo "=== 12: one client flat out, ours and the sending floor alternating, 10 s each"
start_server
start_floor
for round in 1 2; do
  run_load "12-ours-$round" --port "$server_port" --clients 1 --seconds 10 "${clock_steps[@]}" \
    --pid "$server_pid"
  run_load "12-floor-$round" --port "$floor_port" --clients 1 --seconds 10 "${clock_steps[@]}" \
    --pid "$floor_pid"
done
stop_floor
stop_server

python3 - "$results" "$table" "${width}x${height}" "$quality" <<'PY'
import json, os, statistics, sys

results, table_path, size, quality = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])

runs = {}
for name in sorted(os.listdir(results)):
    if name.endswith(".json"):
        with open(os.path.join(results, name)) as f:
            line = f.readline()
        if line.strip():
            runs[name[: -len(".json")]] = json.loads(line)

rows = []


def target(label, goal):
    """Adds the row that the decorated function works out; a run that gave no figure shows so."""
    def add(measure):
        try:
            figure, met = measure()
        except (KeyError, TypeError, ZeroDivisionError):
            figure, met = "no figure (see build/perf-targets/)", False
        # A row without a goal of its own (None) is a reference for another.
        rows.append((label, figure, goal, "-" if met is None else "yes" if met else "no"))
    return add


def frames_per_cpu_second(names):
    return sum(runs[n]["frames"] for n in names) / sum(runs[n]["server_cpu_s"] for n in names)


@target("1a one client flat out: server frames per CPU-second", ">= 10,000")
def _():
    ours = frames_per_cpu_second(["1-ours-1", "1-ours-2"])
    return f"{ours:,.0f}", ours >= 10000


@target("1b the same, ours / GStreamer's", ">= 20 x")
def _():
    ours = frames_per_cpu_second(["1-ours-1", "1-ours-2"])
    gst = frames_per_cpu_second(["1-gstreamer-1", "1-gstreamer-2"])
    return f"{ours / gst:.1f} x ({ours:,.0f} / {gst:,.0f})", ours / gst >= 20


@target("2  300 clients at 25 fps: clients keeping >= 24 fps", "300 of 300")
def _():
    run = runs["2-paced-300"]
    kept = sum(1 for fps in run["client_fps"] if fps >= 24.0)
    return f"{kept} of {run['clients']}", kept == 300


@target("3  25 fps, 16 KB receive buffer: frame age", "max <= 100 ms")
def _():
    run = runs["3-age"]
    figure = f"max {run['age_ms_max']:.0f} ms (p50 {run['age_ms_p50']:.0f} ms)"
    if run["clocks_unreadable"]:
        figure += f", {run['clocks_unreadable']} clocks unreadable"
    return figure, run["age_ms_max"] <= 100 and run["clocks_unreadable"] == 0


@target("4  resident memory per client (256 at 10 fps)", "<= 200 KiB")
def _():
    idle = runs["4-no-client"]["server_rss_end_kib"]
    busy = runs["4-256-clients"]["server_rss_end_kib"]
    per_client = (busy - idle) / 256
    return f"{per_client:,.0f} KiB ({idle:,} -> {busy:,} KiB)", per_client <= 200


@target("5a 500 clients at once: time to first frame", "max <= 0.5 s")
def _():
    run = runs["5-burst-500"]
    missing = run["connections_without_frame"]
    if missing:
        return f"{missing} of 500 without a frame in {run['seconds']:.1f} s", False
    return (f"max {run['first_frame_ms_max'] / 1000:.2f} s "
            f"(p50 {run['first_frame_ms_p50'] / 1000:.2f} s)", run["first_frame_ms_max"] <= 500)


@target("5b one client, 200 connections in a row: time to first frame", "p99 <= 3 ms")
def _():
    run = runs["5-sequence-200"]
    figure = f"p99 {run['first_frame_ms_p99']:.2f} ms (p50 {run['first_frame_ms_p50']:.2f} ms)"
    complete = run["connections"] == 200 and run["connections_without_frame"] == 0
    if not complete:
        figure += f", {run['connections'] - run['connections_without_frame']} of 200 served"
    return figure, run["first_frame_ms_p99"] <= 3 and complete


@target("6  64 clients flat out: slowest / median fps", ">= 0.8")
def _():
    run = runs["6-fairness-64"]
    share = run["client_fps_min"] / run["client_fps_median"]
    return (f"{share:.2f} ({run['client_fps_min']:.1f} / {run['client_fps_median']:.1f} fps)",
            share >= 0.8)


@target("7  no client for 5 s: server CPU", "0")
def _():
    cpu = runs["7-idle"]["server_cpu_s"]
    return f"{cpu:.2f} s", cpu == 0


def keeping_24(run):
    return sum(1 for fps in run["client_fps"] if fps >= 24.0)


def micros_per_frame(names, key):
    return 1e6 * sum(runs[n][key] for n in names) / sum(runs[n]["frames"] for n in names)


def thousand_clients(prefix):
    names = [f"{prefix}-{r}" for r in (1, 2, 3)]
    kept = [keeping_24(runs[n]) for n in names]
    median = statistics.median(kept)
    figure = (f"{median:.0f} of 1000 (runs {', '.join(str(k) for k in kept)}); a frame: server "
              f"{micros_per_frame(names, 'server_cpu_s'):.1f} us, "
              f"client {micros_per_frame(names, 'client_cpu_s'):.1f} us")
    return figure, median == 1000 and all(runs[n]["clients"] == 1000 for n in names)


@target("8a 1,000 clients at 25 fps, one camera: clients keeping >= 24 fps", "1000 of 1000")
def _():
    return thousand_clients("8a-one-camera")


@target("8b one client at 25 fps on each of 1,000 cameras: the same", "1000 of 1000")
def _():
    return thousand_clients("8b-1000-cameras")


@target("9  resident memory per stream (1,000 cameras, one stream each)", "<= 64 KiB")
def _():
    idle = runs["9-no-stream"]["server_rss_end_kib"]
    busy = runs["9-1000-streams"]["server_rss_end_kib"]
    per_stream = (busy - idle) / 1000
    return f"{per_stream:,.1f} KiB ({idle:,} -> {busy:,} KiB)", per_stream <= 64


@target("10 25 fps, 16 KB receive buffer: frame age", "p99 <= 50 ms")
def _():
    run = runs["10-age"]
    figure = f"p99 {run['age_ms_p99']:.0f} ms, max {run['age_ms_max']:.0f} ms"
    if run["clocks_unreadable"]:
        figure += f", {run['clocks_unreadable']} clocks unreadable"
    return figure, run["age_ms_p99"] <= 50 and run["clocks_unreadable"] == 0


@target("11 2,000 connections at once over 10 cameras: time to first frame", "max <= 0.5 s")
def _():
    run = runs["11-burst-2000"]
    missing = run["connections_without_frame"] + 2000 - run["connections"]
    if missing:
        return f"{missing} of 2000 without a frame in {run['seconds']:.1f} s", False
    return (f"max {run['first_frame_ms_max'] / 1000:.2f} s "
            f"(p50 {run['first_frame_ms_p50'] / 1000:.2f} s)", run["first_frame_ms_max"] <= 500)


ours_12 = ["12-ours-1", "12-ours-2"]
floor_12 = ["12-floor-1", "12-floor-2"]


@target("12 one client flat out: server frames per CPU-second", ">= 100,000")
def _():
    ours = frames_per_cpu_second(ours_12)
    fps = sum(runs[n]["frames"] for n in ours_12) / sum(runs[n]["seconds"] for n in ours_12)
    steps = [runs[n]["clock_step_ms_per_frame"] for n in ours_12]
    step = ("clock not read" if None in steps
            else f"clock {statistics.mean(steps):.3f} ms a frame")
    return f"{ours:,.0f} (client {fps:,.0f} fps, {step})", ours >= 100000


@target("12b the sending floor (one sendmsg a part): us a frame, ours / floor", "reference")
def _():
    ours = micros_per_frame(ours_12, "server_cpu_s")
    floor = micros_per_frame(floor_12, "server_cpu_s")
    return f"{floor:.2f} us; {ours / floor:.1f} x ({ours:.2f} / {floor:.2f} us)", None


errors = [f"{name}: {run['malformed_parts']} malformed parts, {run['connection_failures']} "
          f"connection failures ({run['first_error']})"
          for name, run in runs.items() if run["malformed_parts"] or run["connection_failures"]]

headers = ("target", "figure", "goal", "met?")
widths = [max(len(r[i]) for r in rows + [headers]) for i in range(4)]
lines = [" | ".join(h.ljust(w) for h, w in zip(headers, widths)).rstrip(),
         "-|-".join("-" * w for w in widths)]
# The card's own frames need no word; others are named above the table.
if (size, quality) != ("640x400", 90):
    lines = [f"frames {size} at quality {quality}", ""] + lines
lines += [" | ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip() for r in rows]
if errors:
    lines += ["", "errors:"] + ["  " + e for e in errors]
text = "\n".join(lines) + "\n"
print()
print(text, end="")
with open(table_path, "w") as f:
    f.write(text)
PY
