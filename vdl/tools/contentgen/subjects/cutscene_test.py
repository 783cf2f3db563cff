"""Test-only cutscene pieces under "tests/cutscenes/": camera clips of 2 s
and 3 s (60 and 90 samples at 30 per second, field of view and aspect ratio
on the node "Camera", as the animation subject's camera clip), and subtitle
files: "subtitles.bin" shows CUTSCENE_TEST_LINE1 from 1 s to 3 s and
CUTSCENE_TEST_LINE2 from 3 s to 5 s; "subtitles_gap.bin" shows them from 0 s
to 1 s and from 2 s to 4 s; "subtitles_odd.bin" holds times out of range.
The texts are in content/lang/texts.txt.
"cutscenes.bin" is a level's cutscene file: the sequence "intro" (a 2 s
shot and a 3 s shot over the arena's scenery, with its own fog and the
first subtitle file) and the sequence "outro" (one 2 s shot)."""
import importlib.util
import os

SUBJECT = "cutscene_test"
FOLDER = "iphone/tests/cutscenes/"

_spec = importlib.util.spec_from_file_location(
    "contentgen_cutscene_test_animation", os.path.join(os.path.dirname(os.path.abspath(__file__)), "animation.py"))
_anim = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_anim)

# (file, samples): the clip lasts samples / 30 seconds.
CLIPS = (("shot_2s", 60), ("shot_3s", 90))
SUBTITLES = (
    ("subtitles", ((1.0, 3.0, "CUTSCENE_TEST_LINE1"), (3.0, 5.0, "CUTSCENE_TEST_LINE2"))),
    ("subtitles_gap", ((0.0, 1.0, "CUTSCENE_TEST_LINE1"), (2.0, 4.0, "CUTSCENE_TEST_LINE2"))),
    # Times a user file may hold: negative, ending before it starts, past
    # 2^32 ms, and an end that would wrap a 32-bit start plus duration.
    ("subtitles_odd", ((-5.0, -1.0, "CUTSCENE_TEST_LINE1"), (3.0, 1.0, "CUTSCENE_TEST_LINE2"),
                       (1e30, 2e30, "CUTSCENE_TEST_LINE1"), (4294000.0, 4294967.0, "CUTSCENE_TEST_LINE2"))),
)


def camera_clip(seconds, samples):
    fov = [0.9 + 0.005 * k for k in range(samples)]
    aspect = [1.5] * samples
    header = "    .AnmHeader [\n%s\n    ]\n" % _anim.header_node("Camera", 0, -1, 1, [("fov", 0), ("aspectratio", 0)])
    data = "    .AnmData {\n        .fov %s\n        .aspectratio %s\n    }\n" % (
        _anim.channel("RawFloatSample", 4, _anim.floats(fov), [0]),
        _anim.channel("RawFloatSample", 4, _anim.floats(aspect), [0]))
    return ("// Test camera clip of %d s (generated).\n{\n" % seconds + _anim.properties(samples) + header + data +
            "}\n")


def _real(value):
    return _anim.fmt(value) if abs(value) < 1e9 else "%d." % int(value)


def subtitle_file(lines):
    entries = "\n".join("        { .start %s .end %s .message %s }" % (_real(start), _real(end), message)
                        for start, end, message in lines)
    return "// Test subtitles (generated).\n{\n    .subtitles [\n%s\n    ]\n}\n" % entries


def cutscene_file():
    shot = '{ .scene @"levels/arena/arena_scene.bin" .animation @"tests/cutscenes/%s.bin" }'
    intro = ('{ .name intro .camera cam .fog { .color [ 200. 100. 50. 255. ] .start 2. .end 20. }\n'
             '          .shots [ %s %s ]\n          .subtitles @"tests/cutscenes/subtitles.bin" }') % (
        shot % "shot_2s", shot % "shot_3s")
    outro = "{ .name outro .shots [ %s ] }" % (shot % "shot_2s")
    return "// Test cutscenes of a level (generated).\n{\n    .cutscenes [\n        %s\n        %s\n    ]\n}\n" % (
        intro, outro)


def generate():
    files = {}
    for name, samples in CLIPS:
        files[FOLDER + name + ".txt"] = camera_clip(samples // _anim.FPS, samples)
    for name, lines in SUBTITLES:
        files[FOLDER + name + ".txt"] = subtitle_file(lines)
    files[FOLDER + "cutscenes.txt"] = cutscene_file()
    return files
