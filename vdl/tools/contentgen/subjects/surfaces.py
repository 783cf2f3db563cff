"""The campaign's surfaces beyond the arena's (subject level_demo keeps
stone, brick, planks and the ammunition box's boards): grass, sand, the
dirt road, rock, concrete, steel plate, sandbags, wooden slats, camouflage
netting, roof tiles, plaster, water, snow and a fort's masonry, each an 8 x 8 texture
"levels/surfaces/<kind>.bin" drawn by the levels' shared texel pictures
(_levels.texels)."""
import importlib.util
import os

SUBJECT = "surfaces"

_spec = importlib.util.spec_from_file_location(
    "contentgen_surfaces_levels", os.path.join(os.path.dirname(os.path.abspath(__file__)), "_levels.py"))
_levels = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_levels)


def generate():
    return {"iphone/levels/surfaces/%s.txt" % kind: _levels.texture(_levels.texels(kind))
            for kind in _levels.CAMPAIGN_SURFACES}
