#!/usr/bin/env python3
"""Writes a rating file of 52-byte records: code (6 + NUL), institution,
rating, date (int32 little-endian), target price (20 + NUL), three EPS floats.

usage: stockgrade.py OUT TRADINGDATE CODE_A CODE_B
"""
import datetime
import struct
import sys

out, trading, a, b = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
day = datetime.date(int(trading[:4]), int(trading[4:6]), int(trading[6:]))


def ago(n):
    d = day - datetime.timedelta(days=n)
    return d.year * 10000 + d.month * 100 + d.day


def record(code, institution, rating, date, target, eps):
    body = struct.pack('<7siii21s3f', code.encode('ascii'), institution, rating, date,
                       target.encode('ascii'), *eps)
    assert len(body) == 52
    return body


rows = [
    record(a, 1, 5, ago(2), '12.50', (0.5, 0.6, 0.7)),        # last week: both tabs
    record(a, 2, 1, ago(8), '9.00', (0.4, 0.0, 0.0)),         # eight days old: all only
    record(b, 3, 0, ago(1), '', (0.0, 0.0, 0.0)),             # rating 0: none, empty EPS
    record(b, 4, 6, ago(3), '8.8', (0.0, 0.2, 0.0)),          # rating 6: none
    record(a, 5, 3, int(trading[:4]) * 10000 + 1315, '', (0.1, 0.1, 0.1)),  # month 13
    record(a, 6, 3, 20060101, '', (0.1, 0.1, 0.1)),           # not after 20060101
    record(a, 7, 4, ago(-1), '', (0.1, 0.1, 0.1)),            # after the trading date
    record('ZZZZZZ', 8, 4, ago(1), '', (0.1, 0.1, 0.1)),      # no such security
    record(b, 10, 2, ago(5), '7.1', (0.3, 0.0, 0.0)),         # institution 10
]
with open(out, 'wb') as f:
    f.write(b''.join(rows))
