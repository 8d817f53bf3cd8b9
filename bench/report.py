#!/usr/bin/env python3
"""Turns one run of wqxefs_bench (its JSON output) into docs/performance.md.

Every workload ran three ways in the same run: "library" (the library through
its exports), "direct" (the benchmark's own minimal client of the same
protocol on the same sockets) and "raw" (the same sockets moving the flow's
bytes with no protocol). Each figure is the median over the repetitions; each
ratio compares the library with a reference, so that 1.00 means "as good as
the reference" and a ratio below 1 means the library is slower (or, for the
waits, spends more processor time).

With --before, a second run (made the same way, before a change) is put
beside this one: in the table of targets and in the ratios to the direct
client.

usage: report.py RESULTS.json [--before BEFORE.json] --command "bash scripts/bench.sh" > docs/performance.md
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


class Run:
    """One results file: its context, and the rows of every workload and way
    that did not fail. A way that failed in any repetition keeps no rows: its
    figures would stand for runs that did not check out."""

    def __init__(self, path):
        with open(path) as f:
            data = json.load(f)
        self.path = path
        self.context = data["context"]
        self.runs = defaultdict(lambda: defaultdict(list))  # workload -> way -> [rows]
        self.errors = []
        failed = set()
        for row in data["benchmarks"]:
            if row.get("run_type") != "iteration":
                continue
            workload, way = row["run_name"].split("/")[:2]
            if row.get("error_occurred"):
                self.errors.append("%s/%s: %s" % (workload, way, row.get("error_message", "failed")))
                failed.add((workload, way))
                continue
            self.runs[workload][way].append(row)
        for workload, way in failed:
            self.runs[workload].pop(way, None)
        self.failed_workloads = {workload for workload, _ in failed}

    def rows(self, workload, way):
        return self.runs.get(workload, {}).get(way, [])

    def failed(self, workload):
        return workload in self.failed_workloads

    def repetitions(self):
        return max((len(rows) for ways in self.runs.values() for rows in ways.values()), default=0)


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
    if not rows:
        return None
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


def fmt_spread(cv):
    return "±%.0f%%" % cv if cv is not None else "–"


def fmt_cpu(v):
    return "–" if v is None else "%.5f" % v


def rate_of(rows):
    """(value, unit, spread) of a workload's rate."""
    if not rows:
        return None, None, None
    if "bytes_per_second" in rows[0]:
        return median(rows, "bytes_per_second") / 1e6, "MB/s", spread(rows, "bytes_per_second")
    if "items_per_second" in rows[0]:
        return median(rows, "items_per_second"), "items/s", spread(rows, "items_per_second")
    return None, None, None


def library_share(run, workload):
    """The library's rate as a share of the direct client's."""
    return ratio(rate_of(run.rows(workload, "library"))[0], rate_of(run.rows(workload, "direct"))[0])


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


ITEM_NAMES = {"GetFreeMemSize": "requests/s", "GetFileList": "records/s", "ListFolder": "records/s"}
UNIT_NAMES = (("ReadFile_", "SV1", "message"), ("ReadFile_", "", "block"), ("WriteFile_", "", "chunk"),
              ("Turnaround_ReadFile", "", "block"), ("Turnaround_WriteFile", "", "chunk"),
              ("GetFreeMemSize", "", "request"), ("GetFileList", "", "record"), ("ListFolder", "", "record"),
              ("Wait_", "", "wait"))


def item_unit(workload, unit):
    if unit != "items/s":
        return unit
    for prefix, name in ITEM_NAMES.items():
        if workload.startswith(prefix):
            return name
    return unit


def unit_of(workload):
    """What one unit of a workload's processor time is."""
    for prefix, part, name in UNIT_NAMES:
        if workload.startswith(prefix) and part in workload:
            return name
    return "unit"


ORDER = ("ReadFile_64MiB", "WriteFile", "GetFreeMemSize", "GetFileList", "ListFolder", "ReadFile_", "Turnaround_",
         "Wait_")


def natural(text):
    """Orders the numbers inside names by their value: 1MiB before 16MiB."""
    return [int(part) if part.isdigit() else part for part in re.split(r"(\d+)", text)]


def order_key(workload):
    for i, prefix in enumerate(ORDER):
        if workload.startswith(prefix):
            return (i, natural(workload))
    return (len(ORDER), natural(workload))


def workloads(run):
    return sorted(set(run.runs) | run.failed_workloads, key=order_key)


def failed_mark(run, workload):
    return " (failed)" if run.failed(workload) else ""


# The figures the library must show, each with its target.

