// Text resource reader. CParser tries the value forms in a fixed order; each
// form returns true (read), false with mError clear (not this form; nothing
// but blanks and comments consumed) or false with mError set (syntax error).
#include "res/CTextParser.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "krt/io/CFileId.h"
#include "krt/strings/HashString.h"
#include "res/CRes.h"
#include "res/CScanner.h"
#include "res/EditRes.h"
#include "res/EditResUtil.h"
#include "res/ResFile.h"

namespace vdl {
namespace res {

namespace {

using TTextId = krt::HashString<krt::CHStrMgrNS>;

bool TextIsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool TextIsDigit(char c) { return c >= '0' && c <= '9'; }
// The colon is part of a name, so a:b is one identifier.
bool TextIsIdChar(char c) { return TextIsLetter(c) || TextIsDigit(c) || c == '_' || c == ':'; }
// Gives -1 for any other character, the terminating NUL included, so digit loops stop at the end
// of the text.
int TextHexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Containers nest at most as deep as the binary reader accepts, so the
// recursion of the parser is bounded and what it reads can be stored.
static_assert(kMaxDepth == 1024, "the message below names the limit");
constexpr char kTooDeep[] = "nesting deeper than 1024 levels, the limit of resource files";

// Reads one text by recursive descent and writes straight into the cell it is handed, creating new
// cells for children. _ParseValue picks a form by the first characters, and the container forms
// call back into it for each child. Once mError is set, Enter refuses and callers pass the false
// upward. _ParseTypedArray is the exception: it clears the error so that another kind of number
// can be tried. One parser serves one text, since nothing sets it back.
class CParser {
public:
    explicit CParser(dtl::svector<uint32_t>* cellLines) : mError(false), mLevel(0), mCellLines(cellLines) {
        mText.reserve(1024);
        mRefs.reserve(16);
    }

    bool Init(krt::IInputStream* stream) { return mScanner.Init(stream); }
    bool ParseRoot(EditResRef root) {
        // Reads a single value; text behind it is not looked at.
        if (!_ParseValue(root)) {
            if (!mError) Fail("no value");
            return false;
        }
        return true;
    }
    const CTextParser::TError& GetError() const { return mErrorInfo; }

private:
    // Syntax error at the current position; the first one is kept.
    bool Fail(const char* message) {
        // The innermost form fails first and knows the exact place, so the vaguer messages of its
        // callers must not replace it. The constant false lets callers return the result directly.
        if (!mError) {
            mError = true;
            mErrorInfo.mLine = mScanner.GetLine();
            mErrorInfo.mColumn = mScanner.GetColumn();
            mErrorInfo.mMessage = message;
        }
        return false;
    }

    // Common entry of every form: error check, blanks, the current line.
    bool Enter() {
        if (mError) return false;
        _SkipInvalids();
        // The forms peek ahead without reading more, so the whole line has to be buffered here.
        return mScanner.EnsureLine();
    }

    // Steps over blanks, line ends, comments and bytes outside printable ASCII. It stops at the
    // first character of a value or at NUL and returns true either way, so callers look at the
    // character themselves. A block comment cut off by the end of the text ends there without an
    // error.
    bool _SkipInvalids() {
        enum { kNormal, kLine, kBlock } mode = kNormal;
        for (;;) {
            // The previous turn may have crossed a line feed, so the new line has to be buffered
            // before its first character is read.
            if (!mScanner.EnsureLine()) return true;
            const char c = mScanner.Cur();
            if (c == '\0') return true;
            if (c == '\r') {
                if (mScanner.Peek(1) == '\n') {
                    mScanner += 2;
                    if (mode == kLine) mode = kNormal;
                } else {
                    // A carriage return alone is skipped like a blank and does not end a //
                    // comment.
                    mScanner += 1;
                }
                continue;
            }
            if (c == '\n') {
                mScanner += 1;
                if (mode == kLine) mode = kNormal;
                continue;
            }
            if (c == ' ' || c == '\t') {
                // A run of blanks at once: indentation of deep text is long.
                mScanner += uint32_t(std::strspn(mScanner.Ptr(), " \t"));
                continue;
            }
            const unsigned char u = static_cast<unsigned char>(c);
            // This also drops the three bytes of a UTF-8 byte order mark, 0xEF 0xBB 0xBF.
            if (u < 32 || u > 126) {
                mScanner += 1;
                continue;
            }
            if (mode == kLine) {
                mScanner += 1;
            } else if (mode == kBlock) {
                if (c == '*' && mScanner.Peek(1) == '/') {
                    mScanner += 2;
                    mode = kNormal;
                } else {
                    mScanner += 1;
                }
            } else if (c == '/' && mScanner.Peek(1) == '/') {
                mScanner += 2;
                mode = kLine;
            } else if (c == '/' && mScanner.Peek(1) == '*') {
                mScanner += 2;
                mode = kBlock;
            } else {
                return true;
            }
        }
    }

