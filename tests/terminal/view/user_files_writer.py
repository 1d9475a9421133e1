#!/usr/bin/env python3
"""Writes user data files from their record layouts, independently of the
C++ code, so the readers can be checked against a second writer.

usage: user_files_writer.py <user folder>
"""
import os
import struct
import sys


def gbk(text):
    return text.encode("gbk")


def main():
    root = sys.argv[1]
    os.makedirs(os.path.join(root, "blocknew"), exist_ok=True)
    os.makedirs(os.path.join(root, "pad"), exist_ok=True)

    # A block: leading empty line, CR LF breaks, both line forms.
    with open(os.path.join(root, "blocknew", "PY.blk"), "wb") as f:
        f.write(b"\r\n" + b"\r\n".join([b"1600000", b"28#C1F0001", b"0000001"]) + b"\r\n")

    # Quote tabs: 38-byte records, little-endian.
    def tab(kind, caption, command, parameter, menu, lst):
        cap = gbk(caption)[:12].ljust(13, b"\0")
        return struct.pack("<B13siiiiii", kind, cap, 273, command, parameter, menu, lst, 0)

    with open(os.path.join(root, "hqtab.dat"), "wb") as f:
        f.write(tab(0, "自选", 32859, 0, 0, 14))
        f.write(tab(0, "行业", 455, 17, 1, -1))
        f.write(tab(0, "我的板块", 33897, 0, 0, 0))

    # Marks: an INI file, the note's line breaks as "#$".
    with open(os.path.join(root, "mark.dat"), "wb") as f:
        f.write(b"[MARK]\r\n01600000=7\r\n00000001=3\r\n")
        f.write(b"[TIP]\r\n01600000=" + gbk("第一行") + b"#$" + gbk("第二行") + b"\r\n")

    # A layout file.
    with open(os.path.join(root, "pad", "mine.sp"), "wb") as f:
        f.write(b"[DEAFULTGP]\r\nName=" + gbk("我的版面") + b"\r\nCmdNum=12\r\n")

    # Drawn lines and recent searches: plain arrays of fixed records.
    with open(os.path.join(root, "line.dat"), "wb") as f:
        for i in range(3):
            f.write(bytes([i + 1]) * 298)
    with open(os.path.join(root, "recentsearch.dat"), "wb") as f:
        for i in range(2):
            f.write(bytes([0x41 + i]) * 297)
        f.write(b"partial")

    with open(os.path.join(root, "qorinfo.ini"), "wb") as f:
        f.write(b"[company]\r\ncompany_num=2\r\ncompanyid_01=101\r\ncompanystr_01=" + gbk("总部") +
                b"\r\ncompanyid_02=102\r\nismeta_02=1\r\n")
    print("written")
    return 0


if __name__ == "__main__":
    sys.exit(main())
