#!/usr/bin/env python3
"""Generates online record classes from schema files.

Schema format (one statement per line, '#' starts a comment):

    import networkaddress             # types of NAME.tdfs (a path relative to this file)
    namespace Vexor::Redirector       # applies to what follows; may change
    enum ServerAddressType            # namespace-scoped enum
      INTERNAL_IPPORT = 0
    end
    enum KernovaField form=code       # namespace KernovaField: enum Code,
      UNKNOWN = 0                     # ParseCode, CodeToString, sCode_EnumInfo
    end
    bind 0xB61A6C string(257)         # every later member under the tag, here
                                      # and in importing schemas, has this kind
    bind 0xC2F9A6 int32 name=PeriodOffset  # ... and, with a name, bears that name
    shared 0x9F6972                   # the tag's kind is each record's own: no
                                      # bind of it here or in an import
    sizes elements                    # count=held on every later list or map of
                                      # records
    bitfield UserDataFlags
      Online = 0x1                    # setOnline, clearOnline, getOnline
      Ranked = 0x20 access=get        # only the accessors named (get, set, clear)
    end
    union ServerAddress valuetag=0xDA1B35
      IpAddress record IpAddress     # alternatives in index order
      Host string(129)
      Port uint16
      Data blob
    end
    record IpAddress
      order: Port Host                # optional declared order, every member once
      enum Kind                       # record-scoped enum
        A = 0
      end
      bitfield Flags                  # a bit set declared inside this one (IpAddress::Flags)
        Busy = 0x1
      end
      record Part                     # a record class declared inside this one
        0xA2123D Label string(33)     # (IpAddress::Part; allocation names use Part)
      end
      0xA2123C Host string(129) default="x" secret
      0xB6A6B4 Port uint16 default=0 readonly alloc=Name
      0x8E1C00 Slots list uint16 fixed=2  # always two elements, 0 at first
      0xB6A6B5 Peers list record Peer count=held  # capacity copies count what the
                                      # elements hold, not new elements' needs
    end

    component ExampleComponent id=3   # a proxy, after the records it names; handler=record
                                      # gives handlers the record alone, without the user index
      command 1 poke request=PokeRequest response=PokeResponse error=PokeError
      command 2 pokeAlong request=PokeRequest carry=1   # generic over one carried value
      command 3 pokeEither request=PokeRequest carry=0,2 # one method per count of values
      command 4 pokeLater operation=none  # named by the component, no sending method
      notification 1 pokeNotice record=PokeNotice
    end

A component becomes a class derived from Vexor::Component: a factory
(createInstance, group 1), createComponent(manager), one sending method per
command (the request record if any, the typed callback, the values of a
command with carry=N, a job id, the time-out of 10000 ms, and a caller's
reply record when there is a response type) that allocates an RPC job in group 129 and passes it to the manager,
and for each notification a handler setter; notifications are decoded in
group 129, logged "async" and handed to the handler with the user index.
Omitted or void request, response and error types leave them out.

Member kinds: bool, int8 to uint64, string(N), blob, enum E, bitfield B,
record R, union U, variable R, list <element>, map <key> <value> [icase].
A list of integers with fixed=N always holds N elements: a decoded list
keeps N, missing ones 0 and extra ones dropped. A bitfield member is built
by its default constructor, without a memory group.
Types must be defined (or imported) before they are used; a record holds
itself only through a list, map or variable. Every name is a C++ identifier
that is not a keyword; a string holds at most 2097151 bytes with its
terminator (the encoding's largest); defaults fit their kind. Generated code
names types with their namespace. Output is one header and one source per
schema, byte-identical from run to run; an import becomes an include. All
outputs are written under temporary names and synced before any is renamed,
so a failed or killed run leaves the previous outputs. Errors name the schema's file and
line; exit status 1.
"""

import argparse
import os
import re
import shlex
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "vdl", "tools"))
import toolfiles  # noqa: E402

INTEGER_TYPES = {
    "bool": "bool",
    "int8": "int8_t",
    "uint8": "uint8_t",
    "int16": "int16_t",
    "uint16": "uint16_t",
    "int32": "int32_t",
    "uint32": "uint32_t",
    "int64": "int64_t",
    "uint64": "uint64_t",
}
MAX_TAG = 0xFFFFFF
MAX_ALTERNATIVES = 127
MAX_STRING_CAPACITY = 0x1FFFFF  # the encoding's largest string, terminator included
INTEGER_RANGES = {name: ((-2**(bits - 1), 2**(bits - 1) - 1) if signed else (0, 2**bits - 1))
                  for name, signed, bits in (("int8", True, 8), ("uint8", False, 8), ("int16", True, 16),
                                             ("uint16", False, 16), ("int32", True, 32), ("uint32", False, 32),
                                             ("int64", True, 64), ("uint64", False, 64))}
IDENTIFIER = re.compile(r"[A-Za-z_][A-Za-z0-9_]*\Z")
CPP_KEYWORDS = frozenset("""
    alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t char32_t class
    compl concept const consteval constexpr constinit const_cast continue co_await co_return co_yield decltype
    default delete do double dynamic_cast else enum explicit export extern false float for friend goto if inline
    int long mutable namespace new noexcept not not_eq nullptr operator or or_eq private protected public register
    reinterpret_cast requires return short signed sizeof static static_assert static_cast struct switch template
    this thread_local throw true try typedef typeid typename union unsigned using virtual void volatile wchar_t
    while xor xor_eq""".split())
TEMPORARY_PREFIX = ".tdfgen-"
BIT_ACCESS_FORMS = ("set", "clear", "get")


class SchemaError(Exception):
    def __init__(self, path, line, message):
        super().__init__("%s:%d: %s" % (path, line, message) if line else "%s: %s" % (path, message))


class Kind:
    """One member or element kind: name is the schema word, arg its parameter."""

    def __init__(self, name, arg=None, element=None, key=None, value=None, icase=False):
        self.name = name
        self.arg = arg
        self.element = element
        self.key = key
        self.value = value
        self.icase = icase
        self.fixed = 0           # a list's fixed element count; 0 for a list that grows


class Member:
    def __init__(self, line, tag, name, kind):
        self.line = line
        self.tag = tag
        self.name = name
        self.kind = kind
        self.default = None
        self.secret = False
        self.readonly = False
        self.access = None       # None: the kind's default forms; else a set of get, set, changeable
        self.alloc = None
        self.count_held = False  # a list or map of records counts its elements' own needs in both modes


class Enum:
    def __init__(self, line, name, scope):
        self.line = line
        self.name = name
        self.scope = scope
        self.rows = []
        self.code_form = False   # a namespace NAME holding enum Code, ParseCode and CodeToString


class Bitfield:
    def __init__(self, line, name):
        self.line = line
        self.name = name
        self.bits = []
        self.outer = None        # the record this one is declared in, if any

    def class_path(self):
        return "%s::%s" % (self.outer.class_path(), self.name) if self.outer else self.name


class Union:
    def __init__(self, line, name, value_tag):
        self.line = line
        self.name = name
        self.value_tag = value_tag
        self.alternatives = []


class Record:
    def __init__(self, line, name):
        self.line = line
        self.name = name
        self.members = []
        self.order = None
        self.order_line = None
        self.enums = []
        self.access = None       # the members' default access forms
        self.nested = []         # record classes declared inside this one
        self.bitfields = []      # bit sets declared inside this one
        self.outer = None        # the record this one is declared in, if any

    def class_path(self):
        """The class name as code outside the class names it (Outer::Inner)."""
        return "%s::%s" % (self.outer.class_path(), self.name) if self.outer else self.name


class TextConstant:
    def __init__(self, line, name, text):
        self.line = line
        self.name = name
        self.text = text


class Component:
    """A proxy: one sending method per command, a handler per notification."""

    def __init__(self, line, name, component_id):
        self.line = line
        self.name = name
        self.component_id = component_id
        self.commands = []       # (id, name, request, response, error, carried count); None for void
        self.notifications = []  # (id, name, record)
        self.handler_user_index = True  # handlers receive the user index after the record


class Schema:
    def __init__(self, path):
        self.path = path
        self.namespace = "Vexor"
        self.items = []
        self.types = {}
        self.components = []
        self.imports = []
        self.binds = {}          # tag -> (kind text, line, name or None): the one kind (and name) under the tag
        self.shared = {}         # tag -> line: a tag whose kind each record chooses; never bound
        self.element_sizes = False  # record containers size by their elements in capacity mode


# Imported schemas by path: one parse each, so a type reached through two
# imports is the same type.
_IMPORTED = {}


def load_import(schema, stem, line, seen):
    """Parses the schema STEM.tdfs beside this one and makes its types known."""
    if stem in schema.imports:
        return
    path = os.path.join(os.path.dirname(schema.path), stem + ".tdfs")
    if stem in seen:
        raise SchemaError(schema.path, line, "import cycle through %s" % stem)
    if not os.path.isfile(path):
        raise SchemaError(schema.path, line, "cannot import %s: no file %s" % (stem, path))
    text = read_schema(path)
    key = os.path.abspath(path)
    imported = _IMPORTED.get(key)
    if imported is None:
        imported = parse(path, text, seen | {stem})
        _IMPORTED[key] = imported
    check_shared_unbound(schema, imported.shared, imported.binds, line, stem)
    for tag, shared_line in imported.shared.items():
        schema.shared.setdefault(tag, shared_line)
    for tag, bound in imported.binds.items():
        known = schema.binds.get(tag)
        if known is not None and (known[0], known[2]) != (bound[0], bound[2]):
            raise SchemaError(schema.path, line, "tag %s is bound as %s here and as %s in %s"
                              % (hex(tag), bind_text(known), bind_text(bound), stem))
        schema.binds[tag] = bound
    for name, item in imported.types.items():
        known = schema.types.get(name)
        if known is not None and known is not item:
            raise SchemaError(schema.path, line, "duplicate type %s (imported from %s)" % (name, stem))
        schema.types[name] = item
    schema.imports.append(stem)