    // ---- numbers ----

    bool _Parse(uint32_t& value) {
        if (!Enter()) return false;
        uint32_t k = 0;
        uint64_t v = 0;
        bool wide = false;  // past 32 bits: refused once the form is known
        // Just a lower-case x starts a hexadecimal number; 0X1F is read as 0 and then refused for
        // the letter behind it.
        if (mScanner.Peek(0) == '0' && mScanner.Peek(1) == 'x') {
            k = 2;
            if (TextHexValue(mScanner.Peek(k)) < 0) return Fail("hexadecimal digit expected after 0x");
            while (TextHexValue(mScanner.Peek(k)) >= 0) {
                v = v * 16 + uint64_t(TextHexValue(mScanner.Peek(k++)));
                // Restarting v at 0 keeps the 64-bit sum from wrapping however many digits follow;
                // wide remembers the overflow.
                if (v > 0xFFFFFFFFull) {
                    wide = true;
                    v = 0;
                }
            }
        } else {
            if (!TextIsDigit(mScanner.Peek(0))) return false;
            while (TextIsDigit(mScanner.Peek(k))) {
                v = v * 10 + uint64_t(mScanner.Peek(k++) - '0');
                if (v > 0xFFFFFFFFull) {
                    wide = true;
                    v = 0;
                }
            }
        }
        const char next = mScanner.Peek(k);
        // Nothing is consumed yet, so the float form can start again from the first digit. This
        // comes before the range test because 99999999999.5 is too wide as an integer but fine as
        // a float.
        if (next == '.') return false;
        // Keeps 12ab from being read as 12 followed by the identifier ab.
        if (TextIsLetter(next)) return Fail("letter after a number");
        if (wide) return Fail("unsigned number out of range (0 to 4294967295)");
        mScanner += k;
        value = uint32_t(v);
        return true;
    }

    bool _Parse(int32_t& value) {
        if (!Enter()) return false;
        const char sign = mScanner.Peek(0);
        // The sign is what makes a number signed: 5 becomes eUInt and +5 becomes eInt.
        if (sign != '+' && sign != '-') return false;
        uint32_t k = 1;
        uint64_t v = 0;
        // The negative side reaches one further: -2147483648 is accepted, +2147483648 is not.
        const uint64_t limit = sign == '-' ? 0x80000000ull : 0x7FFFFFFFull;
        bool wide = false;
        if (!TextIsDigit(mScanner.Peek(k))) return Fail("digit expected after the sign");
        while (TextIsDigit(mScanner.Peek(k))) {
            v = v * 10 + uint64_t(mScanner.Peek(k++) - '0');
            if (v > limit) {
                wide = true;
                v = 0;
            }
        }
        const char next = mScanner.Peek(k);
        if (next == '.') return false;
        if (TextIsLetter(next)) return Fail("letter after a number");
        if (wide) return Fail("signed number out of range (-2147483648 to +2147483647)");
        mScanner += k;
        // Negating as unsigned avoids signed overflow: for -2147483648, 0u - 0x80000000 is
        // 0x80000000 again, the bits of the smallest int.
        value = static_cast<int32_t>(sign == '-' ? 0u - uint32_t(v) : uint32_t(v));
        return true;
    }

