#!/usr/bin/env python3
"""The mount beside the command-line tool, side by side against two emulated
phones that serve the same files: cp of a 256 MiB file out of and into the
mount against wqxefs get and put, and ls -l of a folder of 65,533 entries
against wqxefs ls -l. Each iteration runs both, in turn first; each figure is
the median over the iterations, each check is made outside the time. The
findings beside it (mount_findings.md) end the report.

    mount_bench.py WQXEFS WQXEFS_PHONE REPORT.md [ITERATIONS]
"""
import hashlib
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

BIG = 256 << 20
ENTRIES = 65533
TARGET = 0.8


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def timed(command, **options):
    """The command's wall time. Its end is waited for with a blocking wait: a
    wait with a timeout (subprocess.run's) polls every 50 ms and rounds each
    time up to that step. A timer kills a command that hangs."""
    start = time.perf_counter()
    child = subprocess.Popen(command, **options)
    killer = threading.Timer(300, child.kill)
    killer.start()
    try:
        status = child.wait()
    finally:
        killer.cancel()
    elapsed = time.perf_counter() - start
    if status != 0:
        raise subprocess.CalledProcessError(status, command)
    return elapsed


def wait_for(check, what, limit=15.0):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        if check():
            return
        time.sleep(0.05)
    raise SystemExit(f"mount_bench: {what} did not happen within {limit} s")


def main():
    cli, phone = os.path.realpath(sys.argv[1]), os.path.realpath(sys.argv[2])
    load_at_start = os.getloadavg()[0]
    report = sys.argv[3]
    iterations = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    work = tempfile.mkdtemp(prefix="wqxefs-mount-bench.")
    devices, local, mnt = (os.path.join(work, n) for n in ("devices", "local", "mnt"))
    for folder in (local, mnt):
        os.makedirs(folder)
    children = []
    try:
        big = os.path.join(local, "big.bin")
        with open(big, "wb") as f:
            f.write(os.urandom(BIG))
        want = sha256(big)
        served = {}
        for name in ("bench-mount", "bench-cli"):
            root = served[name] = os.path.join(work, "served-" + name)
            os.makedirs(os.path.join(root, "many"))
            for i in range(ENTRIES):
                open(os.path.join(root, "many", f"entry-{i:05}"), "wb").close()
            for i in range(iterations):
                os.link(big, os.path.join(root, f"out-{i}.bin"))
            children.append(subprocess.Popen([phone, "--root", root, "--name", name, "--device-folder", devices,
                                              "--free-size", "0xFFFFFFFF"]))
            wait_for(lambda: os.path.exists(os.path.join(devices, name + "\\11")), "phone " + name)
        mount = subprocess.Popen([cli, "-d", os.path.join(devices, "bench-mount"), "mount", mnt],
                                 stdout=subprocess.PIPE, text=True)
        children.append(mount)
        if "mounted on" not in mount.stdout.readline():
            raise SystemExit("mount_bench: the mount did not get ready")
        device = ["-d", os.path.join(devices, "bench-cli")]

        rows = {"out": [], "in": [], "ls": []}
        for i in range(iterations):
            first_mount = i % 2 == 0
            # cp out of the mount (a file not read before) against get.
            runs = [("mount", lambda: timed(["cp", os.path.join(mnt, f"out-{i}.bin"), os.path.join(local, "m.bin")])),
                    ("cli", lambda: timed([cli, *device, "get", f"/out-{i}.bin", os.path.join(local, "c.bin")]))]
            times = dict((n, run()) for n, run in (runs if first_mount else runs[::-1]))
            for copy in ("m.bin", "c.bin"):
                if sha256(os.path.join(local, copy)) != want:
                    raise SystemExit(f"mount_bench: {copy} differs from the phone's file")
                os.unlink(os.path.join(local, copy))
            rows["out"].append((times["mount"], times["cli"]))
            # cp into the mount against put.
            runs = [("mount", lambda: timed(["cp", big, os.path.join(mnt, f"in-{i}.bin")])),
                    ("cli", lambda: timed([cli, *device, "put", big, f"/in-{i}.bin"]))]
            times = dict((n, run()) for n, run in (runs if first_mount else runs[::-1]))
            for name in served:
                copy = os.path.join(served[name], f"in-{i}.bin")
                if sha256(copy) != want:
                    raise SystemExit(f"mount_bench: the phone's {copy} differs")
                os.unlink(copy)
            rows["in"].append((times["mount"], times["cli"]))
            # ls -l of 65,533 entries, once the mount's listing and the
            # kernel's attributes have expired.
            time.sleep(1.2)
            listed = {}
            def ls_mount():
                with open(os.path.join(local, "ls-m.txt"), "w") as out:
                    return timed(["ls", "-l", os.path.join(mnt, "many")], stdout=out)
            def ls_cli():
                with open(os.path.join(local, "ls-c.txt"), "w") as out:
                    return timed([cli, *device, "ls", "-l", "/many"], stdout=out)
            runs = [("mount", ls_mount), ("cli", ls_cli)]
            times = dict((n, run()) for n, run in (runs if first_mount else runs[::-1]))
            for copy in ("ls-m.txt", "ls-c.txt"):
                with open(os.path.join(local, copy)) as f:
                    listed[copy] = sum(1 for line in f if "entry-" in line)
            # The tool may show fewer (a table of 1,024 entries); it says so.
            if listed["ls-m.txt"] != ENTRIES or not 0 < listed["ls-c.txt"] <= ENTRIES:
                raise SystemExit(f"mount_bench: the listings hold {listed}")
            rows["ls"].append((times["mount"], times["cli"]))
            shown = listed["ls-c.txt"]
        mount.terminate()
        mount.wait(timeout=30)
        write_report(report, rows, iterations, shown, load_at_start)
    finally:
        for child in children:
            if child.poll() is None:
                child.terminate()
        for child in children:
            try:
                child.wait(timeout=30)
            except subprocess.TimeoutExpired:
                child.kill()
        subprocess.run(["fusermount3", "-u", "-z", mnt], stderr=subprocess.DEVNULL)
        shutil.rmtree(work, ignore_errors=True)


