#!/usr/bin/env python3
"""Interval statistics of trade ticks, computed independently of the terminal.

Input file (text):
  span <endDay> <endMinute> <startDay> <startMinute> <bigVol> <index 0|1> <chunk>
  day <d> <date> <cached 0|1>            (each day, then its ticks, oldest first)
  t <time> <price> <volume> <nature>
  recount <bigVol>                       (optional: the threshold changed)

Days are loaded from the end day to the start day; a cached day arrives
whole, any other in chunks of <chunk> ticks from the newest. Each tick in
the span counts; big trades go into a list kept newest first by literal
insertion (before the first entry of an earlier date, or of the same date
whose time is not later). A recount rebuilds the list oldest first.

Output: one "key value" line per figure, then "trade <date> <time> <volume>
<nature>" lines in list order and "pv <price> <total> <buy> <sell> <ticks>".
"""
import sys


def main(path):
    span = None
    days = {}
    order = []
    recount = None
    with open(path) as f:
        current = None
        for line in f:
            p = line.split()
            if not p:
                continue
            if p[0] == 'span':
                span = [int(x) for x in p[1:]]
            elif p[0] == 'day':
                current = int(p[1])
                days[current] = {'date': int(p[2]), 'cached': int(p[3]), 'ticks': []}
                order.append(current)
            elif p[0] == 't':
                days[current]['ticks'].append(tuple(int(x) for x in p[1:5]))
            elif p[0] == 'recount':
                recount = int(p[1])
    end_day, end_min, start_day, start_min, big_vol, index, chunk = span

    def in_span(d, t):
        if d == start_day and t < start_min:
            return False
        if d == end_day and t > end_min:
            return False
        return end_day <= d <= start_day

    fig = dict(ticks=0, big=0, bigvol=0, bigsell=0, bigsellvol=0, bigbuy=0, bigbuyvol=0,
               high=0, start=0, low=0, end=0, volume=0, amount=0, sell=0, buy=0)
    pv = {}
    big = []

    def count_big(vol, nature):
        fig['big'] += 1
        fig['bigvol'] += vol
        if nature == 0:
            fig['bigbuy'] += 1
            fig['bigbuyvol'] += vol
        elif nature == 1:
            fig['bigsell'] += 1
            fig['bigsellvol'] += vol

    def insert(tick, date):
        time = tick[0]
        for i, (bt, bd) in enumerate(big):
            if bd < date or (bd == date and bt[0] <= time):
                big.insert(i, (tick, date))
                return
        big.append((tick, date))

    def accumulate(d, date, ticks):
        first = last = None
        for tk in ticks:
            time, price, vol, nature = tk
            if not in_span(d, time):
                continue
            if first is None:
                first = tk
            last = tk
            fig['ticks'] += 1
            if price > 0:
                fig['high'] = max(fig['high'], price)
                fig['low'] = price if fig['low'] == 0 else min(fig['low'], price)
                fig['amount'] += vol * price
            fig['volume'] += vol
            if nature == 1:
                fig['sell'] += vol
            elif nature == 0:
                fig['buy'] += vol
            if vol >= big_vol and not index:
                count_big(vol, nature)
                insert(tk, date)
            if vol > 0 and price > 0:
                e = pv.setdefault(price, [0, 0, 0, 0])
                e[0] += vol
                e[3] += 1
                if nature == 0:
                    e[1] += vol
                elif nature == 1:
                    e[2] += vol
        if last is not None and fig['end'] == 0:
            fig['end'] = last[1]
        if first is not None:
            fig['start'] = first[1]

    for d in sorted(days):
        day = days[d]
        ticks = day['ticks']
        if day['cached']:
            accumulate(d, day['date'], ticks)
            continue
        held = len(ticks)
        while held > 0:
            lo = max(0, held - chunk)
            part = ticks[lo:held]
            accumulate(d, day['date'], part)
            held = lo
            if d == start_day and part[0][0] < start_min:
                break

    if recount is not None:
        big_vol = recount
        big.clear()
        for k in ('big', 'bigvol', 'bigsell', 'bigsellvol', 'bigbuy', 'bigbuyvol'):
            fig[k] = 0
        for d in sorted(days, reverse=True):
            for tk in days[d]['ticks']:
                time, price, vol, nature = tk
                if not in_span(d, time) or vol < big_vol or index:
                    continue
                count_big(vol, nature)
                big.append((tk, days[d]['date']))

    total = fig['volume']
    if not index and total > 0:
        b1 = int(fig['bigbuyvol'] * 360 / total)
        b2 = int((fig['buy'] - fig['bigbuyvol']) * 360 / total)
        s1 = int(fig['bigsellvol'] * 360 / total)
        s2 = int((fig['sell'] - fig['bigsellvol']) * 360 / total)
        u = max(360 - b1 - b2 - s1 - s2, 0)
        fig['pie'] = '%d,%d,%d,%d,%d' % (b1, b2, s1, s2, u)
    else:
        fig['pie'] = '-'
    if fig['amount'] > 0.0001 and not index and total > 0:
        fig['average'] = '%.2f' % (fig['amount'] * 0.001 / total)
    else:
        fig['average'] = '-'
    for k in sorted(fig):
        print(k, fig[k])
    for tk, date in big:
        print('trade', date, tk[0], tk[2], tk[3])
    for price in sorted(pv):
        e = pv[price]
        print('pv', price, e[0], e[1], e[2], e[3])


if __name__ == '__main__':
    main(sys.argv[1])
