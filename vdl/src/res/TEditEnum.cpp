// Text resource writer: a child-first walk of an editable subtree writes each
// container and value. Layout: every dictionary entry on its own line, four
// spaces per open container, lines ended by "\r\n"; arrays and function
// handles share one line while they are short and hold no containers.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "krt/streams/Streams.h"
#include "res/CResContext.h"
#include "res/CResLock.h"
#include "res/CTextParser.h"
#include "res/EditRes.h"
#include "res/EditResUtil.h"

namespace vdl {
namespace res {

using __impl::TEditCell;

namespace {

using TWriterId = krt::HashString<krt::CHStrMgrNS>;

// Every callback returns false as soon as a write fails or a cell has no text form, so text
// already sent stays in the stream after a failure. mStack holds the containers now open; its size
// gives the indentation, and its top decides how the next value is placed and ended.
class TEditEnum : public EditResRef::IEnumerate {
public:
    // The stream is borrowed: the class keeps the raw pointer and never deletes it, so it must
    // outlive the writer.
    explicit TEditEnum(krt::IOutputStream* stream) : mStream(stream) {
        mStack.reserve(16);
        mText.reserve(1024);
    }

    bool OnDictOpen(const EditResRef& cell) override { return Open(cell, true); }
    bool OnArrayOpen(const EditResRef& cell) override { return Open(cell, false); }
    bool OnFnOpen(const EditResRef& cell) override { return Open(cell, false); }
    bool OnDictClose(const EditResRef&) override { return Close('}'); }
    bool OnArrayClose(const EditResRef&) override { return Close(']'); }
    bool OnFnClose(const EditResRef&) override { return Close(')'); }

    bool OnRefOpen(const EditResRef&) override { return false; }

    // The key leaves its line open with a trailing space, so that the value can follow on it, as
    // in ".a +5".
    bool OnKey(const EditResRef& cell) override {
        return Indent(Depth()) && Put(".", 1) && Write(cell) && Put(" ", 1);
    }

    bool OnVal(const EditResRef& cell) override {
        // In a dictionary the key has already indented the line, and in a one-line container the
        // values follow each other. Only elements of a multi-line array or function handle begin
        // their own line here.
        if (mStack.size() != 0 && TopMulti() && TopType() != eDict && !Indent(Depth())) return false;
        return Write(cell) && EndValue();
    }

    bool OnRefClose(const EditResRef& cell) override;

private:
    // One open container. mMulti is settled when the container opens and kept, so that values and
    // the closing bracket follow the same layout as the opening.
    struct TOpen {
        EditResRef mCell;
        bool mMulti;
    };

    uint32_t Depth() const { return mStack.size(); }
    // TopMulti and TopType need a non-empty stack; each caller tests the size first.
    bool TopMulti() const { return mStack[mStack.size() - 1].mMulti; }
    EType TopType() const { return mStack[mStack.size() - 1].mCell.GetType(); }

    // A short write counts as a failure. A zero length succeeds without touching the stream.
    bool Put(const char* text, uint32_t length) {
        return length == 0 || mStream->Write(text, length) == length;
    }
    bool PutText(const char* text) { return Put(text, static_cast<uint32_t>(std::strlen(text))); }
    // Four spaces per level up to kMaxIndentLevels: past it lines keep that
    // indentation, so a deep tree's text grows with its cells, not with the
    // square of its depth (blanks mean nothing to the reader).
    static constexpr uint32_t kMaxIndentLevels = 64;
    // Depth 0 writes nothing and succeeds; depth 3 writes 12 blanks. Indentation longer than
    // kSpaces goes out in several blocks.
    bool Indent(uint32_t depth) {
        static const char kSpaces[] = "                                                                ";
        constexpr uint32_t kBlock = sizeof(kSpaces) - 1;
        for (uint32_t left = 4 * (depth < kMaxIndentLevels ? depth : kMaxIndentLevels); left != 0;) {
            const uint32_t n = left < kBlock ? left : kBlock;
            if (!Put(kSpaces, n)) return false;
            left -= n;
        }
        return true;
    }
    bool NewLine() { return Put("\r\n", 2); }
    // After a value: a line end in a multi-line container (or at the root),
    // else a space.
    bool EndValue() { return (mStack.size() == 0 || TopMulti()) ? NewLine() : Put(" ", 1); }

    // The type tested is that of the cell Resolve returns, not that of the child cell itself.
    static bool IsContainer(const EditRes& res, uint32_t cell) {
        bool ok = true;
        const TEditCell& c = res.Cell(res.Resolve(cell, true, &ok));
        return c.mType == eDict || c.mType == eFnHnd || c.mType == eArray;
    }

