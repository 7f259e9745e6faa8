#!/usr/bin/env python3
"""Writes sucrose_8TMS.mol beside this script: sucrose with all eight hydroxy
groups trimethylsilylated, C36H86O11Si8, every hydrogen explicit, as a V2000
connection table with 2-D drawing coordinates.

Sucrose is alpha-D-glucopyranosyl-(1->2)-beta-D-fructofuranoside. The
connection table below is written by hand from that structure; only the
methyl groups of the TMS ethers and the hydrogens are expanded by helpers,
with the number of hydrogens of every carbon stated by hand. Stereo is not
recorded (the readers take none).

Atom order, used by the tests: 1-70 the glucosyl residue (C18H43O5Si4, heavy
atoms first), 71 the glycosidic oxygen, 72-141 the fructosyl residue
(C18H43O5Si4). With 141 atoms and 142 bonds the counts touch ("141142"), as
do the atom numbers of the bonds between atoms 100 and above.

The layout is deterministic: rings as regular polygons, heavy atoms grown
outward where they have most room, hydrogens in the free angles, then steps
that pull bonds to their length and push crowded atoms apart; the script
checks that no bond is far off its length, no atoms nearly coincide and no
bonds cross.

Usage: python3 make_sucrose_8TMS.py  (rewrites the file byte for byte)
"""

import math
import os

BOND = 1.5

names = []      # atom names in file order
symbols = {}    # name -> element symbol
bonds = []      # (name, name, order)
hydrogens = {}  # name -> hydrogens stated by hand


def atom(name, symbol, h=0):
    names.append(name)
    symbols[name] = symbol
    hydrogens[name] = h
    return name


def bond(a, b, order=1):
    bonds.append((a, b, order))


def tms(oxygen, tag):
    """Si(CH3)3 on `oxygen`; the methyl hydrogens are added with the others."""
    si = atom("Si" + tag, "Si")
    bond(oxygen, si)
    for k in "abc":
        bond(si, atom("C" + tag + k, "C", h=3))


def residue_hydrogens(residue_atoms):
    for name in list(residue_atoms):
        for k in range(hydrogens[name]):
            h = atom("H%d_%s" % (k + 1, name), "H")
            bond(name, h)


def glucosyl():
    """alpha-D-glucopyranosyl: ring C1-C2-C3-C4-C5-O5, C6 on C5, OTMS on
    C2, C3, C4 and C6; C1 carries the glycosidic oxygen."""
    first = len(names)
    ring = [atom("C1g", "C", 1), atom("C2g", "C", 1), atom("C3g", "C", 1),
            atom("C4g", "C", 1), atom("C5g", "C", 1), atom("O5g", "O")]
    for a, b in zip(ring, ring[1:] + ring[:1]):
        bond(a, b)
    c6 = atom("C6g", "C", 2)
    bond("C5g", c6)
    for carbon, o in (("C2g", "O2g"), ("C3g", "O3g"), ("C4g", "O4g"), ("C6g", "O6g")):
        atom(o, "O")
        bond(carbon, o)
    for o in ("O2g", "O3g", "O4g", "O6g"):
        tms(o, o[1:])
    residue_hydrogens(names[first:])


def fructosyl():
    """beta-D-fructofuranosyl: ring C2-C3-C4-C5-O5, C1 on C2, C6 on C5,
    OTMS on C1, C3, C4 and C6; C2 carries the glycosidic oxygen."""
    first = len(names)
    ring = [atom("C2f", "C"), atom("C3f", "C", 1), atom("C4f", "C", 1),
            atom("C5f", "C", 1), atom("O5f", "O")]
    for a, b in zip(ring, ring[1:] + ring[:1]):
        bond(a, b)
    atom("C1f", "C", 2)
    bond("C2f", "C1f")
    atom("C6f", "C", 2)
    bond("C5f", "C6f")
    for carbon, o in (("C1f", "O1f"), ("C3f", "O3f"), ("C4f", "O4f"), ("C6f", "O6f")):
        atom(o, "O")
        bond(carbon, o)
    for o in ("O1f", "O3f", "O4f", "O6f"):
        tms(o, o[1:])
    residue_hydrogens(names[first:])


