#!/usr/bin/env python3
"""Split positions of the custom layouts, worked out independently of the
C++ code: the ratio and the percent factor are single-precision floats, the
product and sum are formed in double precision and truncated toward zero.

Prints one line per case: origin ratio extent -> position. The layout tests
hold these values in their table."""
import math
import struct


def f32(x):
    return struct.unpack('f', struct.pack('f', x))[0]


def share(origin, ratio, extent):
    return math.trunc(origin + f32(ratio) * f32(0.01) * extent)


def share_double(origin, ratio, extent):
    return math.trunc(origin + ratio * f32(0.01) * extent)


CASES = [
    (0, 50, 1000), (0, 33.333, 100), (0, 50, 400), (499, 50, 501), (0, 33.7, 1000),
    (0, 50, 600), (0, 66.3, 1000), (100, 25, 300), (0, 1, 1000), (0, 99, 1000),
]

if __name__ == '__main__':
    for o, r, e in CASES:
        print(o, r, e, '->', share(o, r, e), '(double ratio:', share_double(o, r, e), ')')
