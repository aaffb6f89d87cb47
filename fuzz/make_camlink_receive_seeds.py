#!/usr/bin/env python3
"""Writes the seed corpus of camlink_receive_fuzz: small streams a camera sends."""
import os
import struct
import sys

MAGIC = 0x56595202


def message(kind, payload=b"", magic=MAGIC, length=None):
    total = 16 + len(payload) if length is None else length
    return struct.pack("<IIH6x", magic, total, kind) + payload


def info(version=0x21, sensor=0x21, mask=0x0003):
    block = bytearray(512)
    block[4], block[5], block[7] = version, sensor, 0
    struct.pack_into("<h", block, 118, 5)
    struct.pack_into("<H", block, 339, mask)
    ranges = [(-200, 1200, 2000, 14000, b"NORMAL"), (0, 6500, 2000, 14000, b"HIGH")]
    for j, (lo, hi, rmin, rmax, name) in enumerate(ranges):
        struct.pack_into("<hhHH", block, 347 + 4 * j, lo, hi, rmin, rmax)
        block[363 + 10 * j:363 + 10 * j + len(name)] = name
    return message(0x25, bytes(block))


seeds = {
    "ack": message(0x06, struct.pack("<HH", 1, 2)),
    "nak": message(0x15, struct.pack("<HH", 0x23, 1)),
    "ack_too_long": message(0x06, bytes(8)),
    "wrong_magic": message(0x06, struct.pack("<HH", 1, 2), magic=0x11111111),
    "info_current": info(),
    "info_0x20": info(version=0x20, sensor=0x20),
    "info_old": info(version=0x1F),
    "info_mask_all": info(mask=0xFFFF),
    "info_then_short_frame": info() + message(0x23, bytes(64)),
    "system_data": message(0x30, bytes(range(64))),
    "reply_a2": message(0xA2, bytes(range(24))),
    "unknown_type": message(0x7777, bytes(4)),
    "short_length": message(0x06, b"", length=8),
    "two_in_one": message(0x06, bytes(4)) + message(0x15, bytes(4)),
}

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus", "camlink_receive")
os.makedirs(out, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
