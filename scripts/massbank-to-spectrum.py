#!/usr/bin/env python3
"""Converts the PK$PEAK block of a MassBank record into the program's spectrum
text format: a first line that selects ':' as separator (and names the
source), then one m/z:intensity pair per line, m/z rounded to a whole number
(ion clusters need neighbours exactly 1 apart), the record's absolute
intensity kept.

    massbank-to-spectrum.py RECORD.txt OUTPUT.csv "short description"
"""
import math
import sys


def peaks(lines):
    inside = False
    for line in lines:
        line = line.rstrip("\r\n")
        if line.startswith("PK$PEAK:"):
            inside = True
            continue
        if inside:
            if not line.startswith(" "):
                return
            mz, intensity = line.split()[:2]
            yield math.floor(float(mz) + 0.5), int(float(intensity))


def field(lines, key):
    for line in lines:
        if line.startswith(key + ":"):
            return line.split(":", 1)[1].strip()
    return ""


def main():
    record, output, description = sys.argv[1:4]
    with open(record, encoding="utf-8") as f:
        lines = f.readlines()
    pairs = list(peaks(lines))
    if len({mz for mz, _ in pairs}) != len(pairs):
        sys.exit("two peaks round to the same m/z")
    header = "m/z:intensity of %s, MassBank %s (%s, licence %s), m/z rounded" % (
        description, field(lines, "ACCESSION"), field(lines, "AUTHORS"), field(lines, "LICENSE"))
    with open(output, "w", encoding="latin-1", newline="\n") as f:
        f.write(header + "\n")
        for mz, intensity in pairs:
            f.write("%d:%d\n" % (mz, intensity))


if __name__ == "__main__":
    main()
