#!/usr/bin/env python3
"""Makes a deployment list answer of COUNT members from a smaller one that
the simulator gave, repeating its members with fresh identifiers and the
labels seed-1 ... seed-COUNT, so that the long answers need no long wait
for the simulator to seed them.

    scale_list.py ANSWER COUNT OUTPUT"""

import json
import sys


def main():
    source, count, output = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    with open(source, "rb") as f:
        members = list(json.load(f).values())
    scaled = {}
    for i in range(count):
        member = dict(members[i % len(members)])
        ident = "5e1a0000-0000-4000-8000-%012d" % (i + 1)
        member["_id"] = ident
        member["label"] = "seed-%d" % (i + 1)
        scaled[ident] = member
    with open(output, "w", encoding="utf-8") as f:
        json.dump(scaled, f, separators=(",", ":"), ensure_ascii=False)


if __name__ == "__main__":
    main()
