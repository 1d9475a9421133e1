#!/usr/bin/env python3
"""Enciphers a group-list file the way the server sends it, written from the
format the terminal deciphers: chunks of at most 1 MB, each a chain of
16-cycle TEA blocks over (pad count, pad bytes, data, 7 zero bytes); block 0
keyed by MD5(MD5(material)), every later block by the cipher block before it
and the digest's last 8 bytes; the first chunk's material is MD5 of the key
with its terminating zero, every later chunk's the last 16 cipher bytes of
the chunk before.

usage: encipher_group_file.py KEY INPUT OUTPUT
"""
import hashlib
import random
import struct
import sys

MASK = 0xFFFFFFFF
DELTA = 0x9E3779B9
PIECE = 1048576 - 8  # plain bytes that fill one chunk exactly


def tea_encrypt(block, key):
    y, z = struct.unpack('<II', block)
    k0, k1, k2, k3 = struct.unpack('<4I', key)
    total = 0
    for _ in range(16):
        total = (total + DELTA) & MASK
        y = (y + ((((z << 4) + k0) & MASK) ^ ((z + total) & MASK) ^ (((z >> 5) + k1) & MASK))) & MASK
        z = (z + ((((y << 4) + k2) & MASK) ^ ((y + total) & MASK) ^ (((y >> 5) + k3) & MASK))) & MASK
    return struct.pack('<II', y, z)


def encipher_chunk(data, material, rng):
    pad = (8 - len(data) % 8) % 8
    plain = bytearray([pad]) + bytearray(rng.getrandbits(8) for _ in range(pad)) + bytearray(data) + bytearray(7)
    digest = hashlib.md5(hashlib.md5(material).digest()).digest()
    out = bytearray(tea_encrypt(bytes(plain[0:8]), digest))
    for i in range(1, len(plain) // 8):
        key = bytes(out[(i - 1) * 8:i * 8]) + digest[8:16]
        out += tea_encrypt(bytes(plain[i * 8:(i + 1) * 8]), key)
    return bytes(out)


def encipher(data, key):
    rng = random.Random(7)
    chain = hashlib.md5(key).digest()
    out = bytearray()
    at = 0
    while True:
        piece = data[at:at + PIECE]
        chunk = encipher_chunk(piece, chain, rng)
        if len(chunk) >= 16:
            chain = chunk[-16:]
        out += chunk
        at += len(piece)
        if at >= len(data):
            break
    return bytes(out)


def main():
    key = sys.argv[1].encode('latin-1') + b'\0'
    with open(sys.argv[2], 'rb') as f:
        data = f.read()
    with open(sys.argv[3], 'wb') as f:
        f.write(encipher(data, key))


if __name__ == '__main__':
    main()