    // Digits, ".", digits, converted with correct rounding (the writer relies
    // on it to read back the float it wrote).
    bool _Parse(float& value) {
        if (!Enter()) return false;
        uint32_t k = 0;
        const char sign = mScanner.Peek(0);
        if (sign == '+' || sign == '-') k = 1;
        const uint32_t first = k;
        while (TextIsDigit(mScanner.Peek(k))) ++k;
        // At least one digit is needed before the point but none after it: 5. is a float, .5 is
        // not, and 5 is left to the integer forms.
        if (k == first || mScanner.Peek(k) != '.') return false;
        ++k;
        while (TextIsDigit(mScanner.Peek(k))) ++k;
        const char* text = mScanner.Ptr();
        float parsed = 0.0f;
        const char* begin = text + first;
        const char* end = text + k;
        // from_chars takes no '+'; a trailing '.' is not accepted either.
        const std::from_chars_result r = std::from_chars(begin, end - (end[-1] == '.' ? 1 : 0), parsed);
        if (r.ec == std::errc::result_out_of_range) {
            // Beyond the float range or below its smallest denormal.
            double wide = 0.0;
            // The error code does not tell too large from too small, so the wider double decides.
            // A 1 with 39 zeros turns infinite as a float and is refused below, while a 1 after
            // the point and 50 zeros becomes 0 and is accepted.
            if (std::from_chars(begin, end - (end[-1] == '.' ? 1 : 0), wide).ec == std::errc::result_out_of_range) {
                // Beyond the double range too: huge when a digit before the point is not 0.
                wide = 0.0;
                for (const char* d = begin; d < end && *d != '.'; ++d) {
                    if (*d != '0') wide = HUGE_VAL;
                }
            }
            parsed = static_cast<float>(wide);
        } else if (r.ec != std::errc()) {
            return false;
        }
        if (!std::isfinite(parsed)) return Fail("float out of range (its magnitude exceeds the largest float)");
        mScanner += k;
        // The conversion started behind the sign, so the sign is applied here; -0.0 keeps its sign
        // bit.
        value = sign == '-' ? -parsed : parsed;
        return true;
    }

    // ---- identifiers ----

    bool _ParseID(TTextId& id) {
        if (!Enter()) return false;
        const char c = mScanner.Cur();
        if (c == '\'') {
            // Quoted: up to the next quote on the same line, no escapes.
            uint32_t k = 1;
            for (;; ++k) {
                const char q = mScanner.Peek(k);
                if (q == '\'') break;
                // An unclosed quote sets no error: false with nothing of the name consumed lets
                // the caller choose the message.
                if (q == '\0' || q == '\n' || q == '\r') return false;
            }
            SetText(mScanner.Ptr() + 1, k - 1);
            mScanner += k + 1;
        } else {
            // An unquoted name cannot start with a digit; 2d has to be written in quotes.
            if (!TextIsLetter(c) && c != '_') return false;
            uint32_t k = 1;
            while (TextIsIdChar(mScanner.Peek(k))) ++k;
            const char next = mScanner.Peek(k);
            // The end of the text is not a delimiter. The test for NUL is needed because strchr
            // also finds the terminator of its own string.
            const bool delimited = next == ' ' || next == '\t' || next == '\n' ||
                                   (next == '\r' && mScanner.Peek(k + 1) == '\n') ||
                                   (next != '\0' && std::strchr("[{(]})", next) != nullptr);
            if (!delimited) {
                // Moved first, so that the error names the column of the offending character and
                // not that of the name.
                mScanner += k;
                return Fail("blank or bracket expected after an identifier");
            }
            SetText(mScanner.Ptr(), k);
            mScanner += k;
        }
        id = TTextId(mText.data());
        return true;
    }

    bool _ParseID(EditResRef& cell) {
        TTextId id;
        // The name is read before the cell is touched, so a text that is no identifier leaves the
        // cell free for another form.
        if (!_ParseID(id)) return false;
        if (!cell.GetRes()->SetType(cell.GetCell(), eId)) return Fail("cannot set the cell");
        uint32_t target;
        cell.Target(target);
        // AddID returns the index of an equal identifier when there is one, so repeated names
        // share an entry.
        cell.GetRes()->Cell(target).mValue = static_cast<uint32_t>(cell.GetRes()->GetContext().AddID(id));
        return true;
    }

