"""Refusals and determinism of the record generator."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
GENERATOR = os.path.join(HERE, "tdfgen.py")
SCHEMA_DIR = os.path.join(HERE, "..", "tests", "schema")


def run(schema_text):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "case.tdfs")
        with open(path, "w", encoding="utf-8") as handle:
            handle.write(schema_text)
        result = subprocess.run([sys.executable, GENERATOR, "--out", os.path.join(folder, "out"), path],
                                capture_output=True, text=True)
        return result.returncode, result.stderr.replace(path, "case.tdfs")


class Refusals(unittest.TestCase):
    CASES = [
        ("duplicate tag", "record R\n  0x100000 A int32\n  0x100000 B int32\nend\n", "case.tdfs:3: duplicate tag"),
        ("over-wide tag", "record R\n  0x1000000 A int32\nend\n", "case.tdfs:2: tag wider than 24 bits"),
        ("unknown kind", "record R\n  0x100000 A float\nend\n", "case.tdfs:2: unknown kind: float"),
        ("unknown type", "record R\n  0x100000 A record Missing\nend\n", "case.tdfs:2: unknown kind: record Missing"),
        ("capacity 0", "record R\n  0x100000 A string(0)\nend\n", "case.tdfs:2: string capacity must be at least 1"),
        ("incomplete order", "record R\n  order: A\n  0x100000 A int32\n  0x100001 B int32\nend\n",
         "case.tdfs:2: declared order of R is incomplete (missing: B"),
        ("repeated order", "record R\n  order: A A\n  0x100000 A int32\nend\n",
         "case.tdfs:2: declared order of R is incomplete"),
        ("union value tag missing", "union U\n  A int32\nend\n", "case.tdfs:1: union U needs valuetag="),
        ("unclosed block", "record R\n  0x100000 A int32\n", "case.tdfs:1: R is not closed with end"),
        ("component id missing", "component C\nend\n", "case.tdfs:1: component must be: component NAME id=ID"),
        ("command record unknown", "component C id=3\n  command 1 poke request=Missing\nend\n",
         "case.tdfs:2: Missing is not a record of this schema"),
        ("duplicate command", "record R\nend\ncomponent C id=3\n  command 1 a\n  command 1 b\nend\n",
         "case.tdfs:5: duplicate command id 1"),
        ("notification without record", "component C id=3\n  notification 1 n\nend\n",
         "case.tdfs:2: notification n needs record="),
        ("missing import", "import nothing\n", "case.tdfs:1: cannot import nothing"),
        ("unknown access form", "record R\n  0x100000 A int32 access=write\nend\n",
         "case.tdfs:2: unknown access form: write"),
        ("changeable number", "record R\n  0x100000 A int32 access=changeable\nend\n",
         "case.tdfs:2: a int32 member has no changeable getter"),
        ("record setter", "record S\nend\nrecord R\n  0x100000 A record S access=set\nend\n",
         "case.tdfs:4: a record member has no setter"),
        ("held count of numbers", "record R\n  0x100000 A list uint32 count=held\nend\n",
         "case.tdfs:2: count=held needs a list or map of records"),
        ("carried count repeated", "record R\nend\ncomponent C id=3\n  command 1 a request=R carry=1,1\nend\n",
         "case.tdfs:4: a carried value count is repeated: 1,1"),
        ("nested record named as its outer", "record R\n  record R\n  end\nend\n", "case.tdfs:2: duplicate type R"),
        ("four carried values", "record R\nend\ncomponent C id=3\n  command 1 a request=R carry=4\nend\n",
         "case.tdfs:4: a command carries 1 to 3 values"),
        ("name-only command with a request", "record R\nend\ncomponent C id=3\n  command 1 a request=R operation=none\nend\n",
         "case.tdfs:4: a name-only command is: command ID NAME operation=none"),
        ("name-only command, other word", "component C id=3\n  command 1 a operation=later\nend\n",
         "case.tdfs:2: a name-only command is"),
        ("nested bit set twice", "record R\n  bitfield B\n  end\n  bitfield B\n  end\nend\n",
         "case.tdfs:4: duplicate type B"),
        ("text constant without text", "const NAME\n", "case.tdfs:1: a text constant is"),
        ("import cycle", "import case\n", "import cycle through case"),
        ("bound tag, other capacity", "bind 0xB61A6C string(257)\nrecord R\n  0xB61A6C Email string(65)\nend\n",
         "case.tdfs:3: Email under tag 0xb61a6c is string(65); the tag is bound as string(257) (line 1)"),
        ("bound tag, other kind", "bind 0xC29900 int64\nrecord R\n  0xC29900 PersonaId string(33)\nend\n",
         "case.tdfs:3: PersonaId under tag 0xc29900 is string(33); the tag is bound as int64"),
        ("tag bound twice", "bind 0x100000 int64\nbind 0x100000 uint64\n",
         "case.tdfs:2: tag 0x100000 is already bound as int64"),
        ("bound name, other member name",
         "bind 0xC2F9A6 int32 name=PeriodOffset\nrecord R\n  0xC2F9A6 Offset int32\nend\n",
         "case.tdfs:3: Offset under tag 0xc2f9a6: the tag is bound to the name PeriodOffset (line 1)"),
        ("tag bound twice under two names", "bind 0x100000 int32 name=A\nbind 0x100000 int32 name=B\n",
         "case.tdfs:2: tag 0x100000 is already bound as int32 name=A"),
        ("unknown sizing rule", "sizes fresh\n", "case.tdfs:1: a sizing rule is: sizes elements"),
        ("bound name not an identifier", "bind 0x100000 int32 name=9A\n",
         "case.tdfs:1: bound name 9A is not an identifier"),
        ("unknown enum form", "enum E form=class\n  A = 0\nend\n", "case.tdfs:1: unknown enum option: form=class"),
        ("unknown handler form", "component C id=3 handler=user\nend\n", "case.tdfs:1: component must be"),
        # Schemas whose generated C++ would not compile, or whose generation would not end.
        ("record holding itself", "record R\n  0x100000 Self record R\nend\n", "case.tdfs:2: record R contains itself"),
        ("type name with a dash", "record A-B\nend\n", "case.tdfs:1: record A-B is not an identifier"),
        ("member named as a keyword", "record R\n  0x100000 delete int32\nend\n",
         "case.tdfs:2: member delete is a C++ keyword"),
        ("member starting with a digit", "record R\n  0x100000 9Lives int32\nend\n",
         "case.tdfs:2: member 9Lives is not an identifier"),
        ("enum row named as a keyword", "enum E\n  new = 1\nend\n", "case.tdfs:2: enum row new is a C++ keyword"),
        ("alternative with a dot", "union U valuetag=0xDA1B35\n  a.b int32\nend\n",
         "case.tdfs:2: alternative a.b is not an identifier"),
        ("namespace part a keyword", "namespace Vexor::class\n", "case.tdfs:1: namespace class is a C++ keyword"),
        ("command named as a keyword", "component C id=3\n  command 1 return\nend\n",
         "case.tdfs:2: command return is a C++ keyword"),
        ("record enum without a name", "record R\n  enum\nend\n", "case.tdfs:2: a record's enum is: enum NAME"),
        ("absurd string capacity", "record R\n  0x100000 A string(99999999999999999999)\nend\n",
         "case.tdfs:2: string capacity must be at most 2097151"),
        ("capacity past the encoding", "record R\n  0x100000 A string(2097152)\nend\n",
         "case.tdfs:2: string capacity must be at most 2097151"),
        ("default past its kind", "record R\n  0x100000 A int64 default=99999999999999999999\nend\n",
         "case.tdfs:2: default 99999999999999999999 does not fit int64"),
        ("negative unsigned default", "record R\n  0x100000 A uint8 default=-1\nend\n",
         "case.tdfs:2: default -1 does not fit uint8"),
    ]

    def test_each_refusal_names_file_and_line(self):
        for name, text, message in self.CASES:
            with self.subTest(name):
                code, stderr = run(text)
                self.assertEqual(code, 1, "refused with exit status 1: " + stderr)
                self.assertIn(message, stderr)
                self.assertNotIn("Traceback", stderr)

    def test_what_compiles_is_still_accepted(self):
        for text in ("record R\n  0x100000 Children list record R\n  0x100001 ById map int32 record R\n"
                     "  0x100002 Boxed variable R\nend\n",
                     "record R\n  0x100000 A string(2097151)\n  0x100001 B int64 default=-9223372036854775808\n"
                     "  0x100002 C uint64 default=18446744073709551615\nend\n",
                     "namespace Vexor::_Under\nrecord delete_\nend\n"):
            with self.subTest(text):
                code, stderr = run(text)
                self.assertEqual(code, 0, stderr)

    def test_nested_record_is_a_member_class_named_by_its_own_name(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "nested.tdfs")
            with open(path, "w") as handle:
                handle.write("namespace Vexor::Rooms\nrecord Outer\n  record Inner\n"
                             "    0x874d32 Items map string(33) string(257) icase\n  end\n"
                             "  0x100000 ByRoom map uint32 record Inner count=held\nend\n")
            out = os.path.join(folder, "out")
            result = subprocess.run([sys.executable, GENERATOR, "--out", out, path], capture_output=True, text=True)
            self.assertEqual(result.returncode, 0, result.stderr)
            with open(os.path.join(out, "nested.h")) as handle:
                header = handle.read()
            with open(os.path.join(out, "nested.cpp")) as handle:
                source = handle.read()
            self.assertIn("    class Inner : public ::Vexor::Tdf {", header)
            self.assertIn("::Vexor::Rooms::Outer::Inner", header)
            self.assertIn("Outer::Inner::Inner(::Vexor::MemoryGroupId memGroupId)", source)
            self.assertIn('mItems(allocator, memGroupId, "Inner::mItems")', source,
                          "a nested class's containers are named by its own class name")
            self.assertIn('"Vexor::Rooms::Outer::Inner"', source, "the registry names the nested class")
            self.assertIn("mByRoom.getHeldStringBufferSize(onlyNeeded)", source)

    def test_nested_bit_set_and_name_only_command(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "bits.tdfs")
            with open(path, "w") as handle:
                handle.write("namespace Vexor::Rooms\nrecord Status\n  bitfield Evaluate\n    Done = 0x1\n  end\n"
                             "  0x100000 Evaluate bitfield Evaluate\nend\n"
                             "component C id=3\n  command 7 later operation=none\nend\n")
            out = os.path.join(folder, "out")
            result = subprocess.run([sys.executable, GENERATOR, "--out", out, path], capture_output=True, text=True)
            self.assertEqual(result.returncode, 0, result.stderr)
            with open(os.path.join(out, "bits.h")) as handle:
                header = handle.read()
            self.assertIn("    class Evaluate : public ::Vexor::TdfBitfield {", header)
            self.assertIn("::Vexor::Rooms::Status::Evaluate mEvaluate", header)
            self.assertIn("CMD_LATER = 7", header, "a name-only row declares its command id")
            self.assertNotIn(" later(", header, "a name-only row has no sending method")

    def test_unreadable_schemas_are_named(self):
        with tempfile.TemporaryDirectory() as folder:
            latin = os.path.join(folder, "latin.tdfs")
            with open(latin, "wb") as handle:
                handle.write(b"record R\n# caf\xe9\nend\n")
            for path, message in ((latin, latin + ":2: not UTF-8 text"),
                                  (os.path.join(folder, "missing.tdfs"), "missing.tdfs: cannot read the file")):
                result = subprocess.run([sys.executable, GENERATOR, "--out", os.path.join(folder, "out"), path],
                                        capture_output=True, text=True)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertNotIn("Traceback", result.stderr)

    def test_more_than_127_alternatives(self):
        rows = "".join("  A%d int32\n" % i for i in range(128))
        code, stderr = run("union U valuetag=0xDA1B35\n" + rows + "end\n")
        self.assertNotEqual(code, 0)
        self.assertIn("case.tdfs:129: union U has more than 127 alternatives", stderr)
        code, _ = run("union U valuetag=0xDA1B35\n" + rows.split("  A127")[0] + "end\n")
        self.assertEqual(code, 0, "127 alternatives are allowed")


class Bindings(unittest.TestCase):
    def test_a_binding_holds_in_importing_schemas(self):
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "base.tdfs"), "w", encoding="utf-8") as handle:
                handle.write("bind 0xB61A6C string(257)\nrecord Q\n  0xB61A6C Email string(257)\nend\n")
            path = os.path.join(folder, "user.tdfs")
            with open(path, "w", encoding="utf-8") as handle:
                handle.write("import base\nrecord R\n  0xB61A6C Email string(129)\nend\n")
            result = subprocess.run([sys.executable, GENERATOR, "--out", folder, path], capture_output=True, text=True)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("user.tdfs:3: Email under tag 0xb61a6c is string(129)", result.stderr)

    def test_a_named_binding_holds_in_every_record_and_importing_schema(self):
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "base.tdfs"), "w", encoding="utf-8") as handle:
                handle.write("bind 0xC2F9A6 int32 name=PeriodOffset\n"
                             "record Q\n  0xC2F9A6 PeriodOffset int32\nend\n"
                             "record S\n  0xC2F9A6 PeriodOffset int32\nend\n")
            path = os.path.join(folder, "user.tdfs")
            with open(path, "w", encoding="utf-8") as handle:
                handle.write("import base\nrecord R\n  0xC2F9A6 PeriodOffset int32\nend\n"
                             "record T\n  0xC2F9A6 Offset int32\nend\n")
            result = subprocess.run([sys.executable, GENERATOR, "--out", folder, path], capture_output=True, text=True)
        self.assertNotEqual(result.returncode, 0)
        self.assertNotIn("user.tdfs:3", result.stderr, "the bound name is accepted")
        self.assertIn("user.tdfs:6: Offset under tag 0xc2f9a6: the tag is bound to the name PeriodOffset",
                      result.stderr)


class Sizes(unittest.TestCase):
    def generated_source(self, text):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "sizes.tdfs")
            with open(path, "w", encoding="utf-8") as handle:
                handle.write(text)
            subprocess.run([sys.executable, GENERATOR, "--out", folder, path], check=True)
            with open(os.path.join(folder, "sizes.cpp"), encoding="utf-8") as handle:
                return handle.read()

    RECORDS = ("record E\n  0x100000 A string(9)\nend\n"
               "record R\n  0x100000 L list record E\n  0x100001 M map uint32 record E\n"
               "  0x100002 S list string(9)\nend\n")

    def test_record_containers_size_by_their_elements_after_the_rule(self):
        before = self.generated_source(self.RECORDS)
        after = self.generated_source("sizes elements\n" + self.RECORDS)
        self.assertNotIn("getHeldStringBufferSize", before)
        self.assertIn("mL.getHeldStringBufferSize(onlyNeeded)", after)
        self.assertIn("mM.getHeldStringBufferSize(onlyNeeded)", after)
        self.assertIn("mS.getStringBufferSize(onlyNeeded)", after, "lists of strings keep their rule")


class NestedScopes(unittest.TestCase):
    def test_a_nested_record_names_the_classes_declared_before_it_around_it(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "nested.tdfs")
            with open(path, "w", encoding="utf-8") as handle:
                handle.write("record Outer\n  record A\n    0x100000 X int32\n  end\n"
                             "  record B\n    0x100000 M map uint32 record A\n  end\n"
                             "  0x100000 L list record B\nend\n")
            subprocess.run([sys.executable, GENERATOR, "--out", folder, path], check=True)
            with open(os.path.join(folder, "nested.h"), encoding="utf-8") as handle:
                header = handle.read()
        self.assertIn("::Vexor::TdfStructMap<uint32_t, ::Vexor::Outer::A", header)


class CodeEnums(unittest.TestCase):
    def test_a_code_enum_is_a_namespace_with_code_and_its_functions(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "codes.tdfs")
            with open(path, "w", encoding="utf-8") as handle:
                handle.write("namespace Vexor::Authentication\nenum Gender form=code\n  UNKNOWN = 0\n  FEMALE = 1\nend\n")
            subprocess.run([sys.executable, GENERATOR, "--out", folder, path], check=True)
            with open(os.path.join(folder, "codes.h"), encoding="utf-8") as handle:
                header = handle.read()
            with open(os.path.join(folder, "codes.cpp"), encoding="utf-8") as handle:
                source = handle.read()
        self.assertIn("namespace Gender {\nenum Code : int32_t {", header)
        self.assertIn("bool ParseCode(const char* name, Code& value);", header)
        self.assertIn("const char* CodeToString(Code value);", header)
        self.assertIn("extern const ::Vexor::TdfEnumMap sCode_EnumMap;", header)
        self.assertIn('{"FEMALE", 1},', source)


class Imports(unittest.TestCase):
    def test_imported_types_keep_their_namespace_and_become_includes(self):
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "base.tdfs"), "w", encoding="utf-8") as handle:
                handle.write("namespace Vexor::Util\nrecord Q\n  0x100000 A int32\nend\n")
            path = os.path.join(folder, "user.tdfs")
            with open(path, "w", encoding="utf-8") as handle:
                handle.write("import base\nnamespace Vexor\nrecord R\n  0x100000 B record Q\n  0x100001 C list record Q\nend\n"
                             "namespace Vexor::Other\nrecord S\nend\n")
            subprocess.run([sys.executable, GENERATOR, "--out", folder, path], check=True)
            with open(os.path.join(folder, "user.h"), encoding="utf-8") as handle:
                header = handle.read()
        self.assertIn('#include "base.h"', header)
        self.assertIn("::Vexor::Util::Q mB;", header)
        self.assertIn("::Vexor::TdfStructVector<::Vexor::Util::Q> mC;", header)
        self.assertLess(header.index("class R "), header.index("namespace Other {"), "each namespace in its own block")
        self.assertLess(header.index("namespace Other {"), header.index("class S "))


class Determinism(unittest.TestCase):
    def test_output_is_byte_identical_run_to_run(self):
        schema = os.path.join(SCHEMA_DIR, "everykind.tdfs")
        outputs = []
        for _ in range(2):
            with tempfile.TemporaryDirectory() as folder:
                subprocess.run([sys.executable, GENERATOR, "--out", folder, schema], check=True)
                with open(os.path.join(folder, "everykind.h"), "rb") as header, \
                        open(os.path.join(folder, "everykind.cpp"), "rb") as source:
                    outputs.append((header.read(), source.read()))
        self.assertEqual(outputs[0], outputs[1])
        header, source = outputs[0]
        self.assertIn(b"kSecretTags[] = {0x86A60000u}", source)
        self.assertLess(source.index(b"0x86990000u"), source.index(b"0xC0000000u"),
                        "visit presents members in tag order")


if __name__ == "__main__":
    unittest.main()
