#!/usr/bin/python3
"""Loads a running booth's control API in windows that alternate with windows without requests,
so that both sides of the comparison see the same machine: first WARM seconds of load (the
allocator's arenas and the server's threads warm up), then ROUNDS pairs of WINDOW-second
windows, one with the load and one without, their order swapped each round. The load is RATE
status requests and SNAPSHOTS snapshots a second, each checked (a status is JSON naming the
running show, a snapshot a PNG of the width asked for). The booth's own counts of frames
presented and late (from its status) are read at each window's edges, and its resident memory
(of process PID) after the warm-up and at the end.

Each round gives the difference of the late frames' shares of its two windows (with requests
minus without), side by side in time; the rounds' mean difference is judged against a margin of
2 % of the frames, plus three standard errors of that mean, plus the late share of the windows
without requests. On a quiet machine the rounds agree, no frame is late without requests and the
margin stays near 2 %. On a busy one the rounds scatter, and frames come late without requests
too: the requests' own processor time (the client's as well, on the same machine) then takes
frames in proportion, so the share may double before it counts. A GUI thread that waits on the
requests loses far more: 4 ms a status answer made 30 % of the frames late against none.

Prints the figures, then one line for the shell: "bad presented_load late_load presented_quiet
late_quiet mean_difference margin rss_after_warm_up_kb rss_end_kb rss_start_kb"."""
import math
import http.client
import json
import sys
import threading
import time

port, token, pid = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
warm, window, rounds = float(sys.argv[4]), float(sys.argv[5]), int(sys.argv[6])
rate, snapshots = int(sys.argv[7]), int(sys.argv[8])
headers = {"Authorization": "Bearer " + token}
lock = threading.Lock()
counts = {"status": 0, "snapshot": 0, "bad": 0, "slowest": 0.0}
bad_examples = []


def rss_kb():
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


def frames():
    """The booth's (presented, late) now."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    connection.request("GET", "/api/status", headers=headers)
    status = json.loads(connection.getresponse().read())
    connection.close()
    return status["frames"]["presented"], status["frames"]["late"]


def worker(path, per_second, check, seconds):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    start = time.monotonic()
    sent = 0
    while time.monotonic() - start < seconds:
        # Evenly spaced: request n goes at start + n / per_second.
        wait = start + sent / per_second - time.monotonic()
        if wait > 0:
            time.sleep(wait)
        began = time.monotonic()
        try:
            connection.request("GET", path, headers=headers)
            response = connection.getresponse()
            body = response.read()
            good = response.status == 200 and check(body)
        except Exception as error:  # a refused or cut connection is a bad answer
            good = False
            body = str(error).encode()
            connection.close()
            connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        took = time.monotonic() - began
        sent += 1
        with lock:
            counts["status" if path.startswith("/api/status") else "snapshot"] += 1
            counts["slowest"] = max(counts["slowest"], took)
            if not good:
                counts["bad"] += 1
                if len(bad_examples) < 3:
                    bad_examples.append(body[:200])
    connection.close()


def status_ok(body):
    status = json.loads(body)
    return status["show"] is not None and status["show"]["name"] == "banner"


def png_ok(body):
    return body[:8] == b"\x89PNG\r\n\x1a\n" and int.from_bytes(body[16:20], "big") == 320


def load(seconds):
    threads = [threading.Thread(target=worker, args=("/api/status", rate / 4, status_ok, seconds)) for _ in range(4)]
    threads += [threading.Thread(target=worker, args=("/api/snapshot?width=320", snapshots, png_ok, seconds))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()


start_rss = rss_kb()
load(warm)
warm_rss = rss_kb()
totals = {True: [0, 0], False: [0, 0]}  # loaded or not: [presented, late]
differences = []
for n in range(rounds):
    share = {}
    for loaded in ((True, False) if n % 2 == 0 else (False, True)):
        before = frames()
        if loaded:
            load(window)
        else:
            time.sleep(window)
        after = frames()
        totals[loaded][0] += after[0] - before[0]
        totals[loaded][1] += after[1] - before[1]
        share[loaded] = (after[1] - before[1]) / max(1, after[0] - before[0])
    differences.append(share[True] - share[False])
    print(f"round {n + 1}: late {100 * share[True]:.1f} % with requests, {100 * share[False]:.1f} % without")
end_rss = rss_kb()
mean = sum(differences) / len(differences)
spread = math.sqrt(sum((d - mean) ** 2 for d in differences) / max(1, len(differences) - 1))
quiet_share = totals[False][1] / max(1, totals[False][0])
margin = 0.02 + 3 * spread / math.sqrt(len(differences)) + quiet_share
print(f"{counts['status']} status requests, {counts['snapshot']} snapshots, {counts['bad']} bad answers, "
      f"slowest {counts['slowest'] * 1000:.0f} ms {bad_examples if bad_examples else ''}")
print(counts["bad"], totals[True][0], totals[True][1], totals[False][0], totals[False][1], f"{mean:.4f}", f"{margin:.4f}",
      warm_rss, end_rss, start_rss)
