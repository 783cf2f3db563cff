"""Fixed-count lists, bit accessors and shared tags in the record generator."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
GENERATOR = os.path.join(HERE, "tdfgen.py")


def generate(files, main):
    """Writes the schema files, runs the generator on MAIN; (status, stderr, header text)."""
    with tempfile.TemporaryDirectory() as folder:
        for name, text in files.items():
            with open(os.path.join(folder, name + ".tdfs"), "w", encoding="utf-8") as handle:
                handle.write(text)
        path = os.path.join(folder, main + ".tdfs")
        result = subprocess.run([sys.executable, GENERATOR, "--out", os.path.join(folder, "out"), path],
                                capture_output=True, text=True)
        header = ""
        if result.returncode == 0:
            with open(os.path.join(folder, "out", main + ".h"), encoding="utf-8") as handle:
                header = handle.read()
        return result.returncode, result.stderr.replace(folder + os.sep, ""), header


class KindRefusals(unittest.TestCase):
    CASES = [
        ("fixed on a list of texts", {"case": "record R\n  0x100000 A list string(8) fixed=2\nend\n"},
         "case.tdfs:2: fixed= needs a list of integers"),
        ("fixed on a number", {"case": "record R\n  0x100000 A uint16 fixed=2\nend\n"},
         "case.tdfs:2: fixed= needs a list of integers"),
        ("fixed count 0", {"case": "record R\n  0x100000 A list uint16 fixed=0\nend\n"},
         "case.tdfs:2: fixed count must be 1 to 65535"),
        ("fixed list under a tag bound as a growing one",
         {"case": "bind 0x8E1C00 list uint16\nrecord R\n  0x8E1C00 A list uint16 fixed=2\nend\n"},
         "case.tdfs:3: A under tag 0x8e1c00 is list uint16 fixed=2; the tag is bound as list uint16"),
        ("shared tag bound later", {"case": "shared 0x9F6972\nbind 0x9F6972 int32\n"},
         "case.tdfs:2: tag 0x9f6972 is shared (line 1)"),
        ("bound tag declared shared", {"case": "bind 0x9F6972 int32\nshared 0x9F6972\n"},
         "case.tdfs:2: tag 0x9f6972 is shared but bound as int32 (line 1)"),
        ("shared here, bound in an import",
         {"base": "bind 0x874D32 map string(33) string(257) icase\n", "case": "shared 0x874D32\nimport base\n"},
         "case.tdfs:2: tag 0x874d32 is shared here and bound as map string(33) string(257) icase in base"),
        ("bound here, shared in an import",
         {"base": "shared 0x874D32\n", "case": "bind 0x874D32 int32\nimport base\n"},
         "case.tdfs:2: tag 0x874d32 is shared in base and bound as int32 here"),
        ("unknown bit access", {"case": "bitfield B\n  Open = 0x1 access=toggle\nend\n"},
         "case.tdfs:2: unknown bit access form: toggle"),
    ]

    def test_each_refusal_names_file_and_line(self):
        for name, files, message in self.CASES:
            with self.subTest(name):
                code, stderr, _ = generate(files, "case")
                self.assertEqual(code, 1, "refused with exit status 1: " + stderr)
                self.assertIn(message, stderr)
                self.assertNotIn("Traceback", stderr)


class KindOutput(unittest.TestCase):
    def test_a_fixed_list_is_a_created_vector_of_that_count(self):
        code, stderr, header = generate({"case": "record R\n  0x8E1C00 Slots list uint16 fixed=2\nend\n"}, "case")
        self.assertEqual(code, 0, stderr)
        self.assertIn("::Vexor::TdfPrimitiveVector<uint16_t, false, 2, true> mSlots;", header)

    def test_a_shared_tag_takes_each_records_kind_through_imports(self):
        files = {"base": "shared 0x9F6972\nrecord Create\n  0x9F6972 Version int32\nend\n",
                 "case": "import base\nrecord Join\n  0x9F6972 Version string(65)\nend\n"}
        code, stderr, header = generate(files, "case")
        self.assertEqual(code, 0, stderr)
        self.assertIn("::Vexor::TdfString<65> mVersion;", header)

    def test_bits_get_only_the_accessors_named(self):
        schema = ("bitfield Settings\n  Browse = 0x1 access=set\n  Ranked = 0x20 access=get\n"
                  "  Persist = 0x400 access=get,set\n  Plain = 0x800\nend\n"
                  "record R\n  0x9F3974 Settings bitfield Settings\nend\n")
        code, stderr, header = generate({"case": schema}, "case")
        self.assertEqual(code, 0, stderr)
        body = header[header.index("class Settings"):header.index("};", header.index("class Settings"))]
        accessors = sorted(line.strip().split("(")[0] for line in body.splitlines() if "() " in line)
        self.assertEqual(accessors, ["bool getPersist", "bool getPlain", "bool getRanked", "void clearPlain",
                                     "void setBrowse", "void setPersist", "void setPlain"])


if __name__ == "__main__":
    unittest.main()
