"""The front end's pictures: the menu buttons' face (a brushed olive-steel
gradient under a lit top edge; stretched across each button), the check
box's two faces (an empty frame, and the frame with a yellow tick), the
padlock of locked levels, and each campaign level's picture on the Levels
screen and the loading screen ("gr4_loading_mission_N_image", 128 x 64, and
its iPad form at 256 x 128), each in its level's colours: the arena's sky,
brick wall and tiled stone floor; the village's houses and road at dawn; the
convoy's canyon; the fortress's battlements over snow at night. The title screen's pictures, drawn with
the HUD subject's soft-edged canvas: the game's emblem (a brass roundel with
a chevron and a star) and its white flash, and the three units the splash
reveals beside it, side on in dark olive with a brass rim: a helicopter, a
tank and a rifleman."""
import importlib.util
import math
import os

SUBJECT = "menu_art"

_spec = importlib.util.spec_from_file_location(
    "contentgen_graphics_objects_for_menu_art", os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                           "graphics_objects.py"))
_objects = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_objects)
texture = _objects.texture

_hud_spec = importlib.util.spec_from_file_location(
    "contentgen_hud_for_menu_art", os.path.join(os.path.dirname(os.path.abspath(__file__)), "hud.py"))
_hud = importlib.util.module_from_spec(_hud_spec)
_hud_spec.loader.exec_module(_hud)

BUTTON_W, BUTTON_H = 16, 32
CHECK_SIDE = 32
LOCK_SIDE = 32
LEVEL_W, LEVEL_H = 128, 64

# The arena's colours (subject level_demo's textures, as lit in game).
SKY_TOP, SKY_BOTTOM = (120, 150, 190), (170, 190, 210)
BRICK, MORTAR = (186, 62, 42), (226, 206, 168)
STONE, GROUT = (152, 142, 122), (92, 86, 74)


