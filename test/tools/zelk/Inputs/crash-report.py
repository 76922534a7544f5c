#!/usr/bin/env python3
"""Usage: crash-report.py SIGNAL SECONDS -- command... Starts the command,
sends it the signal (a name without "SIG") after the given seconds, and
prints its standard error and how it ended: "exited with status N",
"killed by signal NAME" or, when it has not ended 60 seconds later, "did
not end" (it is then killed)."""
import signal
import subprocess
import sys
import time

separator = sys.argv.index("--")
name, delay = sys.argv[1], float(sys.argv[2])
process = subprocess.Popen(sys.argv[separator + 1:], stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
time.sleep(delay)
process.send_signal(getattr(signal, "SIG" + name))
try:
    _, errors = process.communicate(timeout=60)
except subprocess.TimeoutExpired:
    process.kill()
    _, errors = process.communicate()
    sys.stdout.write(errors.decode(errors="replace"))
    print("did not end")
    sys.exit(0)
sys.stdout.write(errors.decode(errors="replace"))
if process.returncode < 0:
    print("killed by signal " + signal.Signals(-process.returncode).name)
else:
    print("exited with status %d" % process.returncode)
