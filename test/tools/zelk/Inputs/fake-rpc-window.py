#!/usr/bin/env python3
"""Stands in for an editor window's RPC debug server in the tests of
`zelk debug --vscode`.

Usage: fake-rpc-window.py [options] -- command... ; every "{port}" in the
command becomes the port of the window. The window runs in a child process
on an ephemeral loopback port and answers `connect` and `debug` with the
reply shapes named by --connect and --debug. The received debug request is
written to --record; the command's exit status is the script's.
"""
import argparse
import json
import os
import socket
import subprocess
import sys
import time

DELIMITER = b"\n----\n"


def window_reply(name, last_seen, **members):
    reply = {"kind": "connect", "success": True, "pid": 4242,
             "lastTimeSeenActiveInSecs": last_seen, "name": name}
    reply.update(members)
    return reply


def encode(value):
    return json.dumps(value).encode() + DELIMITER


# Each shape is a list of byte strings sent one after the other, or None for
# a server that never answers.
def connect_shapes(name, last_seen):
    ok = encode(window_reply(name, last_seen))
    return {
        "ok": [ok],
        "split": [ok[i:i + 3] for i in range(0, len(ok), 3)],
        "silent": None,
        "close": [b'{"kind": "connect"'],
        "trailing": [ok + b"more"],
        "huge": [b" " * (2 << 20)],
        "only-success": [encode({"success": False})],
        "refuse-message": [encode(window_reply(name, last_seen, success=False,
                                               message="not now\x1b[31m"))],
        "refuse-null": [encode(window_reply(name, last_seen, success=False,
                                            message=None))],
        "pid-whole-double": [encode(window_reply(name, last_seen, pid=12.0))],
        "pid-fraction": [encode(window_reply(name, last_seen, pid=12.5))],
        "pid-string": [encode(window_reply(name, last_seen, pid="12"))],
        "not-json": [b"hello" + DELIMITER],
    }


def debug_shapes():
    ok = encode({"kind": "debug", "success": True, "padding": "x" * 600})
    return {
        "ok": [ok],
        "split": [ok[i:i + 7] for i in range(0, len(ok), 7)],
        "no-kind": [encode({"success": True})],
        "refuse-message": [encode({"kind": "debug", "success": False,
                                   "message": "busy\x1b]0;pwned\x07"})],
        "refuse-null": [encode({"kind": "debug", "success": False,
                                "message": None})],
        "close": [b'{"kind"'],
    }


def read_message(connection):
    data = b""
    while not data.endswith(DELIMITER):
        chunk = connection.recv(4096)
        if not chunk:
            break
        data += chunk
    return data


def send(connection, chunks):
    for chunk in chunks:
        connection.sendall(chunk)
        time.sleep(0.01)


def serve(args, ready):
    if args.user is not None:
        os.setgid(args.user)
        os.setuid(args.user)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    os.write(ready, b"%d\n" % listener.getsockname()[1])
    os.close(ready)
    connection, _ = listener.accept()
    request = read_message(connection)
    shape = connect_shapes(args.name, args.last_seen)[args.connect]
    if shape is None:
        time.sleep(30)
        return
    send(connection, shape)
    if args.connect in ("close", "trailing"):
        connection.close()
        return
    request = read_message(connection)
    if args.record and request:
        with open(args.record, "wb") as record:
            record.write(request)
    if request:
        send(connection, debug_shapes()[args.debug])
    connection.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--connect", default="ok")
    parser.add_argument("--debug", default="ok")
    parser.add_argument("--name", default="zelk-window")
    parser.add_argument("--last-seen", type=int, default=3)
    parser.add_argument("--record")
    parser.add_argument("--user", type=int, help="serve as this uid")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command

    ready_read, ready_write = os.pipe()
    child = os.fork()
    if child == 0:
        os.close(ready_read)
        try:
            serve(args, ready_write)
        finally:
            os._exit(0)
    os.close(ready_write)
    port = os.read(ready_read, 32).decode().strip()
    status = subprocess.call([word.replace("{port}", port) for word in command])
    os.kill(child, 9)
    os.waitpid(child, 0)
    sys.exit(status)


if __name__ == "__main__":
    main()