def check_shared_unbound(schema, shared, binds, line, stem):
    """Refuses a tag declared shared on one side of an import and bound on the other."""
    for tag in shared:
        if tag in schema.binds:
            raise SchemaError(schema.path, line, "tag %s is shared in %s and bound as %s here"
                              % (hex(tag), stem, schema.binds[tag][0]))
    for tag, bound in binds.items():
        if tag in schema.shared:
            raise SchemaError(schema.path, line, "tag %s is shared here and bound as %s in %s"
                              % (hex(tag), bound[0], stem))


def check_name(name, path, line, what):
    """Refuses a name that would not be a C++ identifier in generated code."""
    if not IDENTIFIER.match(name):
        raise SchemaError(path, line, "%s %s is not an identifier (letters, digits and _, not first a digit)"
                          % (what, name))
    if name in CPP_KEYWORDS:
        raise SchemaError(path, line, "%s %s is a C++ keyword" % (what, name))
    return name


def parse_int(text, path, line, what):
    try:
        return int(text, 0)
    except ValueError:
        raise SchemaError(path, line, "%s is not a number: %s" % (what, text))


def parse_kind(words, index, schema, line, context):
    """Reads one kind starting at words[index]; returns (kind, next index)."""
    path = schema.path
    if index >= len(words):
        raise SchemaError(path, line, "missing kind")
    word = words[index]
    if word in INTEGER_TYPES:
        return Kind(word), index + 1
    if word.startswith("string(") and word.endswith(")"):
        capacity = parse_int(word[7:-1], path, line, "capacity")
        if capacity <= 0:
            raise SchemaError(path, line, "string capacity must be at least 1: %s" % word)
        if capacity > MAX_STRING_CAPACITY:
            raise SchemaError(path, line, "string capacity must be at most %d: %s" % (MAX_STRING_CAPACITY, word))
        return Kind("string", capacity), index + 1
    if word == "blob":
        return Kind("blob"), index + 1
    if word in ("enum", "bitfield", "record", "union", "variable"):
        if index + 1 >= len(words):
            raise SchemaError(path, line, "%s needs a type name" % word)
        type_name = words[index + 1]
        wanted = {"enum": Enum, "bitfield": Bitfield, "record": Record, "union": Union, "variable": Record}[word]
        known = context.get(type_name) or schema.types.get(type_name)
        if not isinstance(known, wanted):
            raise SchemaError(path, line, "unknown kind: %s %s" % (word, type_name))
        return Kind(word, known), index + 2
    if word == "list":
        element, after = parse_kind(words, index + 1, schema, line, context)
        if element.name not in INTEGER_TYPES and element.name not in ("string", "record", "union", "enum") \
                or element.name == "bool":
            raise SchemaError(path, line, "unknown kind: list of %s" % element.name)
        return Kind("list", element=element), after
    if word == "map":
        key, after = parse_kind(words, index + 1, schema, line, context)
        if key.name not in INTEGER_TYPES and key.name != "string" or key.name == "bool":
            raise SchemaError(path, line, "unknown kind: map key %s" % key.name)
        value, after = parse_kind(words, after, schema, line, context)
        if value.name not in INTEGER_TYPES and value.name not in ("string", "record", "union"):
            raise SchemaError(path, line, "unknown kind: map value %s" % value.name)
        icase = False
        if after < len(words) and words[after] == "icase":
            if key.name != "string":
                raise SchemaError(path, line, "icase needs string keys")
            icase = True
            after += 1
        return Kind("map", key=key, value=value, icase=icase), after
    raise SchemaError(path, line, "unknown kind: %s" % word)


def parse(path, text, seen=frozenset()):
    schema = Schema(path)
    stack = []
    for number, raw in enumerate(text.splitlines(), start=1):
        body = raw.split("#", 1)[0].strip()
        if not body:
            continue
        try:
            words = shlex.split(body)
        except ValueError as error:
            raise SchemaError(path, number, str(error))
        head = words[0]
        current = stack[-1] if stack else None
        if head == "end":
            if not stack:
                raise SchemaError(path, number, "end without a block")
            finished = stack.pop()
            if isinstance(finished, Record):
                check_record(schema, finished)
            if isinstance(finished, Union) and not finished.alternatives:
                raise SchemaError(path, finished.line, "union %s has no alternative" % finished.name)
            continue
        if isinstance(current, Enum):
            if len(words) != 3 or words[1] != "=":
                raise SchemaError(path, number, "enum row must be NAME = VALUE")
            value = parse_int(words[2], path, number, "enum value")
            if not -2**31 <= value < 2**31:
                raise SchemaError(path, number, "enum value does not fit 32 bits: %s" % words[2])
            current.rows.append((check_name(words[0], path, number, "enum row"), value))
            continue
        if isinstance(current, Bitfield):
            if len(words) not in (3, 4) or words[1] != "=":
                raise SchemaError(path, number, "bit must be Name = MASK [access=get,set,clear]")
            mask = parse_int(words[2], path, number, "bit mask")
            if mask <= 0 or mask > 0xFFFFFFFF:
                raise SchemaError(path, number, "bit mask must fit 32 bits: %s" % words[2])
            forms = BIT_ACCESS_FORMS
            if len(words) == 4:
                if not words[3].startswith("access="):
                    raise SchemaError(path, number, "unknown bit option: %s" % words[3])
                forms = tuple(words[3][7:].split(","))
                unknown = [form for form in forms if form not in BIT_ACCESS_FORMS]
                if unknown or not forms:
                    raise SchemaError(path, number, "unknown bit access form: %s" % ",".join(unknown or forms))
            current.bits.append((check_name(words[0], path, number, "bit"), mask, frozenset(forms)))
            continue
        if isinstance(current, Union):
            if len(current.alternatives) >= MAX_ALTERNATIVES:
                raise SchemaError(path, number, "union %s has more than %d alternatives" % (current.name, MAX_ALTERNATIVES))
            kind, after = parse_kind(words, 1, schema, number, {})
            if kind.name not in INTEGER_TYPES and kind.name not in ("string", "record", "blob") or kind.name == "bool":
                raise SchemaError(path, number, "unknown kind: union alternative %s" % kind.name)
            if after != len(words):
                raise SchemaError(path, number, "unexpected words after alternative: %s" % " ".join(words[after:]))
            check_name(words[0], path, number, "alternative")
            if any(name == words[0] for name, _ in current.alternatives):
                raise SchemaError(path, number, "duplicate alternative %s" % words[0])
            current.alternatives.append((words[0], kind))
            continue
        if isinstance(current, Component):
            parse_component_row(schema, current, words, number)
            continue
        if isinstance(current, Record):
            if head == "order:":
                current.order = words[1:]
                current.order_line = number
                continue
            if head == "record":
                # A record class declared inside this one, before the members that hold it.
                if len(words) != 2:
                    raise SchemaError(path, number, "a nested record is: record NAME")
                name = check_name(words[1], path, number, "record")
                if name == current.name or any(n.name == name for n in current.nested):
                    raise SchemaError(path, number, "duplicate type %s" % name)
                nested = Record(number, name)
                nested.namespace = schema.namespace
                nested.outer = current
                current.nested.append(nested)
                stack.append(nested)
                continue
            if head == "bitfield":
                # A bit set class declared inside this one (Outer::Name).
                if len(words) != 2:
                    raise SchemaError(path, number, "a record's bit set is: bitfield NAME")
                name = check_name(words[1], path, number, "bitfield")
                if any(b.name == name for b in current.bitfields):
                    raise SchemaError(path, number, "duplicate type %s" % name)
                bitfield = Bitfield(number, name)
                bitfield.namespace = schema.namespace
                bitfield.outer = current
                current.bitfields.append(bitfield)
                stack.append(bitfield)
                continue
            if head == "enum":
                if len(words) != 2:
                    raise SchemaError(path, number, "a record's enum is: enum NAME")
                enum = Enum(number, check_name(words[1], path, number, "enum"), current)
                enum.namespace = schema.namespace
                current.enums.append(enum)
                stack.append(enum)
                continue
            parse_member(schema, current, words, number)
            continue
        if head == "component":
            if len(words) not in (3, 4) or not words[2].startswith("id=") or \
                    (len(words) == 4 and words[3] not in ("handler=record", "handler=record,user")):
                raise SchemaError(path, number, "component must be: component NAME id=ID [handler=record|record,user]")
            component_id = parse_int(words[2][3:], path, number, "component id")
            if not 0 < component_id <= 0xFFFF:
                raise SchemaError(path, number, "component id must fit 16 bits: %s" % words[2][3:])
            component = Component(number, check_name(words[1], path, number, "component"), component_id)
            component.handler_user_index = len(words) == 3 or words[3] == "handler=record,user"
            component.namespace = schema.namespace
            schema.components.append(component)
            stack.append(component)
            continue
        if head == "const":
            if len(words) != 3:
                raise SchemaError(path, number, "a text constant is: const NAME \"text\"")
            check_name(words[1], path, number, "constant")
            if words[1] in schema.types:
                raise SchemaError(path, number, "duplicate name %s" % words[1])
            item = TextConstant(number, words[1], words[2])
            item.namespace = schema.namespace
            schema.types[words[1]] = item
            schema.items.append(item)
            continue
        if head == "sizes":
            if words[1:] != ["elements"]:
                raise SchemaError(path, number, "a sizing rule is: sizes elements")
            schema.element_sizes = True
            continue
        if head == "namespace" and len(words) == 2:
            for part in words[1].split("::"):
                check_name(part, path, number, "namespace")
            schema.namespace = words[1]
            continue
        if head == "import" and len(words) == 2:
            load_import(schema, words[1], number, seen)
            continue
        if head == "shared":
            if len(words) != 2:
                raise SchemaError(path, number, "a shared tag is: shared TAG")
            tag = parse_int(words[1], path, number, "tag")
            if not 0 <= tag <= MAX_TAG:
                raise SchemaError(path, number, "tag wider than 24 bits: %s" % words[1])
            if tag in schema.binds:
                raise SchemaError(path, number, "tag %s is shared but bound as %s (line %d)"
                                  % (hex(tag), schema.binds[tag][0], schema.binds[tag][1]))
            schema.shared[tag] = number
            continue
        if head == "bind":
            if len(words) < 3:
                raise SchemaError(path, number, "a binding is: bind TAG kind")
            tag = parse_int(words[1], path, number, "tag")
            if not 0 <= tag <= MAX_TAG:
                raise SchemaError(path, number, "tag wider than 24 bits: %s" % words[1])
            kind, after = parse_kind(words, 2, schema, number, {})
            bound_name = None
            if after + 1 == len(words) and words[after].startswith("name="):
                bound_name = check_name(words[after][5:], path, number, "bound name")
                after += 1
            if after != len(words):
                raise SchemaError(path, number, "unexpected words after the bound kind: %s" % " ".join(words[after:]))
            if tag in schema.shared:
                raise SchemaError(path, number, "tag %s is shared (line %d): each record has its own kind"
                                  % (hex(tag), schema.shared[tag]))
            binding = (kind_text(kind), number, bound_name)
            known = schema.binds.get(tag)
            if known is not None and (known[0], known[2]) != (binding[0], binding[2]):
                raise SchemaError(path, number, "tag %s is already bound as %s" % (hex(tag), bind_text(known)))
            schema.binds[tag] = binding
            continue
        if head in ("enum", "bitfield", "record", "union"):
            if len(words) < 2:
                raise SchemaError(path, number, "%s needs a name" % head)
            name = check_name(words[1], path, number, head)
            if name in schema.types:
                raise SchemaError(path, number, "duplicate type %s" % name)
            if head == "enum":
                item = Enum(number, name, None)
                for word in words[2:]:
                    if word == "form=code":
                        item.code_form = True
                    else:
                        raise SchemaError(path, number, "unknown enum option: %s" % word)
            elif head == "bitfield":
                item = Bitfield(number, name)
            elif head == "record":
                item = Record(number, name)
                for word in words[2:]:
                    if word.startswith("access="):
                        item.access = parse_access(word[7:], path, number)
                    else:
                        raise SchemaError(path, number, "unknown record option: %s" % word)
            else:
                value_tag = None
                for word in words[2:]:
                    if word.startswith("valuetag="):
                        value_tag = parse_int(word[9:], path, number, "value tag")
                if value_tag is None:
                    raise SchemaError(path, number, "union %s needs valuetag=" % name)
                if not 0 <= value_tag <= MAX_TAG:
                    raise SchemaError(path, number, "tag wider than 24 bits: %s" % hex(value_tag))
                item = Union(number, name, value_tag)
            item.namespace = schema.namespace
            schema.types[name] = item
            schema.items.append(item)
            stack.append(item)
            continue
        raise SchemaError(path, number, "unknown statement: %s" % head)
    if stack:
        raise SchemaError(path, stack[-1].line, "%s is not closed with end" % stack[-1].name)
    return schema


