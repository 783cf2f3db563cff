"""The pictures the GUI widgets and the match's score table draw when a
screen names none of its own (their defaults in the code): the check box
unticked and ticked ("gui/tex/gr4_multiplayer_login_remember_off.tex",
"_on"), the small menu arrows pointing right, left, up and down
("gui/tex/gr4_main_menu_little_arrow*.tex"), the icon grid's yellow tick
over the chosen icon ("gui/tex/gr4_multiplayer_yellow_checker.tex"), and the
score table's rows: three shades of each team's colour (blue for the
Americans, red for the Russians), the yellow title bars and the free-for-all
row, each with its "_iPAD" form at twice the size. Pictures are drawn with
the HUD's soft-edged canvas (subject hud)."""
import importlib.util
import os

SUBJECT = "gui_widgets"
TEX = "textures/gui/tex/"

_spec = importlib.util.spec_from_file_location(
    "contentgen_gui_widgets_hud", os.path.join(os.path.dirname(os.path.abspath(__file__)), "hud.py"))
_hud = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_hud)

FRAME = (210, 214, 220)
FILL = (34, 40, 48)
TICK = (250, 200, 40)


def check_box(ticked):
    """A 24 x 24 rounded box, light frame on a dark fill; ticked, a yellow
    tick inside."""
    c = _hud.Canvas(24, 24)
    c.paint(_hud.rect(-0.9, -0.9, 0.9, 0.9), FRAME)
    c.paint(_hud.rect(-0.72, -0.72, 0.72, 0.72), FILL)
    if ticked:
        c.paint(tick_shape(), TICK)
    return c


def tick_shape():
    """A tick in the picture's units, its short stroke down to the bottom
    left of the centre, the long one up to the top right."""
    return _hud.union(_hud.polygon([(-0.55, 0.0), (-0.35, -0.2), (-0.1, 0.1), (-0.1, 0.45)]),
                      _hud.polygon([(-0.1, 0.45), (-0.3, 0.25), (0.4, -0.55), (0.6, -0.35)]))


def checker():
    c = _hud.Canvas(24, 24)
    c.paint(tick_shape(), TICK)
    return c


# Each arrow's three corners, pointing right; the others turn them.
ARROW = [(-0.5, -0.7), (0.6, 0.0), (-0.5, 0.7)]
TURNS = {"": lambda u, v: (u, v), "_left": lambda u, v: (-u, v), "_up": lambda u, v: (v, -u),
         "_down": lambda u, v: (v, u)}


def arrow(turn):
    c = _hud.Canvas(16, 16)
    c.paint(_hud.polygon([turn(u, v) for u, v in ARROW]), FRAME)
    return c


# The score table's rows: as wide as its columns (25 + 175 + 67 + 67 for a
# team, 30 + 215 + 80 + 80 for all), 22 high, shading down from the top.
TEAM_WIDTH = 336
ALL_WIDTH = 408
ROW_HEIGHT = 22
TEAMS = {"American": (40, 78, 140), "Russian": (140, 40, 38)}
SHADES = (1.0, 0.8, 0.62)
YELLOW = (228, 178, 40)
GREY = (70, 74, 80)


def bar(width, colour):
    c = _hud.Canvas(width, ROW_HEIGHT)
    c.paint(_hud.rect(-1.0, -1.0, 1.0, 1.0), colour, 0.85)
    c.paint(_hud.rect(-1.0, 0.8, 1.0, 1.0), tuple(int(v * 0.6) for v in colour))
    return c


def pictures():
    p = {"gr4_multiplayer_login_remember_off": check_box(False),
         "gr4_multiplayer_login_remember_on": check_box(True),
         "gr4_multiplayer_yellow_checker": checker()}
    for suffix, turn in TURNS.items():
        p["gr4_main_menu_little_arrow" + suffix] = arrow(turn)
    return p


def score_bars():
    """name -> (phone picture, its iPad name)."""
    bars = {}
    for team, colour in sorted(TEAMS.items()):
        for number, shade in enumerate(SHADES, 1):
            name = "gr4_multiplayer_Score_TeamDeathMatch_%s_Bar%02d" % (team, number)
            bars[name] = (bar(TEAM_WIDTH, tuple(int(v * shade) for v in colour)), name + "_iPAD")
    bars["gr4_multiplayer_Score_TeamDeathMatch_yellow_Bar"] = (bar(TEAM_WIDTH, YELLOW),
                                                               "gr4_multiplayer_Score_TeamDeathMatch_yellow_Bar_iPAD")
    bars["gr4_multiplayer_Score_Free4All_yellow_Bar"] = (bar(ALL_WIDTH, YELLOW),
                                                         "gr4_multiplayer_Score_Free4All_yellow_Bar_IPAD")
    bars["gr4_multiplayer_Score_Free4All_Bar01"] = (bar(ALL_WIDTH, GREY), "gr4_multiplayer_Score_Free4All_Bar01_IPAD")
    return bars


def generate():
    files = {}
    for name, canvas in sorted(pictures().items()):
        files[TEX + name + ".txt"] = _hud.texture(canvas)
    for name, (canvas, big) in sorted(score_bars().items()):
        files[TEX + name + ".txt"] = _hud.texture(canvas)
        files[TEX + big + ".txt"] = _hud.texture(_hud.doubled(canvas))
    return files
