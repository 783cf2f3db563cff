"""The in-game HUD's resources: "data/hud.bin" (iPhone) and "data/hud_ipad.bin"
(iPad), each with the 54 fixed sprite entries, the two allies' portraits and the
touch-control layout sets, and the sprite pictures they name under
"hud/tex/": RGBA8 textures drawn here with soft edges (each pixel the
coverage of 3 x 3 samples): round buttons with their glyphs, the crosshair
and its scope marks, the sniper rifle's scope, the stick ring and knob, bars, arrows, markers, badges,
a grenade, a ladder, a tank, the two squad mates' portraits and the ammunition
display's weapon pictures (the weapons' "ammoicon"). Several entries share
one picture (the HUD tints and scales them when it draws)."""
import re
import importlib.util
import math
import os
from itertools import starmap

SUBJECT = "hud"
TEX = "iphone/hud/tex/"

_spec = importlib.util.spec_from_file_location(
    "contentgen_hud_graphics", os.path.join(os.path.dirname(os.path.abspath(__file__)), "graphics_objects.py"))
_graphics = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_graphics)

SAMPLES = 3
WHITE = (255, 255, 255)
DARK = (20, 24, 28)
OLIVE = (96, 118, 72)
RED = (210, 40, 30)
AMBER = (250, 190, 60)


_SAMPLE_POINTS = {}


def sample_points(width, height):
    """Per pixel, the picture units of its samples (shared by equal sizes)."""
    if (width, height) not in _SAMPLE_POINTS:
        us = [[(x + (sx + 0.5) / SAMPLES) / width * 2.0 - 1.0 for sx in range(SAMPLES)] for x in range(width)]
        vs = [[(y + (sy + 0.5) / SAMPLES) / height * 2.0 - 1.0 for sy in range(SAMPLES)] for y in range(height)]
        _SAMPLE_POINTS[(width, height)] = [[(u, v) for v in vs[y] for u in us[x]]
                                           for y in range(height) for x in range(width)]
    return _SAMPLE_POINTS[(width, height)]


_SAMPLE_RANGES = {}
# How far outside its bounds a shape's test is taken to be false: far more
# than the rounding of the tests, far less than a sample's spacing.
BOUNDS_MARGIN = 1e-6


def sample_ranges(width, height):
    """Per column the least and greatest u of its pixels' samples, per row
    those of v (a sample's u depends on its column only, its v on its row)."""
    if (width, height) not in _SAMPLE_RANGES:
        points = sample_points(width, height)
        columns = [(min(u for u, _ in points[x]), max(u for u, _ in points[x])) for x in range(width)]
        rows = [(min(v for _, v in points[y * width]), max(v for _, v in points[y * width])) for y in range(height)]
        _SAMPLE_RANGES[(width, height)] = (columns, rows)
    return _SAMPLE_RANGES[(width, height)]


class Canvas:
    """A w x h RGBA picture, premultiplied over transparent black as shapes
    are painted in order; each shape is a coverage test of a point. A shape
    with `bounds` (u0, v0, u1, v1) is false outside them: only the pixels
    with samples within are tested."""

    def __init__(self, width, height):
        self.w, self.h = width, height
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(width * height)]
        self.samples = sample_points(width, height)

    def covered(self, inside):
        """The indices of the pixels whose samples the shape may hit."""
        bounds = getattr(inside, "bounds", None)
        if bounds is None:
            return range(len(self.samples))
        u0, v0, u1, v1 = bounds
        u0, v0, u1, v1 = u0 - BOUNDS_MARGIN, v0 - BOUNDS_MARGIN, u1 + BOUNDS_MARGIN, v1 + BOUNDS_MARGIN
        columns, rows = sample_ranges(self.w, self.h)
        xs = [x for x, (lo, hi) in enumerate(columns) if hi >= u0 and lo <= u1]
        return [y * self.w + x for y, (lo, hi) in enumerate(rows) if hi >= v0 and lo <= v1 for x in xs]

    def paint(self, inside, colour, alpha=1.0):
        samples = self.samples
        for i in self.covered(inside):
            hits = sum(map(bool, starmap(inside, samples[i])))
            if hits:
                a = alpha * hits / float(SAMPLES * SAMPLES)
                p = self.px[i]
                for c in range(3):
                    p[c] = colour[c] / 255.0 * a + p[c] * (1.0 - a)
                p[3] = a + p[3] * (1.0 - a)

    def rgba(self):
        out = []
        for r, g, b, a in self.px:
            if a > 0:
                out += (int(round(min(1.0, r / a) * 255)), int(round(min(1.0, g / a) * 255)),
                        int(round(min(1.0, b / a) * 255)), int(round(a * 255)))
            else:
                out += (0, 0, 0, int(round(a * 255)))
        return bytes(out)


# Shapes in the picture's own units: u and v run from -1 to 1, v down.
def bounded(shape, u0, v0, u1, v1):
    shape.bounds = (u0, v0, u1, v1)
    return shape


def disc(cx, cy, r):
    return bounded(lambda u, v: (u - cx) ** 2 + (v - cy) ** 2 <= r * r,
                   cx - abs(r), cy - abs(r), cx + abs(r), cy + abs(r))


def ring(cx, cy, r0, r1):
    return bounded(lambda u, v: r0 * r0 <= (u - cx) ** 2 + (v - cy) ** 2 <= r1 * r1,
                   cx - abs(r1), cy - abs(r1), cx + abs(r1), cy + abs(r1))


def rect(x0, y0, x1, y1):
    return bounded(lambda u, v: x0 <= u <= x1 and y0 <= v <= y1, x0, y0, x1, y1)