def parse_component_row(schema, component, words, number):
    path = schema.path
    if words[0] not in ("command", "notification") or len(words) < 3:
        raise SchemaError(path, number, "component rows are: command ID NAME [request=R] [response=R] [error=R] "
                                        "or notification ID NAME record=R")
    row_id = parse_int(words[1], path, number, words[0] + " id")
    if not 0 <= row_id <= 0xFFFF:
        raise SchemaError(path, number, "%s id must fit 16 bits" % words[0])
    options = {}
    for word in words[3:]:
        key, _, value = word.partition("=")
        if not value:
            raise SchemaError(path, number, "expected key=Record: %s" % word)
        options[key] = value
    allowed = ("request", "response", "error", "carry", "operation") if words[0] == "command" else ("record",)
    carry = (0,)
    for key, value in options.items():
        if key not in allowed:
            raise SchemaError(path, number, "unknown %s option %s" % (words[0], key))
        if key == "operation":
            # A name-only row: the command id is declared, no sending method is written.
            if value != "none" or len(options) != 1:
                raise SchemaError(path, number, "a name-only command is: command ID NAME operation=none")
            carry = ()
            continue
        if key == "carry":
            # One sending method per count: carry=1, or a list such as carry=0,1,2.
            counts = [parse_int(part, path, number, "carried value count") for part in value.split(",")]
            if any(not 0 <= count <= len(CARRIED) for count in counts) or counts == [0]:
                raise SchemaError(path, number, "a command carries 1 to %d values: %s" % (len(CARRIED), value))
            if len(set(counts)) != len(counts):
                raise SchemaError(path, number, "a carried value count is repeated: %s" % value)
            carry = tuple(counts)
            continue
        if value != "void" and not isinstance(schema.types.get(value), Record):
            raise SchemaError(path, number, "%s is not a record of this schema" % value)
    existing = component.commands if words[0] == "command" else component.notifications
    if any(row[0] == row_id for row in existing):
        raise SchemaError(path, number, "duplicate %s id %d" % (words[0], row_id))

    def record(key):
        value = options.get(key)
        return None if value in (None, "void") else value

    check_name(words[2], path, number, words[0])
    if words[0] == "command":
        component.commands.append((row_id, words[2], record("request"), record("response"), record("error"), carry))
    else:
        if record("record") is None:
            raise SchemaError(path, number, "notification %s needs record=" % words[2])
        component.notifications.append((row_id, words[2], record("record")))


def kind_text(kind):
    """The schema words of a kind, for comparing kinds under a bound tag."""
    if kind.name == "string":
        return "string(%d)" % kind.arg
    if kind.name in ("enum", "bitfield", "record", "union", "variable"):
        return "%s %s" % (kind.name, kind.arg.name)
    if kind.name == "list":
        return "list " + kind_text(kind.element) + (" fixed=%d" % kind.fixed if kind.fixed else "")
    if kind.name == "map":
        return "map %s %s%s" % (kind_text(kind.key), kind_text(kind.value), " icase" if kind.icase else "")
    return kind.name


def bind_text(binding):
    """A binding as the schema writes it, for messages."""
    return binding[0] + (" name=" + binding[2] if binding[2] else "")


def upper_first(name):
    return name[0].upper() + name[1:]


CARRIED = ("A1", "A2", "A3")


def command_job(response, error, carry):
    if carry == 0:
        return "::Vexor::RpcJob<%s, %s>" % (response or "void", error or "void")
    return "::Vexor::RpcJob%d<%s, %s, %s>" % (carry, response or "void", error or "void", ", ".join(CARRIED[:carry]))