    void SetText(const char* text, uint32_t length) {
        // mText is the scratch buffer shared by names, strings, file names and vectors; its
        // content lasts until the next of them fills it.
        util::Clear(mText);
        if (length != 0) mText.insert_array(mText.end(), length, text);
        const char nul = '\0';
        mText.push_back(nul);
    }

    // ---- values ----

    // Records the line where the text of `cell` begins, when lines are kept.
    void MarkLine(const EditResRef& cell) {
        if (mCellLines == nullptr) return;
        // Cells without a marked line read 0: marking cell 5 in an empty table first adds six
        // zeros.
        const uint32_t zero = 0;
        while (mCellLines->size() <= cell.GetCell()) mCellLines->push_back(zero);
        (*mCellLines)[cell.GetCell()] = mScanner.GetLine();
    }

    struct TLevel {
        // The level is held for the lifetime of the object, so each of the many returns of
        // _ParseValue restores it.
        explicit TLevel(uint32_t& level) : mLevel(level) { ++mLevel; }
        ~TLevel() { --mLevel; }
        uint32_t& mLevel;
    };

    bool _ParseValue(EditResRef cell) {
        if (!Enter()) return false;
        // Tested before counting: the outermost value sees 0, the 1024th nested one sees 1023 and
        // passes, and the next is refused. Scalars count like containers.
        if (mLevel >= kMaxDepth) return Fail(kTooDeep);
        const TLevel level(mLevel);
        MarkLine(cell);
        EditRes& res = *cell.GetRes();
        const char c = mScanner.Cur();
        // NULL, in any case, when no identifier character follows.
        if ((c == 'n' || c == 'N') && mScanner.Available() >= 4 &&
            (mScanner.Peek(1) | 0x20) == 'u' && (mScanner.Peek(2) | 0x20) == 'l' &&
            (mScanner.Peek(3) | 0x20) == 'l' && !TextIsIdChar(mScanner.Peek(4))) {
            if (!res.SetType(cell.GetCell(), eNull)) return Fail("cannot set the cell");
            mScanner += 4;
            return true;
        }
        // Has to come before the test for a plain '[', which would take the text for a dictionary
        // or an array.
        if (c == '[' && mScanner.Peek(1) == '!') return _ParseBinArray(cell);
        if (c == '{' || c == '[') {
            // A '[' opens a dictionary when a '.' comes next and an array otherwise; in that case
            // _ParseDict puts the cursor back on the bracket. After a '{' it does not return false
            // without an error, so _ParseArray is reached with '[' alone.
            if (_ParseDict(cell)) return true;
            if (mError) return false;
            return _ParseArray(cell);
        }
        if (TextIsLetter(c) || c == '_' || c == '\'') {
            if (_ParseID(cell)) return true;
            if (mError) return false;
        }
        // 12 ends here as eUInt; 12.5 comes back false without an error and goes on to the float
        // form.
        if (TextIsDigit(c)) {
            uint32_t value;
            if (_Parse(value)) return SetScalar(cell, eUInt, value);
            if (mError) return false;
        }
        if (c == '@' && mScanner.Peek(1) == '"') return _ParseFile(cell);
        {
            // Tried for whatever is left, since without digits and a point it consumes nothing.
            // -1.5 ends here, while -1 goes on to the signed form.
            float value;
            if (_Parse(value)) {
                uint32_t bits;
                // The cell stores the raw bits; a numeric conversion would lose the fraction.
                std::memcpy(&bits, &value, 4);
                return SetScalar(cell, eFloat, bits);
            }
            if (mError) return false;
        }
        if (c == '>' && mScanner.Peek(1) == '[') return _ParseRef(cell);
        if (c == '"') return _ParseString(cell);
        if (c == '+' || c == '-') {
            int32_t value;
            if (_Parse(value)) return SetScalar(cell, eInt, static_cast<uint32_t>(value));
            if (mError) return false;
        }
        if (c == '(') return _ParseFn(cell);
        if (c == '<') {
            // The first element fixes the kind, and an attempt whose first number does not fit
            // goes back to the '<'. So <1 2> becomes eUInt, <+1 -2> eInt and <1.5 -2.0> eFloat.
            if (_ParseTypedArray<uint32_t>(cell, eUInt)) return true;
            if (mError) return false;
            if (_ParseTypedArray<int32_t>(cell, eInt)) return true;
            if (mError) return false;
            if (_ParseTypedArray<float>(cell, eFloat)) return true;
            if (mError) return false;
        }
        return Fail(c == '\0' ? "unexpected end of text" : "value expected");
    }

