#!/usr/bin/python3
"""Loads a running booth's control API for a while: RATE status requests and SNAPSHOTS
snapshots a second, each checked (a status is JSON naming the running show, a snapshot a PNG
of the width asked for). Prints one line: requests, bad answers, and the slowest answer."""
import http.client
import json
import sys
import threading
import time

port, token, seconds, rate, snapshots = int(sys.argv[1]), sys.argv[2], float(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
headers = {"Authorization": "Bearer " + token}
lock = threading.Lock()
counts = {"status": 0, "snapshot": 0, "bad": 0, "slowest": 0.0}
bad_examples = []


def worker(path, per_second, check):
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


def status_ok(body):
    status = json.loads(body)
    return status["show"] is not None and status["show"]["name"] == "banner"


def png_ok(body):
    return body[:8] == b"\x89PNG\r\n\x1a\n" and int.from_bytes(body[16:20], "big") == 320


threads = [threading.Thread(target=worker, args=("/api/status", rate / 4, status_ok)) for _ in range(4)]
threads += [threading.Thread(target=worker, args=("/api/snapshot?width=320", snapshots, png_ok))]
for thread in threads:
    thread.start()
for thread in threads:
    thread.join()
print(f"{counts['status']} status requests, {counts['snapshot']} snapshots, {counts['bad']} bad answers, "
      f"slowest {counts['slowest'] * 1000:.0f} ms {bad_examples if bad_examples else ''}")
sys.exit(0 if counts["bad"] == 0 else 1)
