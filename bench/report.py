#!/usr/bin/env python3
"""Turns one run of wqxefs_bench (its JSON output) into docs/performance.md.

Every workload ran three ways in the same run: "library" (the library through
its exports), "direct" (the benchmark's own minimal client of the same
protocol on the same sockets) and "raw" (the same sockets moving the flow's
bytes with no protocol). Each figure is the median over the repetitions; each
ratio compares the library with a reference, so that 1.00 means "as good as
the reference" and a ratio below 1 means the library is slower (or, for the
waits, spends more processor time).

usage: report.py RESULTS.json --command "bash scripts/bench.sh" > docs/performance.md
"""

import argparse
import json
import os
import platform
import re
import statistics
import sys
from collections import defaultdict

WAYS = ("library", "direct", "raw")
FLAG = 0.8  # a library below this share of the direct client is looked into


def load(path):
    with open(path) as f:
        data = json.load(f)
    runs = defaultdict(lambda: defaultdict(list))  # workload -> way -> [rows]
    errors = []
    for row in data["benchmarks"]:
        if row.get("run_type") != "iteration":
            continue
        workload, way = row["run_name"].split("/")[:2]
        if row.get("error_occurred"):
            errors.append("%s/%s: %s" % (workload, way, row.get("error_message", "failed")))
            continue
        runs[workload][way].append(row)
    return data["context"], runs, errors


def median(rows, key):
    values = [r[key] for r in rows if key in r]
    return statistics.median(values) if values else None


def spread(rows, key):
    """The coefficient of variation over the repetitions, in percent."""
    values = [r[key] for r in rows if key in r]
    if len(values) < 2 or statistics.mean(values) == 0:
        return None
    return 100.0 * statistics.stdev(values) / statistics.mean(values)


def ms(rows):
    unit = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[rows[0]["time_unit"]]
    return median(rows, "real_time") * unit


def ratio(value, reference, higher_is_better=True):
    if value is None or reference is None or value == 0 or reference == 0:
        return None
    return value / reference if higher_is_better else reference / value


def fmt_ratio(r):
    if r is None:
        return "–"
    text = "%.2f" % r if r >= 0.01 else "%.1e" % r
    return "**%s**" % text if r < FLAG else text


def fmt_num(v, digits=3):
    if v is None:
        return "–"
    if v >= 100:
        return "{:,.0f}".format(v)
    return ("%." + str(digits) + "g") % v


def rate_of(rows):
    """(value, unit) of a workload's rate."""
    if "bytes_per_second" in rows[0]:
        return median(rows, "bytes_per_second") / 1e6, "MB/s", spread(rows, "bytes_per_second")
    if "items_per_second" in rows[0]:
        return median(rows, "items_per_second"), "items/s", spread(rows, "items_per_second")
    return None, None, None


def machine(context):
    model = "unknown"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return [
        ("CPU", model),
        ("Cores", "%s online (%s as the benchmark library counted them), %s MHz" %
         (os.cpu_count(), context.get("num_cpus"), context.get("mhz_per_cpu"))),
        ("Kernel", "%s %s (%s)" % (platform.system(), platform.release(), platform.machine())),
        ("Load average at the start", ", ".join("%.2f" % x for x in context.get("load_avg", []))),
        ("Threads", context.get("thread_placement", "as the scheduler chose")),
        ("Date", context.get("date", "")),
    ]


ITEM_NAMES = {"GetFreeMemSize": "requests/s", "GetFileList": "records/s"}


def item_unit(workload, unit):
    if unit != "items/s":
        return unit
    for prefix, name in ITEM_NAMES.items():
        if workload.startswith(prefix):
            return name
    return unit


def throughput_table(runs, out):
    out.append("| Workload | Figure | library | direct | raw | library ÷ direct | library ÷ raw | library time | spread (library) |")
    out.append("|---|---|---:|---:|---:|---:|---:|---:|---:|")
    for workload in sorted(runs, key=order_key):
        ways = runs[workload]
        if workload.startswith(("Turnaround_", "Wait_")) or "library" not in ways:
            continue
        rates = {w: rate_of(ways[w]) for w in WAYS if w in ways}
        unit = item_unit(workload, rates["library"][1])
        lib = rates["library"][0]
        cv = rates["library"][2]
        out.append("| %s | %s | %s | %s | %s | %s | %s | %s ms | %s |" % (
            workload, unit,
            fmt_num(lib), fmt_num(rates.get("direct", (None,))[0]), fmt_num(rates.get("raw", (None,))[0]),
            fmt_ratio(ratio(lib, rates.get("direct", (None,))[0])),
            fmt_ratio(ratio(lib, rates.get("raw", (None,))[0])),
            fmt_num(ms(ways["library"])),
            "±%.0f%%" % cv if cv is not None else "–"))


