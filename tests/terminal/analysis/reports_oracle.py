"""Figures of the report analyses computed from the day files alone, as an
independent program reads them: 32-byte little-endian records (date, open,
high, low, close as unsigned price units, amount float, volume unsigned,
two shorts), prices float32(units) * float32(unit).

reports_oracle.py REQUEST prints one line per figure set:
  QJ number c0v c0s ... c10v c10s       interval report cells
  QR number s0 .. s6 open high low close amount
  ZB number change open high low close volume amount turnover
  RM index f0 .. f9                     hot-sector record (interval mode)
"M" stands for the no-value mark.

REQUEST lines:
  INTERVAL start end
  DAYS n1 n2 n3 n4 n5
  ZBDAY day
  INDEX sh|sz path
  SEC number market unit tradable lotSize lots path
  SECTOR index memberCount
  MEM number tradable totalShares netProfit reportMonths price
"""
import struct
import sys

MARK = 7654321.0


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def read_bars(path, unit):
    try:
        data = open(path, "rb").read()
    except OSError:
        return []
    bars = []
    u = f32(unit)
    for i in range(len(data) // 32):
        d, o, h, l, c, amount, volume, _r, _f = struct.unpack_from("<iIIIIfIhh", data, 32 * i)
        bars.append({"date": d, "open": f32(f32(o) * u), "high": f32(f32(h) * u), "low": f32(f32(l) * u),
                     "close": f32(f32(c) * u), "amount": amount, "volume": volume})
    return bars


def take_range(bars, n, lo, hi):
    """The last n bars from the first dated lo or later up to the first dated hi or later."""
    start = 0
    while start < len(bars) and bars[start]["date"] < lo:
        start += 1
    if start >= len(bars) or hi < lo:
        return []
    end = start
    while end < len(bars) - 1 and bars[end]["date"] < hi:
        end += 1
    take = min(end - start + 1, n)
    return bars[end + 1 - take:end + 1]


def first_on_or_after(bars, date):
    i = 0
    while i < len(bars) and bars[i]["date"] < date:
        i += 1
    return i


def index_total(bars, start, end):
    l = first_on_or_after(bars, start)
    k = first_on_or_after(bars, end)
    if l >= len(bars) or k >= len(bars):
        return MARK
    return sum(bars[i]["amount"] for i in range(l, k + 1))


def qj(sec, start, end, totals):
    bars = read_bars(sec["path"], sec["unit"])
    b = len(take_range(bars, len(bars) + 1, start, end))
    k = take_range(bars, b + 6, 0, end) if b >= 1 else []
    c = len(k)
    if c < 1 or b < 1:
        return [MARK] * 22
    first = first_on_or_after(k, start)
    ref = first - 1 if first > 0 else first
    last = first_on_or_after(k, end)
    ref = min(ref, c - 1)
    last = min(last, c - 1)
    before = b < c
    frm = ref + 1 if before else ref
    if before:
        sp = k[ref]["close"]
    elif k[ref]["close"] >= 0.0001:
        sp = k[ref]["open"]
    else:
        sp = k[min(last, ref + 1)]["open"]
    hi = lo = MARK
    if frm <= last:
        hi = max(k[i]["high"] for i in range(frm, last + 1))
        if abs(hi) < 0.0001:
            hi = MARK
        lows = [k[i]["low"] for i in range(frm, last + 1) if k[i]["low"] != MARK]
        lo = min(lows) if lows else MARK
    ec = k[last]["close"] if k[last]["close"] >= 0.0001 else k[last - 1 if last > 0 else 0]["close"]
    cells = [(sp, 0), (hi, 0), (lo, 0), (ec, 0)]
    ok = sp != MARK and ec != MARK
    ch = ec - sp
    cells.append((ch if ok else MARK, ch * 100 / sp if ok and sp >= 0.0001 and abs(ch) >= 0.0001 else MARK))
    rok = hi != MARK and lo != MARK and sp != MARK
    rg = hi - lo
    cells.append((rg if rok else MARK, rg * 100 / sp if rok and sp >= 0.0001 and abs(rg) >= 0.0001 else MARK))
    vol = float(sum(k[i]["volume"] for i in range(frm, last + 1)))
    amt = sum(k[i]["amount"] for i in range(frm, last + 1))
    cells.append((vol, 0))
    cells.append((amt, 0))
    total = totals["sh" if sec["market"] != 0 else "sz"]
    cells.append((amt * 100 / total if total >= 0.0001 and total != MARK else MARK, 0))
    t = sec["tradable"]
    if t * 10000 > 1:
        tv = vol * sec["lot"] / (t * 100) if sec["lots"] else vol / (t * 100)
    else:
        tv = 0.0
    cells.append((tv, 0))
    z = (k[ref + 1]["volume"] if ref + 1 < c else 0) + sum(k[i]["volume"] for i in range(ref, ref - 4, -1) if i >= 0)
    y = sum(k[i]["volume"] for i in range(last, last - 5, -1) if i >= 0)
    cells.append(((y - z) * 100 / z if z >= 0.0001 and y >= 0.0001 and abs(y - z) >= 0.0001 else MARK, 0))
    out = []
    for v, s in cells:
        out += [v, s]
    return out


def strength(k, base):
    last, b = k[-1]["close"], k[base]["close"]
    if abs(b) <= 0.0001:
        return MARK
    return (last - b) * 100 / b


def qr(sec, days):
    k = read_bars(sec["path"], sec["unit"])
    n = len(k)
    out = [MARK] * 12
    if n < 1:
        return out
    if n >= 2:
        out[0] = strength(k, n - 2)
    for i, d in enumerate(days):
        if d < n:
            out[1 + i] = strength(k, n - 1 - d)
    u = k[-1]["date"] - 10000
    if k[0]["date"] < u:
        w = 1
        while w < n and k[w]["date"] < u:
            w += 1
        if w < n:
            out[6] = strength(k, w - 1)
    last = k[-1]
    out[7:12] = [last["open"], last["high"], last["low"], last["close"], last["amount"]]
    return out


def zb(sec, day):
    k = read_bars(sec["path"], sec["unit"])
    u = first_on_or_after(k, day)
    if u >= len(k) or k[u]["date"] != day:
        return [MARK] * 8
    b = k[u]
    ch = (b["close"] - k[u - 1]["close"]) * 100 / k[u - 1]["close"] if u >= 1 and k[u - 1]["close"] > 0.0001 else MARK
    t = sec["tradable"]
    if abs(t * 10000) <= 0.0001:
        tv = MARK
    elif sec["lots"]:
        tv = b["volume"] * sec["lot"] / (t * 100)
    else:
        tv = b["volume"] / (t * 100)
    return [ch, b["open"], b["high"], b["low"], b["close"], float(b["volume"]), b["amount"], tv]


def rm_interval(sec, start, end):
    bars = read_bars(sec["path"], sec["unit"])
    b = len(take_range(bars, len(bars) + 1, start, end))
    k = take_range(bars, b + 1, 0, end) if b >= 1 else []
    c = len(k)
    if c < 1:
        return 0.0, 0.0, 0.0
    first = first_on_or_after(k, start)
    n = first - 1 if first > 0 else first
    l = first_on_or_after(k, end)
    n, l = min(n, c - 1), min(l, c - 1)
    frm = n + 1 if b < c else n
    vol = sum(k[i]["volume"] for i in range(frm, l + 1)) // 100
    amt = sum(k[i]["amount"] for i in range(frm, l + 1))
    ch = (k[l]["close"] - k[n]["close"]) / k[n]["close"] if k[n]["close"] > 0.0001 else 0.0
    return float(vol), amt, ch


def fmt(v):
    return "M" if v == MARK else repr(float(v))


def main():
    secs, sectors, index = [], [], {}
    start = end = day = 0
    days = [3, 5, 10, 20, 60]
    for line in open(sys.argv[1], encoding="utf-8"):
        f = line.split()
        if not f:
            continue
        if f[0] == "INTERVAL":
            start, end = int(f[1]), int(f[2])
        elif f[0] == "DAYS":
            days = [int(x) for x in f[1:6]]
        elif f[0] == "ZBDAY":
            day = int(f[1])
        elif f[0] == "INDEX":
            index[f[1]] = f[2]
        elif f[0] == "SEC":
            secs.append({"number": int(f[1]), "market": int(f[2]), "unit": float(f[3]), "tradable": f32(float(f[4])),
                         "lot": f32(float(f[5])), "lots": f[6] == "1", "path": " ".join(f[7:])})
        elif f[0] == "SECTOR":
            sectors.append({"index": int(f[1]), "count": int(f[2]), "members": []})
        elif f[0] == "MEM":
            sectors[-1]["members"].append([int(f[1])] + [float(x) for x in f[2:7]])
    totals = {m: index_total(read_bars(p, 0.01), start, end) for m, p in index.items()}
    by_number = {}
    for s in secs:
        by_number[s["number"]] = s
        print("QJ", s["number"], " ".join(fmt(v) for v in qj(s, start, end, totals)))
        print("QR", s["number"], " ".join(fmt(v) for v in qr(s, days)))
        print("ZB", s["number"], " ".join(fmt(v) for v in zb(s, day)))
    records = []
    for sec in sectors:
        if sec["count"] <= 0:
            records.append([MARK] * 10)
            continue
        vol = amt = chs = weighted = tradable = value = profit = 0.0
        best, leader, counted, rising = -0.2, -1, 0, 0
        for number, tr, zgb, jly, months, price in sec["members"]:
            v, a, ch = rm_interval(by_number[number], start, end)
            vol += v
            amt += a
            if ch > 0.0001:
                rising += 1
            chs += ch
            if ch >= best:
                best = ch
                if ch > 0.0001:
                    leader = number
            tradable += tr
            if price > 0.0001 and months != 0:
                value += price * zgb * 10000
                profit += jly * 120000 / months
            counted += 1
            weighted += ch * tr
        rec = [chs / counted * 100 if counted else 0.0, weighted / tradable * 100 if tradable > 1 else 0.0, vol, amt,
               0.0, vol * 0.0001 / tradable * 10000 if tradable > 1 else 0.0, value / profit if profit > 0.0001 else 0.0,
               float(leader), float(sec["count"]), float(rising)]
        records.append(rec)
    total = sum(r[3] for r in records if r[3] != MARK)
    for i, r in enumerate(records):
        if r[3] != MARK:
            r[4] = r[3] / total * 100 if total > 0.0001 else 0.0
        print("RM", sectors[i]["index"], " ".join(fmt(v) for v in r))
    return 0


if __name__ == "__main__":
    sys.exit(main())