glucosyl()
atom("O1", "O")
bond("C1g", "O1")
fructosyl()
bond("O1", "C2f")


def check():
    counts = {}
    for n in names:
        counts[symbols[n]] = counts.get(symbols[n], 0) + 1
    assert counts == {"C": 36, "H": 86, "O": 11, "Si": 8}, counts
    assert len(names) == 141 and len(bonds) == 142
    assert names.index("O1") == 70
    valence = {"C": 4, "H": 1, "O": 2, "Si": 4}
    degree = {n: 0 for n in names}
    for a, b, order in bonds:
        degree[a] += order
        degree[b] += order
    for n in names:
        assert degree[n] == valence[symbols[n]], (n, degree[n])


check()

# --- 2-D layout -------------------------------------------------------------

neighbours = {n: [] for n in names}
for a, b, _ in bonds:
    neighbours[a].append(b)
    neighbours[b].append(a)
pos = {}


def polar(origin, angle_deg, r=BOND):
    a = math.radians(angle_deg)
    return (origin[0] + r * math.cos(a), origin[1] + r * math.sin(a))


def angle_to(a, b):
    return math.degrees(math.atan2(pos[b][1] - pos[a][1], pos[b][0] - pos[a][0])) % 360


def clearance(p, besides=None):
    return min(math.dist(p, q) for n, q in pos.items() if n != besides)


def crossing(p, q, r, s):
    def side(a, b, c):
        return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])
    return side(p, q, r) * side(p, q, s) < 0 and side(r, s, p) * side(r, s, q) < 0


# Glucose hexagon around (0, 0), C1 at the lower right towards the fructose
# pentagon, which lies to the right of its C2.
GLUCOSE = ["C1g", "C2g", "C3g", "C4g", "C5g", "O5g"]
FRUCTOSE = ["C2f", "C3f", "C4f", "C5f", "O5f"]
for name, angle in zip(GLUCOSE, [-30, -90, -150, 150, 90, 30]):
    pos[name] = polar((0.0, 0.0), angle)
pos["O1"] = polar(pos["C1g"], -30)
pos["C2f"] = polar(pos["O1"], 30)
radius = BOND / (2 * math.sin(math.radians(36)))
centre = polar(pos["C2f"], 0, radius)
for k, name in enumerate(FRUCTOSE):
    pos[name] = polar(centre, 180 + 72 * k, radius)


def free_angle(a):
    """Direction from `a` for a new heavy neighbour: away from the bonds `a`
    has, towards the most room for the branch that grows behind it."""
    taken = [angle_to(a, m) for m in neighbours[a] if m in pos]
    spread = 80 if len(neighbours[a]) >= 4 else 100
    best = None
    for step in range(72):
        angle = 5.0 * step
        if any(min(abs(angle - t), 360 - abs(angle - t)) < spread for t in taken):
            continue
        room = min(clearance(polar(pos[a], angle, r), a) for r in (BOND, 2.2 * BOND, 3.4 * BOND))
        if best is None or room > best[0] + 1e-9:
            best = (room, angle)
    if best is None:  # crowded already: the middle of the widest gap
        taken.sort()
        width, start = max(((taken[(i + 1) % len(taken)] - t) % 360 or 360, t)
                           for i, t in enumerate(taken))
        return start + width / 2
    return best[1]


# Heavy atoms outward from the rings, branch by branch.
queue = list(pos)
while queue:
    a = queue.pop(0)
    for n in neighbours[a]:
        if n not in pos and symbols[n] != "H":
            pos[n] = polar(pos[a], free_angle(a))
            queue.append(n)
# Each hydrogen into the free angle of its atom with the most room.
for a in names:
    for n in neighbours[a]:
        if n in pos:
            continue
        placed = sorted(angle_to(a, m) for m in neighbours[a] if m in pos)
        remaining = len([m for m in neighbours[a] if m not in pos])
        options = []
        for i, t in enumerate(placed):
            width = (placed[(i + 1) % len(placed)] - t) % 360 or 360
            options.append(polar(pos[a], t + width / (remaining + 1 if width > 180 else 2)))
        pos[n] = max(options, key=lambda p: clearance(p, a))

