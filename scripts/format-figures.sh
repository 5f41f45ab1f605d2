#!/usr/bin/env bash
# Measures the program at several frame sizes and qualities in one run and prints a table, one
# row per format, saved to build/format-figures.txt (every run's JSON summary in
# build/format-figures/):
# - one client reading flat out: the server's frames per CPU-second, beside a GStreamer pipeline
#   doing the same work at the same size and quality, the two alternating;
# - N clients at 25 frames per second: how many keep at least 24;
# - the resident memory each of those clients adds, once the disc's shared codes of a first turn
#   are made, and that shared memory itself (the server idle after the warm-up, less the server
#   fresh);
# - the load client's own processor time beside the server's.
# It builds the release preset and takes about five minutes; it needs the machine to itself.
#   bash scripts/format-figures.sh [WxH:Q:N ...]
# Each argument is a format and its number of paced clients; by default 640x400:90:300,
# 1920x1080:90:100 and 3840x2160:85:20.
set -euo pipefail
cd "$(dirname "$0")/.."

rows=("$@")
[ ${#rows[@]} -gt 0 ] || rows=(640x400:90:300 1920x1080:90:100 3840x2160:85:20)
for row in "${rows[@]}"; do
  if ! [[ $row =~ ^[0-9]+x[0-9]+:[0-9]+:[0-9]+$ ]]; then
    echo "'$row' is not WxH:Q:N" >&2
    exit 2
  fi
done

build=build/release
load=$build/bench/load/zv_load
server_bin=$build/tests/system/load/zv_load_server
results=build/format-figures
table=build/format-figures.txt

echo "=== building the release preset"
cmake --preset release >/dev/null
cmake --build --preset release -j2 --target zv_load zv_load_server >/dev/null

rm -rf "$results"
mkdir -p "$results"
width=
height=
quality=
format=()
source scripts/load-runs.sh

for row in "${rows[@]}"; do
  IFS=: read -r size quality clients <<<"$row"
  width=${size%x*}
  height=${size#*x}
  format=(--size "$size" --quality "$quality")
  tag="${size}q${quality}"

  echo "=== $tag: one client flat out, ours and GStreamer alternating, 8 s each"
  start_server
  for round in 1 2; do
    run_load "$tag-ours-$round" --port "$server_port" --clients 1 --seconds 8 --pid "$server_pid"
    start_gst
    run_load "$tag-gstreamer-$round" --port "$gst_port" --raw-multipart --clients 1 --seconds 8 \
      --pid "$gst_pid"
    stop_gst
  done
  stop_server

  # The warm-up lasts more than a turn of the disc (6.3 s), so that the figure per client is
  # what each further client costs once the disc's shared codes are made.
  echo "=== $tag: memory and $clients clients at 25 frames per second"
  start_server
  run_load "$tag-fresh" --port "$server_port" --clients 0 --seconds 1 --pid "$server_pid"
  run_load "$tag-warm-up" --port "$server_port" --clients 1 --seconds 8
  run_load "$tag-idle" --port "$server_port" --clients 0 --seconds 1 --pid "$server_pid"
  run_load "$tag-paced" --port "$server_port" --clients "$clients" --fps 25 --seconds 15 \
    --pid "$server_pid"
  stop_server
done

python3 - "$results" "$table" "${rows[@]}" <<'PY'
import json, os, sys

results, table_path, rows = sys.argv[1], sys.argv[2], sys.argv[3:]


def run(name):
    with open(os.path.join(results, name + ".json")) as f:
        return json.loads(f.readline())


def per_cpu(names):
    runs = [run(n) for n in names]
    return sum(r["frames"] for r in runs) / sum(r["server_cpu_s"] for r in runs), \
        sum(r["client_cpu_s"] for r in runs) / sum(r["seconds"] for r in runs)


headers = ("format", "flat out: ours / GStreamer (frames per CPU-s)", "client CPU",
           "clients at 25 fps keeping >= 24", "server CPU", "memory per client", "shared")
lines = []
table = []
for row in rows:
    size, quality, clients = row.split(":")
    tag = f"{size}q{quality}"
    try:
        ours, ours_client = per_cpu([f"{tag}-ours-1", f"{tag}-ours-2"])
        gst, _ = per_cpu([f"{tag}-gstreamer-1", f"{tag}-gstreamer-2"])
        flat = f"{ours / gst:.0f} x ({ours:,.0f} / {gst:,.0f})"
        client_cpu = f"{ours_client:.2f} core"
    except (OSError, KeyError, ZeroDivisionError, ValueError):
        flat, client_cpu = "no figure", ""
    try:
        paced = run(f"{tag}-paced")
        kept = sum(1 for fps in paced["client_fps"] if fps >= 24.0)
        keeping = f"{kept} of {paced['clients']} (min {min(paced['client_fps']):.1f} fps)"
        server_cpu = f"{paced['server_cpu_s'] / paced['seconds']:.2f} core, client " \
                     f"{paced['client_cpu_s'] / paced['seconds']:.2f}"
        fresh = run(f"{tag}-fresh")["server_rss_end_kib"]
        idle = run(f"{tag}-idle")["server_rss_end_kib"]
        busy = paced["server_rss_end_kib"]
        per_client = f"{(busy - idle) / int(clients):,.0f} KiB"
        shared = f"{(idle - fresh) / 1024:,.1f} MiB"
    except (OSError, KeyError, ZeroDivisionError, ValueError):
        keeping, server_cpu, per_client, shared = "no figure", "", "", ""
    table.append((f"{size} q{quality}", flat, client_cpu, keeping, server_cpu, per_client, shared))

widths = [max(len(r[i]) for r in table + [headers]) for i in range(len(headers))]
lines.append(" | ".join(h.ljust(w) for h, w in zip(headers, widths)).rstrip())
lines.append("-|-".join("-" * w for w in widths))
lines += [" | ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip() for r in table]
errors = []
for name in sorted(os.listdir(results)):
    if name.endswith(".json"):
        r = run(name[:-5])
        if r["malformed_parts"] or r["connection_failures"]:
            errors.append(f"{name[:-5]}: {r['malformed_parts']} malformed parts, "
                          f"{r['connection_failures']} connection failures ({r['first_error']})")
if errors:
    lines += ["", "errors:"] + ["  " + e for e in errors]
text = "\n".join(lines) + "\n"
print()
print(text, end="")
with open(table_path, "w") as f:
    f.write(text)
PY
