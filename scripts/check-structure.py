#!/usr/bin/env python3
"""Checks the program's structure from its include lines, and exits 1 when a rule is broken:

- no two units include each other, directly or around a loop (a unit is a header and its
  implementation: the same path without extension; a private header X_p.h belongs to unit X);
- platform/ holds files only in its sub-folders;
- a private header (X_p.h) is included only from its own folder (tests, benchmarks and fuzz
  targets may look inside);
- platform/ includes only platform/, the C++ and system headers, and the outside libraries it
  wraps: Qt, and in its session folder X11, xcb, systemd and Wayland;
- every outside library is included only in its own room: Qt (<Q...>, <qpa/...>) under
  platform/, and its D-Bus module (with the value types its calls take) also in remote/dbus/;
  X11, xcb, systemd and Wayland under platform/session/; libmicrohttpd under
  remote/http/; libmosquitto under remote/hall/; libqrencode under remote/qr/ (the
  pairing codes the booth and the hall print for a phone); nlohmann JSON in remote/ and the programs
  above it (app/, hall/); FFmpeg, giflib and libwebp under record/. The rest of the program sees
  the canvas layer, never Qt;
- folders include only folders below them, in the order
  app, hall, record > remote > control > main_form, shows > glyphs > text > platform, and inside
  platform/ session > runtime > forms > canvas > fonts > base; folders of one rank (the programs;
  the form and the show handlers it declares) may include each other one way, never both ways,
  directly or around a loop.

Tests, benchmarks and fuzz targets are not units of the program."""
import os
import re
import sys

root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
outside = {"tests", "bench", "fuzz", "scripts", "packaging", "docs", ".git", ".ci"}
include = re.compile(r'^\s*#\s*include\s+([<"])([^">]+)[">]')
problems = []

# Each outside library: how its headers are named, and the folders (prefixes of a path) that
# may include them.
rooms = [
    ("Qt's D-Bus module", re.compile(r"(QDBus[A-Za-z]*|QVariant|QVariantMap|QVariantList|QString|QStringList|QByteArray)$"),
     ("platform/", "remote/dbus/")),
    ("Qt", re.compile(r"Q[A-Za-z]*(/|$)|qpa/"), ("platform/",)),
    ("X11", re.compile(r"X11/"), ("platform/session/",)),
    ("xcb", re.compile(r"xcb/"), ("platform/session/",)),
    ("systemd", re.compile(r"systemd/"), ("platform/session/",)),
    ("libmicrohttpd", re.compile(r"microhttpd\.h$"), ("remote/http/",)),
    ("libmosquitto", re.compile(r"(mosquitto|mqtt_protocol)\.h$"), ("remote/hall/",)),
    ("libqrencode", re.compile(r"qrencode\.h$"), ("remote/qr/",)),
    ("nlohmann JSON", re.compile(r"nlohmann/"), ("remote/", "app/", "hall/")),
    ("Wayland", re.compile(r"wayland-"), ("platform/session/",)),
    ("FFmpeg", re.compile(r"lib(avcodec|avformat|avutil|swscale)/"), ("record/",)),
    ("giflib", re.compile(r"gif_lib\.h$"), ("record/",)),
    ("libwebp", re.compile(r"webp/"), ("record/",)),
]
# The C++ library's headers (<vector>, <cstdio>) and the system's own (<unistd.h>, <sys/...>).
system_headers = re.compile(
    r"[a-z_]+$|sys/|arpa/|net/|(unistd|fcntl|signal|errno|poll|pwd|time|stdlib|string|dirent|sched|ifaddrs)\.h$")


# The folders from the top down; a folder includes only those of a lower rank, or of its own rank
# one way (no folder cycles).
ranks = {"app": 9, "hall": 9, "record": 9, "remote": 8, "control": 7, "main_form": 6, "shows": 6, "glyphs": 4,
         "text": 3, "platform/session": 2.6, "platform/runtime": 2.5, "platform/forms": 2.4, "platform/canvas": 2.3,
         "platform/fonts": 2.2, "platform/base": 2.1}


def folder_of(path):
    parts = path.split(os.sep)
    return os.sep.join(parts[:2]) if parts[0] == "platform" and len(parts) > 2 else parts[0]


def unit_of(path):
    stem = os.path.splitext(path)[0]
    return stem[:-2] if stem.endswith("_p") else stem


units, edges, folder_edges = set(), {}, {}
for folder, dirs, files in os.walk(root):
    rel = os.path.relpath(folder, root)
    top = rel.split(os.sep)[0]
    if top in outside or top.startswith("build"):
        dirs[:] = []
        continue
    for name in files:
        if not name.endswith((".h", ".cpp")):
            continue
        path = os.path.normpath(os.path.join(rel, name))
        if os.path.dirname(path) == "platform":
            problems.append(f"{path}: platform/ keeps its files in sub-folders")
        unit = unit_of(path)
        units.add(unit)
        with open(os.path.join(root, path), errors="replace") as source:
            for number, line in enumerate(source, 1):
                found = include.match(line)
                if not found:
                    continue
                quote, target = found.groups()
                if quote == "<":
                    room = next((r for r in rooms if r[1].match(target)), None)
                    if room and not path.startswith(room[2]):
                        problems.append(f"{path}:{number}: <{target}>: {room[0]} stays in {' and '.join(room[2])}")
                    elif not room and top == "platform" and not system_headers.match(target):
                        problems.append(f"{path}:{number}: <{target}>: platform/ includes no library it does not wrap")
                    continue
                if top == "platform" and not target.startswith("platform/"):
                    problems.append(f"{path}:{number}: \"{target}\": platform/ includes nothing above it")
                if target.endswith("_p.h") and os.path.dirname(target) != os.path.dirname(path):
                    problems.append(f"{path}:{number}: \"{target}\" is private to {os.path.dirname(target)}/")
                here, there = folder_of(path), folder_of(os.path.normpath(target))
                if here != there and there in ranks and here in ranks:
                    folder_edges.setdefault(here, set()).add(there)
                    if ranks[there] > ranks[here]:
                        problems.append(f"{path}:{number}: \"{target}\": {here}/ includes {there}/, which is above it")
                other = unit_of(os.path.normpath(target))
                if other != unit:
                    edges.setdefault(unit, set()).add(other)

# Strongly connected components (Tarjan), iteratively: the groups of nodes that reach each other.
def loops(nodes, graph):
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0
    for start in sorted(nodes):
        if start in index:
            continue
        work = [(start, iter(sorted(graph.get(start, ()))))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in nodes:
                    continue
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(graph.get(child, ())))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    found.append(sorted(component))
    return found


cycles = loops(units, edges)
for cycle in loops(set(folder_edges) | {f for targets in folder_edges.values() for f in targets}, folder_edges):
    problems.append("folder cycle: " + " <-> ".join(f + "/" for f in cycle))

for cycle in cycles:
    problems.append("include cycle: " + " <-> ".join(cycle))
for problem in problems:
    print(problem)
print(f"{len(units)} units, {len(cycles)} include cycles, {len(problems)} problems")
sys.exit(1 if problems else 0)
