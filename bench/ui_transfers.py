#!/usr/bin/env python3
"""256 MiB through `wqxefs ui` against `wqxefs get` / `wqxefs put`.

Starts the emulator on a scratch folder; for each repetition copies one
file of SIZE bytes up and down with the command-line tool and with curl
through a new `wqxefs ui` server (the server holds the phone while it runs,
so the two take turns, in alternating order), and checks every copy's
bytes. Reports the median times, the throughput of the server as a
fraction of the tool's (target: at least 0.8), and the peak resident memory
of the tool and of the server (VmHWM of a server after its upload and
download). Writes docs/performance-ui.md.

    python3 bench/ui_transfers.py BUILD [REPETITIONS] [SIZE_MIB,...]   (default 5 256,1024)

Each size runs its own repetitions; the target applies to 256 MiB, the
1 GiB rows show that memory stays small (below 64 MB) whatever the size.
"""
import hashlib
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

build = os.path.abspath(sys.argv[1])
repetitions = int(sys.argv[2]) if len(sys.argv) > 2 else 5
sizes = [int(x) for x in (sys.argv[3] if len(sys.argv) > 3 else "256,1024").split(",")]
tool = os.path.join(build, "cli", "wqxefs")
emulator = os.path.join(build, "phone", "wqxefs-phone")
top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def digest(path):
    sha = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            sha.update(block)
    return sha.hexdigest()


def timed_tool(args):
    """Runs the tool under /usr/bin/time: (seconds, peak resident KiB)."""
    out = subprocess.run(["/usr/bin/time", "-f", "%e %M", tool, *args], check=True, capture_output=True, text=True,
                         timeout=600).stderr.strip().splitlines()[-1]
    seconds, kib = out.split()
    return float(seconds), int(kib)


