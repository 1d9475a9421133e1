#!/usr/bin/env python3
"""Random consistent journals for the day-state and cost-price checks.

journal_gen.py OUT_DIR SEED CASES

Writes, for a calendar of weekdays and a table of day closes:
  calendar.txt             one trading date per line
  closes.txt               "market code date close" (close a float32 value)
  refs.txt                 "market code ref" (the reference price, float32)
  case<i>.now, case<i>.his the holdings the journal ends with, and the journal
  case<i>.days             per day: "d first last cash0 cash1 cash2" then
                           "key quantity value" per held security
  case<i>.periods          "key count start end start end ..." (latest first)
  case<i>.cost             "market code avg p0 p1 ..." (avg: the average-cost
                           price for journals of purchases only, else -1)

Each journal is replayed forward from a starting position: the state of
trading day d holds every row dated before trading day d+1 (rows on other
days belong to the trading day before them). The values follow the
backward rule (the quantity before the undone row times the close of its
day; the seeded current quantity times the reference price).
"""
import datetime
import math
import random
import struct
import sys
from fractions import Fraction

SECURITIES = [  # kind, code, currency by class
    ('1', '600000', 0), ('1', '600519', 0), ('0', '000001', 0),
    ('0', '300750', 0), ('3', '900901', 2), ('2', '200002', 1),
]
N_DAYS = 60


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def market_of(kind):
    return 1 if kind in '13' else 0


def key_of(kind, code):
    return str(market_of(kind)) + code


def weekdays(n):
    d = datetime.date(2026, 1, 5)
    out = []
    while len(out) < n:
        if d.weekday() < 5:
            out.append(d.year * 10000 + d.month * 100 + d.day)
        d += datetime.timedelta(days=1)
    return out


