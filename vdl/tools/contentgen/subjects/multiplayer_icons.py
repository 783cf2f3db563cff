"""The pictures the multiplayer tables and pop-ups name: the found-games
table's setting icons ("gui/tex/gr4_timer_*", "gr4_killer_*", "gr4_aim_*",
each with an "_IPAD" form at twice the size) and scenario pictures
("gr4_multiplayer_scenarioNN"), the kill feed's weapon and headshot
pictures ("gr4_multiplayer_WP_*_Small", with "_iPad" forms), the lobby's
and the weapon chooser's weapon pictures ("gr4_multiplayer_WP_*_Big", with
"_2x" forms for iPads and double-resolution sprites), the lobby
tables' ready mark
("gr4_ready_mark", a green tick), the leaderboard's row bars (a whole row of
its table each), the default
profile picture of a friend, and the friend-request notice's icon and box
("sprites/Friend_request_*", with "_x2" forms for double-resolution
sprites). Drawn with the HUD's soft-edged canvas."""
import importlib.util
import math
import os

SUBJECT = "multiplayer_icons"
TEX = "textures/gui/tex/"

_spec = importlib.util.spec_from_file_location(
    "contentgen_multiplayer_hud", os.path.join(os.path.dirname(os.path.abspath(__file__)), "hud.py"))
_hud = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_hud)

d, r, p, u, m, ring = _hud.disc, _hud.rect, _hud.polygon, _hud.union, _hud.minus, _hud.ring
WHITE = (255, 255, 255)
DARK = (24, 28, 32)
AMBER = (250, 190, 60)
RED = (210, 46, 36)
GREEN = (90, 200, 80)
GREY = (150, 150, 150)
SKIN = (222, 178, 140)
OLIVE = (92, 112, 66)
# Limits the icons' indices stand for (time in minutes, kills).
LIMITS = ["off", "2", "5", "10", "15", "30"]
SCENARIOS = 4


def slash():
    return p([(-0.62, 0.5), (0.5, -0.62), (0.62, -0.5), (-0.5, 0.62)])


def pie(fraction, radius):
    """A pie slice from twelve o'clock, clockwise (v is down)."""
    def inside(x, y):
        if x * x + y * y > radius * radius:
            return False
        angle = math.atan2(x, -y) % (2 * math.pi)
        return angle <= fraction * 2 * math.pi
    return inside


def badge(face, rim):
    c = _hud.Canvas(32, 32)
    c.paint(d(0, 0, 0.96), DARK, 0.8)
    c.paint(ring(0, 0, 0.8, 0.96), rim)
    c.paint(d(0, 0, 0.8), face, 0.35)
    return c


def timer(limit):
    c = badge(DARK, WHITE)
    if limit == "off":
        c.paint(u(r(-0.06, -0.62, 0.06, 0.0), r(-0.06, -0.06, 0.42, 0.06)), WHITE)
        c.paint(slash(), RED)
    else:
        c.paint(pie(int(limit) / 30.0, 0.7), AMBER)
        c.paint(r(-0.06, -0.7, 0.06, 0.0), WHITE)
    return c


def skull():
    return m(u(d(0, -0.12, 0.42), r(-0.22, 0.16, 0.22, 0.46)),
             u(d(-0.17, -0.12, 0.11), d(0.17, -0.12, 0.11), r(-0.03, 0.26, 0.03, 0.46)))


def killer(limit):
    c = badge(DARK, RED)
    if limit == "off":
        c.paint(skull(), GREY)
        c.paint(slash(), RED)
    else:
        c.paint(ring(0, 0, 0.6, 0.76), DARK)
        c.paint(m(pie(int(limit) / 30.0, 0.76), d(0, 0, 0.6)), RED)
        c.paint(skull(), WHITE)
    return c


def aim(on):
    colour = GREEN if on else GREY
    c = badge(DARK, colour)
    cross = u(ring(0, 0, 0.34, 0.46), r(-0.05, -0.66, 0.05, -0.2), r(-0.05, 0.2, 0.05, 0.66),
              r(-0.66, -0.05, -0.2, 0.05), r(0.2, -0.05, 0.66, 0.05), d(0, 0, 0.08))
    c.paint(cross, colour)
    if not on:
        c.paint(slash(), RED)
    return c


