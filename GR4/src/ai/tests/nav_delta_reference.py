#!/usr/bin/env python3
"""Writes the expected progress along a path (and the projected point) for a
set of paths, point indices and positions, computed in double precision from
the definition: at index 0 minus the squared distance to the first point;
else the position's projection on the segment ending at the current point,
clamped to [0, 1], as (index - 1 + l) / (points - 1).

  nav_delta_reference.py OUT        writes OUT
  nav_delta_reference.py --check F  fails unless F is what it would write
"""
import math
import sys

PATHS = {
    "three": [(0.0, 0.0, 0.0), (4.0, 0.0, 0.0), (4.0, 3.0, 0.0)],
    "slope": [(1.0, 1.0, 0.0), (3.0, 5.0, 2.0), (-2.0, 6.0, 2.5), (-6.0, 0.5, 1.0)],
    "two": [(2.0, -1.0, 0.5), (2.0, -1.0, 6.5)],
}
POSITIONS = [(0.0, 0.0, 0.0), (2.0, 0.5, 0.0), (4.0, 9.0, 0.0), (-3.0, 2.0, 1.0), (3.5, 4.0, 1.75),
             (10.0, -4.0, 3.0), (2.0, -1.0, 3.0)]


def delta(points, index, position):
    if index == 0:
        d = [position[k] - points[0][k] for k in range(3)]
        return -sum(v * v for v in d), None
    a, b = points[index - 1], points[index]
    ab = [b[k] - a[k] for k in range(3)]
    length = math.sqrt(sum(v * v for v in ab))
    u = [v / length for v in ab]
    l = sum((position[k] - a[k]) * u[k] for k in range(3)) / length
    l = min(max(l, 0.0), 1.0)
    point = tuple(a[k] + ab[k] * l for k in range(3))
    return (index - 1 + l) / (len(points) - 1), point


def table():
    lines = ["# path index x y z delta px py pz (the point is - at index 0)"]
    for name, points in PATHS.items():
        for index in range(len(points)):
            for p in POSITIONS:
                value, point = delta(points, index, p)
                where = " ".join("%.9g" % v for v in point) if point else "- - -"
                lines.append("%s %d %s %.9g %s" % (name, index, " ".join("%.9g" % v for v in p), value, where))
    return "\n".join(lines) + "\n"


def main(argv):
    if len(argv) == 3 and argv[1] == "--check":
        with open(argv[2]) as f:
            if f.read() != table():
                sys.stderr.write("%s differs from its generator\n" % argv[2])
                return 1
        return 0
    if len(argv) == 2:
        with open(argv[1], "w") as f:
            f.write(table())
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