    bool SetScalar(EditResRef& cell, EType type, uint32_t value) {
        EditRes& res = *cell.GetRes();
        if (!res.SetType(cell.GetCell(), type)) return Fail("cannot set the cell");
        uint32_t target;
        cell.Target(target);
        res.Cell(target).mValue = value;
        return true;
    }

    bool _ParseString(EditResRef& cell) {
        // This position is not gone back to, but each way out has to drop it: while it is saved,
        // the scanner cannot discard the lines already read.
        mScanner.Save();
        mScanner += 1;
        util::Clear(mText);
        for (;;) {
            const char c = mScanner.Cur();
            if (c == '\0') {
                mScanner.Drop();
                return Fail("string without its closing quote");
            }
            // A line end inside the quotes is stored as CR LF whichever of the two forms the text
            // uses.
            if (c == '\n' || (c == '\r' && mScanner.Peek(1) == '\n')) {
                const char crlf[2] = {'\r', '\n'};
                mText.insert_array(mText.end(), 2, crlf);
                mScanner += c == '\n' ? 1 : 2;
                // The feed just crossed may be the last one buffered, so the next line is fetched
                // before the loop reads on.
                if (!mScanner.EnsureLine()) {
                    mScanner.Drop();
                    return Fail("cannot read the next line");
                }
                continue;
            }
            // A backslash takes the next character literally: before a quote it gives the quote,
            // before n it gives the letter n and not a line feed.
            if (c == '\\') {
                const char next = mScanner.Peek(1);
                if (next == '\0') {
                    mScanner += 1;
                    mScanner.Drop();
                    return Fail("string without its closing quote");
                }
                // An escaped line end is stored like any other: CR LF.
                if (next == '\n') mText.push_back('\r');
                mText.push_back(next);
                mScanner += 2;
                if (next == '\n' && !mScanner.EnsureLine()) {
                    mScanner.Drop();
                    return Fail("cannot read the next line");
                }
                continue;
            }
            if (c == '"') break;
            mText.push_back(c);
            mScanner += 1;
        }
        // Measured before the NUL is added. SetVal is given length + 1, the terminator included,
        // so an empty string has 1 byte.
        const uint32_t length = mText.size();
        const char nul = '\0';
        mText.push_back(nul);
        mScanner.Drop();
        // The pointer is taken after the last push_back, which may move the buffer.
        StrData text{mText.data(), length + 1};
        if (!cell.GetRes()->SetVal(cell.GetCell(), text)) return Fail("cannot set the cell");
        mScanner += 1;
        return true;
    }

    bool _ParseFile(EditResRef& cell) {
        // Starts behind the @ and the quote, which _ParseValue has checked. There are no escapes
        // here, so a backslash in a path stands for itself.
        uint32_t k = 2;
        for (;; ++k) {
            const char q = mScanner.Peek(k);
            if (q == '"') break;
            if (q == '\0' || q == '\n' || q == '\r') {
                mScanner += k;
                return Fail("file name without its closing quote");
            }
        }
        SetText(mScanner.Ptr() + 2, k - 2);
        krt::io::CFileId fileId;
        fileId.SetFullName(mText.data());
        const resFileId file(fileId);
        EditRes& res = *cell.GetRes();
        if (!res.SetType(cell.GetCell(), eFile)) return Fail("cannot set the cell");
        uint32_t target;
        cell.Target(target);
        res.Cell(target).mValue = static_cast<uint32_t>(res.GetContext().AddFile(file));
        mScanner += k + 1;
        return true;
    }