def generate_component_header(h, component):
    h("// Proxy of component %d: one sending method per command; notifications are" % component.component_id)
    h("// decoded in group 129, logged and handed to the registered handler with the user index.")
    h("class %s : public ::Vexor::Component {" % component.name)
    h("public:")
    h("    enum : uint16_t { COMPONENT_ID = 0x%04X };" % component.component_id)
    for row_id, name, _, _, _, _ in component.commands:
        h("    enum : uint16_t { CMD_%s = %d };" % (name.upper(), row_id))
    for row_id, name, _ in component.notifications:
        h("    enum : uint16_t { NOTIFY_%s = %d };" % (name.upper(), row_id))
    h("    explicit %s(::Vexor::ComponentManager* manager) : ::Vexor::Component(manager, COMPONENT_ID) {}" % component.name)
    h("    static ::Vexor::Component* createInstance(::Vexor::ComponentManager* manager);")
    h("    static void createComponent(::Vexor::ComponentManager* manager) {")
    h("        manager->createComponent(COMPONENT_ID, &createInstance);")
    h("    }")
    h("    // On every user index's manager; the user count is read again before each step.")
    h("    static void createComponent(::Vexor::VexorHub* hub);")
    for _, name, request, response, error, counts in component.commands:
        for carry in counts:
            if carry:
                # Generic over the carried values: the job copies them and hands them back unchanged.
                job = command_job(response, error, carry)
                h("    template <%s>" % ", ".join("typename " + a for a in CARRIED[:carry]))
                params = []
                if request:
                    params.append("const %s& request" % request)
                params.append("const typename %s::FunctorType& callback" % job)
                params += ["%s %s" % (a, a.lower()) for a in CARRIED[:carry]]
                params.append("::Vexor::JobId jobId = ::Vexor::JobId()")
                params.append("uint32_t timeoutMs = 10000")
                if response:
                    params.append("%s* reply = nullptr" % response)
                h("    ::Vexor::JobId %s(%s) {" % (name, ", ".join(params)))
                h("        %s* job = ::Vexor::newJob<%s>(\"%s::%s\", COMPONENT_ID, CMD_%s, callback, %s, %s);" % (
                    job, job, component.name, name, name.upper(), ", ".join(a.lower() for a in CARRIED[:carry]),
                    "reply" if response else "nullptr"))
                h("        if (job == nullptr)")
                h("            return ::Vexor::JobId();")
                h("        return getComponentManager()->sendRequest(COMPONENT_ID, CMD_%s, %s, job, jobId, timeoutMs);" % (
                    name.upper(), "&request" if request else "nullptr"))
                h("    }")
                continue
            job = command_job(response, error, 0)
            h("    typedef %s::FunctorType %sCb;" % (job, upper_first(name)))
            params = []
            if request:
                params.append("const %s& request" % request)
            params.append("const %sCb& callback" % upper_first(name))
            params.append("::Vexor::JobId jobId = ::Vexor::JobId()")
            params.append("uint32_t timeoutMs = 10000")
            if response:
                params.append("%s* reply = nullptr" % response)
            h("    ::Vexor::JobId %s(%s);" % (name, ", ".join(params)))
    for _, name, record in component.notifications:
        if component.handler_user_index:
            h("    typedef ::Vexor::Functor2<const %s*, uint32_t> %sCb;" % (record, upper_first(name)))
        else:
            h("    typedef ::Vexor::Functor1<const %s*> %sCb;" % (record, upper_first(name)))
        h("    void set%sHandler(const %sCb& handler) { m%sHandler = handler; }" % (
            upper_first(name), upper_first(name), upper_first(name)))
        h("    void clear%sHandler() { m%sHandler.clear(); }" % (upper_first(name), upper_first(name)))
    h("    void handleNotification(uint16_t notificationId, const uint8_t* data, uint32_t dataSize) override;")
    h()
    h("private:")
    for _, name, _ in component.notifications:
        h("    %sCb m%sHandler;" % (upper_first(name), upper_first(name)))
    h("};")
    h()


def generate_component_source(c, component):
    c("::Vexor::Component* %s::createInstance(::Vexor::ComponentManager* manager) {" % component.name)
    c("    return new (::QX::Allocator::detail::opNonArrayNew(), "
      "::Vexor::Allocator::getAllocator(::Vexor::MEM_GROUP_FRAMEWORK), \"%s\"," % component.name)
    c("                ::Vexor::allocationFlags(::Vexor::MEM_GROUP_FRAMEWORK)) %s(manager);" % component.name)
    c("}")
    c()
    c("void %s::createComponent(::Vexor::VexorHub* hub) {" % component.name)
    c("    for (uint32_t userIndex = 0; userIndex < hub->getNumUsers(); ++userIndex) {")
    c("        ::Vexor::ComponentManager* manager = hub->getComponentManager(userIndex);")
    c("        if (manager != nullptr)")
    c("            createComponent(manager);")
    c("    }")
    c("}")
    c()
    for _, name, request, response, error, counts in component.commands:
        if 0 not in counts:
            continue
        job = command_job(response, error, 0)
        params = []
        if request:
            params.append("const %s& request" % request)
        params.append("const %sCb& callback" % upper_first(name))
        params.append("::Vexor::JobId jobId")
        params.append("uint32_t timeoutMs")
        if response:
            params.append("%s* reply" % response)
        c("::Vexor::JobId %s::%s(%s) {" % (component.name, name, ", ".join(params)))
        c("    %s* job = ::Vexor::newJob<%s>(\"%s::%s\", COMPONENT_ID, CMD_%s, callback, %s);" % (
            job, job, component.name, name, name.upper(), "reply" if response else "nullptr"))
        c("    if (job == nullptr)")
        c("        return ::Vexor::JobId();")
        c("    return getComponentManager()->sendRequest(COMPONENT_ID, CMD_%s, %s, job, jobId, timeoutMs);" % (
            name.upper(), "&request" if request else "nullptr"))
        c("}")
        c()
    c("void %s::handleNotification(uint16_t notificationId, const uint8_t* data, uint32_t dataSize) {" % component.name)
    if component.notifications:
        c("    ::Vexor::RawBuffer payload(const_cast<uint8_t*>(data), dataSize);")
        c("    payload.put(dataSize);")
        c("    ::Vexor::HeatDecoder decoder(nullptr, false, 0);")
        c("    switch (notificationId) {")
        for row_id, name, record in component.notifications:
            c("    case NOTIFY_%s: {" % name.upper())
            c("        %s record(::Vexor::MEM_GROUP_FRAMEWORK_TEMP);" % record)
            c("        // A payload the decoder refuses is never handed on as a record; an")
            c("        // empty one leaves every member at its default.")
            c("        if (dataSize != 0 && !decoder.decode(&payload, &record)) {")
            c("            ::Vexor::Debug::Logf(\"%s dropped notification %%i: its payload does not decode.\\n\", "
              "notificationId);" % component.name)
            c("            break;")
            c("        }")
            c("        ::Vexor::VexorConnection::logMessage(true, true, \"async\", &record, 0, COMPONENT_ID, "
              "notificationId, 0);")
            if component.handler_user_index:
                c("        m%sHandler(&record, getComponentManager()->getUserIndex());" % upper_first(name))
            else:
                c("        m%sHandler(&record);" % upper_first(name))
            c("        break;")
            c("    }")
        c("    default:")
        c("        ::Vexor::Debug::Logf(\"%s could not handle unknown notification type %%i.\\n\", notificationId);" % component.name)
        c("        break;")
        c("    }")
    else:
        c("    (void)data;")
        c("    (void)dataSize;")
        c("    ::Vexor::Debug::Logf(\"%s could not handle unknown notification type %%i.\\n\", notificationId);" % component.name)
    c("}")
    c()


def parse_member(schema, record, words, number):
    path = schema.path
    if len(words) < 3:
        raise SchemaError(path, number, "member must be TAG Name kind")
    tag = parse_int(words[0], path, number, "tag")
    if not 0 <= tag <= MAX_TAG:
        raise SchemaError(path, number, "tag wider than 24 bits: %s" % words[0])
    # The enums and records declared in this record and, as in C++, in each
    # record around it; the innermost declaration of a name wins.
    scoped = {}
    enclosing = []
    scope = record
    while scope is not None:
        enclosing.append(scope)
        scope = scope.outer
    for scope in reversed(enclosing):
        scoped.update({enum.name: enum for enum in scope.enums})
        scoped.update({nested.name: nested for nested in scope.nested})
        scoped.update({bitfield.name: bitfield for bitfield in scope.bitfields})
    check_name(words[1], path, number, "member")
    kind, after = parse_kind(words, 2, schema, number, scoped)
    if kind.name == "record" and kind.arg is record:
        raise SchemaError(path, number, "record %s contains itself (a list, map or variable of it may hold it)"
                          % record.name)
    member = Member(number, tag, words[1], kind)
    held = kind.element if kind.name == "list" else kind.value
    # "sizes elements" is count=held on every later container of records.
    member.count_held = schema.element_sizes and held is not None and held.name in ("record", "union")
    for word in words[after:]:
        if word == "secret":
            member.secret = True
        elif word == "readonly":
            member.readonly = True
        elif word.startswith("default="):
            member.default = word[8:]
        elif word.startswith("alloc="):
            member.alloc = word[6:]
        elif word == "count=held":
            if kind.name not in ("list", "map") or (kind.element or kind.value).name != "record":
                raise SchemaError(path, number, "count=held needs a list or map of records")
            member.count_held = True
        elif word.startswith("access="):
            member.access = parse_access(word[7:], path, number)
        elif word.startswith("fixed="):
            if kind.name != "list" or kind.element.name not in INTEGER_TYPES:
                raise SchemaError(path, number, "fixed= needs a list of integers")
            kind.fixed = parse_int(word[6:], path, number, "fixed count")
            if not 0 < kind.fixed <= 0xFFFF:
                raise SchemaError(path, number, "fixed count must be 1 to 65535: %s" % word[6:])
        else:
            raise SchemaError(path, number, "unknown option: %s" % word)
    bound = schema.binds.get(tag)
    if bound is not None and bound[0] != kind_text(kind):
        raise SchemaError(path, number, "%s under tag %s is %s; the tag is bound as %s (line %d)"
                          % (words[1], hex(tag), kind_text(kind), bound[0], bound[1]))
    if bound is not None and bound[2] is not None and bound[2] != words[1]:
        raise SchemaError(path, number, "%s under tag %s: the tag is bound to the name %s (line %d)"
                          % (words[1], hex(tag), bound[2], bound[1]))
    if member.access is None and member.readonly:
        member.access = {"get"}
    if member.access is None and record.access is not None:
        member.access = set(record.access)
    if member.access is not None:
        plain = kind.name in INTEGER_TYPES or kind.name in ("string", "enum")
        if plain and "changeable" in member.access:
            raise SchemaError(path, number, "a %s member has no changeable getter" % kind.name)
        if not plain and "set" in member.access:
            raise SchemaError(path, number, "a %s member has no setter" % kind.name)
    if member.default is not None and kind.name not in INTEGER_TYPES and kind.name not in ("string", "enum"):
        raise SchemaError(path, number, "a %s member has no default" % kind.name)
    if member.default is not None and kind.name == "enum":
        if member.default not in [row[0] for row in kind.arg.rows]:
            raise SchemaError(path, number, "default %s is not a row of %s" % (member.default, kind.arg.name))
    if member.default is not None and kind.name in INTEGER_TYPES and kind.name != "bool":
        low, high = INTEGER_RANGES[kind.name]
        if not low <= parse_int(member.default, path, number, "default") <= high:
            raise SchemaError(path, number, "default %s does not fit %s" % (member.default, kind.name))
    if member.default is not None and kind.name == "string" and len(member.default.encode()) > kind.arg - 1:
        raise SchemaError(path, number, "default longer than the capacity allows")
    for other in record.members:
        if other.tag == tag:
            raise SchemaError(path, number, "duplicate tag %s (also on line %d)" % (hex(tag), other.line))
        if other.name == member.name:
            raise SchemaError(path, number, "duplicate member %s" % member.name)
    record.members.append(member)


