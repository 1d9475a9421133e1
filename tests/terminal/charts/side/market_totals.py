"""The market totals of the statistics panel, computed independently from a
dump of the security table: one security a line,
market kind ZGB BG HG tradable last prevClose JLY JZC months
and the two rates on the first line. Prints the seven totals of selector
0 (Shenzhen), 1 (Shanghai) and 2 (both), one selector a line."""
import sys


def totals(rows, selector, hk, us):
    cap = tradable = value = tvalue = profit = assets = vtotal = 0.0
    for r in rows:
        market, kind = int(r[0]), int(r[1])
        zgb, bg, hg, ltag, last, prev, jly, jzc, months = map(float, r[2:])
        if selector in (0, 1) and market != selector:
            continue
        if kind not in (0, 6, 7, 8, 10, 16, 17):
            continue
        bshare = kind in (7, 17)
        cap += bg if bshare else zgb - hg
        tradable += ltag
        if kind in (6, 16):
            continue
        price = last if last > 0.0001 else prev
        if kind == 7:
            price *= hk
        elif kind == 17:
            price *= us
        valued = bg if bshare else zgb - hg - bg
        value += valued * price * 10000
        tvalue += price * ltag * 10000
        if kind in (0, 8, 10) and months > 0 and price > 0.0001:
            profit += jly * 120000 / months
            assets += jzc * 10000
            vtotal += price * zgb * 10000
    pe = vtotal / profit if profit > 0.0001 else 0.0
    pb = vtotal / assets if assets > 0.0001 else 0.0
    roe = profit / assets if assets > 0.0001 else 0.0
    return [cap, tradable, value, tvalue, pe, pb, roe]


def main():
    lines = open(sys.argv[1]).read().split('\n')
    hk, us = map(float, lines[0].split())
    rows = [l.split() for l in lines[1:] if l.strip()]
    for selector in (0, 1, 2):
        print(' '.join('%.9g' % v for v in totals(rows, selector, hk, us)))
    return 0


if __name__ == '__main__':
    sys.exit(main())
