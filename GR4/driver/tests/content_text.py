"""A reader of the content's text resources (docs/text-resources.md) for the
tests that check what the content says, written apart from the engine's own
parser. `parse(text)` gives the root value:

- a dictionary as a `dict` whose keys are lower-cased (identifiers ignore
  case), in their order;
- an array as a `list`, a vector as a `tuple`;
- an identifier as an `Ident` (a lower-cased `str`), a string as a `str`, a
  file reference as a `FileRef` (the name as written);
- numbers as `int` or `float`; NULL as None; a function call as a `Call`
  (its name and arguments), a reference as a `Ref` (its steps), a binary
  array as `bytes`.
"""
import re


class Ident(str):
    """An identifier, lower-cased."""


class FileRef(str):
    """A file reference's name."""


class Call(tuple):
    """A function call: (name, [arguments])."""


class Ref(tuple):
    """A reference: its path's steps."""


class ParseError(ValueError):
    pass


_TOKEN = re.compile(r'''
    (?P<space>\s+|//[^\n]*|/\*.*?\*/)
  | (?P<file>@"(?:[^"\\]|\\.)*")
  | (?P<string>"(?:[^"\\]|\\.)*")
  | (?P<quoted>'[^'\n]*')
  | (?P<binary>\[!)
  | (?P<ref>>\[)
  | (?P<punct>[\[\]{}()<>.])
  | (?P<number>[+-]?(?:0x[0-9A-Fa-f]+|\d+\.\d*|\d+))
  | (?P<word>[A-Za-z_][A-Za-z0-9_:]*)
''', re.X | re.S)


def _tokens(text):
    at = 0
    out = []
    while at < len(text):
        m = _TOKEN.match(text, at)
        if m is None:
            raise ParseError('bad text at offset %d: %r' % (at, text[at:at + 20]))
        at = m.end()
        kind = m.lastgroup
        if kind != 'space':
            out.append((kind, m.group(kind)))
    return out


def _unescape(body):
    return re.sub(r'\\(.)', r'\1', body, flags=re.S)


def _number(word):
    if word.lstrip('+-').startswith('0x'):
        return int(word, 16)
    if '.' in word:
        return float(word)
    return int(word)


class _Reader:
    def __init__(self, tokens):
        self.tokens = tokens
        self.at = 0

    def peek(self):
        return self.tokens[self.at] if self.at < len(self.tokens) else (None, None)

    def take(self):
        token = self.peek()
        if token[0] is None:
            raise ParseError('the text ends inside a value')
        self.at += 1
        return token

    def value(self):
        kind, text = self.take()
        if kind == 'file':
            return FileRef(_unescape(text[2:-1]))
        if kind == 'string':
            return _unescape(text[1:-1])
        if kind == 'quoted':
            return Ident(text[1:-1].lower())
        if kind == 'number':
            return _number(text)
        if kind == 'word':
            return None if text.lower() == 'null' else Ident(text.lower())
        if kind == 'binary':
            size = self.take()[1]
            data = ''
            while self.peek()[1] != ']':
                data += self.take()[1]
            self.take()
            del size
            return bytes.fromhex(data)
        if kind == 'ref':
            steps = []
            while self.peek()[1] != ']':
                step = self.take()
                steps.append(_number(step[1]) if step[0] == 'number' else step[1].lower())
            self.take()
            return Ref(steps)
        if text == '{':
            return self.pairs('}')
        if text == '[':
            if self.peek()[1] == '.':
                return self.pairs(']')
            items = []
            while self.peek()[1] != ']':
                items.append(self.value())
            self.take()
            return items
        if text == '<':
            items = []
            while self.peek()[1] != '>':
                items.append(_number(self.take()[1]))
            self.take()
            return tuple(items)
        if text == '(':
            name = self.take()[1].lower()
            arguments = []
            while self.peek()[1] != ')':
                arguments.append(self.value())
            self.take()
            return Call((name, arguments))
        raise ParseError('unexpected %r' % text)

    def pairs(self, close):
        out = {}
        while self.peek()[1] != close:
            if self.take()[1] != '.':
                raise ParseError('a dictionary key must follow a point')
            key = self.take()[1]
            out[key.strip("'").lower()] = self.value()
        self.take()
        return out


def parse(text):
    """The root value of a text resource."""
    return _Reader(_tokens(text)).value()


def load(path):
    with open(path, encoding='utf-8') as f:
        return parse(f.read())


def binary_to_text(name):
    """The text resource under content/iphone/ a packaged ".bin" name stands
    for ("levels/arena/arena.bin" -> "levels/arena/arena.txt")."""
    return re.sub(r'\.bin$', '.txt', name)
