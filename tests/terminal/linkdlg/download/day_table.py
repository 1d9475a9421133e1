#!/usr/bin/env python3
"""Writes the rows a day-bar export should hold, straight from a day file's
record layout (32-byte little-endian records: int32 date, four uint32
prices in price units, float32 amount, uint32 volume, two int16 counts),
independently of the C++ code.

usage: day_table.py <date rule> <separator> (<day file> <units per price> <decimals>)...
prints each file's rows with CR LF line breaks, the tables separated by a
form feed.
"""
import struct
import sys


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def date_text(date, rule):
    y, m, d = date // 10000, date // 100 % 100, date % 100
    forms = {
        0: "%02d/%02d/%04d" % (m, d, y),
        1: "%04d/%02d/%02d" % (y, m, d),
        2: "%02d/%02d/%04d" % (d, m, y),
        3: "%02d-%02d-%04d" % (m, d, y),
        4: "%04d-%02d-%02d" % (y, m, d),
        5: "%02d-%02d-%04d" % (d, m, y),
        6: "%02d%02d%04d" % (m, d, y),
        7: "%04d%02d%02d" % (y, m, d),
        8: "%02d%02d%04d" % (d, m, y),
    }
    return forms.get(rule, "")


def table(path, units, decimals, rule, sep):
    unit = f32(1.0 / units)
    with open(path, "rb") as f:
        data = f.read()
    out = []
    for at in range(0, len(data) - len(data) % 32, 32):
        date, o, h, l, c, amount, volume, _, _ = struct.unpack_from("<iIIIIfIhh", data, at)
        if date < 18000101 or date > 22000101:
            continue
        prices = [("%." + str(decimals) + "f") % f32(f32(float(p)) * unit) for p in (o, h, l, c)]
        out.append(sep.join([date_text(date, rule)] + prices + ["%d" % volume, "%.3f" % amount]))
    return "".join(row + "\r\n" for row in out)


def main():
    rule, sep, rest = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
    tables = [table(rest[i], int(rest[i + 1]), int(rest[i + 2]), rule, sep) for i in range(0, len(rest) - 2, 3)]
    sys.stdout.write("\f".join(tables))


if __name__ == "__main__":
    main()
