#!/usr/bin/env python3
"""Runs the program against the clients an attacker or a careless user brings, on loopback, and
prints a table of what each did to it: threads, memory and processor time of the server, and what
a good client got meanwhile. Give it two programs to compare them side by side in one run:

    python3 scripts/adversary.py build/release/app/zembroview
    python3 scripts/adversary.py OLD_PROGRAM build/release/app/zembroview

Each case starts a fresh program on a port of the system's choosing, bounded in time (about a
minute and a half per program in all). The flooding client is one thread with non-blocking
sockets, and its own processor time is printed beside the server's. It needs root for the
descriptor limits of its 2,000 sockets, and htpasswd and mkpasswd for the password files.
"""

import os
import re
import resource
import selectors
import signal
import socket
import subprocess
import sys
import tempfile
import time

GOOD = "127.0.0.1"
BAD = "127.0.0.2"
TICKS = os.sysconf("SC_CLK_TCK")


def status_field(pid, name):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith(name + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def cpu_seconds(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICKS
    except OSError:
        return 0.0


def own_cpu_seconds():
    usage = resource.getrusage(resource.RUSAGE_SELF)
    return usage.ru_utime + usage.ru_stime


class Program:
    """The program under test, headless, on 127.0.0.1 with a port the system chooses."""

    def __init__(self, path, options, prefix=(), listen="0.0.0.0"):
        self.stderr = tempfile.TemporaryFile()
        command = list(prefix) + [path, "--headless", "--port", "0", "--listen", listen]
        command += options
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        self.started = time.monotonic()
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=self.stderr,
                                        stdin=subprocess.DEVNULL, env=env, text=True)
        line = self.process.stdout.readline()
        self.listening_after = time.monotonic() - self.started
        match = re.search(r":(\d+)\s*$", line)
        self.port = int(match.group(1)) if match else None

    def errors(self):
        self.stderr.seek(0)
        return self.stderr.read().decode(errors="replace")

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        return self.process.returncode


def connect(port, source, timeout=5.0):
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    sock.bind((source, 0))
    sock.settimeout(timeout)
    sock.connect(("127.0.0.1", port))
    return sock


def basic(user, password):
    import base64
    return base64.b64encode(f"{user}:{password}".encode()).decode()


def request(path, user=None, password=None):
    head = f"GET {path} HTTP/1.1\r\nHost: camera\r\n"
    if user is not None:
        head += f"Authorization: Basic {basic(user, password)}\r\n"
    return (head + "\r\n").encode()


def idle_flood(program_path, options, count=2000, hold_seconds=3.0):
    """Clients that connect and never read."""
    program = Program(program_path, options)
    sockets, failed = [], 0
    for _ in range(count):
        try:
            sockets.append(connect(program.port, GOOD, timeout=2.0))
        except OSError:
            failed += 1
    deadline = time.monotonic() + hold_seconds
    threads = rss = 0
    while time.monotonic() < deadline:
        threads = max(threads, status_field(program.process.pid, "Threads"))
        rss = max(rss, status_field(program.process.pid, "VmRSS"))
        time.sleep(0.2)
    # A connection the server refused ends with no bytes; one it serves has its stream waiting.
    refused = 0
    for sock in sockets:
        sock.settimeout(0.5)
        try:
            if sock.recv(1) == b"":
                refused += 1
        except OSError:
            refused += 1
        sock.close()
    program.stop()
    return {"threads": threads, "rss_mb": rss / 1024, "refused": refused,
            "connect_failed": failed, "stderr_lines": len(program.errors().splitlines())}


def descriptor_limit(program_path, options, limit=64, clients=100):
    """A descriptor limit far below the clients; then half of them leave."""
    program = Program(program_path, options, prefix=["prlimit", f"--nofile={limit}:{limit}", "--"])
    sockets = []
    for _ in range(clients):
        try:
            sockets.append(connect(program.port, GOOD, timeout=1.0))
        except OSError:
            pass
    time.sleep(2.0)
    lines_while_out = program.errors().splitlines()
    for sock in sockets[: clients // 2]:
        sock.close()
    # A newcomer is served once descriptors are free again.
    served = False
    deadline = time.monotonic() + 10
    while not served and time.monotonic() < deadline:
        try:
            probe = connect(program.port, GOOD, timeout=2.0)
            served = probe.recv(16).startswith(b"HTTP/1.")
            probe.close()
        except OSError:
            time.sleep(0.2)
    for sock in sockets[clients // 2:]:
        sock.close()
    program.stop()
    return {"stderr_lines": len(lines_while_out),
            "first_line": lines_while_out[0][:110] if lines_while_out else "(none)",
            "newcomer_served": served}


class LoginFlood:
    """`count` connections from 127.0.0.2, each sending a wrong password and, once answered or
    closed, coming back; one thread, non-blocking sockets."""

    def __init__(self, port, user, count):
        self.port, self.count = port, count
        self.payload = request("/", user, "wrong password")
        self.selector = selectors.DefaultSelector()
        self.answered = 0

    def open_one(self):
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        sock.setblocking(False)
        sock.bind((BAD, 0))
        try:
            sock.connect(("127.0.0.1", self.port))
        except BlockingIOError:
            pass
        except OSError:
            sock.close()
            return
        self.selector.register(sock, selectors.EVENT_WRITE, "connecting")

    def run_for(self, seconds, on_tick):
        for _ in range(self.count):
            self.open_one()
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            for key, _ in self.selector.select(timeout=0.05):
                sock = key.fileobj
                if key.data == "connecting":
                    try:
                        sock.send(self.payload)
                        self.selector.modify(sock, selectors.EVENT_READ, "waiting")
                        continue
                    except OSError:
                        pass
                else:
                    try:
                        if sock.recv(4096):
                            self.answered += 1
                    except OSError:
                        pass
                self.selector.unregister(sock)
                sock.close()
                self.open_one()
            on_tick()
        for key in list(self.selector.get_map().values()):
            key.fileobj.close()


def read_answer(sock):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(4096)
        if not chunk:
            break
        data += chunk
    return data


def login_flood(program_path, method, count, seconds=10.0, viewer_fps=None):
    """Wrong passwords for a real user from 127.0.0.2 while a good client uses 127.0.0.1: either
    snapshots, timed, or an authenticated stream at `viewer_fps`."""
    workdir = tempfile.mkdtemp()
    users = os.path.join(workdir, "users")
    if method == "bcrypt":
        hashed = subprocess.run(["htpasswd", "-nbB", "alice", "secret"], capture_output=True,
                                text=True, check=True).stdout.strip().split(":", 1)[1]
    else:
        hashed = subprocess.run(["mkpasswd", "-m", method, "secret"], capture_output=True,
                                text=True, check=True).stdout.strip()
    with open(users, "w") as file:
        file.write(f"alice:{hashed}\n")
    os.chmod(users, 0o600)
    options = ["--auth-file", users, "--snapshot", "/s.jpg"]
    if viewer_fps:
        options += ["--fps", str(viewer_fps)]
    program = Program(program_path, options)
    pid = program.process.pid
    flood = LoginFlood(program.port, "alice", count)
    latencies, gaps, frames = [], [], 0
    state = {"next": time.monotonic(), "viewer": None, "last": None, "buffer": b"", "hwm": 0}

    if viewer_fps:
        viewer = connect(program.port, GOOD, timeout=30)
        viewer.send(request("/", "alice", "secret"))
        viewer.setblocking(False)
        state["viewer"] = viewer

    def tick():
        nonlocal frames
        now = time.monotonic()
        state["hwm"] = max(state["hwm"], status_field(pid, "VmRSS"))
        if viewer_fps:
            try:
                chunk = state["viewer"].recv(1 << 20)
            except BlockingIOError:
                chunk = b""
            if chunk:
                state["buffer"] += chunk
                parts = state["buffer"].count(b"--myboundary")
                state["buffer"] = state["buffer"][-16:]
                for _ in range(parts):
                    if state["last"] is not None:
                        gaps.append(now - state["last"])
                    state["last"] = now
                    frames += 1
        elif now >= state["next"]:
            start = time.monotonic()
            try:
                good = connect(program.port, GOOD, timeout=30)
                good.send(request("/s.jpg", "alice", "secret"))
                if read_answer(good).startswith(b"HTTP/1.1 200"):
                    latencies.append(time.monotonic() - start)
                good.close()
            except OSError:
                pass
            state["next"] = time.monotonic() + 0.5

    cpu_before, own_before = cpu_seconds(pid), own_cpu_seconds()
    started = time.monotonic()
    flood.run_for(seconds, tick)
    elapsed = time.monotonic() - started
    result = {"server_cores": (cpu_seconds(pid) - cpu_before) / elapsed,
              "client_cores": (own_cpu_seconds() - own_before) / elapsed,
              "peak_rss_mb": max(state["hwm"], status_field(pid, "VmHWM")) / 1024,
              "wrong_answered_per_s": flood.answered / elapsed}
    if viewer_fps:
        result["viewer_fps"] = frames / elapsed
        result["viewer_max_gap_s"] = max(gaps) if gaps else float("inf")
    else:
        latencies.sort()
        result["snapshots"] = len(latencies)
        result["snapshot_median_s"] = latencies[len(latencies) // 2] if latencies else float("inf")
        result["snapshot_max_s"] = latencies[-1] if latencies else float("inf")
    program.stop()
    return result


def costly_hash(program_path):
    """A password file whose one hash takes 20,000,000 rounds of SHA-512."""
    workdir = tempfile.mkdtemp()
    users = os.path.join(workdir, "users")
    hashed = subprocess.run(["mkpasswd", "-m", "sha512crypt", "-R", "20000000", "secret"],
                            capture_output=True, text=True, check=True).stdout.strip()
    with open(users, "w") as file:
        file.write(f"alice:{hashed}\n")
    os.chmod(users, 0o600)
    program = Program(program_path, ["--auth-file", users])
    result = {"listening": program.port is not None, "seconds": program.listening_after}
    status = program.stop()
    result["status"] = status if program.port is None else "serving"
    result["stderr"] = program.errors().strip().splitlines()[-1][:110] if program.errors() else ""
    return result


CASES = [
    ("2,000 idle clients", lambda p: idle_flood(p, [])),
    ("2,000 idle clients, --max-clients 500", lambda p: idle_flood(p, ["--max-clients", "500"])),
    ("descriptor limit 64, 100 clients", lambda p: descriptor_limit(p, [])),
    ("1,000 wrong bcrypt logins, snapshots", lambda p: login_flood(p, "bcrypt", 1000)),
    ("300 wrong yescrypt logins, 25 fps viewer",
     lambda p: login_flood(p, "yescrypt", 300, viewer_fps=25)),
    ("SHA-512 hash with rounds=20000000", costly_hash),
]


def main():
    programs = sys.argv[1:]
    if not programs:
        print(__doc__)
        return 2
    resource.setrlimit(resource.RLIMIT_NOFILE, (8192, 8192))
    only = os.environ.get("ZV_ADVERSARY_CASES")
    for title, case in CASES:
        if only and not re.search(only, title):
            continue
        for program in programs:
            try:
                figures = case(program)
            except Exception as error:  # a case that cannot run says why and the rest go on
                figures = {"error": repr(error)}
            shown = ", ".join(f"{k}={v:.3g}" if isinstance(v, float) else f"{k}={v}"
                              for k, v in figures.items())
            print(f"| {title} | {program} | {shown} |", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
