#!/usr/bin/python3
"""Attacks a running booth's control server from loopback addresses (the machine has all of
127.0.0.0/8) while a good client on 127.0.0.2 asks for the status, and prints the good client's
worst wait under each attack. Fails (exit 1) only on what no load explains: a request never
answered or answered only once the attackers had gone, a wrong answer, a ninth connection from
one address that is served, memory that grows with a body the server should never read.
Usage: control_attacks.py PORT TOKEN BOOTH_PID. The same attacks reach booth-hall's page with
ATTACK_STATUS_PATH=/api/hall and ATTACK_MARK='"version"' (what every answer and stream holds)."""
import os
import socket
import sys
import threading
import time

port, token, pid = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
faults = []
GOOD = "127.0.0.2"
STATUS = os.environ.get("ATTACK_STATUS_PATH", "/api/status")
MARK = os.environ.get("ATTACK_MARK", '"booth"').encode()


def fault(text):
    faults.append(text)
    print("FAULT " + text, flush=True)


def connect(source, timeout=10.0):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.settimeout(timeout)
    s.bind((source, 0))
    s.connect(("127.0.0.1", port))
    return s


def request(path, source=GOOD, extra="", method="GET", body=b""):
    head = f"{method} {path} HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer {token}\r\n{extra}Connection: close\r\n"
    if body:
        head += f"Content-Length: {len(body)}\r\n"
    return (head + "\r\n").encode() + body


def exchange(data, source=GOOD, timeout=10.0):
    """Sends data, reads the answer until the server closes; (status, text, seconds)."""
    began = time.monotonic()
    s = connect(source, timeout)
    try:
        s.sendall(data)
        text = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            text += chunk
    except OSError:
        pass
    finally:
        s.close()
    took = time.monotonic() - began
    status = int(text[9:12]) if text.startswith(b"HTTP/1.") and len(text) >= 12 else 0
    return status, text, took


