"""Writes the trade-detail text export as an independent program would,
from the layout of its lines, for the tests to compare byte for byte.

tick_export.py TICKS OUT
TICKS lines: the date; the name's bytes in hex; the code; "ext index
futures" flags (0/1); then one tick a line: "hh mm price volume extra
nature" (price as the program's float prints it).
The text stream the layout comes from put each LF on disk as CR LF.
"""
import sys


def main():
    ticks, out = sys.argv[1], sys.argv[2]
    lines = open(ticks, encoding='ascii').read().split('\n')
    date = lines[0].strip()
    name = bytes.fromhex(lines[1].strip())
    code = lines[2].strip().encode('ascii')
    ext, index, futures = (int(v) for v in lines[3].split())
    def text(s):
        return s.replace(b'\n', b'\r\n')
    data = text(b' ' * 18 + date.encode() + b' ' + name + b' (' + code + b')\n') + text(b'\r\n')
    captions = [c.encode('big5') for c in ('時間', '價格', '現量', '增倉' if ext else '筆數')]
    data += text(b'%5s\t%8s\t%8s\t%s\t' % tuple(captions)) + text(b'\r\n')
    for line in lines[4:]:
        if not line.strip():
            continue
        hh, mm, price, volume, extra, nature = line.split()
        row = b'%02d:%02d\t%8.3f\t%8u\t%s\t' % (int(hh), int(mm), float(price), int(volume) & 0xFFFFFFFF,
                                               str(int(extra)).encode())
        if not index and not futures:
            if int(nature) == 0:
                row += b'B\t'
            elif int(nature) == 1:
                row += b'S\t'
        data += text(row + b'\n')
    with open(out, 'wb') as f:
        f.write(data)


if __name__ == '__main__':
    main()
