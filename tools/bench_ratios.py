#!/usr/bin/env python3
"""Prints our benchmark timings as ratios to their peers.

Benchmarks are named BM_<what>_<impl>[/args]; impl "ulx" is ours, every other
impl is a peer measured in the same run. A ratio below 1 means we are faster.
"""
import json
import sys
from collections import defaultdict


def split(name):
    base, _, args = name.partition('/')
    what, _, impl = base.rpartition('_')
    return what, impl, args


def main(paths):
    groups = defaultdict(dict)
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        for b in data.get('benchmarks', []):
            if b.get('run_type') == 'aggregate':
                continue
            what, impl, args = split(b['name'])
            groups[(what, args)][impl] = b['real_time']
    rows = []
    for (what, args), impls in sorted(groups.items()):
        ours = impls.get('ulx')
        if ours is None:
            continue
        for peer, t in sorted(impls.items()):
            if peer != 'ulx' and t > 0:
                rows.append((f"{what}{'/' + args if args else ''}", peer, ours / t))
    width = max((len(r[0]) for r in rows), default=10)
    print(f"{'benchmark':<{width}}  {'peer':<12} ulx/peer")
    for name, peer, ratio in rows:
        print(f"{name:<{width}}  {peer:<12} {ratio:8.2f}")


if __name__ == '__main__':
    main(sys.argv[1:])
