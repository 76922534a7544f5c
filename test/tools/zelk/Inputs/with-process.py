#!/usr/bin/env python3
"""Usage: with-process.py program -- command... Starts the program, runs the
command with every "{pid}" replaced by the program's pid, then ends the
program; the command's status is the script's."""
import subprocess
import sys
import time

separator = sys.argv.index("--")
target = subprocess.Popen(sys.argv[1:separator])
time.sleep(0.2)
command = [w.replace("{pid}", str(target.pid)) for w in sys.argv[separator + 1:]]
status = subprocess.call(command, stdin=subprocess.DEVNULL)
target.kill()
target.wait()
sys.exit(status)
