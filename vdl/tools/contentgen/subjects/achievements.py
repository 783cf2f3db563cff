"""The achievement icons the game names by category and medal: a medal of
bronze, silver or gold with the category's emblem, small for the lists
("gui/tex/GR4_Ach_<category>_<level>_small.tex", and "_small_IPAD" at twice
the size), big for the pop-up ("sprites/GR4_Ach_<category>_<level>_Big.tex"),
and the emblem alone in white ("sprites/GR4_Ach_<category>_White.tex").
Pictures are drawn with the HUD's soft-edged canvas."""
import importlib.util
import math
import os

SUBJECT = "achievements"

_spec = importlib.util.spec_from_file_location(
    "contentgen_achievements_hud", os.path.join(os.path.dirname(os.path.abspath(__file__)), "hud.py"))
_hud = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_hud)

CATEGORIES = ["Campaign", "Technical", "Weapons", "Beret", "Kills", "Rogue", "Resist", "Cowboy"]
LEVELS = ["Bronze", "Silver", "Gold"]
# Face and rim colours of each medal.
MEDALS = {
    "Bronze": ((176, 110, 60), (112, 64, 30)),
    "Silver": ((196, 200, 206), (120, 126, 134)),
    "Gold": ((236, 190, 64), (150, 110, 20)),
}
INK = (40, 34, 30)
WHITE = (255, 255, 255)


def star(cx, cy, outer, inner, points=5):
    corners = []
    for i in range(points * 2):
        r = outer if i % 2 == 0 else inner
        a = -math.pi / 2 + i * math.pi / points
        corners.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return _hud.polygon(corners)


def emblem(category):
    """The category's emblem in picture units (about -0.55 to 0.55)."""
    d, r, p, u, m = _hud.disc, _hud.rect, _hud.polygon, _hud.union, _hud.minus
    if category == "Campaign":  # a flag on its pole
        return u(r(-0.42, -0.55, -0.32, 0.58), p([(-0.32, -0.55), (0.5, -0.34), (-0.32, -0.1)]))
    if category == "Technical":  # a sight
        return u(_hud.ring(0, 0, 0.34, 0.46), r(-0.05, -0.6, 0.05, 0.6), r(-0.6, -0.05, 0.6, 0.05))
    if category == "Weapons":  # a cartridge
        return u(d(0, -0.2, 0.2), r(-0.2, -0.2, 0.2, 0.42), r(-0.26, 0.42, 0.26, 0.56))
    if category == "Beret":  # a beret with its badge
        return m(u(p([(-0.6, 0.22), (-0.42, -0.22), (0.1, -0.42), (0.55, -0.2), (0.6, 0.22)]),
                   r(-0.6, 0.18, 0.6, 0.34)), d(-0.28, 0.0, 0.1))
    if category == "Kills":  # a skull
        return m(u(d(0, -0.1, 0.45), r(-0.24, 0.2, 0.24, 0.52)),
                 u(d(-0.18, -0.1, 0.12), d(0.18, -0.1, 0.12), r(-0.03, 0.3, 0.03, 0.52)))
    if category == "Rogue":  # a knife
        return u(p([(-0.08, 0.05), (0.08, 0.05), (0.08, -0.46), (0.0, -0.62), (-0.08, -0.46)]),
                 r(-0.24, 0.05, 0.24, 0.13), r(-0.06, 0.13, 0.06, 0.56))
    if category == "Resist":  # a shield
        return p([(-0.46, -0.5), (0.46, -0.5), (0.46, 0.05), (0.0, 0.58), (-0.46, 0.05)])
    if category == "Cowboy":  # a sheriff's star
        return u(star(0, 0.02, 0.58, 0.26), d(0, 0.02, 0.12))
    raise ValueError(category)


def medal(category, level, size):
    face, rim = MEDALS[level]
    c = _hud.Canvas(size, size)
    c.paint(_hud.disc(0, 0, 0.96), rim)
    c.paint(_hud.disc(0, 0, 0.84), face)
    c.paint(_hud.ring(0, 0, 0.72, 0.76), rim, 0.7)
    c.paint(emblem(category), INK)
    return c


def silhouette(category, size):
    c = _hud.Canvas(size, size)
    c.paint(emblem(category), WHITE)
    return c


def texture(canvas):
    return _hud.texture(canvas)


def generate():
    files = {}
    for category in CATEGORIES:
        files["sprites/GR4_Ach_%s_White.txt" % category] = texture(silhouette(category, 64))
        for level in LEVELS:
            big = texture(medal(category, level, 64))
            files["textures/gui/tex/GR4_Ach_%s_%s_small.txt" % (category, level)] = texture(
                medal(category, level, 32))
            files["textures/gui/tex/GR4_Ach_%s_%s_small_IPAD.txt" % (category, level)] = big
            files["sprites/GR4_Ach_%s_%s_Big.txt" % (category, level)] = big
    return files