def write_report(path, rows, iterations, shown, load_at_start):
    names = {"out": ("cp of 256 MiB out of the mount", "wqxefs get", True),
             "in": ("cp of 256 MiB into the mount", "wqxefs put", True),
             "ls": ("ls -l of 65,533 entries in the mount", "wqxefs ls -l", False)}
    lines = ["# The mount beside the command-line tool", "",
             f"Made by `bench/mount_bench.py` ({iterations} iterations, Release build), which `bash scripts/bench.sh` "
             "runs at its end. "
             "Two emulated phones serve the same files; each iteration runs the mount's figure and the tool's "
             "side by side, in turn first. Times are medians; the ratio is the tool's time over the mount's "
             "(1.00: as fast as the tool). Checked outside the time: every copy by SHA-256, every listing's count.",
             "", f"Machine: {os.cpu_count()} processors, load average {load_at_start:.2f} at the start and "
             f"{os.getloadavg()[0]:.2f} at the end, "
             f"{time.strftime('%Y-%m-%dT%H:%M:%SZ', time.gmtime())}.", "",
             "| Figure | mount | tool | tool ÷ mount | target | met |", "|---|---:|---:|---:|---|---|"]
    for key, (figure, tool, targeted) in names.items():
        mount = statistics.median(m for m, _ in rows[key])
        cli = statistics.median(c for _, c in rows[key])
        ratio = statistics.median(c / m for m, c in rows[key])
        target = f"≥ {TARGET}" if targeted else "none"
        met = ("yes" if ratio >= TARGET else "no") if targeted else "-"
        lines.append(f"| {figure} vs {tool} | {mount * 1000:.0f} ms | {cli * 1000:.0f} ms | {ratio:.2f} | {target} | {met} |")
    if shown != ENTRIES:
        lines += ["", f"`wqxefs ls -l` showed {shown:,} of the {ENTRIES:,} entries (the mount all of them)."]
    findings = os.path.join(os.path.dirname(os.path.abspath(__file__)), "mount_findings.md")
    if os.path.exists(findings):
        with open(findings) as f:
            lines += ["", f.read().rstrip("\n")]
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    print("\n".join(lines[lines.index("| Figure | mount | tool | tool ÷ mount | target | met |"):]))


if __name__ == "__main__":
    main()