    // Decides the layout before anything is written. An ordinary array of 5 plain values stays on
    // one line and one of 6 does not; for a function handle the limit is 4 arguments. The result
    // of Target goes unchecked because Open, the only caller, has already tested it on the same
    // handle.
    bool Multi(const EditResRef& handle) const {
        uint32_t t;
        handle.Target(t);
        const EditRes& res = *handle.GetRes();
        const TEditCell& c = res.Cell(t);
        if (c.mType == eDict) return true;
        // A non-zero mAux marks a binary array. Its elements are bytes in a blob, so there are no
        // child cells to look through and the count alone decides.
        if (c.mType == eArray && c.mAux != 0) return c.mCount >= 6;
        const uint32_t limit = c.mType == eArray ? 6 : 4;
        if (c.mCount >= limit) return true;
        for (uint32_t i = 0; i < c.mChildren.size(); ++i) {
            if (IsContainer(res, c.mChildren[i])) return true;
        }
        return false;
    }

    bool Open(const EditResRef& handle, bool dict) {
        uint32_t t;
        if (!handle.Target(t)) return false;
        const EditRes& res = *handle.GetRes();
        const TEditCell c = res.Cell(t);
        const bool multi = dict || Multi(handle);
        // Taken before the push, so this is the depth of the parent's content, where the opening
        // bracket belongs.
        const uint32_t d = Depth();
        if (d != 0) {
            const EType parent = TopType();
            if (parent == eDict) {
                // After a key, a multi-line container moves to a new line level with the key,
                // while a short one stays beside it, as in ".a [ +1 +2 ]". Inside an array or
                // function handle the previous element has already ended its line, so indentation
                // is enough.
                if ((dict || multi) && !(NewLine() && Indent(d))) return false;
            } else if (!Indent(d)) {
                return false;
            }
        }
        bool ok;
        if (dict) {
            ok = Put("{", 1);
        } else if (c.mType == eFnHnd) {
            ok = Put("( ", 2) && WriteId(res.GetContext().mFns[c.mAux].mName);
        } else {
            ok = c.mAux != 0 ? Put("[!", 2) : Put("[", 1);
        }
        if (!ok) return false;
        // Pushed before any content is written, so that Depth() counts this container from here
        // on. Close relies on this entry to pick its layout.
        mStack.push_back(TOpen{handle, multi});
        if (!(multi ? NewLine() : Put(" ", 1))) return false;
        // The elements of a binary array are written here in one go, which leaves only the bracket
        // for Close.
        if (c.mType == eArray && c.mAux != 0) return WriteBinArray(res, c, multi);
        return true;
    }

    bool Close(char bracket) {
        if (mStack.size() == 0) return false;
        const bool multi = TopMulti();
        // The entry is popped before indenting, which puts the bracket at the level of the opening
        // one. The line is ended even for a one-line container, and the next element or key counts
        // on that.
        mStack.erase(mStack.end() - 1);
        if (multi && !Indent(Depth())) return false;
        return Put(&bracket, 1) && NewLine();
    }

    // Writes the element size in bytes, then each element as hex digits. Two elements of 2 bytes
    // on one line give "[! 2 0a1f ffff ]", where Open and Close supply the brackets.
    bool WriteBinArray(const EditRes& res, const TEditCell& c, bool multi) {
        const uint32_t d = Depth();
        if (multi && !Indent(d)) return false;
        char number[16];
        std::snprintf(number, sizeof number, "%u", c.mAux);
        if (!PutText(number)) return false;
        if (multi) {
            if (!(NewLine() && Indent(d))) return false;
        } else if (!Put(" ", 1)) {
            return false;
        }
        // Lines aim at 100 columns, and an element takes two digits per byte plus a separator. At
        // depth 1 with 4-byte elements this is 96 / 9 = 10 per line. From depth 25 the width is
        // zero or less, so the minimum of one element applies.
        const int64_t width = 100 - 4 * int64_t(d);
        int64_t perLine = width / (2 * int64_t(c.mAux) + 1);
        if (perLine < 1) perLine = 1;
        // On one line, k is larger than any i, so the line break below is never taken. The sum is
        // made in 64 bits so that it cannot wrap to zero and break i % k.
        const uint64_t k = multi ? uint64_t(perLine) : uint64_t(c.mCount) + 1;
        const unsigned char* bytes = res.GetBlobs()[c.mValue].data();
        static const char kHex[] = "0123456789abcdef";
        for (uint32_t i = 1; i <= c.mCount; ++i) {
            util::Clear(mText);
            for (uint32_t b = 0; b < c.mAux; ++b) {
                const unsigned char byte = bytes[size_t(i - 1) * c.mAux + b];
                mText.push_back(kHex[byte >> 4]);
                mText.push_back(kHex[byte & 15]);
            }
            if (!Put(mText.data(), mText.size())) return false;
            if (i % k != 0) {
                if (!Put(" ", 1)) return false;
            } else if (!(NewLine() && Indent(d))) {
                return false;
            }
        }
        return !multi || NewLine();
    }

