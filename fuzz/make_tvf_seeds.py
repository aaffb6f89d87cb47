#!/usr/bin/env python3
"""Writes the seed corpus of tvf_fuzz: small stream and container recordings."""
import os
import struct
import sys

SYNC = 0x499602D2


def cam_info(version=0x21, sensor=0x21, mask=0x0001):
    block = bytearray(512)
    block[4], block[5], block[7] = version, sensor, 0
    struct.pack_into("<H", block, 339, mask)
    struct.pack_into("<hhHH", block, 347, -200, 1200, 2000, 14000)
    block[363:369] = b"NORMAL"
    return bytes(block)


def file_header(version):
    return bytes([version]) + bytes(range(1, 21))


def data_header(info):
    return bytes(29) + info + bytes(460)


def row_words(n):
    return 640 if n == 307200 else 320 if 76800 <= n <= 77039 else 384


def record(version, n, seed, value=33):
    pixels = struct.pack("<%dH" % n, *[(seed * 1000 + i * 7) & 0xFFFF for i in range(n)])
    w = row_words(n)
    if version < 20:
        return struct.pack("<II", SYNC, value) + pixels
    head = struct.pack("<IIq", SYNC, value, 1700000000 + seed) + bytes(2 * w - 16)
    telemetry = bytes(2 * w) if version >= 32 else b""
    return head + pixels + telemetry


def stream(version, n, frames, info=None):
    data = file_header(version)
    if version > 16:
        data += data_header(info or cam_info())
    return data + b"".join(record(version, n, k + 1) for k in range(frames))


def container(width, height, frames):
    header = bytearray(1028)
    header[0:3] = b"TVF"
    struct.pack_into("<HxBHH", header, 3, 1024, 20, width, height)
    struct.pack_into("<6iIi", header, 28, 2026, 3, 14, 9, 8, 7, frames, 30)
    body = b""
    for k in range(frames):
        fh = bytearray(260)
        fh[0] = ord("X")
        struct.pack_into("<IqI", fh, 4, k + 1, 1700000000 + k, width * height)
        body += bytes(fh) + struct.pack("<%dH" % (width * height), *[(k * 100 + i) for i in range(width * height)])
    return bytes(header) + body


old = bytes([20]) + bytes(16) + data_header(cam_info())
old = old[:17 + 37] + b"\xee\xee" + old[17 + 39:]
seeds = {
    "stream_v1": stream(1, 16, 3),
    "stream_v17_records_v1": stream(17, 16, 2),
    "stream_v20": stream(20, 16, 2),
    "stream_v32": stream(32, 16, 3),
    "stream_v32_768": stream(32, 768, 2),
    "stream_v32_cut": stream(32, 16, 2)[:-7],
    "stream_v32_bad_sync": stream(32, 16, 1).replace(struct.pack("<I", SYNC), b"\0\0\0\0", 1),
    "stream_old_header": old + record(1, 16, 1),
    "playback_384": stream(32, 0, 0, cam_info(sensor=0x20)),
    "playback_0x20": stream(32, 0, 0, cam_info(version=0x20, sensor=0x20)),
    "container_4x3": container(4, 3, 3),
    "container_cut": container(4, 3, 2)[:-5],
    "container_count_lies": container(2, 2, 2)[:52] + struct.pack("<I", 99) + container(2, 2, 2)[56:],
}

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus", "tvf")
os.makedirs(out, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
