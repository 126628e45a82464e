#!/usr/bin/env python3
"""Meters a program and every process it starts, for the window benchmark.

    tree_meter.py run PREFIX -- COMMAND...   runs COMMAND; writes PREFIX.cpu and PREFIX.out
    tree_meter.py window PREFIX START END    prints "CPU_SECONDS PEAK_MB" between two times
    tree_meter.py byname PREFIX START END    prints "NAME CPU_SECONDS" per program name in the tree

`run` makes itself the reaper of every orphan of the tree, so a helper whose
parent exits stays counted, and samples the tree every 20 ms: the CPU of a
process is its utime + stime + cutime + cstime from /proc/PID/stat, so helpers
that ended and were reaped inside the tree are counted by their parent, and
those the meter reaps are added by it. PREFIX.cpu has a line per sample,
"TIME CPU_SECONDS RSS_KB PROCESSES" (RSS summed over the tree, so shared
libraries count once per process); PREFIX.procs has "TIME PID NAME CPU_SECONDS"
for each process of each sample; PREFIX.out has each line COMMAND writes on
standard output as "TIME<TAB>LINE". Times are seconds of the real-time clock.
SIGTERM or SIGINT ends COMMAND (SIGTERM, then SIGKILL to the whole tree after
10 s). The exit status is COMMAND's.
"""
import ctypes
import os
import signal
import sys
import threading
import time

SAMPLE_SECONDS = 0.02
TERM_GRACE_SECONDS = 10.0
PR_SET_CHILD_SUBREAPER = 36
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
PAGE_KB = os.sysconf("SC_PAGE_SIZE") // 1024

# ---- Reading /proc ----


def ReadStat(pid):
    """(ppid, cpu ticks with reaped children, rss pages, name) of a process, or None.

    A zombie reads as no CPU: until it is reaped its figures count its
    threads twice, and once reaped they go to its parent's cutime/cstime."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as file:
            text = file.read()
    except OSError:
        return None
    # The name may hold spaces and parentheses: the fields start after the last ")".
    close = text.rindex(b")")
    name = text[text.index(b"(") + 1:close].decode(errors="replace").replace(" ", "_")
    fields = text[close + 2:].split()
    # fields[0] is field 3 (state): ppid is field 4, utime..cstime 14..17, rss 24.
    if fields[0] == b"Z":
        return int(fields[1]), 0, 0, name
    return int(fields[1]), sum(int(value) for value in fields[11:15]), int(fields[21]), name


def ReadTree(root):
    """CPU ticks, RSS pages and (pid, name, ticks) of every descendant of `root`."""
    children = {}
    stats = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        stat = ReadStat(int(name))
        if stat is None:
            continue
        stats[int(name)] = stat
        children.setdefault(stat[0], []).append(int(name))
    ticks = pages = 0
    processes = []
    waiting = list(children.get(root, []))
    while waiting:
        pid = waiting.pop()
        ticks += stats[pid][1]
        pages += stats[pid][2]
        processes.append((pid, stats[pid][3], stats[pid][1]))
        waiting.extend(children.get(pid, []))
    return ticks, pages, processes


# ---- Running and sampling ----


def CopyLines(stream, path):
    with open(path, "w") as out:
        for line in iter(stream.readline, b""):
            out.write(f"{time.time():.6f}\t{line.decode(errors='replace').rstrip()}\n")
            out.flush()


def ReapOrphans(main_pid, reaped):
    """Reaps every ended child; returns the main child's status once it ended."""
    status = None
    while True:
        try:
            pid, wait_status, usage = os.wait4(-1, os.WNOHANG)
        except ChildProcessError:
            return status
        if pid == 0:
            return status
        reaped[0] += usage.ru_utime + usage.ru_stime
        if pid == main_pid:
            status = os.waitstatus_to_exitcode(wait_status)


def KillTree(root, signal_number):
    for pid, _, _ in ReadTree(root)[2]:
        try:
            os.kill(pid, signal_number)
        except ProcessLookupError:
            pass


