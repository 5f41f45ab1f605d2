#!/usr/bin/env python3
"""Writes the README's table of what clients do against each fault, from the table the tests
check (tests/system/fault/client-behaviour.tsv), between the README's two marker lines.

    fault-table.py --check README.md   fails if the README's table is not the one the file makes
    fault-table.py --write README.md   puts the table the file makes in the README
"""
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
TABLE = ROOT / "tests/system/fault/client-behaviour.tsv"
BEGIN = "<!-- fault-clients: written by scripts/fault-table.py from client-behaviour.tsv -->"
END = "<!-- fault-clients: end -->"
CLIENTS = [("ffmpeg", "ffmpeg"), ("gstreamer", "GStreamer"), ("opencv", "OpenCV"),
           ("chromium", "Chromium `<img>`")]
WORDS = {
    "goes-on": "goes on",
    "goes-on-with-errors": "goes on, logs errors",
    "stops": "stops",
    "fails": "fails",
    "hangs": "hangs",
}


def read_rows():
    rows = []
    for line in TABLE.read_text().splitlines():
        if not line or line.startswith("#"):
            continue
        fault, client, behaviour, frames = line.split("\t")
        rows.append((fault, client, behaviour, frames))
    return rows


def cell(behaviour, frames):
    text = " or ".join(WORDS[b] for b in behaviour.split("|"))
    if frames != "-" and not behaviour.startswith("goes-on"):
        text += " after " + " or ".join(frames.split("|")) + " frames"
    return text


def table():
    rows = read_rows()
    faults = []
    cells = {}
    for fault, client, behaviour, frames in rows:
        if fault not in faults:
            faults.append(fault)
        cells[(fault, client)] = cell(behaviour, frames)
    lines = ["| fault | " + " | ".join(name for _, name in CLIENTS) + " |",
             "|---" * (len(CLIENTS) + 1) + "|"]
    for fault in faults:
        lines.append("| `" + fault + "` | " +
                     " | ".join(cells.get((fault, key), "") for key, _ in CLIENTS) + " |")
    return "\n".join(lines)


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("--check", "--write"):
        sys.exit(__doc__)
    readme = pathlib.Path(sys.argv[2])
    text = readme.read_text()
    if BEGIN not in text or END not in text:
        sys.exit(f"{readme}: no marker lines for the fault table")
    before, rest = text.split(BEGIN, 1)
    _, after = rest.split(END, 1)
    wanted = before + BEGIN + "\n" + table() + "\n" + END + after
    if sys.argv[1] == "--write":
        readme.write_text(wanted)
    elif wanted != text:
        sys.exit(f"{readme}: the fault table is not the one {TABLE.name} makes; "
                 "run scripts/fault-table.py --write README.md")


if __name__ == "__main__":
    main()