def polygon(points):
    def inside(u, v):
        crossings = False
        n = len(points)
        for i in range(n):
            (ax, ay), (bx, by) = points[i], points[(i + 1) % n]
            if (ay > v) != (by > v) and u < ax + (v - ay) * (bx - ax) / (by - ay):
                crossings = not crossings
        return crossings
    # Above, below or left of every corner a line crosses no edge or an
    # even number of them; right of every corner it crosses none.
    xs, ys = [x for x, _ in points], [y for _, y in points]
    return bounded(inside, min(xs), min(ys), max(xs), max(ys))


def union(*shapes):
    def inside(u, v):
        for shape in shapes:
            if shape(u, v):
                return True
        return False
    bounds = [getattr(shape, "bounds", None) for shape in shapes]
    if not bounds or None in bounds:
        return inside
    return bounded(inside, min(b[0] for b in bounds), min(b[1] for b in bounds), max(b[2] for b in bounds),
                   max(b[3] for b in bounds))


def minus(shape, hole):
    inside = lambda u, v: shape(u, v) and not hole(u, v)
    bounds = getattr(shape, "bounds", None)
    return inside if bounds is None else bounded(inside, *bounds)


def button(glyph, colour=WHITE, size=64):
    """A round button, 64 x 64 unless said: a dark translucent face, a light
    rim, a glyph."""
    c = Canvas(size, size)
    c.paint(disc(0, 0, 0.94), DARK, 0.55)
    c.paint(ring(0, 0, 0.82, 0.94), WHITE, 0.9)
    c.paint(glyph, colour)
    return c


def chevron(down):
    s = 1 if down else -1
    return polygon([(-0.45, -0.2 * s), (0.0, 0.25 * s), (0.45, -0.2 * s), (0.45, 0.02 * s), (0.0, 0.47 * s),
                    (-0.45, 0.02 * s)])