class Target:
    def __init__(self, label, target, figure, meets, fmt):
        self.label = label
        self.target = target
        self.figure = figure  # run -> value, or None when it cannot be computed
        self.meets = meets    # value -> bool
        self.fmt = fmt


def paired_share(run, workload):
    """The median over the paired repetitions of the direct client's time over
    the library's; None when the run has no paired repetitions of it."""
    return median(run.rows(workload, "paired"), "library_share")


def share_of(workload):
    """The paired figure where the run has one (runs before the paired
    repetitions have none), the ratio of the separate medians otherwise."""
    def figure(run):
        if run.failed(workload):
            return None
        paired = paired_share(run, workload)
        return paired if paired is not None else library_share(run, workload)
    return figure


def library_time_growth(small, large):
    def figure(run):
        if run.failed(small) or run.failed(large):
            return None
        return ratio(ms(run.rows(large, "library")), ms(run.rows(small, "library")))
    return figure


def request_ratio(key):
    def figure(run):
        workload = "GetFreeMemSize_x10000"
        if run.failed(workload):
            return None
        return ratio(median(run.rows(workload, "library"), key), median(run.rows(workload, "direct"), key))
    return figure


def library_median(workload, key):
    return lambda run: None if run.failed(workload) else median(run.rows(workload, "library"), key)


def targets():
    found = []
    def share(label, workload, at_least):
        found.append(Target("%s: library ÷ direct" % label, "≥ %.2f" % at_least, share_of(workload),
                            lambda v, t=at_least: v >= t, lambda v: "%.3f" % v))
    share("ReadFile 64 MiB, SV2 (Tx 64 KiB)", "ReadFile_64MiB_SV2_Tx64KiB", 0.9)
    share("ReadFile 64 MiB, SV1 (buffer 64 KiB)", "ReadFile_64MiB_SV1_Buffer64KiB", 0.9)
    share("WriteFile 64 MiB, Rx 4 KiB", "WriteFile_64MiB_Rx4KiB", 0.9)
    share("WriteFile 64 MiB, Rx 64 KiB", "WriteFile_64MiB_Rx64KiB", 0.9)
    for records in (1024, 8192, 65535):
        share("GetFileList, %s records" % "{:,}".format(records), "GetFileList_%d" % records, 0.95)
    share("WQXEFSX_ListFolder, 65,535 records (every one kept)", "ListFolder_65535", 0.95)
    for records in (1024, 4096, 16384):
        share("GetFileList, %s records one per message" % "{:,}".format(records),
              "GetFileList_%d_OneRecordPerMessage" % records, 0.95)
    found.append(Target("GetFileList one record per message: library time for 16,384 ÷ for 1,024 records",
                        "≤ 20 (16× the records)",
                        library_time_growth("GetFileList_1024_OneRecordPerMessage",
                                            "GetFileList_16384_OneRecordPerMessage"),
                        lambda v: v <= 20, lambda v: "%.1f" % v))
    found.append(Target("Short request (GetFreeMemSize): library ÷ direct, median time", "≤ 1.2",
                        request_ratio("request_median_us"), lambda v: v <= 1.2, lambda v: "%.2f" % v))
    found.append(Target("Short request (GetFreeMemSize): library ÷ direct, 99th percentile", "≤ 2",
                        request_ratio("request_p99_us"), lambda v: v <= 2, lambda v: "%.2f" % v))
    found.append(Target("SV2 read turnaround, library median", "≤ 40 µs",
                        library_median("Turnaround_ReadFile_SV2_Tx64KiB", "turnaround_median_us"),
                        lambda v: v <= 40, lambda v: "%.1f µs" % v))
    found.append(Target("Waiting on a silent phone, library (host threads)", "≤ 0.001 CPU s per s",
                        library_median("Wait_SilentPhone_1s", "cpu_s_per_s"),
                        lambda v: v <= 0.001, lambda v: "%.5f" % v))
    return found


def targets_table(run, before, out):
    if before:
        out.append("| Figure | Target | before | this run | met |")
        out.append("|---|---|---:|---:|---|")
    else:
        out.append("| Figure | Target | this run | met |")
        out.append("|---|---|---:|---|")
    met = 0
    listed = targets()
    for t in listed:
        value = t.figure(run)
        cells = [t.label, t.target]
        if before:
            b = t.figure(before)
            cells.append(t.fmt(b) if b is not None else "–")
        if value is None:
            cells += ["failed or missing", "**no**"]
        else:
            ok = t.meets(value)
            met += ok
            cells += [t.fmt(value), "yes" if ok else "**no**"]
        out.append("| %s |" % " | ".join(cells))
    return met, len(listed)