ACCESS_FORMS = ("get", "set", "changeable")


def parse_access(text, path, line):
    """access=none or a comma list of get, set and changeable."""
    if text == "none":
        return set()
    forms = text.split(",")
    for form in forms:
        if form not in ACCESS_FORMS:
            raise SchemaError(path, line, "unknown access form: %s" % form)
    return set(forms)


def check_record(schema, record):
    if record.order is None:
        return
    names = [member.name for member in record.members]
    if sorted(record.order) != sorted(names) or len(set(record.order)) != len(record.order):
        missing = [name for name in names if name not in record.order]
        extra = [name for name in record.order if name not in names]
        raise SchemaError(schema.path, record.order_line,
                          "declared order of %s is incomplete (missing: %s; unknown or repeated: %s)"
                          % (record.name, ", ".join(missing) or "none",
                             ", ".join(extra) or ", ".join(sorted({n for n in record.order if record.order.count(n) > 1})) or "none"))
    by_name = {member.name: member for member in record.members}
    record.members = [by_name[name] for name in record.order]


# ---------------------------------------------------------------- generation

def qualified(item):
    path = item.class_path() if isinstance(item, (Record, Bitfield)) else item.name
    return "::%s::%s" % (item.namespace, path)


def cpp_type(kind):
    name = kind.name
    if name in INTEGER_TYPES:
        return INTEGER_TYPES[name]
    if name == "string":
        return "::Vexor::TdfString<%d>" % kind.arg
    if name == "blob":
        return "::Vexor::TdfBlob"
    if name == "enum":
        return "int32_t"
    if name in ("bitfield", "record", "union"):
        return qualified(kind.arg)
    if name == "variable":
        return "::Vexor::VariableTdf<%s>" % qualified(kind.arg)
    if name == "list":
        element = kind.element
        if element.name in ("record", "union"):
            return "::Vexor::TdfStructVector<%s>" % qualified(element.arg)
        if kind.fixed:
            return "::Vexor::TdfPrimitiveVector<%s, false, %d, true>" % (cpp_type(element), kind.fixed)
        return "::Vexor::TdfPrimitiveVector<%s>" % cpp_type(element)
    if name == "map":
        key = cpp_type(kind.key)
        compare = "::Vexor::TdfStringCompareIgnoreCase" if kind.icase else "::qxstl::less<%s>" % key
        if kind.value.name in ("record", "union"):
            return "::Vexor::TdfStructMap<%s, %s, false, %s>" % (key, qualified(kind.value.arg), compare)
        return "::Vexor::TdfPrimitiveMap<%s, %s, false, false, %s>" % (key, cpp_type(kind.value), compare)
    raise AssertionError(name)


def enum_cpp_name(enum):
    if enum.code_form:
        return qualified(enum) + "::Code"
    if enum.scope:
        return "%s::%s" % (qualified(enum.scope), enum.name)
    return qualified(enum)


def default_expression(member):
    kind = member.kind
    if kind.name == "bool":
        return "true" if (member.default or "false") in ("true", "1") else "false"
    if kind.name in INTEGER_TYPES:
        value = parse_int(member.default or "0", "", 0, "default")
        ctype = INTEGER_TYPES[kind.name]
        if kind.name == "int64" and value == -2**63:
            return "static_cast<int64_t>(INT64_MIN)"
        suffix = "ull" if kind.name == "uint64" else ("ll" if kind.name == "int64" else "")
        return "static_cast<%s>(%d%s)" % (ctype, value, suffix)
    if kind.name == "enum":
        rows = kind.arg.rows
        if member.default is None:
            return "static_cast<int32_t>(%d)" % (rows[0][1] if rows else 0)
        return "static_cast<int32_t>(%d)" % dict(rows)[member.default]
    if kind.name == "string":
        return cpp_string(member.default or "")
    raise AssertionError(kind.name)


def cpp_string(text):
    out = ['"']
    for byte in text.encode():
        char = chr(byte)
        if char in '"\\':
            out.append("\\" + char)
        elif 0x20 <= byte < 0x7F:
            out.append(char)
        else:
            out.append("\\%03o" % byte)
    out.append('"')
    return "".join(out)


def tag_value(tag):
    return "0x%08Xu" % (tag << 8)


class Writer:
    def __init__(self):
        self.lines = []

    def __call__(self, text=""):
        self.lines.append(text)

    def text(self):
        return "\n".join(self.lines) + "\n"


def generate_enum_declaration(h, enum, indent):
    pad = " " * indent
    h(pad + "enum %s : int32_t {" % enum.name)
    for name, value in enum.rows:
        h(pad + "    %s = %d," % (name, value))
    h(pad + "};")


def enum_table_name(enum, what):
    prefix = "s%s_" % enum.scope.name if enum.scope else "s"
    return "%s%s_%s" % (prefix, enum.name, what)


def generate_enum_tables_header(h, enum):
    h("extern const ::Vexor::TdfEnumInfo %s[%d];" % (enum_table_name(enum, "EnumInfo"), max(len(enum.rows), 1)))
    h("extern const ::Vexor::TdfEnumMap %s;" % enum_table_name(enum, "EnumMap"))


def generate_enum_source(c, enum):
    info = enum_table_name(enum, "EnumInfo")
    c("const ::Vexor::TdfEnumInfo %s[%d] = {" % (info, max(len(enum.rows), 1)))
    for name, value in enum.rows:
        c("    {%s, %d}," % (cpp_string(name), value))
    if not enum.rows:
        c("    {\"\", 0},")
    c("};")
    c("const ::Vexor::TdfEnumMap %s(%s, %d);" % (enum_table_name(enum, "EnumMap"), info, len(enum.rows)))
    scope = enum.scope.name + "::" if enum.scope else ""
    c()
    c("bool %sParse%s(const char* name, %s& value) {" % (scope, enum.name, enum_cpp_name(enum)))
    c("    int32_t found = 0;")
    c("    if (!%s.findByName(name, &found))" % enum_table_name(enum, "EnumMap"))
    c("        return false;")
    c("    value = static_cast<%s>(found);" % enum_cpp_name(enum))
    c("    return true;")
    c("}")
    c()
    c("const char* %s%sToString(%s value) {" % (scope, enum.name, enum_cpp_name(enum)))
    c("    const char* name = nullptr;")
    c("    %s.findByValue(static_cast<int32_t>(value), &name);" % enum_table_name(enum, "EnumMap"))
    c("    return name;")
    c("}")
    c()


def generate_bitfield(h, bitfield):
    h("class %s : public ::Vexor::TdfBitfield {" % bitfield.name)
    h("public:")
    for name, mask, forms in bitfield.bits:
        if "set" in forms:
            h("    void set%s() { mBits |= 0x%Xu; }" % (name, mask))
        if "clear" in forms:
            h("    void clear%s() { mBits &= ~0x%Xu; }" % (name, mask))
        if "get" in forms:
            h("    bool get%s() const { return (mBits & 0x%Xu) != 0; }" % (name, mask))
    h("};")
    h()


def visit_call(member, target, reference):
    kind = member.kind
    tag = tag_value(member.tag)
    if kind.name in INTEGER_TYPES or kind.name == "enum":
        return "visitor.visit(rootTdf, *this, %s, %s, %s, %s);" % (tag, target, reference, default_expression(member))
    if kind.name == "string":
        return "visitor.visit(rootTdf, *this, %s, static_cast<::Vexor::TdfStringBase&>(%s), %s, %s);" % (
            tag, target, reference, default_expression(member))
    base = {
        "blob": "::Vexor::TdfBlob",
        "bitfield": "::Vexor::TdfBitfield",
        "record": "::Vexor::Tdf",
        "union": "::Vexor::TdfUnion",
        "variable": "::Vexor::VariableTdfBase",
        "list": "::Vexor::TdfVectorBase",
        "map": "::Vexor::TdfMapBase",
    }[kind.name]
    return "visitor.visit(rootTdf, *this, %s, static_cast<%s&>(%s), static_cast<const %s&>(%s));" % (
        tag, base, target, base, reference)