def pictures():
    """name -> Canvas of every HUD picture."""
    p = {}
    # The aim button: a reticle.
    p["button_aim"] = button(union(ring(0, 0, 0.36, 0.46), rect(-0.06, -0.62, 0.06, -0.2), rect(-0.06, 0.2, 0.06, 0.62),
                                   rect(-0.62, -0.06, -0.2, 0.06), rect(0.2, -0.06, 0.62, 0.06)))
    p["button_crouch"] = button(union(chevron(True), rect(-0.45, 0.5, 0.45, 0.6)))
    p["button_stand"] = button(union(chevron(False), rect(-0.45, -0.6, 0.45, -0.5)))
    # The fire button: a red face with a cartridge.
    fire = Canvas(64, 64)
    fire.paint(disc(0, 0, 0.94), (150, 30, 24), 0.8)
    fire.paint(ring(0, 0, 0.82, 0.94), WHITE, 0.9)
    fire.paint(union(rect(-0.16, -0.25, 0.16, 0.55), polygon([(-0.16, -0.25), (0.0, -0.6), (0.16, -0.25)])), AMBER)
    p["button_fire"] = fire
    # The pause button is half a button across: in the corner above the ally
    # panel, which stands from y 40 (on the iPad 96) at the left edge.
    p["button_pause"] = button(union(rect(-0.32, -0.42, -0.1, 0.42), rect(0.1, -0.42, 0.32, 0.42)), size=32)
    # The skip button, at the end of the radio panel: two arrows forward.
    p["button_skip"] = button(union(polygon([(-0.5, -0.38), (-0.02, 0.0), (-0.5, 0.38)]),
                                    polygon([(0.0, -0.38), (0.48, 0.0), (0.0, 0.38)])), size=40)
    p["crosshair"] = Canvas(32, 32)
    p["crosshair"].paint(union(rect(-0.07, -0.9, 0.07, -0.3), rect(-0.07, 0.3, 0.07, 0.9), rect(-0.9, -0.07, -0.3, 0.07),
                               rect(0.3, -0.07, 0.9, 0.07), disc(0, 0, 0.09)), WHITE)
    # The stick: a ring and its knob.
    stick_ring = Canvas(128, 128)
    stick_ring.paint(disc(0, 0, 0.96), DARK, 0.35)
    stick_ring.paint(ring(0, 0, 0.88, 0.96), WHITE, 0.8)
    p["stick_ring"] = stick_ring
    knob = Canvas(64, 64)
    knob.paint(disc(0, 0, 0.9), (200, 205, 210), 0.85)
    knob.paint(disc(-0.2, -0.2, 0.35), WHITE, 0.5)
    p["stick_knob"] = knob
    health = Canvas(32, 32)
    health.paint(disc(0, 0, 0.95), WHITE)
    health.paint(union(rect(-0.2, -0.62, 0.2, 0.62), rect(-0.62, -0.2, 0.62, 0.2)), RED)
    p["health"] = health
    corner = Canvas(32, 32)
    corner.paint(union(rect(-1, -1, 0.6, -0.6), rect(-1, -1, -0.6, 0.6)), WHITE)
    p["corner"] = corner
    p.update(bars())
    damage = Canvas(64, 32)
    damage.paint(lambda u, v: 0.55 <= math.hypot(u, (v - 1.6) / 2.0) <= 1.0 and v < 0.9, RED, 0.85)
    p["damage"] = damage
    arrow = Canvas(32, 32)
    arrow.paint(polygon([(0.0, -0.9), (0.75, 0.1), (0.25, 0.1), (0.25, 0.85), (-0.25, 0.85), (-0.25, 0.1),
                         (-0.75, 0.1)]), WHITE)
    p["arrow"] = arrow
    diamond = Canvas(32, 32)
    diamond.paint(minus(polygon([(0, -0.95), (0.95, 0), (0, 0.95), (-0.95, 0)]),
                        polygon([(0, -0.55), (0.55, 0), (0, 0.55), (-0.55, 0)])), AMBER)
    p["diamond"] = diamond
    target = Canvas(64, 64)
    target.paint(union(ring(0, 0, 0.72, 0.86), ring(0, 0, 0.28, 0.38), rect(-0.04, -1, 0.04, -0.45),
                       rect(-0.04, 0.45, 0.04, 1), rect(-1, -0.04, -0.45, 0.04), rect(0.45, -0.04, 1, 0.04)), RED)
    p["target"] = target
    grenade = Canvas(32, 32)
    grenade.paint(disc(0, 0.2, 0.62), OLIVE)
    grenade.paint(union(rect(-0.22, -0.7, 0.22, -0.35), rect(0.12, -0.75, 0.62, -0.62)), (60, 64, 60))
    grenade.paint(union(rect(-0.5, 0.05, 0.5, 0.12), rect(-0.04, -0.3, 0.04, 0.75)), (70, 88, 52))
    p["grenade"] = grenade
    badge = Canvas(32, 32)
    badge.paint(disc(0, 0, 0.95), (40, 110, 200))
    badge.paint(union(disc(0, -0.48, 0.14), rect(-0.12, -0.22, 0.12, 0.6)), WHITE)
    p["badge"] = badge
    skull = Canvas(32, 32)
    skull.paint(union(disc(0, -0.15, 0.68), rect(-0.38, 0.2, 0.38, 0.72)), WHITE)
    skull.paint(union(disc(-0.28, -0.12, 0.18), disc(0.28, -0.12, 0.18),
                      polygon([(0, 0.12), (0.1, 0.32), (-0.1, 0.32)]), rect(-0.06, 0.5, 0.06, 0.72)), DARK)
    p["skull"] = skull
    p["button_ladder"] = button(union(rect(-0.4, -0.6, -0.28, 0.6), rect(0.28, -0.6, 0.4, 0.6),
                                      rect(-0.28, -0.4, 0.28, -0.3), rect(-0.28, -0.05, 0.28, 0.05),
                                      rect(-0.28, 0.3, 0.28, 0.4)))
    # The context button's pictures of the campaign's special weapons: the
    # charges (two blocks strapped together with a fuse), the detonator (a
    # box with its plunger) and the air-strike designator (a rangefinder's
    # two lenses).
    p["button_c4"] = button(union(rect(-0.5, -0.2, -0.02, 0.45), rect(0.02, -0.2, 0.5, 0.45),
                                  rect(-0.55, 0.05, 0.55, 0.13), rect(-0.08, -0.5, 0.08, -0.2)), AMBER)
    p["button_detonator"] = button(union(rect(-0.42, -0.05, 0.42, 0.5), rect(-0.06, -0.45, 0.06, -0.05),
                                         rect(-0.32, -0.55, 0.32, -0.43)), AMBER)
    p["button_designator"] = button(union(disc(-0.26, 0.05, 0.22), disc(0.26, 0.05, 0.22),
                                          rect(-0.5, -0.3, 0.5, -0.1), rect(-0.1, 0.25, 0.1, 0.55)), AMBER)
    hull = union(rect(-0.55, -0.75, 0.55, 0.8), rect(-0.75, -0.8, -0.55, 0.85), rect(0.55, -0.8, 0.75, 0.85))
    turret = union(disc(0, 0.1, 0.34), rect(-0.07, -0.95, 0.07, 0.1))
    tank = Canvas(64, 64)
    tank.paint(hull, OLIVE)
    tank.paint(turret, (120, 140, 92))
    p["tank"] = tank
    # The tank position display: the hull and the turret turned apart, each
    # its own picture, 40 across.
    p["tank_hull"] = Canvas(40, 40)
    p["tank_hull"].paint(hull, OLIVE)
    p["tank_turret"] = Canvas(40, 40)
    p["tank_turret"].paint(turret, (120, 140, 92))
    # The squad mates' portraits, 32 across: the radio panel draws one 36
    # left of its text (its doubled picture 72 left on the iPad), and the ally panel's life bar, laid out under the
    # portrait's bottom edge (40 + 32 - 15 down, 2.4 times that on the iPad),
    # stays above the objectives panel (95, and 195 on the iPad).
    portrait = Canvas(32, 32)
    portrait.paint(rect(-1, -1, 1, 1), (60, 70, 60))
    portrait.paint(union(disc(0, -0.1, 0.42), polygon([(-0.8, 1), (-0.6, 0.45), (0.6, 0.45), (0.8, 1)])),
                   (214, 170, 130))
    portrait.paint(union(polygon([(-0.5, -0.25), (-0.45, -0.6), (0, -0.72), (0.45, -0.6), (0.5, -0.25)]),
                         polygon([(-0.8, 1), (-0.65, 0.5), (0.65, 0.5), (0.8, 1)])), OLIVE)
    p["portrait_brannock"] = portrait
    # Corporal Corvin: darker skin, a maroon beret, a moustache, the same
    # olive collar.
    corvin = Canvas(32, 32)
    corvin.paint(rect(-1, -1, 1, 1), (52, 58, 72))
    corvin.paint(union(disc(0, -0.05, 0.42), polygon([(-0.8, 1), (-0.6, 0.45), (0.6, 0.45), (0.8, 1)])),
                 (150, 104, 74))
    corvin.paint(polygon([(-0.5, -0.3), (-0.42, -0.62), (0.2, -0.74), (0.62, -0.5), (0.5, -0.3)]), (120, 30, 40))
    corvin.paint(rect(-0.22, 0.08, 0.22, 0.16), (50, 34, 26))
    corvin.paint(polygon([(-0.8, 1), (-0.65, 0.5), (0.65, 0.5), (0.8, 1)]), OLIVE)
    p["portrait_corvin"] = corvin
    p["scope"] = scope()
    p.update(ammo_icons())
    return p


