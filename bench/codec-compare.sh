#!/usr/bin/env bash
# Compares the decode speed of wls-codec-bench (BufData::ReadOjb) with
# dcmtk's decoder on the same bytes, for two sample data sets in implicit VR
# little endian:
#   pixel.dcm  a few elements and one 64 MiB Pixel Data element
#   items.dcm  one sequence of 93,332 short items: ~280,000 element headers
#
#   bench/codec-compare.sh [BUILD_DIR] [RUNS]
#
# dcmtk runs as a separate process (dcmdump, searching for an absent tag so
# that it parses everything and prints nothing); its decode time is its wall
# time minus that of the same command on a one-element data set, so its
# start-up and dictionary load are not counted. Best of RUNS for both.
set -euo pipefail

build=${1:-build}
runs=${2:-15}
bench="$build/bin/wls-codec-bench"
[[ -x $bench ]] || { echo "no $bench: build the target wls-codec-bench first" >&2; exit 1; }
command -v dcmdump >/dev/null || { echo "dcmdump not found (Debian package dcmtk)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$work" "$bench" "$runs" <<'PY'
import os, struct, subprocess, sys, time

work, bench, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])

def element(group, elem, value=b"", length=None):
    return struct.pack("<HHI", group, elem, len(value) if length is None else length) + value

UNDEFINED = 0xFFFFFFFF

pixel = (element(0x0008, 0x0050, b"A123") + element(0x0028, 0x0010, struct.pack("<H", 4096)) +
         element(0x0028, 0x0011, struct.pack("<H", 8192)) +
         element(0x7FE0, 0x0010, bytes(range(256)) * (64 * 1024 * 1024 // 256)))

items = [element(0x0008, 0x0005, b"ISO_IR 100"), element(0x0040, 0x0100, length=UNDEFINED)]
one_item = element(0xFFFE, 0xE000, length=UNDEFINED) + element(0x0008, 0x0100, b"X001") + element(0xFFFE, 0xE00D)
items += [one_item] * 93332
items.append(element(0xFFFE, 0xE0DD))
items = b"".join(items)

tiny = element(0x0008, 0x0050, b"A123")

paths = {}
for name, data in (("pixel", pixel), ("items", items), ("tiny", tiny)):
    paths[name] = os.path.join(work, name + ".dcm")
    with open(paths[name], "wb") as f:
        f.write(data)

def dcmtk_best(path):
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(["dcmdump", "-q", "-f", "-ti", "+M", "+P", "0009,0099", path],
                       check=True, stdout=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best

baseline = dcmtk_best(paths["tiny"])
print(f"dcmtk start-up (one-element data set): {baseline:.6f} s")
for name in ("pixel", "items"):
    ours = subprocess.run([bench, paths[name], str(runs)], check=True, capture_output=True, text=True).stdout.strip()
    fields = dict(part.split("=") for part in ours.split())
    theirs = max(dcmtk_best(paths[name]) - baseline, 1e-9)
    best = float(fields["best_s"])
    count = int(fields["elements"])
    print(f"{name}: {os.path.getsize(paths[name])} bytes")
    print(f"  wls-codec-bench  {ours}  ({count / best / 1e6:.1f} M elements/s, {os.path.getsize(paths[name]) / best / 2**30:.2f} GiB/s)")
    print(f"  dcmtk dcmdump    decode_s={theirs:.6f}  ({count / theirs / 1e6:.2f} M elements/s)")
    print(f"  ratio            {theirs / best:.1f}x")
PY