def size_expression(member):
    kind = member.kind
    field = "m" + member.name
    if kind.name == "string":
        return "(onlyNeeded ? %s.length() + 1 : %du)" % (field, kind.arg)
    if kind.name in ("record", "union"):
        return "%s.getRequiredStringBufferSize(onlyNeeded)" % field
    if kind.name in ("list", "map"):
        if member.count_held:
            return "%s.getHeldStringBufferSize(onlyNeeded)" % field
        return "%s.getStringBufferSize(onlyNeeded)" % field
    if kind.name == "variable":
        # The held record's texts are placed in this record's area when it is copied.
        return "(%s.get() ? %s.get()->getRequiredStringBufferSize(onlyNeeded) : 0u)" % (field, field)
    return None


def generate_record_header(h, record):
    name = record.name
    h("class %s : public ::Vexor::Tdf {" % name)
    h("public:")
    for nested in record.nested:
        inner = Writer()
        generate_record_header(inner, nested)
        for line in inner.lines:
            h("    " + line if line else line)
    for bitfield in record.bitfields:
        inner = Writer()
        generate_bitfield(inner, bitfield)
        for line in inner.lines:
            h("    " + line if line else line)
    for enum in record.enums:
        generate_enum_declaration(h, enum, 4)
        h("    static bool Parse%s(const char* name, %s& value);" % (enum.name, enum.name))
        h("    static const char* %sToString(%s value);" % (enum.name, enum.name))
    h("    explicit %s(::QX::Allocator::ICoreAllocator* allocator);" % name)
    h("    explicit %s(::Vexor::MemoryGroupId memGroupId);" % name)
    h("    ~%s() override;" % name)
    h("    %s(const %s&) = delete;" % (name, name))
    h("    %s& operator=(const %s&) = delete;" % (name, name))
    h("    void visit(::Vexor::TdfVisitor& visitor, ::Vexor::Tdf& rootTdf) override;")
    h("    void visit(::Vexor::TdfVisitor& visitor, ::Vexor::Tdf& rootTdf, const ::Vexor::Tdf& referenceValue) override;")
    h("    %s* clone(::QX::Allocator::ICoreAllocator* allocator, bool onlyNeeded) const override;" % name)
    h("    %s* clone(::Vexor::MemoryGroupId memGroupId, bool onlyNeeded) const override;" % name)
    h("    uint32_t getRequiredStringBufferSize(bool onlyNeeded) const override;")
    h("    const ::Vexor::TdfRecordLayout* getMemberLayout() const override { return &sLayout; }")
    if any(member.secret for member in record.members):
        h("    const uint32_t* getSecretTags(uint32_t& count) const override;")
    h("    void copyInto(%s& target, bool onlyNeeded) const;" % name)
    h("    static const ::Vexor::TdfRecordLayout sLayout;")
    h()
    for member in record.members:
        kind = member.kind
        field = "m" + member.name
        plain = kind.name in INTEGER_TYPES or kind.name in ("string", "enum")
        forms = member.access
        if forms is None:
            forms = {"get", "set"} if plain else {"get", "changeable"}
        if kind.name in INTEGER_TYPES:
            ctype = INTEGER_TYPES[kind.name]
            if "get" in forms:
                h("    %s get%s() const { return %s; }" % (ctype, member.name, field))
            if "set" in forms:
                h("    void set%s(%s value) { %s = value; }" % (member.name, ctype, field))
        elif kind.name == "enum":
            etype = enum_cpp_name(kind.arg)
            if "get" in forms:
                h("    %s get%s() const { return static_cast<%s>(%s); }" % (etype, member.name, etype, field))
            if "set" in forms:
                h("    void set%s(%s value) { %s = static_cast<int32_t>(value); }" % (member.name, etype, field))
        elif kind.name == "string":
            if "get" in forms:
                h("    const char* get%s() const { return %s.c_str(); }" % (member.name, field))
            if "set" in forms:
                h("    bool set%s(const char* value) { return %s.set(value); }" % (member.name, field))
        else:
            ctype = cpp_type(kind)
            if "changeable" in forms:
                h("    %s& get%s() { return %s; }" % (ctype, member.name, field))
            if "get" in forms:
                h("    const %s& get%s() const { return %s; }" % (ctype, member.name, field))
    h()
    h("private:")
    h("    %s(::Vexor::MemoryGroupId memGroupId, ::QX::Allocator::ICoreAllocator* allocator);" % name)
    if record.members:
        h("    static const ::Vexor::TdfMemberLayout sMemberLayout[%d];" % len(record.members))
    for member in record.members:
        h("    %s m%s;" % (cpp_type(member.kind), member.name))
    h("};")
    h()


def member_initializer(record, member):
    kind = member.kind
    field = "m" + member.name
    if kind.name in INTEGER_TYPES or kind.name == "enum":
        return "%s(%s)" % (field, default_expression(member))
    if kind.name == "string":
        return "%s(%s, memGroupId)" % (field, default_expression(member))
    if kind.name in ("blob", "record", "union", "variable"):
        return "%s(memGroupId)" % field
    if kind.name == "bitfield":
        return "%s()" % field
    alloc = member.alloc or "%s::m%s" % (record.name, member.name)
    return "%s(allocator, memGroupId, %s)" % (field, cpp_string(alloc))


def generate_common_source(c, item, is_union):
    name = item.class_path() if isinstance(item, Record) else item.name
    c("void %s::visit(::Vexor::TdfVisitor& visitor, ::Vexor::Tdf& rootTdf) {" % name)
    c("    visit(visitor, rootTdf, *this);")
    c("}")
    c()
    # The copy and what it holds come from the allocator given, even one
    # registered for no group (whose copy then belongs to group 0).
    c("%s* %s::clone(::QX::Allocator::ICoreAllocator* allocator, bool onlyNeeded) const {" % (name, name))
    c("    if (!allocator)")
    c("        return nullptr;")
    c("    const uint32_t flags = ::Vexor::allocationFlags(::Vexor::Allocator::getMemGroupId(allocator));")
    c("    %s* copy = new (::QX::Allocator::detail::opNonArrayNew(), allocator, nullptr, flags) %s(allocator);" % (name, name))
    c("    if (copy)")
    c("        copyInto(*copy, onlyNeeded);")
    c("    return copy;")
    c("}")
    c()
    c("%s* %s::clone(::Vexor::MemoryGroupId memGroupId, bool onlyNeeded) const {" % (name, name))
    c("    %s* copy = ::Vexor::createInGroup<%s>(memGroupId);" % (name, name))
    c("    if (copy)")
    c("        copyInto(*copy, onlyNeeded);")
    c("    return copy;")
    c("}")
    c()
    c("void %s::copyInto(%s& target, bool onlyNeeded) const {" % (name, name))
    c("    ::Vexor::TdfCopier copier(onlyNeeded);")
    base = "::Vexor::TdfUnion" if is_union else "::Vexor::Tdf"
    c("    copier.visit(static_cast<%s&>(target), static_cast<const %s&>(*this));" % (base, base))
    c("}")
    c()


def generate_record_source(c, record):
    for nested in record.nested:
        generate_record_source(c, nested)
    name = record.class_path()
    short = record.name
    for enum in record.enums:
        generate_enum_source(c, enum)
    c("%s::%s(::QX::Allocator::ICoreAllocator* allocator)" % (name, short))
    c("    : %s(::Vexor::Allocator::getMemGroupId(allocator), allocator) {}" % short)
    c()
    c("%s::%s(::Vexor::MemoryGroupId memGroupId)" % (name, short))
    c("    : %s(memGroupId, ::Vexor::Allocator::getAllocator(memGroupId)) {}" % short)
    c()
    c("%s::%s(::Vexor::MemoryGroupId memGroupId, ::QX::Allocator::ICoreAllocator* allocator)" % (name, short))
    initializers = ["::Vexor::Tdf(memGroupId)"] + [member_initializer(record, m) for m in record.members]
    c("    : " + ",\n      ".join(initializers) + " {")
    if not any(m.kind.name in ("list", "map") for m in record.members):
        c("    (void)allocator;")
    c("}")
    c()
    c("%s::~%s() {}" % (name, short))
    c()
    generate_common_source(c, record, False)
    c("void %s::visit(::Vexor::TdfVisitor& visitor, ::Vexor::Tdf& rootTdf, const ::Vexor::Tdf& referenceValue) {" % name)
    members = sorted(record.members, key=lambda m: m.tag)
    if members:
        c("    const %s& reference = static_cast<const %s&>(referenceValue);" % (name, name))
    else:
        c("    (void)visitor;")
        c("    (void)rootTdf;")
        c("    (void)referenceValue;")
    for member in members:
        c("    " + visit_call(member, "m" + member.name, "reference.m" + member.name))
    c("}")
    c()
    generate_member_layout(c, record, members)
    c("uint32_t %s::getRequiredStringBufferSize(bool onlyNeeded) const {" % name)
    parts = [size_expression(m) for m in record.members]
    parts = [p for p in parts if p]
    if not parts:
        c("    (void)onlyNeeded;")
        c("    return 0;")
    else:
        c("    uint64_t size = 0;")
        for part in parts:
            c("    size += %s;" % part)
        c("    return size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);")
    c("}")
    c()
    secrets = sorted(m.tag for m in record.members if m.secret)
    if secrets:
        c("const uint32_t* %s::getSecretTags(uint32_t& count) const {" % name)
        c("    static const uint32_t kSecretTags[] = {%s};" % ", ".join(tag_value(t) for t in secrets))
        c("    count = %d;" % len(secrets))
        c("    return kSecretTags;")
        c("}")
        c()