def scenario(number):
    """A 64 x 32 landscape of the level: sky, ground and the level's
    buildings, each level its own colours and skyline."""
    skies = [(120, 170, 220), (230, 150, 90), (90, 110, 150), (200, 210, 220)]
    grounds = [(110, 120, 70), (170, 130, 80), (70, 80, 60), (220, 225, 230)]
    c = _hud.Canvas(64, 32)
    c.paint(r(-1, -1, 1, 1), skies[(number - 1) % len(skies)])
    c.paint(r(-1, 0.35, 1, 1), grounds[(number - 1) % len(grounds)])
    for i in range(4):
        x = -0.85 + i * 0.45 + 0.05 * number
        top = -0.2 - 0.25 * ((i * 7 + number * 3) % 4)
        c.paint(r(x, top, x + 0.3, 0.4), DARK, 0.85)
        c.paint(r(x + 0.06, top + 0.15, x + 0.12, top + 0.3), AMBER, 0.8)
    c.paint(u(r(-1, -1, 1, -0.92), r(-1, 0.92, 1, 1), r(-1, -1, -0.97, 1), r(0.97, -1, 1, 1)), WHITE, 0.8)
    return c


def ready_mark():
    c = _hud.Canvas(16, 16)
    c.paint(p([(-0.78, 0.02), (-0.5, -0.26), (-0.18, 0.08), (0.5, -0.7), (0.8, -0.42), (-0.18, 0.66)]), GREEN)
    return c


def bar(colour, alpha, line, width, height):
    """A row bar of the leaderboard's table, drawn at its own size behind a
    whole row: the fill, and a line along its lower edge."""
    c = _hud.Canvas(width, height)
    c.paint(r(-1, -1, 1, 1), colour, alpha)
    c.paint(r(-1, 1 - 4.0 / height, 1, 1), line)
    return c


def portrait():
    c = _hud.Canvas(32, 32)
    c.paint(r(-1, -1, 1, 1), (60, 70, 80))
    c.paint(p([(-0.9, 1.0), (-0.7, 0.45), (0.7, 0.45), (0.9, 1.0)]), OLIVE)
    c.paint(d(0, -0.05, 0.42), SKIN)
    c.paint(m(d(0, -0.2, 0.5), r(-1, -0.12, 1, 1)), OLIVE)
    c.paint(r(-0.56, -0.2, 0.56, -0.1), (70, 86, 50))
    c.paint(u(d(-0.15, 0.02, 0.05), d(0.15, 0.02, 0.05)), DARK)
    return c


def friend_icon(size):
    c = _hud.Canvas(size, size)
    c.paint(d(0, 0, 0.96), (40, 90, 170))
    c.paint(ring(0, 0, 0.84, 0.96), WHITE)
    c.paint(u(d(-0.12, -0.2, 0.24), p([(-0.56, 0.6), (-0.4, 0.12), (0.16, 0.12), (0.32, 0.6)])), WHITE)
    c.paint(u(r(0.38, -0.08, 0.5, 0.36), r(0.22, 0.08, 0.66, 0.2)), AMBER)
    return c


def friend_box(width, height):
    c = _hud.Canvas(width, height)
    edge_u, edge_v = 4.0 / width, 4.0 / height
    c.paint(r(-1, -1, 1, 1), AMBER)
    c.paint(r(-1 + edge_u, -1 + edge_v, 1 - edge_u, 1 - edge_v), DARK, 0.9)
    return c


def kill_pistol():
    """The kill feed's pistol: a side view, muzzle to the right."""
    c = _hud.Canvas(32, 16)
    c.paint(u(r(-0.7, -0.55, 0.8, -0.1), p([(-0.62, -0.1), (-0.2, -0.1), (-0.35, 0.8), (-0.8, 0.8)]),
              ring(-0.02, 0.05, 0.1, 0.2)), WHITE)
    return c


STEEL = (172, 180, 188)
STEEL_LIGHT = (220, 226, 232)
GUNMETAL = (96, 104, 114)
WALNUT = (128, 84, 52)


