"""hq_cache/bigvol.dat through Python's struct: prints the record count and
the first and last records (market code minute price volume side)."""
import struct
import sys

LAYOUT = '<B6sHfIB'


def main():
    assert struct.calcsize(LAYOUT) == 18
    data = open(sys.argv[1], 'rb').read()
    if len(data) % 18:
        print('size', len(data))
        return 1
    n = len(data) // 18
    print(n)
    for i in (0, n - 1):
        m, code, minute, price, volume, side = struct.unpack_from(LAYOUT, data, 18 * i)
        print(m, code.decode('ascii'), minute, '%.3f' % price, volume, side)
    return 0


if __name__ == '__main__':
    sys.exit(main())