def Run(prefix, command):
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        print("tree_meter: cannot become the reaper of orphans", file=sys.stderr)
        return 1
    stopping = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stopping.set())
    signal.signal(signal.SIGINT, lambda *_: stopping.set())
    read_end, write_end = os.pipe()
    start = time.time()
    try:
        with open(prefix + ".err", "wb") as errors:
            main_pid = os.posix_spawnp(command[0], command, os.environ,
                                       file_actions=[(os.POSIX_SPAWN_DUP2, write_end, 1),
                                                     (os.POSIX_SPAWN_DUP2, errors.fileno(), 2),
                                                     (os.POSIX_SPAWN_CLOSE, read_end)])
    except OSError as error:
        print(f"tree_meter: cannot start {command[0]}: {error}", file=sys.stderr)
        return 127
    os.close(write_end)
    copier = threading.Thread(target=CopyLines, args=(os.fdopen(read_end, "rb"), prefix + ".out"), daemon=True)
    copier.start()
    me = os.getpid()
    reaped = [0.0]
    status = None
    term_sent = None
    with open(prefix + ".cpu", "w") as samples, open(prefix + ".procs", "w") as processes:
        samples.write(f"{start:.6f} 0 0 0\n")
        while True:
            # Reaped first: a process reaped after the walk would count twice.
            ended = ReapOrphans(main_pid, reaped)
            status = ended if ended is not None else status
            ticks, pages, tree = ReadTree(me)
            count = len(tree)
            moment = time.time()
            samples.write(f"{moment:.6f} {ticks / CLOCK_TICKS + reaped[0]:.3f} {pages * PAGE_KB} {count}\n")
            samples.flush()
            for pid, name, own in tree:
                processes.write(f"{moment:.6f} {pid} {name} {own / CLOCK_TICKS:.2f}\n")
            processes.flush()
            if status is not None and count == 0:
                break
            if stopping.is_set() and term_sent is None:
                term_sent = time.time()
                if status is None:
                    os.kill(main_pid, signal.SIGTERM)
                else:
                    KillTree(me, signal.SIGTERM)
            if term_sent is not None and time.time() - term_sent > TERM_GRACE_SECONDS:
                KillTree(me, signal.SIGKILL)
            if status is not None and count > 0 and term_sent is None:
                # The program ended and left helpers: they go with it.
                stopping.set()
            time.sleep(SAMPLE_SECONDS)
    copier.join(timeout=2)
    return status if status >= 0 else 128 - status


# ---- Reading the samples ----


def LoadSamples(prefix):
    with open(prefix + ".cpu") as file:
        return [tuple(float(value) for value in line.split()) for line in file if line.strip()]


def CPUAt(samples, moment):
    """The tree's CPU seconds at `moment`, between the two samples around it."""
    before = samples[0]
    for sample in samples:
        if sample[0] >= moment:
            if sample[0] == before[0]:
                return sample[1]
            share = (moment - before[0]) / (sample[0] - before[0])
            return before[1] + share * (sample[1] - before[1])
        before = sample
    return samples[-1][1]


def Window(prefix, start, end):
    samples = LoadSamples(prefix)
    if not samples or end < start:
        print("tree_meter: no samples in that window", file=sys.stderr)
        return 1
    inside = [sample[2] for sample in samples if start - SAMPLE_SECONDS <= sample[0] <= end + SAMPLE_SECONDS]
    peak_kb = max(inside) if inside else 0
    print(f"{CPUAt(samples, end) - CPUAt(samples, start):.3f} {peak_kb / 1024:.1f}")
    return 0


def ByName(prefix, start, end):
    """CPU per program name: each process's growth inside the window, summed.
    A helper reaped by its parent moves to the parent's figure."""
    first, last, names = {}, {}, {}
    with open(prefix + ".procs") as file:
        for line in file:
            moment, pid, name, cpu = line.split()
            if not start <= float(moment) <= end:
                continue
            first.setdefault(pid, float(cpu) if float(moment) - start < 2 * SAMPLE_SECONDS else 0.0)
            # A zombie reads 0: its last figure before that stands.
            last[pid] = max(last.get(pid, 0.0), float(cpu))
            names[pid] = name
    totals = {}
    for pid, name in names.items():
        totals[name] = totals.get(name, 0.0) + last[pid] - first[pid]
    for name, cpu in sorted(totals.items(), key=lambda entry: -entry[1]):
        print(f"{name} {cpu:.2f}")
    return 0


def main(arguments):
    if len(arguments) >= 4 and arguments[0] == "run" and arguments[2] == "--":
        return Run(arguments[1], arguments[3:])
    if len(arguments) == 4 and arguments[0] in ("window", "byname"):
        try:
            start, end = float(arguments[2]), float(arguments[3])
        except ValueError:
            start = end = None
        if start is not None:
            return (Window if arguments[0] == "window" else ByName)(arguments[1], start, end)
    print(__doc__.split("\n\n")[1], file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