def as_date(v):
    return datetime.date(v // 10000, v // 100 % 100, v % 100)


def from_date(d):
    return d.year * 10000 + d.month * 100 + d.day


def holding(kind, code, qty, currency, amount=0):
    return struct.pack('<cc6sc14scqiq', kind.encode(), currency.encode(), code.encode(), b'\0',
                       b'', b'\0', 0, qty, amount)


def journal(date, business, kind, code, qty, amount, currency):
    return struct.pack('<Ii60s14scc' 'c6sc' 'iiqqq16s60s', date, 93000, business.encode(), b'', b'\0',
                       currency.encode(), kind.encode(), code.encode(), b'\0', qty, 0, amount, 0, 0, b'', b'')


def main():
    out, seed, cases = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    rng = random.Random(seed)
    dates = weekdays(N_DAYS)
    closes = {}
    refs = {}
    for kind, code, _ in SECURITIES:
        m = market_of(kind)
        price = rng.randint(500, 5000)
        for d in dates:
            price = max(100, price + rng.randint(-60, 60))
            closes[(m, code, d)] = f32(price * 0.01)
        refs[(m, code)] = f32(price * 0.01 + 0.05)
    with open(f'{out}/calendar.txt', 'w') as f:
        f.write(''.join(f'{d}\n' for d in dates))
    with open(f'{out}/closes.txt', 'w') as f:
        for (m, code, d), c in sorted(closes.items()):
            f.write(f'{m} {code} {d} {c!r}\n')
    with open(f'{out}/refs.txt', 'w') as f:
        for (m, code), r in sorted(refs.items()):
            f.write(f'{m} {code} {r!r}\n')

    def close_of(m, code, date):
        return closes.get((m, code, date), 0.0)

    def day_of(date):
        d = 0
        while d + 1 < N_DAYS and dates[d + 1] <= date:
            d += 1
        return d

    for case in range(cases):
        purchases_only = case % 10 == 9
        # The position before the journal begins.
        qty = {}
        cash = [0, 0, 0]
        if not purchases_only:
            for kind, code, cur in rng.sample(SECURITIES, rng.randint(0, 3)):
                qty[(kind, code)] = rng.randint(1, 30) * 100
            cash = [rng.randint(0, 10**9), rng.randint(0, 10**8), rng.randint(0, 10**8)]
        # Row dates: trading days, some weekend days between them, a few
        # after the last trading date; in date order.
        row_dates = []
        for _ in range(rng.randint(0, 40)):
            d = rng.choice(dates)
            if not purchases_only:
                r = rng.random()
                if r < 0.1 and as_date(d).weekday() == 4:
                    d = from_date(as_date(d) + datetime.timedelta(days=1))
                elif r < 0.13:
                    d = from_date(as_date(dates[-1]) + datetime.timedelta(days=rng.randint(1, 3)))
            row_dates.append(d)
        row_dates.sort()
        rows = []      # (date, business, kind, code, qty, amount, currency)
        for date in row_dates:
            r = rng.random()
            kind, code, cur = rng.choice(SECURITIES)
            m = market_of(kind)
            held = qty.get((kind, code), 0)
            if purchases_only or r < 0.45:
                q = rng.randint(1, 50) * 100
                c = close_of(m, code, date)
                if purchases_only:
                    amount = -int(Fraction(q * 1000) * Fraction(c))
                else:
                    amount = -(q * rng.randint(100, 6000) * 10 + rng.randint(0, 5000))
                rows.append((date, '4012', kind, code, q, amount, str(cur)))
                qty[(kind, code)] = held + q
            elif r < 0.75 and any(v > 0 for v in qty.values()):
                kind, code = rng.choice(sorted(k for k, v in qty.items() if v > 0))
                cur = [s[2] for s in SECURITIES if s[0] == kind and s[1] == code][0]
                held = qty[(kind, code)]
                q = held if rng.random() < 0.4 else rng.randint(1, held)
                amount = q * rng.randint(100, 6000) * 10
                rows.append((date, '4011', kind, code, -q, amount, str(cur)))
                qty[(kind, code)] = held - q
            elif r < 0.85:
                c = rng.randint(0, 2)
                amount = rng.randint(1, 10**7)
                rows.append((date, rng.choice(['2001', '2002']), 'M', '', 0, amount if rng.random() < 0.6 else -amount, str(c)))
                cash[c] += rows[-1][5]
            elif r < 0.93:
                # A business the table does not know: no position, no cash.
                rows.append((date, '9999', 'M', '', 0, rng.randint(1, 10**6), '0'))
            else:
                # A currency digit outside 0-2: marks the day, changes nothing.
                rows.append((date, '2001', 'M', '', 0, rng.randint(1, 10**6), '7'))
        # Forward replay from the starting position, state after each row.
        # Recover the starting position: undo the whole journal from the end.
        end_qty = {k: v for k, v in qty.items() if v > 0}
        end_cash = list(cash)
        s_qty = dict(end_qty)
        s_cash = list(end_cash)
        for (date, bus, kind, code, q, amount, cur) in reversed(rows):
            if cur not in '012' or bus == '9999':
                continue
            c = int(cur)
            if kind != 'M':
                s_qty[(kind, code)] = s_qty.get((kind, code), 0) - q
            s_cash[c] -= amount
        start_qty = {k: v for k, v in s_qty.items() if v > 0}
        start_cash = s_cash
        fq = dict(start_qty)
        fc = list(start_cash)
        states = []
        for (date, bus, kind, code, q, amount, cur) in rows:
            if cur in '012' and bus != '9999':
                c = int(cur)
                if kind != 'M':
                    fq[(kind, code)] = fq.get((kind, code), 0) + q
                    if fq[(kind, code)] == 0:
                        del fq[(kind, code)]
                fc[c] += amount
            states.append((dict(fq), list(fc)))
        assert fq == end_qty and fc == end_cash

        # Holdings: one row per security (sometimes split in two accounts),
        # one cash row per currency.
        now = b''
        cur_of = {(s[0], s[1]): s[2] for s in SECURITIES}
        held_rows = []
        for (kind, code), v in sorted(end_qty.items()):
            if v > 100 and rng.random() < 0.3:
                part = rng.randint(1, v - 1)
                held_rows += [(kind, code, part), (kind, code, v - part)]
            else:
                held_rows.append((kind, code, v))
        for kind, code, v in held_rows:
            now += holding(kind, code, v, str(cur_of[(kind, code)]))
        for c in range(3):
            now += holding('M', '', 0, str(c), end_cash[c])
        his = b''.join(journal(*r) for r in rows)
        with open(f'{out}/case{case}.now', 'wb') as f:
            f.write(now)
        with open(f'{out}/case{case}.his', 'wb') as f:
            f.write(his)

        # Day states: day d holds the rows before trading day d+1.
        by_day = [[] for _ in range(N_DAYS)]
        for j, r in enumerate(rows):
            by_day[day_of(r[0])].append(j)
        # Values by the backward rule.
        values = {}
        for kind, code, v in held_rows:
            c = cur_of[(kind, code)]
            k = (c, key_of(kind, code))
            values[k] = math.trunc(values.get(k, 0) + v * float(refs[(market_of(kind), code)]) * 1000.0)
        day_values = [None] * N_DAYS
        j = len(rows) - 1
        for d in range(N_DAYS - 1, -1, -1):
            day_values[d] = dict(values)
            while j >= 0 and rows[j][0] >= dates[d]:
                date, bus, kind, code, q, amount, cur = rows[j]
                if kind != 'M' and cur in '012':
                    c = int(cur)
                    k = (c, key_of(kind, code))
                    before = states[j][0].get((kind, code), 0)
                    values[k] = math.trunc(float(before * 1000) * float(close_of(market_of(kind), code, date)))
                    if before - q <= 0:
                        values.pop(k, None)
                j -= 1
        with open(f'{out}/case{case}.days', 'w') as f:
            for d in range(N_DAYS):
                # The state after the last row before trading day d+1.
                last_row = -1
                for jj, r in enumerate(rows):
                    if d + 1 < N_DAYS and r[0] >= dates[d + 1]:
                        break
                    last_row = jj
                if last_row >= 0:
                    q_d, c_d = states[last_row]
                else:
                    q_d, c_d = start_qty, start_cash
                ids = by_day[d]
                first, last = (ids[0], ids[-1]) if ids else (-1, -1)
                f.write(f'{d} {first} {last} {c_d[0]} {c_d[1]} {c_d[2]}\n')
                for (kind, code), v in sorted(q_d.items(), key=lambda kv: key_of(*kv[0])):
                    c = cur_of[(kind, code)]
                    k = key_of(kind, code)
                    f.write(f'{k} {v} {day_values[d].get((c, k), 0)}\n')
                f.write('.\n')

        # Holding periods: runs of a positive quantity, latest first.
        runs = {}
        openrun = {}
        for (kind, code) in start_qty:
            openrun[(kind, code)] = dates[0]
        for j, (date, bus, kind, code, q, amount, cur) in enumerate(rows):
            if kind == 'M' or cur not in '012':
                continue
            before = (states[j - 1][0] if j else start_qty).get((kind, code), 0)
            now_q = states[j][0].get((kind, code), 0)
            if before <= 0 and now_q > 0:
                openrun[(kind, code)] = dates[day_of(date)]
            if before > 0 and now_q <= 0:
                runs.setdefault((kind, code), []).append((openrun.pop((kind, code)), dates[day_of(date)]))
        for k, s in openrun.items():
            runs.setdefault(k, []).append((s, dates[-1]))
        seen = set(k for k in runs) | set((r[2], r[3]) for r in rows if r[2] != 'M')
        with open(f'{out}/case{case}.periods', 'w') as f:
            for k in sorted(seen, key=lambda kc: key_of(*kc)):
                ps = list(reversed(runs.get(k, [])))
                f.write(key_of(*k) + f' {len(ps)}' + ''.join(f' {s} {e}' for s, e in ps) + '\n')

        # The cost series of the security with most rows (account store).
        counts = {}
        for r in rows:
            if r[2] != 'M':
                counts[(r[2], r[3])] = counts.get((r[2], r[3]), 0) + 1
        if not counts:
            continue
        kind, code = max(sorted(counts), key=lambda k: counts[k])
        m = market_of(kind)

        def of_sec(r):
            return r[2] != 'M' and market_of(r[2]) == m and r[3].lower() == code.lower()

        prices = [0.0] * N_DAYS
        q, cost, j, d = 0, 0, 0, 0
        while d < N_DAYS:
            while j < len(rows) and rows[j][0] <= dates[d]:
                r = rows[j]
                j += 1
                if of_sec(r):
                    q = r[4]
                    cost = math.trunc(Fraction(q * 1000) * Fraction(close_of(m, code, r[0])))
                    break
            if q > 0:
                break
            d += 1
        while d < N_DAYS:
            while j < len(rows) and rows[j][0] <= dates[d]:
                r = rows[j]
                j += 1
                if of_sec(r):  # 4011 and 4012 move the position, neither is cost-neutral
                    q += r[4]
                    cost -= r[5]
                    if q < 1:
                        q, cost = 0, 0
            if d > 0:
                if q > 0:
                    prices[d] = f32(cost / (q * 1000.0))
                if prices[d] < 0.001 and prices[d - 1] > 0.001:
                    prices[d] = prices[d - 1]
            d += 1
        avg = -1.0
        if purchases_only:
            bought = [r for r in rows if of_sec(r)]
            total = sum(r[4] for r in bought)
            avg = float(sum(Fraction(r[4]) * Fraction(close_of(m, code, r[0])) for r in bought) / total)
        with open(f'{out}/case{case}.cost', 'w') as f:
            f.write(f'{m} {code} {avg!r} ' + ' '.join(repr(p) for p in prices) + '\n')


main()
