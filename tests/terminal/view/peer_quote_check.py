#!/usr/bin/env python3
"""Decodes peer quote packets with struct, after the table of each layout.

usage: peer_quote_check.py FILE LAYOUT...   (one LAYOUT per packet: classic|extended)
Prints one line per packet; "error ..." when the file does not match.
"""
import struct
import sys

CLASSIC = struct.Struct("<7i5i5i5i5i11sB")
EXTENDED = struct.Struct("<B6sBff5f5i5f5if20s")
assert CLASSIC.size == 120 and EXTENDED.size == 120


def ints(values):
    return ",".join(str(v) for v in values)


def floats(values):
    return ",".join("%.2f" % v for v in values)


def main():
    data = open(sys.argv[1], "rb").read()
    layouts = sys.argv[2:]
    if len(data) != 120 * len(layouts):
        print("error size %d" % len(data))
        return 1
    for n, layout in enumerate(layouts):
        packet = data[120 * n:120 * (n + 1)]
        if layout == "classic":
            v = CLASSIC.unpack(packet)
            tag = v[27]
            print("classic last=%d open=%d close=%d high=%d low=%d amount=%d volume=%d bid=%s ask=%s bidvol=%s askvol=%s tag=%s end=%d"
                  % (v[0], v[1], v[2], v[3], v[4], v[5], v[6], ints(v[7:12]), ints(v[12:17]), ints(v[17:22]),
                     ints(v[22:27]), tag.rstrip(b"\0").decode("ascii"), (tag[10] != 0) + v[28]))
        else:
            v = EXTENDED.unpack(packet)
            print("extended market=%d code=%s zero=%d close=%.2f last=%.2f bid=%s bidvol=%s ask=%s askvol=%s avg=%.2f tail=%d"
                  % (v[0], v[1].decode("ascii"), v[2], v[3], v[4], floats(v[5:10]), ints(v[10:15]),
                     floats(v[15:20]), ints(v[20:25]), v[25], sum(v[26])))
    return 0


if __name__ == "__main__":
    sys.exit(main())