def bars():
    """The bars of the vehicle and tank displays: the frames drawn at the
    display's place (the vehicle's with a health cross before its frame)
    and the fill the HUD stretches inside them, a solid strip with clear
    rows above and below so that the frame's rim stays in sight (the HUD
    tints it)."""
    def frame(canvas, x0, x1):
        """A frame over pixels x0 to x1 of the picture's width."""
        u0, u1 = x0 * 2.0 / canvas.w - 1.0, x1 * 2.0 / canvas.w - 1.0
        canvas.paint(rect(u0, -0.8, u1, 0.8), DARK, 0.6)
        canvas.paint(minus(rect(u0, -0.8, u1, 0.8), rect(u0 + 3.0 / canvas.w, -0.55, u1 - 3.0 / canvas.w, 0.55)),
                     WHITE, 0.9)
    # The tank's reload and heat bar: the fill from 7 to 108 (its 101
    # pixels drawn 7 right of the frame's place).
    charge = Canvas(116, 16)
    frame(charge, 5, 111)
    health = Canvas(128, 16)
    health.paint(union(rect(-0.985, -0.16, -0.735, 0.16), rect(-0.9, -0.7, -0.82, 0.7)), WHITE)
    # The vehicle's health bar: the fill from 20 to 121.
    frame(health, 18, 124)
    fill = Canvas(8, 16)
    fill.paint(rect(-1, -0.375, 1, 0.375), WHITE)
    return {"bar_frame": charge, "bar_health": health, "bar_fill": fill}


def scope():
    """The sniper rifle's scope: the lens's round window open onto the scene
    (transparent), its edge darkening into the black tube around it, fine
    cross hairs with heavier posts toward the rim, a gap at the centre."""
    c = Canvas(128, 128)
    black = (0, 0, 0)
    c.paint(minus(rect(-1, -1, 1, 1), disc(0, 0, 0.96)), black)
    c.paint(ring(0, 0, 0.84, 0.96), black, 0.45)
    c.paint(ring(0, 0, 0.92, 0.96), black, 0.6)
    c.paint(union(rect(-0.008, -0.96, 0.008, -0.05), rect(-0.008, 0.05, 0.008, 0.96),
                  rect(-0.96, -0.008, -0.05, 0.008), rect(0.05, -0.008, 0.96, 0.008)), black, 0.9)
    c.paint(union(rect(-0.03, -0.96, 0.03, -0.45), rect(-0.03, 0.45, 0.03, 0.96),
                  rect(-0.96, -0.03, -0.45, 0.03), rect(0.45, -0.03, 0.96, 0.03)), black)
    return c


def pixels(w, h, shape):
    """A shape given in a w x h picture's pixels, as a test in its units."""
    return lambda u, v: shape((u + 1.0) * w / 2.0, (v + 1.0) * h / 2.0)


def pixel_polygon(w, h, points):
    return polygon([(x * 2.0 / w - 1.0, y * 2.0 / h - 1.0) for x, y in points])


def shifted(w, h, shape, dx, dy):
    return lambda u, v: shape(u - dx * 2.0 / w, v - dy * 2.0 / h)


AMMO_ICON = (64, 24)
GUNMETAL = (70, 76, 82)


def ammo_icon(parts, details):
    """A 64 x 24 weapon picture of the ammunition display: a light
    silhouette over a soft dark shadow a pixel down and right, with darker
    details on it (the HUD tints it with the ammunition colour)."""
    w, h = AMMO_ICON
    body = union(*[pixel_polygon(w, h, points) for points in parts])
    c = Canvas(w, h)
    c.paint(shifted(w, h, body, 1.0, 1.0), DARK, 0.6)
    c.paint(body, (236, 238, 232))
    if details:
        c.paint(union(*[pixel_polygon(w, h, points) for points in details]), GUNMETAL)
    return c


def box(x0, y0, x1, y1):
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]


def ammo_icons():
    """The ammunition display's weapon pictures, muzzles to the right: an
    assault rifle, a pistol and a pair of hand grenades."""
    icons = {}
    icons["ammo_rifle"] = ammo_icon(
        [[(2, 9), (16, 7), (16, 14), (4, 18), (2, 18)],  # stock
         box(16, 6, 41, 13),  # receiver
         box(41, 7, 53, 12),  # handguard
         box(53, 8.5, 62, 10.5),  # barrel
         box(35, 3, 39, 6), box(57, 5, 59, 8.5),  # sights
         [(24, 13), (29, 13), (28, 20), (23, 20)],  # grip
         [(31, 13), (37, 13), (38, 21), (33, 22)]],  # magazine
        [box(18, 8, 34, 9.5), box(43, 9, 52, 10)])
    icons["ammo_pistol"] = ammo_icon(
        [box(17, 4, 47, 11),  # slide
         [(19, 11), (30, 11), (28, 22), (17, 22)],  # grip
         [(30, 11), (36, 11), (36, 15), (30, 16)],  # trigger guard
         box(44, 2.5, 46, 4)],  # front sight
        [box(20, 6, 44, 7), box(31, 12, 34, 14), [(21, 14), (27, 14), (26, 20), (20, 20)]])
    w, h = AMMO_ICON
    c = Canvas(w, h)
    bodies = union(*[disc((cx * 2.0 / w - 1.0) * w / h, 0.25, 0.6) for cx in (22.0, 42.0)])
    grenades = lambda u, v: bodies(u * w / h, v)
    tops = union(*[pixel_polygon(w, h, box(cx - 2.5, 3, cx + 2.5, 8)) for cx in (22.0, 42.0)])
    levers = union(*[pixel_polygon(w, h, [(cx + 2, 3), (cx + 8, 5), (cx + 8, 9), (cx + 2, 6)]) for cx in (22.0, 42.0)])
    c.paint(shifted(w, h, union(grenades, tops, levers), 1.0, 1.0), DARK, 0.6)
    c.paint(grenades, (236, 238, 232))
    c.paint(union(tops, levers), GUNMETAL)
    ridges = union(*[pixel_polygon(w, h, box(cx - 6, 14, cx + 6, 15)) for cx in (22.0, 42.0)],
                   *[pixel_polygon(w, h, box(cx - 0.5, 9, cx + 0.5, 21)) for cx in (22.0, 42.0)])
    c.paint(lambda u, v: grenades(u, v) and ridges(u, v), GUNMETAL)
    icons["ammo_grenades"] = c
    return icons