def proc_status(field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def good_client(seconds, attackers_present, label):
    """Asks for the status every 100 ms for `seconds`; prints and checks the worst wait."""
    worst, count, end = 0.0, 0, time.monotonic() + seconds
    while time.monotonic() < end:
        status, text, took = exchange(request(STATUS))
        count += 1
        worst = max(worst, took)
        if status != 200 or MARK not in text:
            fault(f"{label}: the status was answered {status} after {took * 1000:.0f} ms")
        elif not attackers_present():
            fault(f"{label}: the status was answered only once the attackers had gone")
        time.sleep(0.1)
    print(f"{label}: {count} status requests, the worst wait {worst * 1000:.0f} ms", flush=True)
    return worst


def baseline():
    good_client(2, lambda: True, "no attack")


def slow_and_idle(slow_addresses, idle_addresses, label):
    """From each slow address, 8 connections sending a request head a byte a second; from each
    idle address, 40 connections sending nothing (all but 8 closed at once by the per-address
    limit)."""
    slow, idle = [], []
    for source in slow_addresses:
        for _ in range(8):
            try:
                slow.append(connect(source))
            except OSError:
                pass
    for source in idle_addresses:
        for _ in range(40):
            try:
                idle.append(connect(source))
            except OSError:
                pass
    stop = threading.Event()
    open_slow = [len(slow)]

    def trickle():
        head = b"GET " + STATUS.encode() + b" HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: " + b"p" * 100
        at = 0
        while not stop.is_set():
            alive = 0
            for s in slow:
                try:
                    s.send(head[at:at + 1])
                    alive += 1
                except OSError:
                    pass
            open_slow[0] = alive
            at = (at + 1) % len(head)
            stop.wait(1.0)

    thread = threading.Thread(target=trickle)
    thread.start()
    # While the slow ones still send (they are cut 10 s after they opened).
    good_client(6, lambda: open_slow[0] > 0, label)
    stop.set()
    thread.join()
    print(f"{label}: {len(slow)} slow connections, {open_slow[0]} still open at the end", flush=True)
    for s in slow + idle:
        s.close()


def ninth():
    eight = [connect("127.0.0.3") for _ in range(8)]
    for s in eight:
        s.send(b"GET " + STATUS.encode() + b" HTTP/1.1\r\n")
    time.sleep(0.2)
    began = time.monotonic()
    s = connect("127.0.0.3")
    try:
        s.sendall(request(STATUS, "127.0.0.3"))
        said = s.recv(4096)
        what = f"closed without an answer ({len(said)} bytes)" if not said else f"answered: {said[:40]!r}"
    except ConnectionResetError:
        said, what = b"", "reset without an answer"
    except socket.timeout:
        said, what = b"?", "no answer within 10 s and still open"
    took = time.monotonic() - began
    print(f"the 9th connection from one address: {what} after {took * 1000:.0f} ms", flush=True)
    if said:
        fault("the 9th connection from one address was not closed at once")
    s.close()
    status, _, took = exchange(request(STATUS))
    if status != 200:
        fault(f"with one address at its limit, another got {status}")
    for s in eight:
        s.close()


def streams():
    rss_before, threads_before = proc_status("VmRSS"), proc_status("Threads")
    clients = []
    for i in range(200):
        s = connect(f"127.0.1.{i + 1}")
        s.sendall(request("/api/events").replace(b"Connection: close\r\n", b""))
        clients.append(s)
    heard = 0
    for s in clients:
        text = b""
        try:
            while MARK not in text:
                text += s.recv(4096)
            heard += 1
        except OSError:
            pass
    rss, threads = proc_status("VmRSS"), proc_status("Threads")
    print(f"200 event streams: {heard} have the status; the booth's resident memory {rss} kB "
          f"({rss - rss_before:+d} kB), {threads} threads ({threads - threads_before:+d})", flush=True)
    if heard != 200:
        fault(f"only {heard} of 200 streams had the status")
    worst = 0.0
    for _ in range(20):
        status, _, took = exchange(request(STATUS))
        worst = max(worst, took)
        if status != 200:
            fault(f"with 200 streams open the status was answered {status}")
        time.sleep(0.05)
    print(f"200 event streams: the worst wait of the status from elsewhere {worst * 1000:.0f} ms", flush=True)
    # The heartbeat still reaches every stream.
    beats = 0
    for s in clients:
        try:
            if s.recv(4096):
                beats += 1
        except OSError:
            pass
    print(f"200 event streams: {beats} heard the heartbeat", flush=True)
    if beats != 200:
        fault(f"only {beats} of 200 streams heard the heartbeat")
    for s in clients:
        s.close()


def bodies():
    rss_before = proc_status("VmRSS")
    s = connect("127.0.0.4", 30)
    head = (f"POST /api/command HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer {token}\r\n"
            "Transfer-Encoding: chunked\r\n\r\n").encode()
    chunk = b"100000\r\n" + b"x" * 0x100000 + b"\r\n"
    sent, answer = 0, b""
    try:
        s.sendall(head)
        while sent < 400 * 0x100000:
            s.sendall(chunk)
            sent += len(chunk)
    except OSError:
        pass
    try:
        answer = s.recv(4096)
    except OSError:
        pass
    s.close()
    grew = proc_status("VmRSS") - rss_before
    print(f"a chunked body of 400 MiB: {sent // 1024} KiB sent before the connection was gone; answer "
          f"{answer[:12]!r}; resident memory {grew:+d} kB", flush=True)
    if sent >= 400 * 0x100000:
        fault("all of a 400 MiB chunked body was taken")
    if grew > 64 * 1024:
        fault(f"a refused chunked body grew the booth by {grew} kB")
    for label, data, expected in [
        ("a compressed body", request("/api/command", extra="Content-Encoding: gzip\r\n", method="POST", body=b"{}"), 415),
        ("a body declared over 8 KiB", (f"POST /api/command HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer {token}\r\n"
                                        "Content-Length: 419430400\r\n\r\n").encode(), 413),
    ]:
        status, _, took = exchange(data, "127.0.0.4")
        print(f"{label}: {status} after {took * 1000:.0f} ms", flush=True)
        if status != expected:
            fault(f"{label}: {status}, not {expected}")


def wrong_tokens():
    wrong = request(STATUS, "127.0.0.5").replace(token.encode(), b"0" * 32)
    statuses = [exchange(wrong, "127.0.0.5")[0] for _ in range(11)]
    right = exchange(request(STATUS), "127.0.0.5")[0]
    elsewhere = exchange(request(STATUS))[0]
    print(f"wrong tokens: {statuses}; then the right token from there {right}, from elsewhere {elsewhere}", flush=True)
    if statuses != [401] * 10 + [429] or right != 429 or elsewhere != 200:
        fault("ten wrong tokens do not shut only their address out")


baseline()
slow_and_idle(["127.0.0.1"], ["127.0.0.1"], "slow and idle connections from 127.0.0.1")
# 240 connections in all, below the server's 256.
slow_and_idle([f"127.0.3.{i}" for i in range(1, 21)], [f"127.0.4.{i}" for i in range(1, 11)],
              "160 slow connections from 20 addresses and 80 idle ones from 10 more")
ninth()
streams()
bodies()
wrong_tokens()
print(f"{len(faults)} faults", flush=True)
sys.exit(1 if faults else 0)