LAYOUT_KINDS = {
    "bool": "BOOL", "int8": "INT8", "uint8": "UINT8", "int16": "INT16", "uint16": "UINT16",
    "int32": "INT32", "uint32": "UINT32", "int64": "INT64", "uint64": "UINT64", "enum": "INT32",
    "string": "STRING",
}


# Members a coder may take a short way with; they keep visitMember for the rest.
OTHER_LAYOUT_KINDS = {"bitfield": "BITFIELD", "blob": "BLOB", "list": "LIST", "map": "MAP"}


def decode_sets_all(record):
    """True when decoding sets every member of the record, present or not."""
    for member in record.members:
        kind = member.kind
        if kind.name in ("union", "variable"):
            return False
        if kind.name == "record" and not decode_sets_all(kind.arg):
            return False
    return True


def layout_row(record, member):
    kind = member.kind
    field = "m" + member.name
    tag = tag_value(member.tag)
    offset = "offsetof(%s, %s)" % (record.class_path(), field)
    if kind.name in LAYOUT_KINDS:
        value, text = "0", "nullptr"
        if kind.name == "string":
            text = default_expression(member)
        elif kind.name == "bool":
            value = "1" if default_expression(member) == "true" else "0"
        else:
            value = "static_cast<int64_t>(%s)" % default_expression(member)
        return "{%s, %s, ::Vexor::TDF_MEMBER_%s, %s, %s, nullptr, nullptr, nullptr, nullptr}" % (
            tag, offset, LAYOUT_KINDS[kind.name], value, text)
    if kind.name == "record":
        return "{%s, %s, ::Vexor::TDF_MEMBER_RECORD, 0, nullptr, &%s::sLayout, nullptr, nullptr, nullptr}" % (
            tag, offset, qualified(kind.arg))
    if kind.name == "list" and kind.element.name == "record":
        return ("{%s, %s, ::Vexor::TDF_MEMBER_RECORD_LIST, 0, nullptr, &%s::sLayout, &%s::kListAccess, nullptr, nullptr}"
                % (tag, offset, qualified(kind.element.arg), cpp_type(kind)))
    call = visit_call(member, "self.%s" % field, "self.%s" % field).replace("*this", "record")
    other = OTHER_LAYOUT_KINDS.get(kind.name, "OTHER")
    integers = "nullptr"
    if kind.name == "list" and kind.element.name in INTEGER_TYPES and kind.element.name != "bool":
        integers = "&%s::kIntegerAccess" % cpp_type(kind)
    return ("{%s, %s, ::Vexor::TDF_MEMBER_%s, 0, nullptr, nullptr, nullptr,\n"
            "     [](::Vexor::TdfVisitor& visitor, ::Vexor::Tdf& rootTdf, ::Vexor::Tdf& record) {\n"
            "         %s& self = static_cast<%s&>(record);\n"
            "         return %s\n"
            "     }, %s}" % (tag, offset, other, record.class_path(), record.class_path(), call, integers))


def generate_member_layout(c, record, members):
    """The record's member table, in the visit order (ascending tags)."""
    name = record.class_path()
    if members:
        # The members' offsets in a polymorphic class: fixed for a given
        # compiler and supported by GCC and Clang.
        c("#pragma GCC diagnostic push")
        c("#pragma GCC diagnostic ignored \"-Winvalid-offsetof\"")
        c("const ::Vexor::TdfMemberLayout %s::sMemberLayout[%d] = {" % (name, len(members)))
        for member in members:
            c("    %s," % layout_row(record, member))
        c("};")
        c("#pragma GCC diagnostic pop")
        table = "sMemberLayout"
    else:
        table = "nullptr"
    c("const ::Vexor::TdfRecordLayout %s::sLayout = {%s, %d, %s};" % (
        name, table, len(members), "true" if decode_sets_all(record) else "false"))
    c()


def alternative_field(name):
    return "mValue.m" + name


def generate_union_header(h, union):
    name = union.name
    h("class %s : public ::Vexor::TdfUnion {" % name)
    h("public:")
    h("    enum ActiveMemberIndex : uint32_t {")
    for index, (alt, _) in enumerate(union.alternatives):
        h("        MEMBER_%s = %d," % (alt.upper(), index))
    h("        MEMBER_UNSET = 127,")
    h("    };")
    h("    enum : uint32_t { VALUE_TAG = %s };" % tag_value(union.value_tag))
    h("    explicit %s(::QX::Allocator::ICoreAllocator* allocator);" % name)
    h("    explicit %s(::Vexor::MemoryGroupId memGroupId);" % name)
    h("    ~%s() override;" % name)
    h("    %s(const %s&) = delete;" % (name, name))
    h("    %s& operator=(const %s&) = delete;" % (name, name))
    h("    void switchActiveMember(uint32_t memberIndex) override;")
    h("    uint32_t getActiveMemberIndex() const override { return mActiveMemberIndex; }")
    h("    uint32_t getActiveMember() const { return mActiveMemberIndex; }")
    h("    void visit(::Vexor::TdfVisitor& visitor, ::Vexor::Tdf& rootTdf) override;")
    h("    void visit(::Vexor::TdfVisitor& visitor, ::Vexor::Tdf& rootTdf, const ::Vexor::Tdf& referenceValue) override;")
    h("    %s* clone(::QX::Allocator::ICoreAllocator* allocator, bool onlyNeeded) const override;" % name)
    h("    %s* clone(::Vexor::MemoryGroupId memGroupId, bool onlyNeeded) const override;" % name)
    h("    uint32_t getRequiredStringBufferSize(bool onlyNeeded) const override;")
    h("    void copyInto(%s& target, bool onlyNeeded) const;" % name)
    h()
    for index, (alt, kind) in enumerate(union.alternatives):
        field = alternative_field(alt)
        if kind.name in INTEGER_TYPES:
            ctype = INTEGER_TYPES[kind.name]
            h("    %s get%s() const { return mActiveMemberIndex == %d ? %s : 0; }" % (ctype, alt, index, field))
            h("    void set%s(%s value) {" % (alt, ctype))
            h("        if (mActiveMemberIndex != %d)" % index)
            h("            switchActiveMember(%d);" % index)
            h("        %s = value;" % field)
            h("    }")
        else:
            ctype = cpp_type(kind)
            h("    %s* get%s() { return mActiveMemberIndex == %d ? %s : nullptr; }" % (ctype, alt, index, field))
            h("    const %s* get%s() const { return mActiveMemberIndex == %d ? %s : nullptr; }" % (ctype, alt, index, field))
            if kind.name == "record":
                # Always a fresh alternative, then an exact deep copy of the value.
                h("    void set%s(const %s& value) {" % (alt, ctype))
                h("        switchActiveMember(%d);" % index)
                h("        if (%s)" % field)
                h("            value.copyInto(*%s, true);" % field)
                h("    }")
            if kind.name == "string":
                h("    bool set%s(const char* value) {" % alt)
                h("        if (mActiveMemberIndex != %d)" % index)
                h("            switchActiveMember(%d);" % index)
                h("        return %s ? %s->set(value) : false;" % (field, field))
                h("    }")
    h()
    h("private:")
    h("    union Storage {")
    for alt, kind in union.alternatives:
        if kind.name in INTEGER_TYPES:
            h("        %s m%s;" % (INTEGER_TYPES[kind.name], alt))
        else:
            h("        %s* m%s;" % (cpp_type(kind), alt))
    h("    };")
    h("    uint32_t mActiveMemberIndex;")
    h("    Storage mValue;")
    h("};")
    h()