# The doubled pictures that "file2x" and "file_ipad" name, and the
# portraits' "icon2x" (drawn at half their size where doubled sprites are).
DOUBLED = ("button_fire", "crosshair", "bar_frame", "bar_health", "bar_fill", "tank_hull", "tank_turret",
           "button_skip", "portrait_brannock", "portrait_corvin")
# "2x" entries without an iPad picture: the reticle that widens is drawn
# with its top left 16 units a scale up and left of the screen's centre, so
# that its 32-unit picture, drawn at that scale from its top left, stands
# centred there on every screen.
NO_IPAD_FILE = ("Target1",)

# The 54 fixed entries in id order: (key, picture, form). A form is "bare"
# (a file reference), or a dictionary of keys written as they stand.
CENTRE = ".CenterX center .CenterY center"
SPRITES = (
    ("Aim", "button_aim", "bare"),
    ("Aimx2", "button_aim", CENTRE),
    ("ExitCover", "button_stand", "bare"),
    ("Crouch", "button_crouch", "bare"),
    ("StandUp", "button_stand", "bare"),
    ("StandUpx2", "button_stand", CENTRE),
    ("Target1", "crosshair", "2x"),
    ("Target2", "crosshair", CENTRE),
    ("Target3", "crosshair", CENTRE),
    ("Target4", "crosshair", CENTRE),
    ("IconHealth", "health", "bare"),
    ("TargetBinoculars", "target", CENTRE),
    ("Corner", "corner", "bare"),
    ("Pause", "button_pause", "bare"),
    ("RechargeBase", "bar_frame", "2x"),
    ("RechargeEnergy", "bar_fill", "2x"),
    ("VehicleHealthBase", "bar_health", "2x"),
    ("Damage", "damage", ".CenterX center .CenterY bottom"),
    ("ObjectiveArrow", "arrow", CENTRE),
    ("ObjectiveMark", "diamond", CENTRE),
    ("TutorialHighlight", "corner", ".width 32. .height 32."),
    ("AirStrike", "target", "bare"),
    ("AirStrikeLocked", "target", CENTRE),
    ("AirStrikeTargeting", "target", CENTRE + " .locked false"),
    ("StickBackground", "stick_ring", CENTRE),
    ("Stick", "stick_knob", CENTRE),
    ("StickPressed", "stick_knob", CENTRE),
    ("Grenade", "grenade", CENTRE),
    ("GrenadeReturnArrow", "arrow", CENTRE),
    ("GrenadeArrow", "arrow", CENTRE),
    ("RPG", "grenade", "bare"),
    ("AmmoArrowLeft", "arrow", CENTRE),
    ("AmmoArrowRight", "arrow", CENTRE),
    ("Fire", "button_fire", "2x"),
    ("FireGlow", "button_fire", "2x " + CENTRE),
    ("RedCorner", "corner", "bare"),
    ("BloodDamage", "damage", ".CenterX center .CenterY top"),
    ("HandGrenadeWeapon", "grenade", "bare"),
    ("Info", "badge", "bare"),
    ("TargetImpact", "crosshair", CENTRE),
    ("DeathZoneFrame", "corner", "bare"),
    ("Skull", "skull", "bare"),
    ("EnterLadder", "button_ladder", "bare"),
    ("ExitLadder", "button_ladder", ".CenterX right"),
    ("UseKnife", "button_fire", "bare"),
    ("TankPositionBody", "tank_hull", "2x " + CENTRE),
    ("TankPositionCannon", "tank_turret", "2x " + CENTRE + " .locked false"),
    ("TankIconCannonAmmo", "tank", "bare"),
    ("TankIconMGAmmo", "tank", "bare"),
    ("SkipButton", "button_skip", "2x"),
    ("CheckPoint", "diamond", CENTRE),
    ("PushNotificationIcon", "badge", "bare"),
    ("PushNotificationIconBackground", "badge", CENTRE),
    ("WeaponBackground", "corner", "bare"),
)

LAYOUT_KEYS = ("Pause", "Crouch", "LookAtStick", "ReloadWeapon", "SpecialWeapon", "HandGrenadeWeapon",
               "LeaveVehicle", "LeaveSpecialWeapon", "Aim", "Stick", "Fire", "FireB", "GetWeapon",
               "FireSpecialWeapon", "MovementStick", "Leave", "RoundsAmmo", "ChargeAmmo", "ChargeAmmoBar",
               "HeatAmmo", "HeatAmmoBar", "VehicleHealthBar", "CheckPoint", "Skip", "Knife", "TankPositionBody")

