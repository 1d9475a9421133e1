#!/usr/bin/env python3
"""Writes plan_fixture.czh: four conditions whose texts are 0, 254, 255 and
70,000 bytes long, as the plan file stores them (little-endian)."""
import struct, sys

def archived(b):
    if len(b) < 255:
        return struct.pack('<B', len(b)) + b
    if len(b) < 0xFFFE:
        return struct.pack('<BH', 0xFF, len(b)) + b
    return struct.pack('<BHI', 0xFF, 0xFFFF, len(b)) + b

def text(n):
    head = b'26-01-10 '
    return b'' if n == 0 else (head + b'a' * n)[:n]

out = struct.pack('<i', 4)
for i, n in enumerate([0, 254, 255, 70000]):
    # kind 0, index 3, operator 1, left (0, 3, 0), one right operand, date
    out += struct.pack('<iih hhI i i', 0, 3, 1, 0, 3, 0, 1, 20260110 + i)
    out += struct.pack('<hhf', 4, 0, 10.5 + i)
    out += archived(text(n))
out += archived(b'')
open(sys.argv[1] if len(sys.argv) > 1 else 'plan_fixture.czh', 'wb').write(out)
