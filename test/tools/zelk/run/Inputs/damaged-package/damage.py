#!/usr/bin/env python3
"""damage.py GOOD.zelkc PAYLOAD.b64 OUT.zelkc [OFFSET=BYTE...]

Writes OUT as a package file of header version 1, whose payload is MLIR
bytecode as it is (no compression, no check of its own), behind the version
records and build checksum of GOOD, so that the compiler that wrote GOOD
reads it. The payload is the base64 text PAYLOAD decoded, with the byte at
each OFFSET (decimal) replaced by BYTE first.
"""
import base64
import sys

good = open(sys.argv[1], "rb").read()
payload = bytearray(base64.b64decode(open(sys.argv[2], "rb").read()))
for change in sys.argv[4:]:
    offset, value = change.split("=")
    payload[int(offset)] = int(value)
# Magic, version and reserved bytes; two version records (4 bytes, then a
# label ended by NUL); the checksum, ended by NUL.
end = 8
for _ in range(2):
    end = good.index(b"\0", end + 4) + 1
end = good.index(b"\0", end) + 1
header = bytearray(good[:end])
header[4] = 1
header += b"\0" * (-len(header) % 8)
open(sys.argv[3], "wb").write(bytes(header) + bytes(payload))
