#!/usr/bin/env python3
"""Account rows and expected pie points for the table pane tests, written
from the record layouts with struct, independently of the plug-in:

  pane_records.py holdings OUT ROW...   44-byte holdings rows
      ROW = kind,currency,code,holder,cost,quantity,amount
      (cost and amount in thousandths)
  pane_records.py journal OUT ROW...    200-byte journal rows
      ROW = date,business,kind,currency,code,quantity,balance,amount,cash,price
  pane_records.py pie CX CY R SHARE...  one line "x y" per wedge: the point
      at 0.6 r on the wedge's mid-angle, the wedges running counter-clockwise
      from twelve o'clock (SHARE in order)
"""
import math
import struct
import sys


def text(value, size):
    data = value.encode("gbk")[:size]
    return data + b"\0" * (size - len(data))


def holdings(rows):
    out = b""
    for row in rows:
        kind, cur, code, holder, cost, qty, amount = row.split(",")
        out += struct.pack("<cc6sc14scqiq", kind.encode(), cur.encode(), text(code, 6), b"\0",
                           text(holder, 14), b"\0", int(cost), int(qty), int(amount))
    assert len(out) == 44 * len(rows)
    return out


def journal(rows):
    out = b""
    for row in rows:
        date, business, kind, cur, code, qty, balance, amount, cash, price = row.split(",")
        out += struct.pack("<Ii60s14sccc6sciiqqq16s60s", int(date), 0, text(business, 60), b"\0" * 14, b"\0",
                           cur.encode(), kind.encode(), text(code, 6), b"\0", int(qty), int(balance),
                           int(amount), int(cash), int(price), b"\0" * 16, b"\0" * 60)
    assert len(out) == 200 * len(rows)
    return out


def pie(cx, cy, r, shares):
    start = 0.0
    for share in shares:
        mid = start + share / 2
        angle = 2 * math.pi * mid
        print(int(round(cx - 0.6 * r * math.sin(angle))), int(round(cy - 0.6 * r * math.cos(angle))))
        start += share


def main():
    what = sys.argv[1]
    if what == "pie":
        pie(float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4]), [float(s) for s in sys.argv[5:]])
        return
    data = holdings(sys.argv[3:]) if what == "holdings" else journal(sys.argv[3:])
    with open(sys.argv[2], "wb") as f:
        f.write(data)


main()