# Relaxation: bonds pulled to their length and the rings to their polygons;
# atoms two bonds apart pushed to at least the distance of a 90 degree angle
# (four neighbours) or a 110 degree one, all other pairs to 1.2 bond lengths.
bonded = {(a, b) for a, b, _ in bonds} | {(b, a) for a, b, _ in bonds}
least = {}
for middle in names:
    around = neighbours[middle]
    angle = 90 if len(around) >= 4 else 110
    for i, a in enumerate(around):
        for b in around[i + 1:]:
            least[(a, b)] = least[(b, a)] = 2 * BOND * math.sin(math.radians(angle / 2))
held = {}
for ring in (GLUCOSE, FRUCTOSE):
    for i, a in enumerate(ring):
        for b in ring[i + 1:]:
            held[(a, b)] = math.dist(pos[a], pos[b])
for step in range(1500):
    move = {n: [0.0, 0.0] for n in names}
    for i, a in enumerate(names):
        for b in names[i + 1:]:
            dx = pos[b][0] - pos[a][0]
            dy = pos[b][1] - pos[a][1]
            d = math.hypot(dx, dy) or 1e-6
            if (a, b) in held:
                f = 10.0 * (d - held[(a, b)])
            elif (a, b) in bonded:
                f = 10.0 * (d - BOND)
            else:
                f = -0.3 * max(0.0, least.get((a, b), 1.2 * BOND) - d)
            move[a][0] += f * dx / d
            move[a][1] += f * dy / d
            move[b][0] -= f * dx / d
            move[b][1] -= f * dy / d
    for n in names:
        mx, my = move[n]
        length = math.hypot(mx, my)
        scale = 0.05 if length < 2.0 else 0.1 / length
        pos[n] = (pos[n][0] + scale * mx, pos[n][1] + scale * my)

# Each hydrogen last where it has most room without crossing a bond.
for sweep in range(2):
    for h in names:
        if symbols[h] != "H":
            continue
        parent = neighbours[h][0]
        del pos[h]
        options = [polar(pos[parent], 5.0 * k) for k in range(72)]
        clear = [p for p in options
                 if not any(crossing(pos[parent], p, pos[c], pos[d])
                            for c, d, _ in bonds if parent not in (c, d) and h not in (c, d))]
        pos[h] = max(clear or options, key=lambda p: clearance(p, parent))

# A drawing a chemist would accept: bonds within 12 percent of their length,
# no two atoms closer than half a bond, no bonds crossing.
for a, b, _ in bonds:
    assert abs(math.dist(pos[a], pos[b]) - BOND) < 0.12 * BOND, (a, b)
for i, a in enumerate(names):
    for b in names[i + 1:]:
        assert math.dist(pos[a], pos[b]) > 0.5 * BOND, (a, b)
for i, (a, b, _) in enumerate(bonds):
    for c, d, _ in bonds[i + 1:]:
        assert len({a, b, c, d}) < 4 or not crossing(pos[a], pos[b], pos[c], pos[d]), (a, b, c, d)

# --- V2000 output -----------------------------------------------------------

number = {n: i + 1 for i, n in enumerate(names)}
lines = [
    "sucrose 8TMS",
    "  make_sucrose_8TMS.py 2D",
    "C36H86O11Si8 alpha-D-glucopyranosyl beta-D-fructofuranoside, 8 O-TMS",
    "%3d%3d  0  0  0  0  0  0  0  0999 V2000" % (len(names), len(bonds)),
]
for n in names:
    x, y = pos[n]
    lines.append("%10.4f%10.4f%10.4f %-3s 0  0  0  0  0  0  0  0  0  0  0  0"
                 % (round(x, 4) + 0.0, round(y, 4) + 0.0, 0.0, symbols[n]))
for a, b, order in bonds:
    lines.append("%3d%3d%3d  0" % (number[a], number[b], order))
lines.append("M  END")

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sucrose_8TMS.mol")
with open(out, "w", newline="\n") as f:
    f.write("\n".join(lines) + "\n")
