#!/usr/bin/env python3
"""The files a chart pane reads, written with struct as their writers do.

chart_files.py ROOT < files.json

files.json holds a list of files, each {"path": relative path, and one of}:
  "days":     [[date, open, high, low, close], ...] prices as the terminal
              stores them (integers in 0.01), amount and volume made up;
              "tail" (optional) bytes appended (a partial record)
  "holdings": [{"kind", "currency", "code", "quantity", "amount", "cost"}]
  "journal":  [{"date", "business", "currency", "kind", "code",
                "quantity", "amount", "price"}]
  "raw":      text written as it is (latin-1)
Day files: 32-byte records, date and four prices unsigned 32-bit, amount a
float, volume a 32-bit integer, four bytes kept. Holdings rows 44 bytes,
journal rows 200 bytes, little-endian, no header.
"""
import json
import os
import struct
import sys


def day_record(r):
    date, o, h, l, c = r[:5]
    return struct.pack('<IIIIIfiI', date, o, h, l, c, float(c) * 100.0, 1000, 0)


def holding_record(r):
    return struct.pack('<cc6sx14sxqiq', r.get('kind', 'M').encode(), r.get('currency', '0').encode(),
                       r.get('code', '').encode().ljust(6, b'\0')[:6], b'', r.get('cost', 0),
                       r.get('quantity', 0), r.get('amount', 0))


def journal_record(r):
    return struct.pack('<Ii60s14sxcc6sxiiqqq16s60s', r['date'], r.get('time', 0),
                       r.get('business', '').encode(), b'', r.get('currency', '0').encode(),
                       r.get('kind', 'M').encode(), r.get('code', '').encode().ljust(6, b'\0')[:6],
                       r.get('quantity', 0), 0, r.get('amount', 0), 0, r.get('price', 0), b'',
                       r.get('name', '').encode())


def main():
    root = sys.argv[1]
    listing = json.load(sys.stdin)
    for f in listing['files']:
        path = os.path.join(root, *f['path'].split('/'))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        data = b''
        if 'days' in f:
            data = b''.join(day_record(r) for r in f['days']) + f.get('tail', '').encode('latin-1')
        elif 'holdings' in f:
            data = b''.join(holding_record(r) for r in f['holdings'])
        elif 'journal' in f:
            data = b''.join(journal_record(r) for r in f['journal'])
        elif 'raw' in f:
            data = f['raw'].encode('latin-1')
        with open(path, 'wb') as out:
            out.write(data)


if __name__ == '__main__':
    main()
