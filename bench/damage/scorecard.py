#!/usr/bin/env python3
"""The damage scorecard (run by bench/damage/run).

Generates a fixed set of files, archives them with several tools, damages
each archive in the scenarios below, extracts every damaged archive with
salvor-cli and the peers (each into its own folder, with a time limit, exit
codes ignored), and scores each extraction against the original files:

  files intact    files whose extracted bytes equal the original
  bytes salvaged  intact bytes plus the longest correct prefix of the
                  other files (what a user can still use)
"""

import argparse
import datetime
import os
import random
import shutil
import struct
import subprocess
import sys
import zipfile

TIMEOUT = 60
TOOLS = ["salvor-cli", "unzip", "zip -FF + unzip", "7zz", "bsdtar", "salvor-cli --no-deep"]

# ---------------------------------------------------------------- files


def words(rng, count):
    vocabulary = ("salvage archive record header volume entry deflate stored central local "
                  "damaged intact prefix offset window buffer stream signature descriptor").split()
    return " ".join(rng.choice(vocabulary) for _ in range(count))


def generate_files(folder):
    """A deterministic tree of text, tables, noise and an empty file."""
    rng = random.Random(20261213)
    files = {}
    files["readme.txt"] = (words(rng, 500) + "\n").encode()
    for i in range(5):
        lines = [f"{i:02d}-{n:05d} {words(rng, 12)}" for n in range(300 + 250 * i)]
        files[f"docs/report-{i}.txt"] = ("\n".join(lines) + "\n").encode()
    rows = [f"{n},{rng.randint(0, 99999)},{rng.random():.6f},{words(rng, 2)}" for n in range(2000)]
    files["data/table.csv"] = ("id,value,ratio,label\n" + "\n".join(rows) + "\n").encode()
    for i, size in enumerate((20000, 80000, 200000)):
        files[f"bin/noise-{i}.bin"] = bytes(rng.getrandbits(8) for _ in range(size))
    # Partly compressible: runs of a byte with noise between them.
    pattern = bytearray()
    while len(pattern) < 100000:
        pattern += bytes([rng.getrandbits(8)]) * rng.randint(1, 40)
        pattern += bytes(rng.getrandbits(8) for _ in range(rng.randint(1, 8)))
    files["img/pattern.raw"] = bytes(pattern[:100000])
    files["empty.txt"] = b""
    stamp = datetime.datetime(2024, 5, 17, 12, 0, 0).timestamp()
    for name, data in files.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        os.utime(path, (stamp, stamp))
    return files


# ------------------------------------------------------------- archives


class Unseekable:
    """A write-only stream: zipfile then writes data descriptors."""

    def __init__(self, f):
        self.f = f

    def write(self, data):
        return self.f.write(data)

    def flush(self):
        self.f.flush()