def paired_table(run, out):
    """Each paired workload: both clients' times side by side, the paired
    figure and its spread, and the ratio of the separate medians beside it."""
    out.append("| Workload | library | direct | library ÷ direct, paired | spread | library ÷ direct, separate |")
    out.append("|---|---:|---:|---:|---:|---:|")
    for workload in workloads(run):
        rows = run.rows(workload, "paired")
        if not rows:
            continue
        out.append("| %s | %s ms | %s ms | %s | %s | %s |" % (
            workload, fmt_num(median(rows, "library_ms")), fmt_num(median(rows, "direct_ms")),
            fmt_ratio(paired_share(run, workload)), fmt_spread(spread(rows, "library_share")),
            fmt_ratio(library_share(run, workload))))


def throughput_table(run, before, out):
    head = ("| Workload | Figure | library | direct | raw | library ÷ direct | library ÷ raw | library time | "
            "spread (library) |")
    rule = "|---|---|---:|---:|---:|---:|---:|---:|---:|"
    if before:
        head += " library ÷ direct, before |"
        rule += "---:|"
    out.append(head)
    out.append(rule)
    for workload in workloads(run):
        if workload.startswith(("Turnaround_", "Wait_")):
            continue
        rates = {w: rate_of(run.rows(workload, w)) for w in WAYS}
        lib, _, cv = rates["library"]
        unit = next((rates[w][1] for w in WAYS if rates[w][1]), "–")
        cells = [workload + failed_mark(run, workload), item_unit(workload, unit), fmt_num(lib), fmt_num(rates["direct"][0]), fmt_num(rates["raw"][0]),
                 fmt_ratio(ratio(lib, rates["direct"][0])), fmt_ratio(ratio(lib, rates["raw"][0])),
                 "%s ms" % fmt_num(ms(run.rows(workload, "library"))),
                 fmt_spread(cv)]
        if before:
            cells.append(fmt_ratio(library_share(before, workload)))
        out.append("| %s |" % " | ".join(cells))


def cost_table(run, out):
    """Wall and processor time per unit of work, each way."""
    out.append("| Workload | unit | library wall / CPU | direct wall / CPU | raw wall / CPU | "
               "library CPU ÷ direct CPU |")
    out.append("|---|---|---:|---:|---:|---:|")
    for workload in workloads(run):
        if workload.startswith("Wait_"):
            continue
        def cell(w):
            rows = run.rows(workload, w)
            if not rows or "cpu_us_per_unit" not in rows[0]:
                return "–"
            return "%s / %s µs" % (fmt_num(median(rows, "wall_us_per_unit")), fmt_num(median(rows, "cpu_us_per_unit")))
        cpu = {w: median(run.rows(workload, w), "cpu_us_per_unit") for w in ("library", "direct")}
        more = ratio(cpu["library"], cpu["direct"])
        out.append("| %s | %s | %s | %s | %s | %s |" % (
            workload + failed_mark(run, workload), unit_of(workload), cell("library"), cell("direct"), cell("raw"),
            "%.2f" % more if more is not None else "–"))


# Growth tables: a workload family, the size of each member, and its unit.
GROWTHS = (
    ("Milliseconds per MiB read from the SV2 phone (Tx 64 KiB), as the file grows:",
     r"ReadFile_(\d+)MiB_SV2(_Tx64KiB)?$", "MiB", 1.0),
    ("Milliseconds per MiB read from the SV1 phone that sends 4 KiB messages, as the file grows:",
     r"ReadFile_(\d+)MiB_SV1_Buffer4KiB$", "MiB", 1.0),
    ("Microseconds per record listed (the phone's usual transfers of up to 256 KiB), as the listing grows:",
     r"GetFileList_(\d+)$", "records", 1000.0),
    ("Microseconds per record listed, each record its own message, as the listing grows:",
     r"GetFileList_(\d+)_OneRecordPerMessage$", "records", 1000.0),
)


def growth_table(run, out, pattern, unit_name, scale):
    """Cost per unit of work (a MiB, a record) as the work grows, and the
    library's time against the smallest member's: linear when it grows as the
    size does."""
    members = []
    for workload in workloads(run):
        m = re.match(pattern, workload)
        if m:
            members.append((float(m.group(1)), workload))
    if not members:
        return
    members.sort()
    first_size, first = members[0]
    first_ms = ms(run.rows(first, "library"))
    out.append("| Workload | %s | library | direct | raw | library time ÷ %s's (size ÷ %s's) |" %
               (unit_name, fmt_num(first_size), fmt_num(first_size)))
    out.append("|---|---:|---:|---:|---:|---:|")
    for size, workload in members:
        cells = []
        for w in WAYS:
            t = ms(run.rows(workload, w))
            cells.append(fmt_num(scale * t / size) if t is not None else "–")
        grown = ratio(ms(run.rows(workload, "library")), first_ms)
        cells.append("%s (%s)" % ("%.1f" % grown if grown is not None else "–", fmt_num(size / first_size)))
        out.append("| %s | %s | %s |" % (workload + failed_mark(run, workload), fmt_num(size), " | ".join(cells)))