def growth_table(runs, out, prefix, unit_name, per, scale):
    """Cost per unit of work (a MiB, a record) as the work grows: the time in
    milliseconds times scale, divided by the units."""
    rows = []
    for workload in sorted(runs, key=order_key):
        if not workload.startswith(prefix) or "library" not in runs[workload]:
            continue
        size = per(workload)
        if size is None:
            continue
        rows.append((size, workload))
    if not rows:
        return
    out.append("| Workload | %s | library | direct | raw |" % unit_name)
    out.append("|---|---:|---:|---:|---:|")
    for size, workload in sorted(rows):
        ways = runs[workload]
        cells = []
        for w in WAYS:
            cells.append(fmt_num(scale * ms(ways[w]) / size) if w in ways else "–")
        out.append("| %s | %s | %s |" % (workload, fmt_num(size), " | ".join(cells)))


def read_mib(workload):
    part = workload.split("_")[1]
    return float(part[:-3]) if part.endswith("MiB") and "SV1" not in workload else None


def listing_records(workload):
    return float(workload.split("_")[1])


def request_table(runs, out):
    out.append("| Workload | library median / p99 | direct median / p99 | raw median / p99 |")
    out.append("|---|---:|---:|---:|")
    for workload in sorted(runs, key=order_key):
        ways = runs[workload]
        if "request_median_us" not in ways.get("library", [{}])[0]:
            continue
        cells = ["%s / %s µs" % (fmt_num(median(ways[w], "request_median_us")), fmt_num(median(ways[w], "request_p99_us")))
                 if w in ways else "–" for w in WAYS]
        out.append("| %s | %s |" % (workload, " | ".join(cells)))


def turnaround_table(runs, out):
    out.append("| Workload | library median / p99 | direct median / p99 | raw median / p99 | "
               "direct ÷ library (median, p99) | raw ÷ library (median, p99) |")
    out.append("|---|---:|---:|---:|---:|---:|")
    for workload in sorted(runs, key=order_key):
        if not workload.startswith("Turnaround_"):
            continue
        ways = runs[workload]
        figures = {w: (median(ways[w], "turnaround_median_us"), median(ways[w], "turnaround_p99_us"))
                   for w in WAYS if w in ways}
        lib = figures.get("library", (None, None))

        def pair(w):
            m, p = figures.get(w, (None, None))
            return "%s / %s µs" % (fmt_num(m), fmt_num(p))

        def ratios(w):
            m, p = figures.get(w, (None, None))
            return "%s, %s" % (fmt_ratio(ratio(lib[0], m, False)), fmt_ratio(ratio(lib[1], p, False)))

        out.append("| %s | %s | %s | %s | %s | %s |" % (
            workload, pair("library"), pair("direct"), pair("raw"), ratios("direct"), ratios("raw")))


def wait_table(runs, out):
    out.append("| Workload | | library | direct | raw | direct ÷ library | raw ÷ library |")
    out.append("|---|---|---:|---:|---:|---:|---:|")
    for workload in sorted(runs):
        if not workload.startswith("Wait_"):
            continue
        ways = runs[workload]
        for key, label in (("cpu_s_per_s", "calling thread, CPU s per s waited"),
                           ("process_cpu_s_per_s", "whole process, CPU s per s waited")):
            v = {w: median(ways[w], key) for w in WAYS if w in ways}
            out.append("| %s | %s | %s | %s | %s | %s | %s |" % (
                workload, label, fmt_cpu(v.get("library")), fmt_cpu(v.get("direct")), fmt_cpu(v.get("raw")),
                fmt_ratio(ratio(v.get("library"), v.get("direct"), False)),
                fmt_ratio(ratio(v.get("library"), v.get("raw"), False))))


def fmt_cpu(v):
    return "–" if v is None else "%.5f" % v


ORDER = ("ReadFile_64MiB", "WriteFile", "GetFreeMemSize", "GetFileList", "ReadFile_")


def natural(text):
    """Orders the numbers inside names by their value: 1MiB before 16MiB."""
    return [int(part) if part.isdigit() else part for part in re.split(r"(\d+)", text)]


def order_key(workload):
    for i, prefix in enumerate(ORDER):
        if workload.startswith(prefix):
            return (i, natural(workload))
    return (len(ORDER), natural(workload))


