"""Writes and reads the pane-height table as an independent program would:
144 little-endian floats, 576 bytes.

user_fx.py read PATH          prints the 144 floats, one a line
user_fx.py write PATH MODE    custom (row 3 is 0.5 0.7 1.0, row 2 0.6 1.0),
                              nan (row 3 starts with NaN), short (575 bytes)
"""
import struct
import sys


def default_table():
    table = []
    for n in range(1, 17):
        table += [(k + 3) / (n + 2) for k in range(n)]
    return table + [0.0] * 8


def main():
    mode, path = sys.argv[1], sys.argv[2]
    if mode == "read":
        data = open(path, "rb").read()
        if len(data) != 576:
            print("size", len(data))
            return 1
        for v in struct.unpack("<144f", data):
            print(repr(v))
        return 0
    kind = sys.argv[3]
    table = default_table()
    if kind in ("custom", "nan"):
        table[1:3] = [0.6, 1.0]
        table[3:6] = [0.5, 0.7, 1.0]
    if kind == "nan":
        table[3] = float("nan")
    data = struct.pack("<144f", *table)
    if kind == "short":
        data = data[:575]
    open(path, "wb").write(data)
    return 0


sys.exit(main())
