#!/usr/bin/env python3
"""Writes the seed corpus of camlink_receivers_fuzz from what the camsim
program really sends: replies to every request and a frame of each kind.

    fuzz/make_camlink_receivers_seeds.py <camsim program> [out dir]

Each seed is four control bytes (see camlink_receivers_fuzz.cpp: record
flags, then eight 3-bit receiver numbers) and the captured messages."""
import os
import socket
import struct
import subprocess
import sys

MAGIC = 0x56595202
DIDER, LENIENT, SYS, TABLE, UPDATE, FPGA, EEPROM = 0, 1, 2, 3, 4, 5, 6


def request(kind, payload=b"", first=MAGIC):
    return struct.pack("<IIH6x", first, 16 + len(payload), kind) + payload


class Camera:
    """One camsim program and one connection to it."""

    def __init__(self, program, *args):
        self.proc = subprocess.Popen([program, "--port", "0", "--scene", "room", *args],
                                     stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        port = int(line.split("127.0.0.1:")[1].split()[0])
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)

    def read(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise EOFError("camsim closed")
            data += chunk
        return data

    def message(self):
        header = self.read(16)
        length = struct.unpack_from("<I", header, 4)[0]
        return header + self.read(length - 16)

    def ask(self, req, replies=1):
        self.sock.sendall(req)
        return [self.message() for _ in range(replies)]

    def close(self):
        self.sock.close()
        self.proc.terminate()
        self.proc.wait()


def control(receivers, shift=0, filter_mode=0, small=0):
    schedule = 0
    for i, r in enumerate(receivers[:8]):
        schedule |= r << (3 * i)
    return bytes([shift | filter_mode << 1 | small << 3]) + struct.pack("<I", schedule)[:3]


def main():
    program = sys.argv[1]
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "corpus", "camlink_receivers")

    cam = Camera(program, "--sensor", "0x20", "--fps", "0")
    info, = cam.ask(request(0x24))
    sysdata, = cam.ask(request(0x33))
    tables = b"".join(cam.ask(request(0x36), 2))
    update, = cam.ask(request(0x81, bytes(range(256)) * 8 + bytes(20), first=0xCAFE0001))
    fpga, = cam.ask(request(0x91, struct.pack("<II", 4, 0), first=1))
    a2, = cam.ask(request(0xA1))
    eeprom, = cam.ask(request(0xC2))
    frame, = cam.ask(request(0x21))
    cam.close()

    older = {}
    for name, args in {"0x10": ("--info-version", "0x10", "--8bit"),
                       "0x15": ("--info-version", "0x15"),
                       "8": ("--info-version", "8", "--resolution", "1")}.items():
        cam = Camera(program, "--fps", "0", *args)
        older[name] = cam.ask(request(0x24))[0]
        if name == "0x10":
            older["frame8"] = cam.ask(request(0x21))[0]
        cam.close()

    services = sysdata + tables + update + fpga + a2 + eeprom
    seeds = {
        "frame_shift_median": control([DIDER] * 8, shift=1, filter_mode=3) + info + frame,
        "frame_lenient_shift": control([LENIENT] * 8, shift=1) + info + frame,
        "services": control([DIDER, SYS, TABLE, UPDATE, FPGA, DIDER, EEPROM, DIDER])
        + info + services,
        "services_lenient": control([LENIENT, LENIENT, TABLE, UPDATE, FPGA, LENIENT, EEPROM])
        + info + services,
        "services_out_of_turn": control([EEPROM, SYS, UPDATE, FPGA, TABLE, EEPROM, SYS, UPDATE])
        + services,
        "older_8bit_frame": control([LENIENT] * 8) + older["0x10"] + older["frame8"],
        "older_information": control([LENIENT] * 8, small=1) + older["8"] + older["0x15"] + info
        + older["0x10"],
    }
    os.makedirs(out, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