def flagged(runs):
    """Workloads where the library is below FLAG of the direct client."""
    found = []
    for workload, ways in runs.items():
        if "library" not in ways or "direct" not in ways:
            continue
        if workload.startswith("Turnaround_"):
            r = ratio(median(ways["library"], "turnaround_median_us"), median(ways["direct"], "turnaround_median_us"), False)
        elif workload.startswith("Wait_"):
            r = ratio(median(ways["library"], "cpu_s_per_s"), median(ways["direct"], "cpu_s_per_s"), False)
        else:
            r = ratio(rate_of(ways["library"])[0], rate_of(ways["direct"])[0])
        if r is not None and r < FLAG:
            found.append((workload, r))
    return sorted(found, key=order_key_pair)


def order_key_pair(item):
    return order_key(item[0])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("results")
    parser.add_argument("--command", default="bash scripts/bench.sh")
    parser.add_argument("--elapsed", type=int, help="seconds the run took")
    parser.add_argument("--notes", help="a Markdown file of findings appended to the report")
    args = parser.parse_args()
    context, runs, errors = load(args.results)
    repetitions = max((len(rows) for ways in runs.values() for rows in ways.values()), default=0)

    out = ["# Performance", ""]
    out.append("Made by `%s` (results: `%s`). Every workload ran three ways in the same run, "
               "interleaved at random, %d repetitions each; each figure is the median over the "
               "repetitions.%s" % (args.command, args.results, repetitions,
                                   " The workloads took %d s." % args.elapsed if args.elapsed else ""))
    out.append("")
    out.append("- **library**: the library through its exports, against the phone emulator running in "
               "this process on its own thread, over the stand-in driver's SOCK_SEQPACKET sockets.")
    out.append("- **direct**: a minimal client written in the benchmark that speaks the same protocol to the "
               "same emulator on the same sockets, without the library (blocking receives with a time limit, "
               "no receive thread).")
    out.append("- **raw**: the same sockets (the emulator's socket settings at the phone's end, the "
               "library's at the host's) moving the flow's bytes with no protocol: a one-way stream in the "
               "message sizes the flow uses, a ping-pong of a 6-byte message and a 10-byte answer for the "
               "short requests, a lock-step exchange of the flow's messages for the turnarounds.")
    out.append("")
    out.append("Ratios: 1.00 is as good as the reference; below 1 the library is slower (or spends more "
               "processor time). Ratios to the direct client below %.1f are in bold. MB = 10^6 bytes." % FLAG)
    out.append("")
    out.append("## Machine")
    out.append("")
    for key, value in machine(context):
        out.append("- %s: %s" % (key, value))
    out.append("")
    out.append("## Throughput and requests")
    out.append("")
    throughput_table(runs, out)
    out.append("")
    out.append("Each short request on its own, from the call to its return:")
    out.append("")
    request_table(runs, out)
    out.append("")
    out.append("## Growth")
    out.append("")
    out.append("Milliseconds per MiB read (SV2, Tx 64 KiB), as the file grows:")
    out.append("")
    growth_table(runs, out, "ReadFile_", "MiB", read_mib, 1.0)
    out.append("")
    out.append("Microseconds per record listed, as the listing grows:")
    out.append("")
    growth_table(runs, out, "GetFileList_", "records", listing_records, 1000.0)
    out.append("")
    out.append("## Turnaround of the stop-and-wait flows")
    out.append("")
    out.append("As the emulator measures it: from the phone sending a block (SV2 read) or `WQX_CMD_RESUME` "
               "(write) to the next `WQX_CMD_RESUME` or chunk arriving at the phone. This is the latency "
               "the host adds to every chunk of a real phone.")
    out.append("")
    turnaround_table(runs, out)
    out.append("")
    out.append("## Waiting for a silent phone")
    out.append("")
    out.append("A GET_FREE_MEM_SIZE request to a phone that never answers it, its time limit of 5000 ms "
               "shortened to 1000 ms; processor time used per second waited. The direct client waits for "
               "the answer in a blocking poll with a time limit, the raw reference polls a silent socket.")
    out.append("")
    wait_table(runs, out)
    out.append("")
    found = flagged(runs)
    out.append("## Below %.1f of the direct client" % FLAG)
    out.append("")
    if found:
        for workload, r in found:
            out.append("- %s: %.2f" % (workload, r))
    else:
        out.append("None.")
    out.append("")
    if errors:
        out.append("## Workloads that failed")
        out.append("")
        for e in errors:
            out.append("- %s" % e)
        out.append("")
    if args.notes:
        with open(args.notes) as f:
            out.append(f.read().rstrip())
            out.append("")
    sys.stdout.write("\n".join(out))
    if errors:
        sys.stderr.write("%d workloads failed; see the report\n" % len(errors))
        sys.exit(1)


if __name__ == "__main__":
    main()
