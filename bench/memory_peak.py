#!/usr/bin/env python3
"""Runs a command and prints its peak memory, split into what the process owns and what it maps from files.

Resident memory (RSS) counts every page of the process that sits in RAM, the pages of the shared
libraries it has touched included. On this machine's software renderer that is mostly Mesa's LLVM
library and the driver itself (code read from disk, shared with any other process, and absent from a
phone), so beside the kernel's peak RSS this also prints the peak of the process's private memory:
its anonymous pages (heap, thread stacks, anonymous maps, copied-on-write pages of its files) and any
other private dirty or shared-memory pages, sampled from /proc/PID/smaps_rollup every --interval
seconds. At that peak (and at the end) it reads /proc/PID/smaps to tell how much of the RSS the
software renderer's files (libLLVM, *_dri.so, libgallium) hold.

Usage: memory_peak.py [--interval SECONDS] [--label TEXT] [--out FILE] -- COMMAND [ARGS...]
The command's output passes through; the figures go to stderr (or --out) as one line starting with
"memory:". The exit status is the command's.
"""
import argparse
import os
import re
import subprocess
import sys
import time

RENDERER_FILES = [("libLLVM", re.compile(r"/libLLVM[^/]*\.so")),
                  ("dri", re.compile(r"_dri\.so$|/libgallium[^/]*\.so"))]


def rollup(pid):
    """kB fields of /proc/PID/smaps_rollup, or None once the process is gone."""
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            text = f.read()
    except OSError:
        return None
    fields = {}
    for line in text.splitlines()[1:]:
        name, _, rest = line.partition(":")
        parts = rest.split()
        if parts and parts[0].isdigit():
            fields[name] = int(parts[0])
    return fields or None


def private_kb(fields):
    # Anonymous pages are the process's own whatever their state; private dirty pages beyond them are
    # written pages of shared-memory or file maps that only this process holds.
    anon = fields.get("Anonymous", 0)
    return anon + max(0, fields.get("Private_Dirty", 0) - anon) + fields.get("Pss_Shmem", 0)


def renderer_share(pid):
    """kB of RSS per software-renderer file group, or None once the process is gone."""
    shares = {name: 0 for name, _ in RENDERER_FILES}
    current = None
    try:
        with open(f"/proc/{pid}/smaps") as f:
            for line in f:
                if re.match(r"^[0-9a-f]+-[0-9a-f]+ ", line):
                    parts = line.split(None, 5)
                    path = parts[5].strip() if len(parts) > 5 else ""
                    current = next((name for name, pattern in RENDERER_FILES if pattern.search(path)), None)
                elif current and line.startswith("Rss:"):
                    shares[current] += int(line.split()[1])
    except OSError:
        return None
    return shares


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--interval", type=float, default=0.02)
    parser.add_argument("--label", default="")
    parser.add_argument("--out")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command to run")

    child = subprocess.Popen(command)
    peak = {"private": 0, "rss": 0, "anon": 0, "at": 0.0, "share": None, "share_rss": 0}
    start = time.monotonic()
    status = None
    while status is None:
        fields = rollup(child.pid)
        if fields:
            private = private_kb(fields)
            peak["rss"] = max(peak["rss"], fields.get("Rss", 0))
            # A fresh look at the mapped files whenever the private peak grows by a quarter megabyte:
            # the full smaps costs a few milliseconds, the rollup a fraction of one.
            if private > peak["private"]:
                if private >= peak["private"] + 256 or peak["share"] is None:
                    share = renderer_share(child.pid)
                    if share is not None:
                        peak["share"], peak["share_rss"] = share, fields.get("Rss", 0)
                peak.update(private=private, anon=fields.get("Anonymous", 0), at=time.monotonic() - start)
        pid, raw, usage = os.wait4(child.pid, os.WNOHANG)
        if pid == child.pid:
            status = os.waitstatus_to_exitcode(raw)
            max_rss = usage.ru_maxrss  # kB, the kernel's own high-water mark
            break
        time.sleep(args.interval)

    mb = lambda kb: kb / 1024
    share = peak["share"] or {name: 0 for name, _ in RENDERER_FILES}
    label = f" {args.label}" if args.label else ""
    line = (f"memory:{label} peak rss {mb(max_rss):.1f} MB; peak private {mb(peak['private']):.1f} MB "
            f"(anonymous {mb(peak['anon']):.1f}) at {peak['at']:.2f} s; there the software renderer's files held "
            f"{mb(sum(share.values())):.1f} MB of {mb(peak['share_rss']):.1f} MB resident "
            f"(libLLVM {mb(share['libLLVM']):.1f}, driver {mb(share['dri']):.1f})")
    if args.out:
        with open(args.out, "a") as f:
            print(line, file=f)
    else:
        print(line, file=sys.stderr)
    sys.exit(status)


if __name__ == "__main__":
    main()
