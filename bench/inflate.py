#!/usr/bin/env python3
"""The inflate limit: python3's zlib inflating one entry's raw deflate data
with its CRC-32, in 1 MiB reads, writing nothing.

    inflate.py ARCHIVE META.json
"""

import json
import sys
import zlib


def main():
    archive, meta_path = sys.argv[1], sys.argv[2]
    with open(meta_path) as f:
        meta = json.load(f)
    d = zlib.decompressobj(-15)
    crc = 0
    produced = 0
    left = meta["compressed"]
    with open(archive, "rb", buffering=0) as f:
        f.seek(meta["offset"])
        while left > 0:
            block = f.read(min(left, 1 << 20))
            if not block:
                break
            left -= len(block)
            out = d.decompress(block)
            crc = zlib.crc32(out, crc)
            produced += len(out)
    out = d.flush()
    crc = zlib.crc32(out, crc)
    produced += len(out)
    if produced != meta["size"] or crc != meta["crc32"]:
        sys.exit("inflate.py: size or CRC-32 mismatch")


if __name__ == "__main__":
    main()