def request_table(run, out):
    out.append("| Workload | library median / p99 | direct median / p99 | raw median / p99 |")
    out.append("|---|---:|---:|---:|")
    for workload in workloads(run):
        if not workload.startswith("GetFreeMemSize"):
            continue
        cells = ["%s / %s µs" % (fmt_num(median(run.rows(workload, w), "request_median_us")),
                                 fmt_num(median(run.rows(workload, w), "request_p99_us")))
                 if run.rows(workload, w) else "–" for w in WAYS]
        out.append("| %s | %s |" % (workload + failed_mark(run, workload), " | ".join(cells)))


def turnaround_table(run, out):
    out.append("| Workload | library median / p99 | direct median / p99 | raw median / p99 | "
               "direct ÷ library (median, p99) | raw ÷ library (median, p99) |")
    out.append("|---|---:|---:|---:|---:|---:|")
    for workload in workloads(run):
        if not workload.startswith("Turnaround_"):
            continue
        figures = {w: (median(run.rows(workload, w), "turnaround_median_us"),
                       median(run.rows(workload, w), "turnaround_p99_us")) for w in WAYS}
        lib = figures["library"]

        def pair(w):
            m, p = figures[w]
            return "%s / %s µs" % (fmt_num(m), fmt_num(p))

        def ratios(w):
            m, p = figures[w]
            return "%s, %s" % (fmt_ratio(ratio(lib[0], m, False)), fmt_ratio(ratio(lib[1], p, False)))

        out.append("| %s | %s | %s | %s | %s | %s |" % (
            workload + failed_mark(run, workload), pair("library"), pair("direct"), pair("raw"),
            ratios("direct"), ratios("raw")))


def wait_table(run, out):
    out.append("| Workload | | library | direct | raw | direct ÷ library | raw ÷ library |")
    out.append("|---|---|---:|---:|---:|---:|---:|")
    for workload in workloads(run):
        if not workload.startswith("Wait_"):
            continue
        for key, label in (("thread_cpu_s_per_s", "calling thread, CPU s per s waited"),
                           ("cpu_s_per_s", "host threads, CPU s per s waited")):
            v = {w: median(run.rows(workload, w), key) for w in WAYS}
            out.append("| %s | %s | %s | %s | %s | %s | %s |" % (
                workload + failed_mark(run, workload), label, fmt_cpu(v["library"]), fmt_cpu(v["direct"]),
                fmt_cpu(v["raw"]), fmt_ratio(ratio(v["library"], v["direct"], False)),
                fmt_ratio(ratio(v["library"], v["raw"], False))))


def flagged(run):
    """Workloads where the library is below FLAG of the direct client."""
    found = []
    for workload in workloads(run):
        lib, direct = run.rows(workload, "library"), run.rows(workload, "direct")
        if not lib or not direct:
            continue
        if workload.startswith("Turnaround_"):
            r = ratio(median(lib, "turnaround_median_us"), median(direct, "turnaround_median_us"), False)
        elif workload.startswith("Wait_"):
            r = ratio(median(lib, "cpu_s_per_s"), median(direct, "cpu_s_per_s"), False)
        else:
            r = ratio(rate_of(lib)[0], rate_of(direct)[0])
        if r is not None and r < FLAG:
            found.append((workload, r))
    return found


