"""Prints the regions of a time trace as a tree of names and checks its shape.

Each line is a region name, indented by its depth (a name holds its ancestors
joined by "/"), in the order in which regions of that name first begin; a
name met several times is printed once, with the count. The script fails when
an event lacks its fields, a duration is negative, or a region lies outside
every region of its parent's name.
"""

import json
import sys

trace = json.load(open(sys.argv[1]))
regions = [e for e in trace["traceEvents"] if e.get("ph") == "X"]
for event in regions:
    for key in ("pid", "tid", "ts", "dur", "name"):
        if key not in event:
            sys.exit("event without %s: %r" % (key, event))
    if event["dur"] < 0:
        sys.exit("negative duration: %r" % event)

by_name = {}
for event in regions:
    by_name.setdefault(event["name"], []).append(event)

# Timestamps are microseconds with a fraction: allow for rounding.
slack = 0.01
for name, events in by_name.items():
    if "/" not in name:
        continue
    parent = name.rsplit("/", 1)[0]
    for event in events:
        start, end = event["ts"], event["ts"] + event["dur"]
        if not any(p["ts"] - slack <= start and end <= p["ts"] + p["dur"] + slack
                   for p in by_name.get(parent, [])):
            sys.exit("%r at %.3f lies outside every %r" % (name, start, parent))

for name in sorted(by_name, key=lambda n: min(e["ts"] for e in by_name[n])):
    count = len(by_name[name])
    print("  " * name.count("/") + name.rsplit("/", 1)[-1] +
          (" x%d" % count if count > 1 else ""))
