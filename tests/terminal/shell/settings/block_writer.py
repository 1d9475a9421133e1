#!/usr/bin/env python3
"""Writes block.cfg as the block manager stores it: one 19-byte record per
block, "<I10s5s" (a reserved 32-bit value, the name in 10 bytes and the
short name in 5, both zero-padded).

Usage: block_writer.py OUT COUNT  (block i: reserved i * 7, name "Blk<i>"
or a GBK name for i = 1, short name "B<i>")."""
import struct
import sys

out, count = sys.argv[1], int(sys.argv[2])
with open(out, "wb") as f:
    for i in range(count):
        name = "板块一".encode("gbk") if i == 1 else b"Blk%d" % i
        f.write(struct.pack("<I10s5s", i * 7, name, b"B%d" % i))