def generate_union_source(c, union):
    name = union.name
    c("%s::%s(::QX::Allocator::ICoreAllocator* allocator)" % (name, name))
    c("    : %s(::Vexor::Allocator::getMemGroupId(allocator)) {}" % name)
    c()
    c("%s::%s(::Vexor::MemoryGroupId memGroupId)" % (name, name))
    c("    : ::Vexor::TdfUnion(memGroupId), mActiveMemberIndex(MEMBER_UNSET), mValue() {}")
    c()
    c("%s::~%s() {" % (name, name))
    c("    switchActiveMember(MEMBER_UNSET);")
    c("}")
    c()
    c("void %s::switchActiveMember(uint32_t memberIndex) {" % name)
    c("    switch (mActiveMemberIndex) {")
    for index, (alt, kind) in enumerate(union.alternatives):
        if kind.name not in INTEGER_TYPES:
            c("        case %d:" % index)
            c("            ::Vexor::destroyInGroup(mUnionMemGroupId, %s);" % alternative_field(alt))
            c("            break;")
    c("        default:")
    c("            break;")
    c("    }")
    c("    mValue = Storage();")
    c("    mActiveMemberIndex = MEMBER_UNSET;")
    c("    switch (memberIndex) {")
    for index, (alt, kind) in enumerate(union.alternatives):
        field = alternative_field(alt)
        c("        case %d:" % index)
        if kind.name in INTEGER_TYPES:
            c("            %s = 0;" % field)
            c("            mActiveMemberIndex = %d;" % index)
        else:
            c("            %s = ::Vexor::createInGroup<%s>(mUnionMemGroupId);" % (field, cpp_type(kind)))
            c("            if (%s)" % field)
            c("                mActiveMemberIndex = %d;" % index)
        c("            break;")
    c("        default:")
    c("            break;")
    c("    }")
    c("}")
    c()
    generate_common_source(c, union, True)
    c("void %s::visit(::Vexor::TdfVisitor& visitor, ::Vexor::Tdf& rootTdf, const ::Vexor::Tdf& referenceValue) {" % name)
    c("    const %s& given = static_cast<const %s&>(referenceValue);" % (name, name))
    c("    const %s& reference = given.mActiveMemberIndex == mActiveMemberIndex ? given : *this;" % name)
    c("    switch (mActiveMemberIndex) {")
    for index, (alt, kind) in enumerate(union.alternatives):
        field = alternative_field(alt)
        ref = "reference." + field
        c("        case %d:" % index)
        if kind.name in INTEGER_TYPES:
            ctype = INTEGER_TYPES[kind.name]
            c("            visitor.visit(rootTdf, *this, VALUE_TAG, %s, %s, static_cast<%s>(0));" % (field, ref, ctype))
        elif kind.name == "string":
            c("            visitor.visit(rootTdf, *this, VALUE_TAG, static_cast<::Vexor::TdfStringBase&>(*%s), *%s, \"\");" % (field, ref))
        elif kind.name == "blob":
            c("            visitor.visit(rootTdf, *this, VALUE_TAG, *%s, *%s);" % (field, ref))
        else:
            c("            visitor.visit(rootTdf, *this, VALUE_TAG, static_cast<::Vexor::Tdf&>(*%s), static_cast<const ::Vexor::Tdf&>(*%s));" % (field, ref))
        c("            break;")
    c("        default:")
    c("            break;")
    c("    }")
    c("}")
    c()
    c("uint32_t %s::getRequiredStringBufferSize(bool onlyNeeded) const {" % name)
    c("    if (onlyNeeded) {")
    c("        switch (mActiveMemberIndex) {")
    for index, (alt, kind) in enumerate(union.alternatives):
        if kind.name == "string":
            c("            case %d:" % index)
            c("                return %s->length() + 1;" % alternative_field(alt))
        elif kind.name == "record":
            c("            case %d:" % index)
            c("                return %s->getRequiredStringBufferSize(true);" % alternative_field(alt))
    c("            default:")
    c("                return 0;")
    c("        }")
    c("    }")
    # A fresh alternative's capacity figure never changes: worked out once.
    c("    static const uint32_t kLargest = [] {")
    c("        uint32_t largest = 0;")
    for alt, kind in union.alternatives:
        if kind.name == "string":
            c("        if (largest < %du)" % kind.arg)
            c("            largest = %du;" % kind.arg)
        elif kind.name == "record":
            c("        {")
            c("            %s element(static_cast<::Vexor::MemoryGroupId>(::Vexor::MEM_GROUP_FRAMEWORK_TEMP));" % qualified(kind.arg))
            c("            uint32_t estimate = element.getRequiredStringBufferSize(false);")
            c("            if (largest < estimate)")
            c("                largest = estimate;")
            c("        }")
    c("        return largest;")
    c("    }();")
    c("    return kLargest;")
    c("}")
    c()


def generate(schema, stem):
    h = Writer()
    c = Writer()
    h("// Generated by tdfgen.py from %s.tdfs; do not edit." % stem)
    h("#pragma once")
    h()
    for include in ("tdf", "tdfblob", "tdfcopier", "tdfenum", "tdflayout", "tdfmap", "tdfstring", "tdfvariable",
                    "tdfvector"):
        h("#include \"VexorSDK/shared/framework/tdf/%s.h\"" % include)
    h()
    if schema.components:
        h("#include \"VexorSDK/componentmanager.h\"")
        h("#include \"VexorSDK/rpcjob.h\"")
        h()
        h("namespace Vexor {")
        h("class VexorHub;")
        h("}  // namespace Vexor")
        h()
    if schema.imports:
        for stem_imported in schema.imports:
            h("#include \"%s.h\"" % os.path.basename(stem_imported))
        h()
    h("#include <cstdint>")
    h()
    c("// Generated by tdfgen.py from %s.tdfs; do not edit." % stem)
    c("#include \"%s.h\"" % stem)
    c()
    c("#include <cstddef>")
    if schema.components:
        c()
        c("#include \"VexorSDK/debug.h\"")
        c("#include \"VexorSDK/shared/framework/protocol/heatdecoder.h\"")
        c("#include \"VexorSDK/vexorconnection.h\"")
        c("#include \"VexorSDK/vexorhub.h\"")
    c()
    opened = []

    def enter(namespace):
        if opened and opened[-1] == namespace:
            return
        if opened:
            leave()
            h()
            c()
        for part in namespace.split("::"):
            h("namespace %s {" % part)
            c("namespace %s {" % part)
        h()
        c()
        opened.append(namespace)

    def leave():
        if not opened:
            return
        for part in reversed(opened.pop().split("::")):
            h("}  // namespace %s" % part)
            c("}  // namespace %s" % part)

    if not schema.items and not schema.components:
        enter(schema.namespace)
    for item in schema.items:
        enter(item.namespace)
        if isinstance(item, TextConstant):
            h("extern const char* const %s;" % item.name)
            h()
            c("const char* const %s = %s;" % (item.name, cpp_string(item.text)))
            c()
        elif isinstance(item, Enum) and item.code_form:
            h("namespace %s {" % item.name)
            c("namespace %s {" % item.name)
            code = Enum(item.line, "Code", None)
            code.rows = item.rows
            code.namespace = "%s::%s" % (item.namespace, item.name)
            generate_enum_declaration(h, code, 0)
            generate_enum_tables_header(h, code)
            h("bool ParseCode(const char* name, Code& value);")
            h("const char* CodeToString(Code value);")
            generate_enum_source(c, code)
            h("}  // namespace %s" % item.name)
            c("}  // namespace %s" % item.name)
            h()
            c()
        elif isinstance(item, Enum):
            generate_enum_declaration(h, item, 0)
            generate_enum_tables_header(h, item)
            h("bool Parse%s(const char* name, %s& value);" % (item.name, item.name))
            h("const char* %sToString(%s value);" % (item.name, item.name))
            h()
            generate_enum_source(c, item)
        elif isinstance(item, Bitfield):
            generate_bitfield(h, item)
        elif isinstance(item, Record):
            generate_record_header(h, item)
            for enum in item.enums:
                generate_enum_tables_header(h, enum)
            if item.enums:
                h()
            generate_record_source(c, item)
        elif isinstance(item, Union):
            generate_union_header(h, item)
            generate_union_source(c, item)
    for component in schema.components:
        enter(component.namespace)
        generate_component_header(h, component)
        generate_component_source(c, component)
    generate_registry(h, c, schema, stem, enter)
    leave()
    return h.text(), c.text()


def registry_name(stem):
    return "".join(part for part in stem.replace("-", "_").split("_") if part) + "Records"


def generate_registry(h, c, schema, stem, enter):
    """Vexor::Registry::<stem>Records: every record class of the schema, for tests."""
    def with_nested(record):
        return [inner for nested in record.nested for inner in with_nested(nested)] + [record]
    records = [inner for item in schema.items if isinstance(item, Record) for inner in with_nested(item)]
    enter("Vexor::Registry")
    name = registry_name(stem)
    h("// The record classes of %s.tdfs in schema order; count receives their number." % stem)
    h("const ::Vexor::TdfRecordInfo* %s(uint32_t& count);" % name)
    h()
    c("const ::Vexor::TdfRecordInfo* %s(uint32_t& count) {" % name)
    c("    static const ::Vexor::TdfRecordInfo kRecords[] = {")
    for record in records:
        c("        {%s, [](::Vexor::MemoryGroupId memGroupId) -> ::Vexor::Tdf* {" % cpp_string(qualified(record)[2:]))
        c("             return ::Vexor::createInGroup<%s>(memGroupId);" % qualified(record))
        c("         }},")
    if not records:
        c("        {\"\", nullptr},")
    c("    };")
    c("    count = %d;" % len(records))
    c("    return kRecords;")
    c("}")
    c()


def read_schema(path):
    try:
        with open(path, "rb") as handle:
            data = handle.read()
    except OSError as error:
        raise SchemaError(path, 0, "cannot read the file (%s)" % error.strerror)
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError as error:
        raise SchemaError(path, data[:error.start].count(b"\n") + 1, "not UTF-8 text")


def main(argv=None):
    parser = argparse.ArgumentParser(description="Generates online record classes from schema files.")
    parser.add_argument("--out", required=True, help="output folder")
    parser.add_argument("schemas", nargs="+")
    args = parser.parse_args(argv)
    try:
        outputs = []
        for path in args.schemas:
            schema = parse(path, read_schema(path))
            stem = os.path.splitext(os.path.basename(path))[0]
            outputs.append((stem, generate(schema, stem)))
    except SchemaError as error:
        print(str(error), file=sys.stderr)
        return 1
    try:
        os.makedirs(args.out, exist_ok=True)
    except OSError as error:
        print("%s: cannot create the output folder (%s)" % (args.out, error.strerror), file=sys.stderr)
        return 1
    files = []
    for stem, (header, source) in outputs:
        files.append((os.path.join(args.out, stem + ".h"), header.encode("utf-8")))
        files.append((os.path.join(args.out, stem + ".cpp"), source.encode("utf-8")))
    try:
        toolfiles.write_all_atomically(files, TEMPORARY_PREFIX)
    except toolfiles.WriteError as error:
        print(str(error), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