def lobby_pistol():
    """The lobby's and the weapon chooser's pistol: a steel slide over a
    darker frame, a walnut grip, the trigger in its guard, muzzle to the
    right, on a dark plate so that it reads over the table's light cells."""
    c = _hud.Canvas(36, 20)
    c.paint(r(-1, -1, 1, 1), DARK, 0.8)
    c.paint(u(r(-0.55, -0.14, 0.7, 0.1), r(0.82, -0.5, 0.9, -0.24)), GUNMETAL)
    c.paint(m(p([(-0.22, 0.06), (0.24, 0.06), (0.2, 0.58), (-0.14, 0.58)]),
              p([(-0.1, 0.06), (0.12, 0.06), (0.1, 0.36), (-0.04, 0.36)])), GUNMETAL)
    c.paint(r(-0.03, 0.08, 0.04, 0.34), STEEL_LIGHT)
    c.paint(p([(-0.64, 0.02), (-0.2, 0.02), (-0.32, 0.86), (-0.82, 0.86)]), WALNUT)
    c.paint(r(-0.6, 0.3, -0.36, 0.38), (90, 58, 36))
    c.paint(r(-0.76, -0.62, 0.82, -0.12), STEEL)
    c.paint(r(-0.76, -0.62, 0.82, -0.5), STEEL_LIGHT)
    c.paint(u(r(-0.66, -0.46, -0.62, -0.18), r(-0.56, -0.46, -0.52, -0.18), r(-0.46, -0.46, -0.42, -0.18)),
            GUNMETAL)
    c.paint(u(r(0.66, -0.8, 0.76, -0.62), r(-0.74, -0.78, -0.62, -0.62)), GUNMETAL)
    return c


def kill_headshot():
    """The kill feed's headshot: a skull in a crosshair."""
    c = _hud.Canvas(16, 16)
    c.paint(u(ring(0, 0, 0.78, 0.92), r(-0.05, -1, 0.05, -0.55), r(-0.05, 0.55, 0.05, 1),
              r(-1, -0.05, -0.55, 0.05), r(0.55, -0.05, 1, 0.05)), RED)
    c.paint(skull(), WHITE)
    return c


def texture(canvas):
    return _hud.texture(canvas)


def pictures():
    """Every picture by its file name without folder and extension."""
    drawn = {}

    def both(name, canvas):
        drawn[name] = canvas
        drawn[name + "_IPAD"] = _hud.doubled(canvas)

    for limit in LIMITS:
        both("gr4_timer_" + limit, timer(limit))
        both("gr4_killer_" + limit, killer(limit))
    both("gr4_aim_off", aim(False))
    both("gr4_aim_on", aim(True))
    for number in range(1, SCENARIOS + 1):
        both("gr4_multiplayer_scenario%02d" % number, scenario(number))
    drawn["gr4_ready_mark"] = ready_mark()
    for name, canvas in (("gr4_multiplayer_WP_pistol_Small", kill_pistol()),
                         ("gr4_multiplayer_WP_headshot_Small", kill_headshot())):
        drawn[name] = canvas
        drawn[name + "_iPad"] = _hud.doubled(canvas)
    pistol = lobby_pistol()
    drawn["gr4_multiplayer_WP_pistol_Big"] = pistol
    drawn["gr4_multiplayer_WP_pistol_Big_2x"] = _hud.doubled(pistol)
    # As wide as the table's three columns (62 + 280 + 100), as high as its
    # title row (23) and its other rows (20).
    both("gr4_multiplayer_LeaderBoard_yellow_Bar", bar(AMBER, 1.0, (180, 130, 30), 442, 23))
    both("gr4_multiplayer_LeaderBoard_Black_Bar", bar(DARK, 0.8, (70, 70, 70), 442, 20))
    corvin = portrait()
    drawn["GR4_Multi_Profile_icon_Corvin"] = corvin
    drawn["GR4_Multi_Profile_icon_Corvin_ipad"] = _hud.doubled(corvin)
    drawn["Friend_request_icon"] = friend_icon(40)
    drawn["Friend_request_icon_x2"] = friend_icon(80)
    drawn["Friend_request_background"] = friend_box(160, 28)
    drawn["Friend_request_background_x2"] = friend_box(320, 56)
    return drawn


def generate():
    files = {}
    for name, canvas in sorted(pictures().items()):
        folder = "sprites/" if name.startswith("Friend_request_") else TEX
        files[folder + name + ".txt"] = texture(canvas)
    return files
