"""Fixtures of the self-drawn lines, written as an independent program would.

drawn_lines.py record TOOL     prints the 298-byte record of the tool (hex),
                               packed field by field at the offsets of line.dat
drawn_lines.py regress Y...    prints slope and intercept of the least-squares
                               line of Y over x = 0, 1, 2, ...
"""
import statistics
import struct
import sys

THREE_POINT = (4123, 4124, 4127)
REGRESSION = (4111, 4112, 4113)


def record(tool):
    r = bytearray(298)
    struct.pack_into('<B', r, 0, 1)
    r[1:7] = b'600001'
    r[9:15] = b'STANDK'
    struct.pack_into('<h', r, 19, 4)
    struct.pack_into('<i', r, 21, tool)
    struct.pack_into('<i', r, 25, 20261201)
    struct.pack_into('<f', r, 29, 10.5)
    struct.pack_into('<f', r, 33, 0.25)
    if tool == 4118:
        text = b'note'
        r[37:37 + len(text)] = text
        struct.pack_into('<iiiiIi', r, 273, 1, 40, 14, 8, 0x00FF00, 38)
        return r
    struct.pack_into('<i', r, 37, 20261210)
    struct.pack_into('<f', r, 41, 12.75)
    if tool in THREE_POINT:
        struct.pack_into('<i', r, 45, 20261215)
        struct.pack_into('<f', r, 85, 11.0)
    if tool == 4124:
        struct.pack_into('<4i', r, 57, 10, 20, 300, 400)
    if tool == 4114:
        struct.pack_into('<i', r, 45, 7)
    if tool == 4120:
        struct.pack_into('<i', r, 45, -100)
        struct.pack_into('<f', r, 85, 0.125)
        struct.pack_into('<f', r, 89, 80.5)
    if tool in REGRESSION:
        struct.pack_into('<4f', r, 109, 1.0, 2.0, 3.0, 4.0)
    return r


def main():
    if sys.argv[1] == 'record':
        print(record(int(sys.argv[2])).hex())
    elif sys.argv[1] == 'regress':
        ys = [float(v) for v in sys.argv[2:]]
        slope, intercept = statistics.linear_regression(list(range(len(ys))), ys)
        print(repr(slope), repr(intercept))


if __name__ == '__main__':
    main()
