#!/usr/bin/env python3
"""Writes scheme.dat as the terminal's colour schemes are stored: in [Color],
SchemeNum, CurrentScheme, and per scheme SchemeName<i> and Scheme<i>, the
144 bytes of 36 little-endian COLORREFs (0x00BBGGRR) in upper-case
hexadecimal followed by the low byte of their sum.

Usage: scheme_writer.py OUT CURRENT NAME=c0,c1,...,c35 [NAME=...]
(colours in hexadecimal)."""
import struct
import sys


def scheme_text(colours):
    data = struct.pack("<36I", *colours)
    return data.hex().upper() + "%02X" % (sum(data) & 0xFF)


def main():
    out, current, schemes = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    lines = ["[Color]", "SchemeNum=%d" % len(schemes), "CurrentScheme=%d" % current]
    for i, arg in enumerate(schemes):
        name, colours = arg.split("=", 1)
        values = [int(c, 16) for c in colours.split(",")]
        assert len(values) == 36
        lines.append("SchemeName%d=%s" % (i, name))
        lines.append("Scheme%d=%s" % (i, scheme_text(values)))
    with open(out, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("ascii"))


if __name__ == "__main__":
    main()