# Right-handed positions on the 480 x 320 screen: the fire side on the right,
# the movement stick on the left; weapon icons docked at the bottom or not.
RIGHT = {
    "Pause": (8, 8), "Crouch": (416, 176), "LookAtStick": (360, 200), "ReloadWeapon": (300, 270),
    "SpecialWeapon": (340, 140), "HandGrenadeWeapon": (300, 216), "LeaveVehicle": (408, 40),
    "LeaveSpecialWeapon": (408, 40), "Aim": (340, 256), "Stick": (64, 256), "Fire": (400, 240),
    "FireB": (408, 248), "GetWeapon": (208, 240), "MovementStick": (64, 256),
    "Leave": (408, 40), "RoundsAmmo": (312, 8), "ChargeAmmo": (338, 24), "ChargeAmmoBar": (290, 4),
    "HeatAmmo": (338, 24), "HeatAmmoBar": (290, 4), "VehicleHealthBar": (48, 12), "CheckPoint": (31, 103),
    "Skip": (366, 196), "Knife": (408, 248), "TankPositionBody": (158, 214),
}
# Nothing the HUD draws at a place of its own overlaps anything else but
# what the drawing rules put at one place (the leave buttons, the pick-up and
# the fire-special-weapon buttons, the knife that the fire button gives way
# to, drawn where the fire button stands). Right-handed on the 480 x 320
# screen:
# - the top edge: the pause button, the vehicle's health bar right of it
#   (a cross, then the bar's frame), the compass arrow in the middle (from
#   240 - 30 to 240 + 30, down to 59), the countdown under it (down to 92);
#   the rounds display at the top right in two rows (the counts and the
#   weapon, then the special weapon's and the grenades' counts, all left of
#   the leave button's column from y 40), or in a vehicle the reload or
#   heat bar from 290, its weapon under it (338 to 402, 24 to 88) with the
#   swap arrows at its top corners;
# - the right column: the leave button, the crouch button, the fire button
#   of methods B and C (and the knife at its place);
# - the objectives panel centred from y 95, its texts at most 296 wide
#   (THUDLayout), so clear of either hand's column; the ally's portrait
#   at the left edge from y 40 and under it the checkpoint's diamond;
# - the radio panel standing on the bottom edge's buttons, at most 60 high
#   (the portrait at 134, its text from 170 to 360), with the skip button
#   (its messages' tap) at its end, the tank's position display at its place
#   (it gives way to the radio);
# - the bottom edge: the movement stick of method C in the corner, the
#   context button in the middle, the aim button left of the fire button.
# Left-handed every control and display is mirrored (the displays drawn at
# their positions as boxes); the rounds display is drawn the other way round
# about its position (the weapon at the left), so its position there is its
# own: the weapon from 30, its swap area inside the screen.
LEFT = {"RoundsAmmo": (18, 8)}
# The displays drawn from their position to the right (phone pixels; twice
# as wide on the iPad, whose pictures are doubled): left-handed their boxes
# are mirrored, as a drawn control's.
DISPLAY_WIDTHS = {"ChargeAmmo": 64, "HeatAmmo": 64, "ChargeAmmoBar": 116, "HeatAmmoBar": 116,
                  "VehicleHealthBar": 128}
# The controls that stand at another control's place, entry for entry: the
# fire-special-weapon button is drawn at the pick-up button's place (the air
# strike is called from the context button and fired where it stood), so it
# takes that place, docked and not, and its touch box.
SAME_PLACE = {"FireSpecialWeapon": "GetWeapon"}
# Entries written in the other two forms: Docked/UnDocked and Position/Scale.
DOCKED = ("RoundsAmmo", "GetWeapon")
# On the iPad the rounds display draws the hand grenades and the special
# weapon's ammunition (each a sprite with its count 40 right and 22 below)
# at these controls' own places: right-handed they stand in a row under the
# display's counts (whose digits reach 100 pixels down), from its position
# (iPad pixels), docked or not as the
# display; left-handed they are mirrored as every drawn control. Their touch
# boxes lie round their sprites (IPAD_UNDER_ROUNDS_BOX from the sprite's top
# left), clear of the leave buttons' box on either hand.
IPAD_UNDER_ROUNDS = {"SpecialWeapon": (4, 100), "HandGrenadeWeapon": (84, 100)}
IPAD_UNDER_ROUNDS_BOX = (-12, -4, 56, 40)
SCALED = {"MovementStick": 1.0, "Stick": 1.0, "Fire": 1.2, "Aim": 0.9}
# With the iPad's controls centred, those below the middle stand 60 phone
# units higher, but for the bottom edge's middle: the aim and the context
# button stay under the radio panel.
STAY_AT_BOTTOM = ("Aim", "GetWeapon")


# Touch boxes of the controls a finger presses, on the 480 x 320 right-handed
# screen: (x, y, width, height) from the control's position, shared by the
# control methods A, B and C (the "Control" dictionary). The look stick and
# the fire tap area cover the right half; the movement stick is a circle of
# radius 56 round its position. No two boxes a finger presses overlap but
# those of buttons sharing a place (the leave-vehicle and leave-special-weapon
# buttons; the pick-up and fire-special-weapon buttons, SAME_PLACE): where
# both are offered at once the player input's order decides, the pick-up
# first.
# On the iPad a control drawn at its position keeps its box round its sprite:
# the position is scaled to the screen, the box's offset and size only as
# much as the sprite is drawn larger there (see tablet_factor).
TOUCH_BOXES = {
    "Pause": (-8, -8, 48, 48), "Crouch": (0, 0, 56, 56), "ReloadWeapon": (0, 0, 36, 48),
    "SpecialWeapon": (0, 0, 48, 32), "HandGrenadeWeapon": (0, 0, 36, 48), "LeaveVehicle": (0, 0, 56, 40),
    "LeaveSpecialWeapon": (0, 0, 56, 40), "Aim": (0, 0, 56, 56), "FireB": (0, 0, 72, 72),
    "GetWeapon": (0, 0, 64, 40), "Skip": (0, 0, 40, 40),
}
HALF_SCREEN = ("LookAtStick", "Fire")
STICK_RADIUS = 56


