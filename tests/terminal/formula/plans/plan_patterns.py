#!/usr/bin/env python3
"""Writes the five built-in pattern tables of the selection plan as an
independent program would: 46-byte records ('<40shhh': GBK name, pattern
id, context code, section), each table ended by an all-zero record. Groups
0 to 3 are the pick catalogue's tables; group 4 the security classes.

plan_patterns.py PATH
"""
import os
import runpy
import struct
import sys

here = os.path.dirname(os.path.abspath(__file__))
catalogue = runpy.run_path(os.path.join(here, '..', '..', 'pick', 'pattern_catalogue.py'), run_name='catalogue')
CLASSES = ["小盘次新股", "中盘次新股", "大盘次新股", "小盘绩优股", "小盘绩平股", "小盘绩差股", "中盘绩优股",
           "中盘绩平股", "中盘绩差股", "大盘绩优股", "大盘绩平股", "大盘绩差股", "亏损股", "具股本扩张能力股",
           "具高送配能力股", "具丰厚滚存利润股"]
tables = [list(t) for t in catalogue['TABLES']]
tables.append([(201 + i, name, 0, 0) for i, name in enumerate(CLASSES)])
out = b''
for table in tables:
    for pid, name, context, section in table:
        out += struct.pack('<40shhh', name.encode('gbk'), pid, context, section)
    out += b'\0' * 46
open(sys.argv[1], 'wb').write(out)