    bool _ParseDict(EditResRef& cell) {
        char closing = '}';
        if (mScanner.Cur() == '[') {
            // Blanks, comments and even line ends may lie between the bracket and the '.' of a
            // first key, so the way back needs a saved position. [] has no '.' and becomes an
            // empty array, while {} is the empty dictionary.
            mScanner.Save();
            mScanner += 1;
            _SkipInvalids();
            if (mScanner.Cur() != '.') {
                mScanner.Restore();
                mScanner.Drop();
                return false;
            }
            mScanner.Drop();
            closing = ']';
        } else {
            mScanner += 1;
        }
        EditRes& res = *cell.GetRes();
        // The cell may be the root of a tree that already has content, so it is emptied before
        // pairs are added.
        if (!res.SetType(cell.GetCell(), eDict) || !cell.Clear()) return Fail("cannot set the cell");
        // Kept sorted; a nested dictionary has a list of its own.
        dtl::svector<uint64_t> keys;
        for (;;) {
            _SkipInvalids();
            if (!mScanner.EnsureLine()) return Fail("cannot read the next line");
            const char c = mScanner.Cur();
            if (c == '\0') return Fail("dictionary without its closing bracket");
            if (c == closing) {
                mScanner += 1;
                return true;
            }
            if (c != '.') return Fail("'.' expected before a key");
            mScanner += 1;
            EditResRef key = res.Create(eNull);
            EditResRef value = res.Create(eNull);
            MarkLine(key);
            if (!_ParseID(key)) {
                if (mError) return false;
                uint32_t number;
                // A number used as a key must be unsigned: 7 is accepted, -7 is refused.
                if (!_Parse(number)) return mError ? false : Fail("key expected: an identifier or an unsigned number");
                SetScalar(key, eUInt, number);
            }
            if (!_ParseValue(value)) return mError ? false : Fail("value expected");
            // Keys read here are identifiers or unsigned numbers: a sorted set of
            // their identities finds repeats without comparing every key.
            const EditRes::TEditCell& k = res.Cell(key.GetCell());
            // Equal names share one string item, so its address identifies a name. Numbers get bit
            // 63 set, which keeps key 5 apart from item addresses that have this bit clear.
            const uint64_t identity =
                k.mType == eId ? uint64_t(uintptr_t(res.GetContext().mIds[k.mValue].GetItem()))
                               : (uint64_t(1) << 63) | k.mValue;
            // Finds the first entry not below the new one. With 3, 7, 9 and a new 7, mid 1 sets
            // high to 1, then mid 0 sets low to 1, and keys[1] is the repeat.
            uint32_t low = 0, high = keys.size();
            while (low < high) {
                const uint32_t mid = low + (high - low) / 2;
                if (keys[mid] < identity) {
                    low = mid + 1;
                } else {
                    high = mid;
                }
            }
            // The test runs after the value has been read, so the error position lies behind that
            // value.
            if (low < keys.size() && keys[low] == identity) return Fail("key repeated in a dictionary");
            // Inserting at low keeps the list in order, which the next search relies on.
            keys.insert_array(keys.begin() + low, 1, &identity);
            if (!cell.AddPair(key, value, false)) return Fail("cannot add a pair");
        }
    }

    bool _ParseArray(EditResRef& cell) {
        EditRes& res = *cell.GetRes();
        if (!res.SetType(cell.GetCell(), eArray) || !cell.Clear()) return Fail("cannot set the cell");
        mScanner += 1;
        // Elements are separated by nothing but blanks and comments; a comma is no value and ends
        // in an error.
        for (;;) {
            _SkipInvalids();
            if (!mScanner.EnsureLine()) return Fail("cannot read the next line");
            if (mScanner.Cur() == ']') {
                mScanner += 1;
                return true;
            }
            EditResRef element = res.Create(eNull);
            if (!_ParseValue(element)) return mError ? false : Fail("value expected");
            if (!cell.Add(element)) return Fail("cannot add an element");
        }
    }

