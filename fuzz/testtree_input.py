#!/usr/bin/env python3
"""Writes an input of the fuzz_testtree harness from a readable description.

    fuzz/testtree_input.py description.txt fuzz/corpus/testtree/name

The description's first line holds the parameters as name=value words:
    kind        noncyclic, varying, cyclic, limited, average or direct
    limit       0 EuP 2010 (1 W), 1 EuP 2010 with display, 2 EuP 2013, 3 EuP 2013 with display
    standard    0 IEC 62301:2011, 1 EN 50564:2011
    warmup      ms, a multiple of 100
    maximum     s
    cycle       ms, a multiple of 100
    voltage, frequency   a custom supply (both or neither)
Every further line is one record: the timestamp in ms, the power in W, and at most three changed
values of other measurands as symbol=value ("huam3" for the amplitude of harmonic 3). Lines
starting with "#" are comments.
"""
import struct
import sys

KINDS = ["noncyclic", "varying", "cyclic", "limited", "average", "direct"]
# The values of a record in the order of the tree's requests (by query text).
VALUES = (["cycr", "flcn", "flcx", "freq"] + ["huam%d" % k for k in range(14)]
          + ["irng", "itrms", "ovri", "ovru", "p", "pf", "q", "s", "urng", "utrms"])


def encode(lines):
    words = dict(w.split("=", 1) for w in lines[0].split())
    out = bytearray()
    out.append(KINDS.index(words.get("kind", "noncyclic")))
    out.append(int(words.get("limit", 0)) | (4 if int(words.get("standard", 0)) == 1 else 0))
    out += struct.pack("<HHH", int(words.get("warmup", 0)) // 100, int(words.get("maximum", 0)),
                       int(words.get("cycle", 0)) // 100)
    if "voltage" in words:
        out.append(1)
        out += struct.pack("<ff", float(words["voltage"]), float(words["frequency"]))
    else:
        out.append(0)
    previous = 1000
    for line in lines[1:]:
        fields = line.split()
        timestamp = int(fields[0])
        step = timestamp - previous
        if step % 10 == 0 and -32767 <= step // 10 <= 32767:
            out += struct.pack("<h", step // 10)
        else:
            out += struct.pack("<hq", -32768, timestamp)
        previous = timestamp
        out += struct.pack("<f", float(fields[1]))
        changes = [f.split("=") for f in fields[2:]]
        if len(changes) > 3:
            raise SystemExit("at most three changed values per record: " + line)
        out.append(len(changes))
        for symbol, value in changes:
            out += struct.pack("<Bf", VALUES.index(symbol), float(value))
    return bytes(out)


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    with open(sys.argv[1]) as f:
        lines = [l.strip() for l in f if l.strip() and not l.startswith("#")]
    with open(sys.argv[2], "wb") as f:
        f.write(encode(lines))


if __name__ == "__main__":
    main()