def mix(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def button_pixel(x, y):
    """RGBA of the button face: two lit rows, a gradient body, a dark foot."""
    if y < 2:
        return (214, 176, 64, 255)
    if y == BUTTON_H - 1:
        return (18, 20, 16, 255)
    body = mix((84, 90, 72), (34, 38, 30), (y - 2) / float(BUTTON_H - 3))
    # A faint brushed grain along x.
    grain = 6 if (x * 7 + y * 3) % 5 == 0 else 0
    return (body[0] + grain, body[1] + grain, body[2] + grain, 232)


def check_pixel(x, y, ticked):
    edge = min(x, y, CHECK_SIDE - 1 - x, CHECK_SIDE - 1 - y)
    if edge < 1:
        return (16, 16, 16, 255)
    if edge < 4:
        return (214, 176, 64, 255)
    if ticked:
        # A tick: a short stroke down to (13, 23), a long one up to (25, 8).
        if (7 <= x <= 13 and abs((y - 17) - (x - 7)) <= 2) or (13 <= x <= 25 and abs((23 - y) - (x - 13) * 15 / 12.0) <= 2.2):
            return (255, 214, 40, 255)
    return (28, 32, 26, 220)


def lock_pixel(x, y):
    """A grey padlock: a shackle arc over a body with a keyhole."""
    cx = LOCK_SIDE / 2.0 - 0.5
    if 14 <= y <= 29 and 6 <= x <= 25:
        if 13.5 <= x <= 17.5 and 18 <= y <= 24:
            return (30, 30, 34, 255)
        shade = 200 - (y - 14) * 4
        return (shade, shade, shade + 10, 255)
    dx, dy = x - cx, y - 14
    radius = (dx * dx + dy * dy) ** 0.5
    if y <= 14 and 6.5 <= radius <= 9.5:
        return (170, 170, 180, 255)
    return (0, 0, 0, 0)


def level_pixel(x, y, width, height):
    """The arena: sky, a brick wall band, then the stone floor whose tiles
    narrow towards the wall."""
    horizon = height * 5 // 16
    wall_top = height * 3 // 16
    if y < wall_top:
        return mix(SKY_TOP, SKY_BOTTOM, y / float(max(1, wall_top)))
    if y < horizon:
        course = (y - wall_top) * 4 // max(1, horizon - wall_top)
        row_y = (y - wall_top) * 4 % max(1, horizon - wall_top)
        brick_w = max(4, width // 12)
        offset = brick_w // 2 if course % 2 else 0
        if row_y == 0 or (x + offset) % brick_w == 0:
            return MORTAR
        return BRICK
    # Floor: depth from the horizon down; tiles of constant world size.
    depth = (y - horizon + 1) / float(height - horizon)
    world_y = 1.0 / depth
    world_x = (x - width / 2.0) / (width / 2.0) / depth
    if (world_y * 4.0) % 1.0 < 0.12 * depth + 0.04 or (world_x * 2.0) % 1.0 < 0.08:
        return mix(GROUT, SKY_BOTTOM, 0.25 * (1.0 - depth))
    return mix(STONE, SKY_BOTTOM, 0.3 * (1.0 - depth))


# The village at dawn (subject level_village): a pale gold sky, plaster
# houses under red tiled roofs, grass either side of the road.
DAWN_TOP, DAWN_BOTTOM = (150, 170, 200), (232, 210, 170)
PLASTER, ROOF, GRASS, ROAD = (214, 200, 172), (150, 58, 40), (86, 122, 58), (132, 118, 96)
# The convoy's canyon (subject level_convoy): ochre cliffs, a dusty road.
HAZE_TOP, HAZE_BOTTOM = (120, 160, 200), (214, 200, 176)
CLIFF, CLIFF_DARK, DUST = (176, 120, 72), (122, 80, 50), (168, 146, 110)
# The fortress at night in snow (subject level_fortress): a starry sky,
# grey masonry with its battlements, snow.
NIGHT_TOP, NIGHT_BOTTOM = (10, 14, 34), (40, 50, 84)
MASONRY, JOINT, SNOW = (110, 112, 120), (70, 72, 80), (206, 214, 230)


def floor_depth(y, horizon, height):
    return (y - horizon + 1) / float(height - horizon)


def village_pixel(x, y, width, height):
    """Houses along the skyline, roofs pitched over them, the road running
    into the distance between grass."""
    horizon = height * 9 // 16
    house_w = max(8, width // 5)
    u = x % house_w
    eave = height * 5 // 16
    ridge = eave - min(u, house_w - 1 - u) * height // (3 * house_w)
    if y < horizon:
        if y >= eave and u > 1:
            # A dark window in each house's face.
            if house_w // 3 <= u <= house_w // 3 + house_w // 5 and eave + 3 <= y <= eave + 6:
                return (60, 52, 44)
            return PLASTER
        if ridge <= y < eave and u > 0:
            return ROOF if (y - ridge) % 3 else mix(ROOF, (0, 0, 0), 0.3)
        return mix(DAWN_TOP, DAWN_BOTTOM, min(1.0, y / float(max(1, eave))))
    depth = floor_depth(y, horizon, height)
    road = abs(x - width / 2.0) < width * (0.06 + 0.3 * depth)
    return mix(ROAD if road else GRASS, DAWN_BOTTOM, 0.3 * (1.0 - depth))


def convoy_pixel(x, y, width, height):
    """Cliffs either side with strata, the road between them."""
    horizon = height * 7 // 16
    edge = abs(x - width / 2.0) / (width / 2.0)
    # The cliffs rise towards the picture's sides.
    top = int(horizon - edge * horizon * 1.1)
    if y < horizon:
        if y >= top and edge > 0.18:
            return CLIFF if (y + x // 6) % 5 else CLIFF_DARK
        return mix(HAZE_TOP, HAZE_BOTTOM, min(1.0, y / float(max(1, horizon))))
    depth = floor_depth(y, horizon, height)
    if abs(x - width / 2.0) < width * (0.04 + 0.35 * depth):
        # The road's worn tracks.
        return mix(DUST, (96, 84, 66), 0.4 if (x * 2 // 3) % 7 == 0 else 0.0)
    return mix(CLIFF_DARK, HAZE_BOTTOM, 0.35 * (1.0 - depth))


def fortress_pixel(x, y, width, height):
    """A wall of coursed stone with battlements under the night sky, snow
    before it."""
    horizon = height * 9 // 16
    wall_top = height * 4 // 16
    merlon = max(4, width // 16)
    crenel = (x // merlon) % 2 == 1
    if y < wall_top or (y < wall_top + 3 and crenel):
        if (x * 37 + y * 91) % 97 == 0:
            return (230, 230, 210)
        return mix(NIGHT_TOP, NIGHT_BOTTOM, y / float(max(1, wall_top + 3)))
    if y < horizon:
        course = (y - wall_top) // 4
        offset = merlon // 2 if course % 2 else 0
        if (y - wall_top) % 4 == 0 or (x + offset) % merlon == 0:
            return JOINT
        return MASONRY
    depth = floor_depth(y, horizon, height)
    return mix(SNOW, NIGHT_BOTTOM, 0.45 * (1.0 - depth))


# Each campaign level's picture, in the campaign's order.
LEVEL_PICTURES = (level_pixel, village_pixel, convoy_pixel, fortress_pixel)


# The title's colours: brass (clear of the main menu's gold, 214 176 64,
# by more than 8 a channel), the units' olive and their rim.
BRASS = (236, 198, 96)
DEEP = (26, 30, 24)
UNIT = (54, 64, 44)
EMBLEM_SIDE = 128
UNIT_SIDE = 64


def grown(shape, by):
    """The shape and its copies moved `by` in the eight directions: an
    outline once the shape itself is painted over it."""
    moves = [(dx * by, dy * by) for dx in (-1, 0, 1) for dy in (-1, 0, 1)]
    return _hud.union(*[_hud.bounded(lambda u, v, dx=dx, dy=dy: shape(u - dx, v - dy),
                                     shape.bounds[0] + dx, shape.bounds[1] + dy, shape.bounds[2] + dx,
                                     shape.bounds[3] + dy) for dx, dy in moves])


def star(cx, cy, outer, inner):
    points = []
    for k in range(10):
        angle = -math.pi / 2 + k * math.pi / 5
        r = outer if k % 2 == 0 else inner
        points.append((cx + r * math.cos(angle), cy + r * math.sin(angle)))
    return _hud.polygon(points)


def emblem_shapes():
    """(shape, colour) of the emblem, painted in order."""
    chevron = _hud.polygon([(-0.52, -0.18), (-0.3, -0.18), (0.0, 0.34), (0.3, -0.18), (0.52, -0.18), (0.0, 0.62)])
    return [(_hud.disc(0, 0, 0.98), DEEP), (_hud.ring(0, 0, 0.8, 0.94), BRASS), (_hud.ring(0, 0, 0.72, 0.76), BRASS),
            (chevron, BRASS), (star(0, -0.45, 0.22, 0.09), BRASS)]


def emblem(flash):
    canvas = _hud.Canvas(EMBLEM_SIDE, EMBLEM_SIDE)
    for shape, colour in emblem_shapes():
        canvas.paint(shape, (255, 255, 255) if flash else colour)
    return canvas


def helicopter():
    body = _hud.union(_hud.disc(-0.12, 0.08, 0.34), _hud.polygon([(-0.1, -0.08), (0.9, 0.0), (0.9, 0.1), (-0.1, 0.3)]),
                      _hud.polygon([(0.78, -0.22), (0.92, -0.22), (0.94, 0.1), (0.84, 0.1)]),
                      _hud.rect(-0.16, -0.34, -0.06, -0.22), _hud.rect(-0.9, -0.4, 0.7, -0.33),
                      _hud.rect(-0.42, 0.4, -0.36, 0.56), _hud.rect(0.1, 0.36, 0.16, 0.56),
                      _hud.rect(-0.62, 0.56, 0.38, 0.62))
    canopy = _hud.disc(-0.28, 0.0, 0.16)
    return body, [(canopy, (120, 150, 170))]


def tank():
    hull = _hud.union(_hud.polygon([(-0.86, 0.12), (0.86, 0.12), (0.7, 0.42), (-0.72, 0.42)]),
                      _hud.polygon([(-0.4, -0.2), (0.32, -0.2), (0.42, 0.12), (-0.5, 0.12)]),
                      _hud.rect(0.3, -0.12, 0.98, -0.04), _hud.rect(-0.9, 0.42, 0.9, 0.62),
                      _hud.rect(-0.14, -0.32, 0.0, -0.2))
    wheels = [(_hud.disc(x, 0.52, 0.08), (30, 34, 28)) for x in (-0.66, -0.33, 0.0, 0.33, 0.66)]
    return hull, wheels


def rifleman():
    """A rifleman side on, facing right, his rifle raised to the shoulder."""
    figure = _hud.union(_hud.disc(-0.06, -0.6, 0.15),
                        _hud.polygon([(-0.26, -0.7), (0.14, -0.74), (0.2, -0.62), (-0.3, -0.58)]),
                        _hud.polygon([(-0.28, -0.42), (0.14, -0.42), (0.12, 0.16), (-0.26, 0.16)]),
                        _hud.polygon([(-0.26, 0.14), (-0.08, 0.14), (-0.18, 0.92), (-0.36, 0.92)]),
                        _hud.polygon([(-0.04, 0.14), (0.12, 0.14), (0.3, 0.92), (0.12, 0.92)]),
                        _hud.polygon([(-0.06, -0.4), (0.34, -0.34), (0.32, -0.24), (-0.08, -0.26)]),
                        _hud.polygon([(-0.3, -0.38), (0.94, -0.42), (0.94, -0.35), (-0.3, -0.3)]),
                        _hud.polygon([(-0.34, -0.42), (-0.12, -0.42), (-0.12, -0.22), (-0.36, -0.26)]),
                        _hud.rect(0.22, -0.34, 0.3, -0.16))
    return figure, []


def unit(shapes):
    """A unit's silhouette with a brass rim, details over it."""
    figure, details = shapes
    canvas = _hud.Canvas(UNIT_SIDE, UNIT_SIDE)
    canvas.paint(grown(figure, 0.06), BRASS)
    canvas.paint(figure, UNIT)
    for shape, colour in details:
        canvas.paint(shape, colour)
    return canvas


def searching():
    """A searching sign for a rotating icon: eight dots round a ring, the
    leading one brass and opaque, the others fading behind it."""
    canvas = _hud.Canvas(32, 32)
    for k in range(8):
        angle = -math.pi / 2 + k * math.pi / 4
        canvas.paint(_hud.disc(0.66 * math.cos(angle), 0.66 * math.sin(angle), 0.2), BRASS, 1.0 - k * 0.11)
    return canvas


def rgba(pixels):
    return b"".join(bytes(p) for p in pixels)


def rgb(pixels):
    return b"".join(bytes(p[:3]) for p in pixels)


def generate():
    files = {}
    button = [button_pixel(x, y) for y in range(BUTTON_H) for x in range(BUTTON_W)]
    files["iphone/gui/tex/menu_button.txt"] = texture("R8G8B8A8", BUTTON_W, [(4, rgba(button))], wrap="Clamp",
                                                      filt="Linear", height=BUTTON_H)
    for name, ticked in (("check_off", False), ("check_on", True)):
        # The iPad's pictures are twice the phone's: each texel four.
        for suffix, scale in (("", 1), ("_ipad", 2)):
            side = CHECK_SIDE * scale
            pixels = [check_pixel(x // scale, y // scale, ticked) for y in range(side) for x in range(side)]
            files["iphone/gui/tex/%s%s.txt" % (name, suffix)] = texture("R8G8B8A8", side, [(4, rgba(pixels))],
                                                                       wrap="Clamp", filt="Linear")
    lock = [lock_pixel(x, y) for y in range(LOCK_SIDE) for x in range(LOCK_SIDE)]
    files["iphone/gui/tex/lock.txt"] = texture("R8G8B8A8", LOCK_SIDE, [(4, rgba(lock))], wrap="Clamp", filt="Linear")
    for number, picture in enumerate(LEVEL_PICTURES, 1):
        for suffix, scale in (("", 1), ("_IPAD", 2)):
            width, height = LEVEL_W * scale, LEVEL_H * scale
            pixels = [picture(x, y, width, height) for y in range(height) for x in range(width)]
            files["textures/gui/tex/gr4_loading_mission_%d_image%s.txt" % (number, suffix)] = texture(
                "R8G8B8", width, [(3, rgb(pixels))], wrap="Clamp", filt="Linear", height=height)
    for name, canvas in (("title_emblem", emblem(False)), ("title_emblem_flash", emblem(True)),
                         ("title_helicopter", unit(helicopter())), ("title_tank", unit(tank())),
                         ("title_rifleman", unit(rifleman())), ("searching", searching())):
        files["iphone/gui/tex/%s.txt" % name] = _hud.texture(canvas)
    return files
