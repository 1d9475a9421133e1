"""Ranks the comprehensive-ranking kinds from raw quote fields.

Input lines: number prev last high low volume base minutes index bid ask amount
(bid and ask: the sums of levels 1-3). Output: one line per kind, the first
`rows` numbers. Arithmetic follows 32-bit floats where the terminal uses them.
"""
import struct
import sys

NONE = 7654321.0


def f32(x):
    return struct.unpack('f', struct.pack('f', x))[0]


def value(kind_type, s):
    prev, last, high, low = s['prev'], s['last'], s['high'], s['low']
    if kind_type == 0:
        if not prev > 0.0001:
            return NONE
        if last < 0.0001:
            return 0.0
        return f32(f32(f32(last - prev) / prev) * f32(100.0))
    if kind_type == 1:
        if not prev > 0.0:
            return NONE
        if high > 0.0001 and low > 0.0001:
            return f32(f32(f32(high - low) / prev) * f32(100.0))
        return 0.0
    if kind_type == 3:
        if s['index'] or s['minutes'] <= 0 or s['base'] <= 0:
            return NONE
        return f32(s['volume'] / s['minutes'] / s['base'])
    if kind_type == 4:
        if s['index']:
            return NONE
        a, b = s['ask'], s['bid']
        if a + b == 0:
            return NONE
        return f32((b - a) * 100.0 / (a + b))
    if kind_type == 5:
        return s['amount']
    return NONE


KINDS = [(0, True), (0, False), (1, True), (2, True), (2, False), (3, True), (4, True), (4, False), (5, True)]


def main():
    path, rows = sys.argv[1], int(sys.argv[2])
    stocks = []
    with open(path) as f:
        for line in f:
            p = line.split()
            stocks.append(dict(number=int(p[0]), prev=f32(float(p[1])), last=f32(float(p[2])),
                               high=f32(float(p[3])), low=f32(float(p[4])), volume=int(p[5]), base=int(p[6]),
                               minutes=int(p[7]), index=int(p[8]), bid=int(p[9]), ask=int(p[10]),
                               amount=f32(float(p[11]))))
    for kind_type, descending in KINDS:
        pairs = sorted(((value(kind_type, s), s['number']) for s in stocks))
        if descending:
            pairs.reverse()
        pairs = [p for p in pairs if p[0] != NONE] + [p for p in pairs if p[0] == NONE]
        print(' '.join(str(n) for _, n in pairs[:rows]))


main()