def introduction(run, before, args, out):
    out.append("Made by `%s` (results: `%s`). Every workload ran three ways in the same run (and the "
               "figures with a target against the direct client also paired), "
               "interleaved at random, %d repetitions each; each figure is the median over the "
               "repetitions.%s" % (args.command, args.results, run.repetitions(),
                                   " The run took %d s." % args.elapsed if args.elapsed else ""))
    if before:
        out.append("")
        out.append("The run before (`%s`, %s, %d repetitions) stands beside it in the table of targets and in "
                   "the ratios to the direct client." % (before.path, before.context.get("date", "date unknown"),
                                                         before.repetitions()))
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
    out.append("Every result is checked, outside the time: each read's bytes (a checksum of what the "
               "library's callback or the direct client's sink was handed, taken as they arrive) against the "
               "served file, each write's served file against the bytes written (removed before each write), "
               "each listing's records against the folder (all of them for the direct client and for the "
               "library's WQXEFSX_ListFolder; the count and the table of the first 1,024 for its "
               "WQXEFS_GetFileList, which keeps no more), each short request's "
               "answer against the phone's fixed free size. A check that fails fails its workload: it is "
               "named below and its figures are left out.")
    out.append("")
    out.append("Ratios: 1.00 is as good as the reference; below 1 the library is slower (or spends more "
               "processor time). Ratios to the direct client below %.1f are in bold. MB = 10^6 bytes. "
               "Processor time is that of the host's threads (for the library, the caller and its receive "
               "thread), not the phone's." % FLAG)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("results")
    parser.add_argument("--before", help="the results of a run before a change, put beside this one")
    parser.add_argument("--command", default="bash scripts/bench.sh")
    parser.add_argument("--elapsed", type=int, help="seconds the run took")
    parser.add_argument("--notes", help="a Markdown file of findings appended to the report")
    args = parser.parse_args()
    run = Run(args.results)
    before = Run(args.before) if args.before else None

    out = ["# Performance", ""]
    introduction(run, before, args, out)
    out.append("")
    out.append("## Machine")
    out.append("")
    for key, value in machine(run.context):
        out.append("- %s: %s" % (key, value))
    out.append("")
    if run.errors:
        out.append("## Workloads that failed")
        out.append("")
        for e in run.errors:
            out.append("- %s" % e)
        out.append("")
    out.append("## Targets")
    out.append("")
    out.append("The figures the library must show, from this run's medians (library and direct client "
               "measured in the same run). The ratios of reads, writes and listings to the direct client "
               "come from paired repetitions (below), where the run has them.")
    out.append("")
    met, total = targets_table(run, before, out)
    out.append("")
    out.append("%d of %d met." % (met, total))
    out.append("")
    out.append("## Paired repetitions")
    out.append("")
    out.append("In a paired repetition every iteration runs the library and then the direct client, or the "
               "other way round in turn, each against a phone of its own serving the same files, each "
               "checked. The paired figure is the median over the repetitions of the direct client's time "
               "over the library's, each repetition's taken from its own iterations. On this machine the "
               "pace changes over tens of milliseconds and more, so the separate repetitions of the two "
               "clients (the throughput table below) often meet different paces; side by side they meet the "
               "same one. Times are means per iteration, medians over the repetitions; the spread is that of "
               "the paired figure.")
    out.append("")
    paired_table(run, out)
    out.append("")
    out.append("## Throughput and requests")
    out.append("")
    throughput_table(run, before, out)
    out.append("")
    out.append("Each short request on its own, from the call to its return:")
    out.append("")
    request_table(run, out)
    out.append("")
    out.append("## Time per block, chunk, request or record")
    out.append("")
    out.append("Wall time and the host's processor time per unit of work (an SV2 block or SV1 message read, "
               "a chunk written, a request, a record listed), medians over the repetitions. Processor time "
               "above the wall time means more than one thread at work.")
    out.append("")
    cost_table(run, out)
    out.append("")
    out.append("## Growth")
    out.append("")
    for title, pattern, unit_name, scale in GROWTHS:
        out.append(title)
        out.append("")
        growth_table(run, out, pattern, unit_name, scale)
        out.append("")
    out.append("## Turnaround of the stop-and-wait flows")
    out.append("")
    out.append("As the emulator measures it: from the phone sending a block (SV2 read) or `WQX_CMD_RESUME` "
               "(write) to the next `WQX_CMD_RESUME` or chunk arriving at the phone. This is the latency "
               "the host adds to every chunk of a real phone.")
    out.append("")
    turnaround_table(run, out)
    out.append("")
    out.append("## Waiting for a silent phone")
    out.append("")
    out.append("A GET_FREE_MEM_SIZE request to a phone that never answers it, its time limit of 5000 ms "
               "shortened to 1000 ms; processor time used per second waited. The direct client waits for "
               "the answer in a blocking poll with a time limit, the raw reference polls a silent socket.")
    out.append("")
    wait_table(run, out)
    out.append("")
    found = flagged(run)
    out.append("## Below %.1f of the direct client" % FLAG)
    out.append("")
    if found:
        for workload, r in found:
            out.append("- %s: %s" % (workload, "%.2f" % r if r >= 0.01 else "%.1e" % r))
    else:
        out.append("None.")
    out.append("")
    if args.notes:
        with open(args.notes) as f:
            out.append(f.read().rstrip())
            out.append("")
    sys.stdout.write("\n".join(out))
    if run.errors:
        sys.stderr.write("%d workloads failed; see the report\n" % len(run.errors))
        sys.exit(1)


if __name__ == "__main__":
    main()