def python_zip(files, path, streamed=False, jar=False):
    out = open(path, "wb")
    target = Unseekable(out) if streamed else out
    with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as z:
        if jar:
            info = zipfile.ZipInfo("META-INF/", (2024, 5, 17, 12, 0, 0))
            info.extra = b"\xfe\xca\x00\x00"
            z.writestr(info, b"")
            z.writestr(zipfile.ZipInfo("META-INF/MANIFEST.MF", (2024, 5, 17, 12, 0, 0)),
                       b"Manifest-Version: 1.0\r\nCreated-By: scorecard\r\n\r\n",
                       compress_type=zipfile.ZIP_DEFLATED)
        for name in sorted(files):
            info = zipfile.ZipInfo(name, (2024, 5, 17, 12, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, files[name])
    out.close()


def run_quiet(cmd, cwd):
    subprocess.run(cmd, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)


def build_sources(work, files):
    tree = os.path.join(work, "files")
    src = os.path.join(work, "src")
    os.makedirs(src)
    names = sorted(files)
    run_quiet(["zip", "-q", "-X", os.path.join(src, "infozip.zip")] + names, tree)
    run_quiet(["7zz", "a", "-tzip", "-bd", "-bso0", os.path.join(src, "7zip.zip")] + names, tree)
    run_quiet(["bsdtar", "--format", "zip", "-cf", os.path.join(src, "bsdtar.zip")] + names, tree)
    python_zip(files, os.path.join(src, "python.zip"))
    python_zip(files, os.path.join(src, "python-streamed.zip"), streamed=True)
    python_zip(files, os.path.join(src, "jar-like.jar"), streamed=True, jar=True)
    os.makedirs(os.path.join(src, "split"))
    run_quiet(["zip", "-q", "-X", "-s", "64k", os.path.join(src, "split", "split.zip")] + names, tree)
    singles = ["infozip.zip", "7zip.zip", "bsdtar.zip", "python.zip", "python-streamed.zip", "jar-like.jar"]
    return src, singles


# --------------------------------------------------------------- damage


def end_record(data):
    at = data.rfind(b"PK\x05\x06")
    if at < 0:
        raise ValueError("no end record")
    count, size, offset, comment = struct.unpack("<HIIH", data[at + 10:at + 22])
    return at, size, offset, comment


def central_records(data):
    at, size, offset, _ = end_record(data)
    records = []
    p = offset
    while p + 46 <= offset + size and data[p:p + 4] == b"PK\x01\x02":
        csize, = struct.unpack("<I", data[p + 20:p + 24])
        n, e, c = struct.unpack("<HHH", data[p + 28:p + 34])
        local, = struct.unpack("<I", data[p + 42:p + 46])
        name = data[p + 46:p + 46 + n]
        records.append((name, local, csize))
        p += 46 + n + e + c
    return records


def data_start(data, local):
    n, e = struct.unpack("<HH", data[local + 26:local + 30])
    return local + 30 + n + e


def garble(rng, n):
    return bytes(rng.getrandbits(8) for _ in range(n))


def damage(kind, data, rng):
    size = len(data)
    if kind.startswith("truncated-"):
        return data[:size * int(kind.split("-")[1].rstrip("%")) // 100]
    if kind == "end-record-removed":
        at, _, _, comment = end_record(data)
        return data[:at] + data[at + 22 + comment:]
    if kind == "end-record-zeroed":
        at, _, _, _ = end_record(data)
        return data[:at] + bytes(22) + data[at + 22:]
    if kind == "central-dir-zeroed":
        _, cdsize, offset, _ = end_record(data)
        return data[:offset] + bytes(cdsize) + data[offset + cdsize:]
    if kind == "central-dir-cut":
        at, cdsize, offset, _ = end_record(data)
        return data[:offset + cdsize // 2] + data[at:]
    if kind == "data-garbled":
        # 32 bytes in the middle of the largest entry's data.
        name, local, csize = max(central_records(data), key=lambda r: r[2])
        mid = data_start(data, local) + csize // 2
        return data[:mid] + garble(rng, 32) + data[mid + 32:]
    if kind == "local-signature-broken":
        files = [r for r in central_records(data) if not r[0].endswith(b"/")]
        local = files[1][1]
        return data[:local] + b"XX" + data[local + 2:]
    if kind == "64KiB-deleted":
        at = size * 3 // 10
        return data[:at] + data[at + 65536:]
    if kind == "junk-prepended":
        return garble(rng, 4096) + data
    if kind == "junk-appended":
        return data + garble(rng, 4096)
    raise ValueError(kind)


SCENARIOS = ["truncated-25%", "truncated-50%", "truncated-90%", "end-record-removed", "end-record-zeroed",
             "central-dir-zeroed", "central-dir-cut", "data-garbled", "local-signature-broken",
             "64KiB-deleted", "junk-prepended", "junk-appended", "split-last-volume-cut"]


def make_cases(work, src, singles):
    """(scenario, source, archive path) for every damaged archive."""
    cases = []
    rng = random.Random(7)
    for scenario in SCENARIOS:
        folder = os.path.join(work, "damaged", scenario)
        os.makedirs(folder)
        if scenario == "split-last-volume-cut":
            sub = os.path.join(folder, "split")
            shutil.copytree(os.path.join(src, "split"), sub)
            last = os.path.join(sub, "split.zip")
            with open(last, "rb") as f:
                data = f.read()
            with open(last, "wb") as f:
                f.write(data[:len(data) // 2])
            cases.append((scenario, "infozip -s 64k", last))
            continue
        for name in singles:
            with open(os.path.join(src, name), "rb") as f:
                data = f.read()
            path = os.path.join(folder, name)
            with open(path, "wb") as f:
                f.write(damage(scenario, data, rng))
            cases.append((scenario, name, path))
    return cases


# ---------------------------------------------------------------- tools


def run(cmd, cwd, stdin=None):
    try:
        subprocess.run(cmd, cwd=cwd, input=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=TIMEOUT, stdin=None if stdin is not None else subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        pass


def extract(tool, cli, archive, out, scratch):
    os.makedirs(out)
    if tool == "salvor-cli":
        run([cli, "-q", "-o", out, archive], scratch)
    elif tool == "salvor-cli --no-deep":
        run([cli, "-q", "--no-deep", "-o", out, archive], scratch)
    elif tool == "unzip":
        run(["unzip", "-o", "-qq", archive, "-d", out], scratch)
    elif tool == "zip -FF + unzip":
        fixed = os.path.join(scratch, "fixed.zip")
        run(["zip", "-FF", archive, "--out", fixed], scratch, stdin=b"y\n" * 50)
        if os.path.exists(fixed):
            run(["unzip", "-o", "-qq", fixed, "-d", out], scratch)
    elif tool == "7zz":
        run(["7zz", "x", "-tzip", "-y", "-bd", "-o" + out, archive], scratch)
    elif tool == "bsdtar":
        run(["bsdtar", "-xf", archive, "-C", out], scratch)


def common_prefix(a, b):
    n = min(len(a), len(b))
    if a[:n] == b[:n]:
        return n
    lo, hi = 0, n
    while lo < hi:  # the first differing byte, by halving
        mid = (lo + hi) // 2
        if a[lo:mid + 1] == b[lo:mid + 1]:
            lo = mid + 1
        else:
            hi = mid
    return lo


def score(files, out):
    intact = 0
    salvaged = 0
    for name, original in files.items():
        path = os.path.join(out, name)
        if not os.path.isfile(path) or os.path.islink(path):
            continue
        with open(path, "rb") as f:
            got = f.read()
        if got == original:
            intact += 1
            salvaged += len(original)
        else:
            salvaged += common_prefix(got, original)
    return intact, salvaged


# --------------------------------------------------------------- report


def table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "|".join("---" for _ in header) + "|"]
    lines += ["| " + " | ".join(r) + " |" for r in rows]
    return lines


def cell(files_ok, files_all, bytes_ok, bytes_all, best):
    text = f"{files_ok}/{files_all} · {100.0 * bytes_ok / bytes_all:.1f}%"
    return f"**{text}**" if best else text


def version(cmd, starts=""):
    """The first non-empty line of cmd's output that starts with starts."""
    try:
        out = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=10).stdout
        lines = [l.strip() for l in out.decode(errors="replace").splitlines() if l.strip().startswith(starts)]
        return lines[0] if lines else "?"
    except Exception:
        return "?"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--results", required=True)
    args = parser.parse_args()
    cli = os.path.abspath(args.cli)
    work = os.path.abspath(args.work)
    if os.path.exists(work):
        shutil.rmtree(work)
    os.makedirs(os.path.join(work, "files"))
    files = generate_files(os.path.join(work, "files"))
    src, singles = build_sources(work, files)
    cases = make_cases(work, src, singles)

    total_files = len(files)
    total_bytes = sum(len(d) for d in files.values())
    # results[scenario][tool] = [files intact, bytes, archives]
    results = {s: {t: [0, 0, 0] for t in TOOLS} for s in SCENARIOS}
    details = {s: [] for s in SCENARIOS}
    for scenario, source, archive in cases:
        row = [source]
        for i, tool in enumerate(TOOLS):
            out = os.path.join(work, "out", scenario, source.replace(" ", "_"), f"tool{i}")
            scratch = os.path.join(work, "scratch", scenario, source.replace(" ", "_"), f"tool{i}")
            os.makedirs(scratch)
            extract(tool, cli, archive, out, scratch)
            ok, salvaged = score(files, out)
            r = results[scenario][tool]
            r[0] += ok
            r[1] += salvaged
            r[2] += 1
            row.append(f"{ok}/{total_files} · {100.0 * salvaged / total_bytes:.1f}%")
        details[scenario].append(row)
        print(f"{scenario:24} {source:22} " + "  ".join(f"{t}={c}" for t, c in zip(TOOLS, row[1:])), flush=True)

    summary = []
    totals = {t: [0, 0, 0, 0] for t in TOOLS}
    for scenario in SCENARIOS:
        r = results[scenario]
        n = r[TOOLS[0]][2]
        best = max((r[t][0], r[t][1]) for t in TOOLS)
        cells = []
        for t in TOOLS:
            cells.append(cell(r[t][0], total_files * n, r[t][1], total_bytes * n, (r[t][0], r[t][1]) == best))
            totals[t][0] += r[t][0]
            totals[t][1] += r[t][1]
            totals[t][2] += total_files * n
            totals[t][3] += total_bytes * n
        summary.append([scenario] + cells)
    best_total = max((totals[t][0], totals[t][1]) for t in TOOLS)
    summary.append(["**total**"] + [cell(totals[t][0], totals[t][2], totals[t][1], totals[t][3],
                                         (totals[t][0], totals[t][1]) == best_total) for t in TOOLS])

    commit = version(["git", "-C", os.path.dirname(os.path.abspath(args.results)), "describe", "--always",
                      "--dirty"])
    out = ["## Deep salvage scorecard", "",
           f"Made by `bench/damage/run` on {datetime.datetime.utcnow():%Y-%m-%d %H:%M} UTC "
           f"(salvor-cli `{cli}`, tree at {commit}). "
           f"{total_files} generated files ({total_bytes:,} bytes) archived by Info-ZIP zip, 7-Zip "
           "(`7zz a -tzip`), bsdtar (`--format zip`), Python's zipfile (seekable, and streamed through a "
           "non-seekable writer, so with data descriptors) and a jar-like streamed archive (META-INF/ "
           "first, 0xCAFE extra field); the split scenario uses an Info-ZIP `zip -s 64k` set whose last "
           "volume (with the directory) is cut in half. Each cell: files intact (byte-equal) over files "
           "expected, and bytes salvaged (intact bytes plus the longest correct prefix of every other "
           "file) as a share of the bytes expected, summed over the source archives. Best in each row "
           "in bold. The last column is salvor-cli without its deep salvage, for comparison.", "",
           "Tools: " + "; ".join([
               version([cli, "--version"]), version(["unzip", "-v"], "UnZip"), version(["zip", "-v"], "This is Zip"),
               version(["7zz"], "7-Zip"), version(["bsdtar", "--version"])]), ""]
    out += table(["scenario"] + TOOLS, summary)
    behind = []
    for scenario in SCENARIOS:
        r = results[scenario]
        mine = (r["salvor-cli"][0], r["salvor-cli"][1])
        leader = max(TOOLS, key=lambda t: (r[t][0], r[t][1]))
        if (r[leader][0], r[leader][1]) > mine:
            behind.append(f"{scenario} (best: {leader}, {r[leader][0] - mine[0]:+d} files, "
                          f"{r[leader][1] - mine[1]:+,d} bytes)")
    out += ["", "salvor-cli is not first in: " + ("; ".join(behind) if behind else "none") + "."]
    out += ["", "### Per source archive", ""]
    for scenario in SCENARIOS:
        out += [f"**{scenario}**", ""]
        out += table(["source"] + TOOLS, details[scenario])
        out += [""]
    section = "\n".join(out).rstrip() + "\n"
    print()
    print(section)

    # Replace an earlier scorecard section, keep every other section.
    text = ""
    if os.path.exists(args.results):
        with open(args.results, encoding="utf-8") as f:
            text = f.read()
    heading = "## Deep salvage scorecard"
    if heading in text:
        start = text.index(heading)
        nxt = text.find("\n## ", start + len(heading))
        text = text[:start] + section + (text[nxt + 1:] if nxt >= 0 else "")
        if nxt >= 0 and not section.endswith("\n\n"):
            text = text.replace(section, section + "\n", 1)
    else:
        text = (text.rstrip() + "\n\n" if text.strip() else "") + section
    with open(args.results, "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