    bool _ParseBinArray(EditResRef& cell) {
        EditRes& res = *cell.GetRes();
        // The form is a size and then bytes as pairs of hexadecimal digits: [!2 0A0B 0C0D] gives
        // element size 2 and count 2.
        mScanner += 2;
        if (!res.SetType(cell.GetCell(), eArray)) return Fail("cannot set the cell");
        _SkipInvalids();
        if (!mScanner.EnsureLine()) return Fail("cannot read the next line");
        uint64_t size = 0;
        uint32_t k = 0;
        bool wide = false;
        while (TextIsDigit(mScanner.Peek(k))) {
            size = size * 10 + uint64_t(mScanner.Peek(k++) - '0');
            if (size > 0xFFFFFFFFull) {
                wide = true;
                size = 0;
            }
        }
        if (k == 0) return Fail("element size expected");
        const char after = mScanner.Peek(k);
        if (wide) return Fail("element size out of range (1 to 4294967295)");
        mScanner += k;
        // Size and bytes need a blank between them: in [!20A0B] the digits 20 are taken as the
        // size and the A behind them is refused here.
        if (after == '.' || TextIsLetter(after)) return Fail("element size must be a whole number");
        // The size divides the byte count below, so 0 must not get through.
        if (size == 0) return Fail("element size must not be 0");
        EditRes::TBlob bytes;
        bytes.reserve(65536);
        for (;;) {
            _SkipInvalids();
            if (!mScanner.EnsureLine()) return Fail("cannot read the next line");
            if (mScanner.Cur() == ']') {
                // Three bytes with element size 2 would leave half an element, so the array is
                // refused.
                if (bytes.size() % uint32_t(size) != 0) return Fail("byte count is not a multiple of the element size");
                BinArray value;
                value.mData = bytes.data();
                value.mElemSize = uint32_t(size);
                value.mCount = bytes.size() / uint32_t(size);
                if (!res.SetVal(cell.GetCell(), value)) return Fail("cannot set the cell");
                mScanner += 1;
                return true;
            }
            uint32_t pairs = 0;
            // Blanks may separate pairs but not the two digits of one: 0A 0B is read, 0 A is
            // refused.
            while (TextHexValue(mScanner.Peek(0)) >= 0 && TextHexValue(mScanner.Peek(1)) >= 0) {
                const unsigned char byte =
                    static_cast<unsigned char>(TextHexValue(mScanner.Peek(0)) * 16 + TextHexValue(mScanner.Peek(1)));
                bytes.push_back(byte);
                mScanner += 2;
                ++pairs;
            }
            // This also ends the loop at the end of the text, where no pair can be read.
            if (pairs == 0) return Fail("pair of hexadecimal digits expected");
        }
    }

    template <class T>
    bool _ParseTypedArray(EditResRef& cell, EType type) {
        EditRes& res = *cell.GetRes();
        // Marks the '<', to which a failed attempt returns so that the next kind starts from the
        // same place.
        mScanner.Save();
        if (!res.SetType(cell.GetCell(), type)) {
            mScanner.Drop();
            return Fail("cannot set the cell");
        }
        // Collects the elements as raw bytes, 4 for each; the number forms do not touch mText, so
        // it can grow across their calls.
        util::Clear(mText);
        mScanner += 1;
        for (bool first = true;; first = false) {
            _SkipInvalids();
            if (!mScanner.EnsureLine()) {
                mScanner.Drop();
                return Fail("cannot read the next line");
            }
            if (mScanner.Cur() == '>') {
                if (first) {
                    // No element tells the vector's kind.
                    mScanner.Restore();
                    mScanner.Drop();
                    return Fail("empty vector: a vector needs at least one value");
                }
                mScanner += 1;
                mScanner.Drop();
                // Three values make 12 bytes and give n as 3.
                const uint32_t n = mText.size() / 4;
                if (!res.SetPtr<T>(cell.GetCell(), reinterpret_cast<const T*>(mText.data()), n)) {
                    return Fail("cannot set the cell");
                }
                return true;
            }
            T value;
            if (!_Parse(value)) {
                // Going back first makes an error raised below name the '<'; an error already set
                // by _Parse keeps its own position.
                mScanner.Restore();
                mScanner.Drop();
                if (first) {
                    // A number that is malformed for this kind may suit another, so the error is
                    // withdrawn. When no kind fits, _ParseValue reports that a value is expected.
                    mError = false;
                    return false;
                }
                return mError ? false : Fail("every value of a vector must have the form of the first");
            }
            const char* bytes = reinterpret_cast<const char*>(&value);
            mText.insert_array(mText.end(), 4, bytes);
        }
    }

