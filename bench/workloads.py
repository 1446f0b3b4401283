#!/usr/bin/env python3
"""Builds the benchmark workloads (deterministic: fixed seeds, contents, dates).

    workloads.py DIR SCALE

W1  w1.zip     ~1 GiB x SCALE (2 GiB of files), ~2000 x SCALE files of mixed
               text and binary, made by Info-ZIP zip at level 6
W2  w2.zip     W1 with its central directory and end record cut off
W3  w3.zip     100,000 x SCALE deflated entries of 1 KiB
W4  w4.zip     one deflated entry of 2 GiB x SCALE (w4.json: where its data is)

Each file is built only when missing, through a temporary name, so an
interrupted run never leaves a half-made workload that looks finished.
"""

import json
import os
import random
import shutil
import struct
import subprocess
import sys
import zipfile
import zlib

MIB = 1 << 20
STAMP = (2024, 5, 17, 12, 30, 0)
STAMP_EPOCH = 1715949000  # the same moment for files on disk

WORDS = (
    "salvage archive deflate chunk entry volume the of and a to in is damaged data kept header "
    "record central directory local offset size method stored inflate window match literal length "
    "distance block table checksum signature extra field comment name folder file time date"
).split()


def text_pool(rng, size):
    """Word salad with line breaks and numbers: deflate keeps about a third."""
    parts = []
    total = 0
    while total < size:
        line = " ".join(rng.choices(WORDS, k=rng.randint(4, 14)))
        line += " %d\n" % rng.randint(0, 99999)
        parts.append(line)
        total += len(line)
    return "".join(parts).encode()[:size]


# A skewed byte table: binary records in which most bytes are small, so
# deflate keeps about half.
SKEW = bytes(min(255, (i * i) >> 9) if i % 3 else 0 for i in range(256))


def file_data(rng, pool, kind, size):
    if kind == "text":
        out = bytearray()
        while len(out) < size:
            start = rng.randrange(0, len(pool) - 65536)
            out += pool[start:start + min(65536, size - len(out))]
        return bytes(out)
    if kind == "random":
        return rng.randbytes(size)
    return rng.randbytes(size).translate(SKEW)


def make_w1(path, scale):
    rng = random.Random(1)
    pool = text_pool(rng, 8 * MIB)
    count = max(20, int(2000 * scale))
    # Deflate keeps about half of this mix: 2 GiB of files make a ~1 GiB
    # archive.
    target = int(2048 * MIB * scale)
    # Log-uniform sizes, rescaled so the total lands on the target.
    raw = [2 ** rng.uniform(12, 21.5) for _ in range(count)]
    factor = target / sum(raw)
    src = path + ".src"
    shutil.rmtree(src, ignore_errors=True)
    for i, r in enumerate(raw):
        size = max(1, int(r * factor))
        kind = rng.choices(["text", "random", "skewed"], weights=[6, 2, 2])[0]
        ext = {"text": "txt", "random": "bin", "skewed": "dat"}[kind]
        folder = os.path.join(src, "d%02d" % (i % 40), "s%d" % (i % 7))
        os.makedirs(folder, exist_ok=True)
        name = os.path.join(folder, "f%05d.%s" % (i, ext))
        with open(name, "wb") as f:
            f.write(file_data(rng, pool, kind, size))
    for dirpath, dirnames, filenames in os.walk(src):
        for n in filenames + dirnames:
            os.utime(os.path.join(dirpath, n), (STAMP_EPOCH, STAMP_EPOCH))
    tmp = path + ".tmp"
    if os.path.exists(tmp):
        os.remove(tmp)
    # -X: no uid/gid or extended times, so the archive's bytes are fixed.
    subprocess.run(["zip", "-q", "-r", "-6", "-X", "-D", os.path.abspath(tmp), "."], cwd=src, check=True)
    shutil.rmtree(src)
    os.replace(tmp, path)


def make_w2(w1, path):
    with zipfile.ZipFile(w1) as z:
        cut = z.start_dir
    tmp = path + ".tmp"
    with open(w1, "rb") as src, open(tmp, "wb") as dst:
        left = cut
        while left > 0:
            block = src.read(min(left, 16 * MIB))
            dst.write(block)
            left -= len(block)
    os.replace(tmp, path)


def make_w3(path, scale):
    rng = random.Random(3)
    pool = text_pool(rng, 4 * MIB)
    count = max(100, int(100000 * scale))
    tmp = path + ".tmp"
    with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        for i in range(count):
            start = rng.randrange(0, len(pool) - 1024)
            info = zipfile.ZipInfo("d%03d/f%06d.txt" % (i // 1000, i), STAMP)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o100644 << 16
            z.writestr(info, pool[start:start + 1024])
    os.replace(tmp, path)


def make_w4(path, scale):
    rng = random.Random(4)
    pool = text_pool(rng, 8 * MIB)
    total = int(2048 * MIB * scale)
    tmp = path + ".tmp"
    info = zipfile.ZipInfo("big.dat", STAMP)
    info.compress_type = zipfile.ZIP_DEFLATED
    info.external_attr = 0o100644 << 16
    with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        # Python's zipfile wants ZIP64 from 2 GiB - 1 on.
        with z.open(info, "w", force_zip64=total >= (1 << 31) - 1) as f:
            done = 0
            while done < total:
                n = min(MIB, total - done)
                kind = "random" if rng.random() < 0.1 else "skewed" if rng.random() < 0.3 else "text"
                f.write(file_data(rng, pool, kind, n))
                done += n
    # Where the deflate data lies, for the raw inflate.
    with zipfile.ZipFile(tmp) as z:
        zi = z.infolist()[0]
    with open(tmp, "rb") as f:
        f.seek(zi.header_offset)
        local = f.read(30)
    name_len, extra_len = struct.unpack("<HH", local[26:30])
    meta = {"offset": zi.header_offset + 30 + name_len + extra_len, "compressed": zi.compress_size,
            "size": zi.file_size, "crc32": zi.CRC}
    with open(path + ".json.tmp", "w") as f:
        json.dump(meta, f)
    os.replace(path + ".json.tmp", os.path.splitext(path)[0] + ".json")
    os.replace(tmp, path)


def main():
    folder, scale = sys.argv[1], float(sys.argv[2])
    os.makedirs(folder, exist_ok=True)
    p = lambda n: os.path.join(folder, n)
    steps = [
        ("w1.zip", lambda: make_w1(p("w1.zip"), scale)),
        ("w2.zip", lambda: make_w2(p("w1.zip"), p("w2.zip"))),
        ("w3.zip", lambda: make_w3(p("w3.zip"), scale)),
        ("w4.zip", lambda: make_w4(p("w4.zip"), scale)),
    ]
    for name, make in steps:
        if not os.path.exists(p(name)):
            print("bench: making %s" % p(name), file=sys.stderr, flush=True)
            make()


if __name__ == "__main__":
    main()