    // Identifiers: bare when they read back as themselves, else quoted. A text
    // holding a quote or a line end has no text form.
    bool WriteId(const TWriterId& id) {
        const char* text = id.GetText();
        const uint32_t length = id.GetLength();
        // An empty identifier is never bare and comes out as ''. A digit or colon may follow but
        // not lead: a1 stays bare, 1a is quoted. Setting bit 0x20 folds upper case to lower, so
        // one range test covers both.
        bool bare = length != 0 && (text[0] == '_' || ((text[0] | 0x20) >= 'a' && (text[0] | 0x20) <= 'z'));
        for (uint32_t i = 0; i < length; ++i) {
            const char ch = text[i];
            // A zero character is refused as well. The test runs before anything is put, so a
            // refused identifier leaves no partial text.
            if (ch == '\'' || ch == '\n' || ch == '\r' || ch == '\0') return false;
            const bool idChar = (ch >= '0' && ch <= '9') || ch == '_' || ch == ':' ||
                                ((ch | 0x20) >= 'a' && (ch | 0x20) <= 'z');
            if (!idChar) bare = false;
        }
        // "null" in any case reads as NULL when bare.
        if (bare && length == 4 && (text[0] | 0x20) == 'n' && (text[1] | 0x20) == 'u' && (text[2] | 0x20) == 'l' &&
            (text[3] | 0x20) == 'l') {
            bare = false;
        }
        if (bare) return Put(text, length);
        return Put("'", 1) && Put(text, length) && Put("'", 1);
    }

    // Numbers in forms the reader gives back unchanged: '+' on non-negative
    // signed values, floats in the shortest decimal that reads back as the
    // same float (always with a point, never an exponent).
    bool WriteNumber(EType type, uint32_t bits) {
        char buffer[128];
        if (type == eUInt) {
            std::snprintf(buffer, sizeof buffer, "%u", bits);
        } else if (type == eInt) {
            std::snprintf(buffer, sizeof buffer, "%+d", static_cast<int32_t>(bits));
        } else {
            float value;
            std::memcpy(&value, &bits, 4);
            // Infinity and NaN have no decimal digits, so they fail the save.
            if (!std::isfinite(value)) return false;
            // The three bytes held back leave room for ".0" and the terminator added below: 2
            // comes out of to_chars as "2" and is written as "2.0".
            const std::to_chars_result r =
                std::to_chars(buffer, buffer + sizeof buffer - 3, value, std::chars_format::fixed);
            if (r.ec != std::errc()) return false;
            char* end = r.ptr;
            if (std::memchr(buffer, '.', size_t(end - buffer)) == nullptr) {
                *end++ = '.';
                *end++ = '0';
            }
            *end = '\0';
        }
        return PutText(buffer);
    }

    // Writes one key, value or reference step without ending the line; apart from vectors, the
    // caller adds the separator. Containers other than function handles, and references, fall to
    // the default case and fail.
    bool Write(const EditResRef& handle) {
        uint32_t t;
        if (!handle.Target(t)) return false;
        const EditRes& res = *handle.GetRes();
        const TEditCell& c = res.Cell(t);
        switch (c.mType) {
            case eNull:
                return Put("NULL", 4);
            case eUInt:
            case eInt:
            case eFloat: {
                // With both mCount and mAux zero the cell is a scalar whose bits sit in mValue.
                // Otherwise mValue is the index of the first of mCount words in the shared word
                // table.
                if (c.mCount == 0 && c.mAux == 0) return WriteNumber(c.mType, c.mValue);
                // An empty vector has no text that reads back as a vector.
                if (c.mCount == 0) return false;
                if (!Put("< ", 2)) return false;
                for (uint32_t i = 0; i < c.mCount; ++i) {
                    if (!(WriteNumber(c.mType, res.GetWords()[c.mValue + i]) && Put(" ", 1))) return false;
                }
                return Put("> ", 2);
            }
            case eString: {
                const uint32_t length = util::TextLength(res, c);
                util::Clear(mText);
                mText.push_back('"');
                const char* text = res.GetChars().data() + c.mValue;
                for (uint32_t i = 0; i < length; ++i) {
                    // Only quotes and backslashes are escaped; every other character, line ends
                    // included, is copied as it is.
                    if (text[i] == '"' || text[i] == '\\') mText.push_back('\\');
                    mText.push_back(text[i]);
                }
                mText.push_back('"');
                return Put(mText.data(), mText.size());
            }
            case eId:
                return WriteId(res.GetContext().mIds[c.mValue]);
            case eFnHnd:
                return WriteId(res.GetContext().mFns[c.mAux].mName);
            case eFile: {
                const resFileId& file = res.GetContext().mFiles[c.mValue];
                // Path and name are joined with nothing between them, and the point appears only
                // with an extension: "a/", "b" and "c" give @"a/b.c".
                if (!(Put("@\"", 2) && PutText(file.mPath.GetText()) && PutText(file.mName.GetText()))) return false;
                if (!file.mExt.IsEmpty() && !(Put(".", 1) && PutText(file.mExt.GetText()))) return false;
                return Put("\"", 1);
            }
            default:
                return false;
        }
    }