    bool _ParseFn(EditResRef& cell) {
        mScanner += 1;
        TTextId name;
        if (!_ParseID(name)) return mError ? false : Fail("function name expected");
        // The handle goes into the cell first, and the arguments are then added to it as children.
        // A name alone, as in (f), is a call without arguments.
        if (!cell.SetVal(FnHnd(name))) return Fail("cannot set the cell");
        EditRes& res = *cell.GetRes();
        for (;;) {
            _SkipInvalids();
            if (!mScanner.EnsureLine()) return Fail("cannot read the next line");
            if (mScanner.Cur() == ')') {
                mScanner += 1;
                return true;
            }
            EditResRef arg = res.Create(eNull);
            if (!_ParseValue(arg)) return mError ? false : Fail("value expected");
            if (!cell.Add(arg)) return Fail("cannot add an argument");
        }
    }

    bool _ParseRef(EditResRef& cell) {
        EditRes& res = *cell.GetRes();
        mScanner += 2;
        if (!res.SetType(cell.GetCell(), eRef)) return Fail("cannot set the cell");
        // The steps collect in an array of their own, which is added to the reference once the
        // closing bracket is reached. A step may have any value form. The path is not followed
        // here.
        EditResRef path = res.Create(eArray);
        for (;;) {
            _SkipInvalids();
            if (!mScanner.EnsureLine()) return Fail("cannot read the next line");
            if (mScanner.Cur() == ']') {
                mScanner += 1;
                if (!cell.Add(path)) return Fail("cannot set the reference's path");
                mRefs.push_back(cell);
                return true;
            }
            EditResRef step = res.Create(eNull);
            if (!_ParseValue(step)) return mError ? false : Fail("value expected");
            if (!path.Add(step)) return Fail("cannot add a path step");
        }
    }

    bool mError;
    uint32_t mLevel;  // containers open around the value being read
    // Belongs to the caller; null when no lines are kept.
    dtl::svector<uint32_t>* mCellLines;
    CScanner mScanner;
    dtl::svector<EditResRef> mRefs;
    dtl::svector<char> mText;
    // Filled by Fail and meaningful while mError is set.
    CTextParser::TError mErrorInfo;
};

void SetLoadError(CTextParser::TError* error, uint32_t line, uint32_t column, const char* message) {
    if (error == nullptr) return;
    error->mLine = line;
    error->mColumn = column;
    error->mMessage = message;
}

}  // namespace

bool CTextParser::Load(krt::IInputStream* stream, EditRes& res, TError* error, dtl::svector<uint32_t>* cellLines) {
    CParser parser(cellLines);
    if (!parser.Init(stream)) {
        // Line and column 0 mark a failure that has no place in the text.
        SetLoadError(error, 0, 0, stream == nullptr ? "no stream" : "empty text");
        return false;
    }
    // ParseRoot needs a cell to write to. The dictionary type is a placeholder that gives way to
    // whatever form the text has.
    if (res.GetCellCount() == 0) res.Create(eDict);
    if (!parser.ParseRoot(res.GetRoot())) {
        // What was read before the error stays in res; nothing is rolled back.
        if (error != nullptr) *error = parser.GetError();
        return false;
    }
    return true;
}

bool CTextParser::Load(krt::IInputStream* stream, CRes& res, TError* error) {
    // The text goes into a tree of its own, so a syntax error leaves res as it was; Binarize runs
    // once the tree is complete.
    EditRes tree;
    if (!Load(stream, tree, error)) return false;
    if (!tree.Binarize(res)) {
        SetLoadError(error, 0, 0, "the tree has no binary form (reference without target, or a field too wide)");
        return false;
    }
    return true;
}

}  // namespace res
}  // namespace vdl
