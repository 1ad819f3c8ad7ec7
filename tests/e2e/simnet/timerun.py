#!/usr/bin/env python3
"""Runs the program and records, for the benchmark, its wall time, its peak
resident set and when each progress line appeared.

    timerun.py OUTPREFIX PROGRAM ARGS...

Standard output and error go to OUTPREFIX.stdout/.stderr as in a plain run;
OUTPREFIX.time gets "wall_s peak_rss_kib"; OUTPREFIX.steps gets one
"seconds_since_start<TAB>line" per progress line.
"""
import os
import subprocess
import sys
import time

prefix, argv = sys.argv[1], sys.argv[2:]
t0 = time.monotonic()
with open(prefix + ".stdout", "wb") as out, open(prefix + ".stderr", "wb") as err, \
        open(prefix + ".steps", "w") as steps:
    p = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=err)
    for line in p.stdout:
        out.write(line)
        if line.startswith(b"["):
            steps.write("%.3f\t%s\n" % (time.monotonic() - t0, line.decode("utf-8", "replace").rstrip()))
    _, status, usage = os.wait4(p.pid, 0)
    wall = time.monotonic() - t0
with open(prefix + ".time", "w") as f:
    f.write("%.3f %d\n" % (wall, usage.ru_maxrss))
sys.exit(os.waitstatus_to_exitcode(status))