    krt::IOutputStream* mStream;
    dtl::svector<TOpen> mStack;
    // Scratch text shared by WriteBinArray and Write. Each clears it before use and neither calls
    // the other, so its content never has to survive a call.
    dtl::svector<char> mText;
};

// Writes the path from the outermost open container down to the target. Element 2 of the array
// under key a becomes ">[ a 2 ]", and a reference to the outermost container itself becomes ">[
// ]".
bool TEditEnum::OnRefClose(const EditResRef& cell) {
    // A reference needs a container to be written relative to.
    if (mStack.size() == 0) return false;
    // An empty reference designates nothing that text could name.
    if (cell.GetRes()->Cell(cell.GetCell()).mCount == 0) return false;
    if (!Put(">[ ", 3)) return false;
    uint32_t target;
    if (!cell.Target(target)) return false;
    EditRes& res = *cell.GetRes();
    const uint32_t bottom = mStack[0].mCell.GetCell();
    // Steps from the target up to the bottom of the stack, innermost first.
    struct TStep {
        bool mKey;
        uint32_t mValue;  // key cell or element index
    };
    dtl::svector<TStep> steps;
    // Each turn finds the parent by scanning the cells from 0 and taking the first container that
    // holds the target, so the cost is the cell count times the path length.
    while (target != bottom) {
        // Reaching cell 0 when it is not the bottom means the target lies outside the subtree
        // being written, so no relative path exists.
        if (target == 0) return false;
        uint32_t parent = UINT32_MAX;
        TStep step{false, 0};
        for (uint32_t i = 0; i < res.GetCellCount() && parent == UINT32_MAX; ++i) {
            const TEditCell& c = res.Cell(i);
            if (c.IsPlainDict()) {
                for (uint32_t p = 0; p < c.mCount; ++p) {
                    if (c.mChildren[2 * p + 1] == target) {
                        parent = i;
                        // An unsigned step reads back as a pair index.
                        const TEditCell& key = res.Cell(c.mChildren[2 * p]);
                        const bool unsignedKey = key.mType == eUInt && key.mCount == 0;
                        // An unsigned key is replaced by its pair's position: key 7 in the first
                        // pair is written as 0. Other keys are written as themselves.
                        step = unsignedKey ? TStep{false, p} : TStep{true, c.mChildren[2 * p]};
                        break;
                    }
                }
            } else if (c.IsPlainArray()) {
                for (uint32_t p = 0; p < c.mCount; ++p) {
                    if (c.mChildren[p] == target) {
                        parent = i;
                        step = TStep{false, p};
                        break;
                    }
                }
            }
        }
        // The step limit ends the walk if the parents form a loop.
        if (parent == UINT32_MAX || steps.size() > res.GetCellCount()) return false;
        steps.push_back(step);
        target = parent;
    }
    // The steps were gathered from the target outwards, so they are written in reverse, outermost
    // first.
    for (uint32_t i = steps.size(); i-- > 0;) {
        if (steps[i].mKey) {
            if (!Write(EditResRef(&res, steps[i].mValue))) return false;
        } else if (!WriteNumber(eUInt, steps[i].mValue)) {
            return false;
        }
        if (!Put(" ", 1)) return false;
    }
    return Put("]", 1) && EndValue();
}

}  // namespace

// These checks fail before anything is written; a failure during the walk can leave partial text
// in the stream.
bool CTextParser::Save(krt::IOutputStream* stream, const EditResRef& ref) {
    if (stream == nullptr || ref.IsNull() || ref.GetCell() >= ref.GetRes()->GetCellCount()) return false;
    uint32_t target;
    // A reference at the top has nothing to be written relative to.
    if (ref.GetRes()->Cell(ref.GetCell()).mType == eRef) return false;
    if (!ref.Target(target)) return false;
    TEditEnum writer(stream);
    return ref.Enumerate(writer, true);
}

bool CTextParser::Save(krt::IOutputStream* stream, const CResLock& lock) {
    if (stream == nullptr || !lock.IsOk() || lock.GetRes() == nullptr) return false;
    // The writer walks editable cells, so the locked resource is first turned into a local
    // EditRes, which lives until the save returns. One without cells has no root to write and
    // fails.
    EditRes copy(lock);
    if (copy.GetCellCount() == 0) return false;
    return Save(stream, copy.GetRoot());
}

}  // namespace res
}  // namespace vdl