class UiServer:
    def __init__(self, phone):
        self.process = subprocess.Popen([tool, "ui", "-d", phone, "--no-browser"], stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
        address = self.process.stdout.readline().strip()
        match = re.match(r"^(http://127\.0\.0\.1:\d+)/\?token=([0-9a-f]+)$", address)
        if not match:
            raise SystemExit("wqxefs ui printed no address: " + address)
        self.base, self.token = match.groups()
        # The server is up and has opened the phone before the clock starts,
        # as it has when a page uses it.
        self.curl("-o", "/dev/null", self.base + "/api/list?path=/")

    def curl(self, *args):
        """The request's time as curl measured it, from its connect to the answer's end."""
        seconds = subprocess.run(["curl", "-sS", "--fail", "-w", "%{time_total}", "-H", "X-Wqxefs-Token: " + self.token,
                                  "-H", "Origin: " + self.base, *args], check=True, capture_output=True, text=True,
                                 timeout=600).stdout
        return float(seconds.split()[-1])

    def peak_kib(self):
        with open(f"/proc/{self.process.pid}/status") as status:
            return int(re.search(r"VmHWM:\s+(\d+) kB", status.read()).group(1))

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


def load_average():
    """The machine's load over the last minute: other work slows both clients."""
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


def main():
    loads = [load_average()]
    scratch = tempfile.mkdtemp(prefix="wqxefs-ui-bench-")
    root = os.path.join(scratch, "phone")
    os.mkdir(root)
    name = f"uib-{os.getpid()}"
    phone = subprocess.Popen([emulator, "--root", root, "--name", name], stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    try:
        deadline = time.time() + 10
        while not os.path.exists(f"/tmp/wqxefs-devices/{name}\\11") and time.time() < deadline:
            time.sleep(0.05)
        rows = []
        for size_mib in sizes:
            rows.append(measure(size_mib, name, root, scratch))
            loads.append(load_average())
        report(rows, loads)
    finally:
        phone.terminate()
        phone.wait(timeout=10)
        shutil.rmtree(scratch, ignore_errors=True)


def measure(size_mib, name, root, scratch):
    """Times one size both ways with both clients: (size, runs, memory)."""
    source = os.path.join(scratch, "source.bin")
    with open(source, "wb") as f:
        for _ in range(size_mib):
            f.write(os.urandom(1 << 20))
    want = digest(source)
    back = os.path.join(scratch, "back.bin")
    runs = {k: [] for k in ("put", "get", "upload", "download")}
    memory = {k: [] for k in runs}

    def check(path):
        if digest(path) != want:
            raise SystemExit("a copy differs from the source: " + path)

    def cli_put():
        seconds, kib = timed_tool(["-d", name, "put", source, "/cli.bin"])
        check(os.path.join(root, "cli.bin"))
        runs["put"].append(seconds), memory["put"].append(kib)

    def cli_get():
        os.path.exists(back) and os.remove(back)
        seconds, kib = timed_tool(["-d", name, "get", "/cli.bin", back])
        check(back)
        runs["get"].append(seconds), memory["get"].append(kib)

    def ui_both():
        # One server takes the upload and then the download, as a page's
        # server serves one transfer after another; its peak memory covers both.
        server = UiServer(name)
        # -T streams the file as it reads it, as a browser sends one.
        runs["upload"].append(server.curl("-T", source, "-X", "POST", "-o", "/dev/null", "-H",
                                          "Content-Type: application/octet-stream",
                                          server.base + "/api/upload?path=/ui.bin&id=bench"))
        check(os.path.join(root, "ui.bin"))
        # A new file, as `get` makes (curl would truncate the last copy first).
        os.path.exists(back) and os.remove(back)
        runs["download"].append(server.curl("-o", back, server.base + "/api/download?path=/ui.bin"))
        check(back)
        peak = server.peak_kib()
        memory["upload"].append(peak), memory["download"].append(peak)
        server.stop()

    for i in range(repetitions):
        for step in ([cli_put, cli_get, ui_both] if i % 2 == 0 else [ui_both, cli_put, cli_get]):
            step()
    for f in ("cli.bin", "ui.bin"):
        os.remove(os.path.join(root, f))
    return size_mib, runs, memory


def report(rows, loads):
    lines = [
        "# wqxefs ui: transfers through the server against the command-line tool",
        "",
        f"{repetitions} repetitions of each size in alternating order, medians; every copy's bytes checked.",
        "The server's figures are curl's time for the whole HTTP request (curl on the same machine, `-T` for an",
        "upload, which streams the file as a browser does) to a server that has started and opened the phone",
        "(an upload: the body spooled to a temporary file while the library's streamed write reads it from",
        "there; the answer comes after the phone confirmed the end). The tool's figures count the whole",
        "command, its start and the phone's opening included. Memory: peak resident set (the tool's from",
        "`/usr/bin/time`; the server's VmHWM after one upload and one download, the same figure on both rows).",
        "",
        "| Size | Transfer | Tool | Server | Throughput of the server / tool | Target | Met | Tool peak RSS | Server peak RSS |",
        "|---|---|---|---|---|---|---|---|---|",
    ]
    for size_mib, runs, memory in rows:
        med = {k: statistics.median(v) for k, v in runs.items()}
        for label, tool, server in (("to the phone (put / upload)", "put", "upload"),
                                    ("from the phone (get / download)", "get", "download")):
            ratio = med[tool] / med[server]
            target = "≥ 0.8" if size_mib == 256 else "-"
            met = ("yes" if ratio >= 0.8 else "no") if size_mib == 256 else "-"
            lines.append(f"| {size_mib} MiB | {label} | {med[tool]:.2f} s ({size_mib / med[tool]:.0f} MiB/s) | "
                         f"{med[server]:.2f} s ({size_mib / med[server]:.0f} MiB/s) | {ratio:.2f} | {target} | {met} | "
                         f"{max(memory[tool]) / 1024:.1f} MiB | {max(memory[server]) / 1024:.1f} MiB |")
    lines.append("")
    for size_mib, runs, _ in rows:
        lines.append(f"{size_mib} MiB, every run (s): " + "; ".join(
            k + " " + ", ".join(f"{x:.2f}" for x in v) for k, v in runs.items()) + ".")
    lines += [
        "",
        f"Machine: {platform.machine()}, {os.cpu_count()} processors, {platform.platform()}; load average "
        f"(1 min) at the start and after each size: {', '.join(f'{x:.1f}' for x in loads)}. "
        f"Command: `python3 bench/ui_transfers.py {os.path.relpath(build, top)} {repetitions} "
        f"{','.join(str(r[0]) for r in rows)}`.",
        "",
    ]
    text = "\n".join(lines)
    print(text)
    with open(os.path.join(top, "docs", "performance-ui.md"), "w") as out:
        out.write(text)


main()