# The sprite each control is drawn with at its own position (a sprite of that
# size for the weapon pictures: the air-strike button at the pick-up place,
# the special weapon's own picture on the iPad); the controls of LAYOUT_SCALED
# are drawn at their layout scale, the others at 1.
DRAWN = {
    "Pause": "Pause", "Crouch": "Crouch", "Aim": "Aim", "FireB": "Fire", "GetWeapon": "AirStrike",
    "Leave": "ExitCover", "Skip": "SkipButton", "Knife": "UseKnife", "HandGrenadeWeapon": "HandGrenadeWeapon",
    "SpecialWeapon": "RPG", "MovementStick": "StickBackground", "CheckPoint": "CheckPoint",
}
LAYOUT_SCALED = ("FireB", "GetWeapon", "Knife", "CheckPoint", "MovementStick")


def mirror(position, width):
    return (width - position[0], position[1])


def drawn_extent(key, sizes, big):
    """Where a control's sprite lies from its position, in screen pixels:
    (left, right) offsets; (0, 0) for a control drawn otherwise."""
    if key not in DRAWN:
        return 0.0, 0.0
    sprite = DRAWN[key]
    picture, form = next((p, f) for k, p, f in SPRITES if k == sprite)
    # On the iPad a "2x" entry's own picture is the doubled one, drawn at its size.
    width = sizes[picture][0] * (2 if big and form.startswith("2x") else 1)
    pivot = width / 2.0 if "CenterX center" in form else (width if "CenterX right" in form else 0.0)
    scale = 1.0
    if key in LAYOUT_SCALED and key in SCALED:
        scale = SCALED[key] * (1.5 if big else 1.0)
    return -pivot * scale, (width - pivot) * scale


def mirror_drawn(key, position, sizes, big):
    """The left-handed screen position of a control drawn with a sprite: the
    sprite's box mirrored, so it stays over its mirrored touch box and on the
    screen (a left-aligned sprite mirrored as a point would hang off the
    edge); one that would reach past an edge is pulled in to it."""
    width = 1024 if big else 480
    x, y = scale_point(position[0], position[1], big)
    left, right = drawn_extent(key, sizes, big)
    mirrored = int(round(width - x - (left + right)))
    return min(max(mirrored, int(math.ceil(-left))), int(math.floor(width - right))), y


def scale_point(x, y, big):
    if big:
        return int(round(x * 1024.0 / 480.0)), int(round(y * 768.0 / 320.0))
    return x, y


# Controls pressed where another control's sprite is drawn.
PRESSED_AT = {"LeaveVehicle": "Leave", "LeaveSpecialWeapon": "Leave"}


def tablet_factor(key, sizes):
    """How much larger a control's sprite is drawn on the iPad than on the
    phone; None for a control not drawn at its position."""
    key = PRESSED_AT.get(key, key)
    if key not in DRAWN:
        return None
    small = drawn_extent(key, sizes, False)
    big = drawn_extent(key, sizes, True)
    return (big[1] - big[0]) / (small[1] - small[0])


def touch_box(x, y, w, h, left, big, corners=False, anchor=None, factor=None):
    """A box in screen pixels: scaled for the iPad first, then mirrored as a
    box for the left hand, so it stays on the screen. With `corners` it is
    written as its two corners (the look stick reads no "Size"). With an
    `anchor` (the control's position) and a `factor`, the iPad box is the
    phone's box round the scaled anchor, enlarged by the factor alone."""
    width = 1024 if big else 480
    if big and anchor is not None and factor is not None:
        ax, ay = scale_point(anchor[0], anchor[1], big)
        x0 = ax + int(round((x - anchor[0]) * factor))
        y0 = ay + int(round((y - anchor[1]) * factor))
        x1, y1 = x0 + int(round(w * factor)), y0 + int(round(h * factor))
    else:
        x0, y0 = scale_point(x, y, big)
        x1, y1 = scale_point(x + w, y + h, big)
    if left:
        x0, x1 = width - x1, width - x0
    if corners:
        return ".Control { .TopLeft [ %d %d ] .BottomRight [ %d %d ] }" % (x0, y0, x1, y1)
    return ".Control { .TopLeft [ %d %d ] .Size [ %d %d ] }" % (x0, y0, x1 - x0, y1 - y0)


def touch_area(key, position, left, big, sizes):
    """The touch dictionary of a control at its right-handed position; empty
    for a control no finger presses."""
    if key in TOUCH_BOXES:
        dx, dy, w, h = TOUCH_BOXES[key]
        return touch_box(position[0] + dx, position[1] + dy, w, h, left, big, anchor=position,
                         factor=tablet_factor(key, sizes))
    if key in HALF_SCREEN:
        return touch_box(240, 0, 240, 320, left, big, corners=key == "LookAtStick")
    if key == "MovementStick":
        width = 1024 if big else 480
        cx, cy = scale_point(position[0], position[1], big)
        if left:
            cx = width - cx
        radius = int(round(STICK_RADIUS * (1024.0 / 480.0 if big else 1.0)))
        return ".Control { .Position [ %d %d ] .Size %d }" % (cx, cy, radius)
    return ""


def layout_entry(key, position, width, height, big, touch="", screen=False):
    x, y = position if screen else scale_point(position[0], position[1], big)
    extra = (" " + touch) if touch else ""
    if key in DOCKED:
        # The docked pick-up icon (64 pixels high) stands on the screen's
        # bottom edge.
        docked = (x, height - 64) if key == "GetWeapon" else (x, y)
        undocked = (x, y + 30) if key == "RoundsAmmo" else (x, y)
        # The docked form (weapon icons along the bottom) is a control entry
        # of its own: drawn at scale 1, with the pick-up button's touch box
        # moved down to the bottom edge, over the icon.
        docked_touch = ""
        if key == "GetWeapon" and touch:
            box = re.match(r"\.Control \{ \.TopLeft \[ (\d+) (\d+) \] (\.Size \[ \d+ (\d+) \] .*)$", touch)
            docked_touch = " .Control { .TopLeft [ %s %d ] %s" % (box.group(1), height - int(box.group(4)), box.group(3))
        return "{ .Docked { .Position [ %d %d ] .Scale 1.%s } .UnDocked { .Position [ %d %d ] .Scale 1.%s } }" % (
            docked[0], docked[1], docked_touch, undocked[0], undocked[1], extra)
    if key in SCALED:
        return "{ .Position [ %d %d ] .Scale %.2f%s }" % (x, y, SCALED[key] * (1.5 if big else 1.0), extra)
    if touch:
        return "{ .Position [ %d %d ]%s }" % (x, y, extra)
    return "[ %d %d ]" % (x, y)


