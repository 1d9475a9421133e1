"""The cost distribution settings file, cbset.dat, through Python's struct.

read PATH: prints the fields of the 62-byte record, one line.
write PATH decay shape far... near...: writes a record with six far and six
near day counts (counts of non-zero entries as the dialog keeps them).
"""
import struct
import sys

LAYOUT = '<fiiff2xhh6h6h12x'


def main():
    assert struct.calcsize(LAYOUT) == 62
    if sys.argv[1] == 'read':
        data = open(sys.argv[2], 'rb').read()
        if len(data) != 62:
            print('size', len(data))
            return 1
        v = struct.unpack(LAYOUT, data)
        print(' '.join('%.6g' % x if isinstance(x, float) else str(x) for x in v))
        return 0
    decay = float(sys.argv[3])
    shape = int(sys.argv[4])
    days = [int(x) for x in sys.argv[5:17]]
    far, near = days[:6], days[6:]
    rec = struct.pack(LAYOUT, decay, shape, 1, 0.1, 0.9, sum(1 for d in far if d), sum(1 for d in near if d),
                      *far, *near)
    open(sys.argv[2], 'wb').write(rec)
    return 0


if __name__ == '__main__':
    sys.exit(main())