def layout_set(name, left, bottom, big, sizes):
    width, height = (1024, 768) if big else (480, 320)
    lines = ["        .%s {" % name]
    for name in LAYOUT_KEYS:
        key = SAME_PLACE.get(name, name)
        if big and key in IPAD_UNDER_ROUNDS:
            lines.append("            .%s %s" % (name, under_rounds_entry(key, left, sizes)))
            continue
        position = RIGHT[key]
        if big and not bottom and position[1] > 160 and key not in STAY_AT_BOTTOM:
            position = (position[0], position[1] - 60)
        touch = touch_area(key, position, left, big, sizes)
        if left and key in DRAWN:
            entry = layout_entry(key, mirror_drawn(key, position, sizes, big), width, height, big, touch, True)
        elif left and key in DISPLAY_WIDTHS:
            x, y = scale_point(position[0], position[1], big)
            mirrored = (width - x - DISPLAY_WIDTHS[key] * (2 if big else 1), y)
            entry = layout_entry(key, mirrored, width, height, big, touch, True)
        else:
            scaled = position
            if left:
                scaled = LEFT[key] if key in LEFT else mirror(position, 480)
            entry = layout_entry(key, scaled, width, height, big, touch)
        lines.append("            .%s %s" % (name, entry))
    lines.append("        }")
    return lines


def under_rounds_entry(key, left, sizes):
    """An iPad control drawn under the rounds display: Docked and UnDocked
    places that follow the display's, each with its touch box."""
    x, y = scale_point(RIGHT["RoundsAmmo"][0], RIGHT["RoundsAmmo"][1], True)
    dx, dy = IPAD_UNDER_ROUNDS[key]
    bx, by, bw, bh = IPAD_UNDER_ROUNDS_BOX
    picture = next(p for k, p, _ in SPRITES if k == DRAWN[key])
    forms = []
    for form, top in (("Docked", y + dy), ("UnDocked", y + 30 + dy)):
        sprite, box = x + dx, x + dx + bx
        if left:
            sprite, box = 1024 - sprite - sizes[picture][0], 1024 - box - bw
        forms.append(".%s { .Position [ %d %d ] .Control { .TopLeft [ %d %d ] .Size [ %d %d ] } }" %
                     (form, sprite, top, box, top + by, bw, bh))
    return "{ %s }" % " ".join(forms)


def picture_file(name, doubled=False):
    return '@"hud/tex/%s%s.bin"' % (name, "_2x" if doubled else "")


def sprite_entry(key, picture, form, big):
    if form == "bare":
        return "        .%s %s" % (key, picture_file(picture))
    extra = form
    files = ".file %s" % picture_file(picture)
    if form.startswith("2x"):
        extra = form[2:].strip()
        files += " .file2x %s" % picture_file(picture, True)
        if big and key not in NO_IPAD_FILE:
            files += " .file_ipad %s" % picture_file(picture, True)
    return "        .%s { %s%s }" % (key, files, (" " + extra) if extra else "")


def hud_file(big, sizes):
    kind = "iPad" if big else "iPhone"
    lines = ["// Generated by vdl/tools/contentgen (subject hud): the %s HUD's sprites, ally portraits" % kind,
             "// and touch-control layouts.", "{", "    .sprites {"]
    lines += [sprite_entry(key, picture, form, big) for key, picture, form in SPRITES]
    lines += ["    }", "    .allies_icons {",
              "        .brannock { .tags [ brannock sergeant ] .icon %s .icon2x %s }" % (
                  picture_file("portrait_brannock"), picture_file("portrait_brannock", True)),
              "        .corvin { .tags [ corvin corporal ] .icon %s .icon2x %s }" % (
                  picture_file("portrait_corvin"), picture_file("portrait_corvin", True)),
              "    }", "    .layouts {"]
    if big:
        for left in (False, True):
            for bottom in (True, False):
                name = "%sHanded_%s" % ("Left" if left else "Right", "Bottom" if bottom else "Centered")
                lines += layout_set(name, left, bottom, True, sizes)
    else:
        lines += layout_set("RightHanded", False, True, False, sizes)
        lines += layout_set("LeftHanded", True, True, False, sizes)
    lines += ["    }", "}", ""]
    return "\n".join(lines)


def doubled(canvas):
    """The picture at twice its size, each pixel four."""
    big = Canvas(canvas.w * 2, canvas.h * 2)
    w = canvas.w
    big.px = [list(p) for y in range(big.h) for p in canvas.px[(y // 2) * w:(y // 2 + 1) * w] for _ in (0, 1)]
    return big


def texture(canvas):
    return _graphics.texture("R8G8B8A8", canvas.w, [(4, canvas.rgba())], wrap="Clamp", filt="Linear",
                             height=canvas.h)


def generate():
    files = {}
    drawn = pictures()
    for name in sorted(drawn):
        files[TEX + name + ".txt"] = texture(drawn[name])
    for name in DOUBLED:
        files[TEX + name + "_2x.txt"] = texture(doubled(drawn[name]))
    sizes = {name: (canvas.w, canvas.h) for name, canvas in drawn.items()}
    files["iphone/data/hud.txt"] = hud_file(False, sizes)
    files["iphone/data/hud_ipad.txt"] = hud_file(True, sizes)
    return files
