#include "krt/io/CPath.h"

#include <cstring>

#include "krt/io/PathBuffer.h"

namespace vdl {
namespace krt {
namespace io {

namespace {

inline bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }
inline bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool TextHasDrive(const char* text) {
    return text != nullptr && IsAsciiLetter(text[0]) && text[1] == ':' && text[2] == '/';
}

// Writes the normal form of `in` to `out`, which holds at least strlen(in) + 2
// bytes (the normal form is at most one character longer than its input).
// Returns the length written.
uint32_t NormalizeInto(const char* in, char* out) {
    uint32_t o = 0;
    uint32_t floor = 0;
    const char* p = in;
    if (p[0] == '\\' && p[1] == '\\') {
        out[o++] = '\\';
        out[o++] = '\\';
        p += 2;
        floor = o;
    }
    while (*p != 0) {
        if (IsPathSeparator(*p)) {
            out[o++] = '/';
            while (IsPathSeparator(*p)) ++p;
            continue;
        }
        const char* end = p;
        while (*end != 0 && !IsPathSeparator(*end)) ++end;
        const size_t length = size_t(end - p);
        if (length == 1 && p[0] == '.') {
            // "." writes nothing.
        } else if (length == 2 && p[0] == '.' && p[1] == '.') {
            if (o == floor) {
                out[o++] = '.';
                out[o++] = '.';
                out[o++] = '/';
                floor = o;
            } else {
                --o;  // the removed component's trailing '/'
                while (o > floor && out[o - 1] != '/') --o;
                // The leading '/' of an absolute path goes with its first component.
                if (o == floor + 1) o = floor;
            }
        } else {
            std::memcpy(out + o, p, length);
            o += uint32_t(length);
            out[o++] = '/';
        }
        p = end;
        while (IsPathSeparator(*p)) ++p;
    }
    out[o] = 0;
    return o;
}

HStringCS MakeString(const char* text, uint32_t length) {
    if (length == 0) return HStringCS();
    return HStringCS(text, text + length);
}

}  // namespace

bool CPath::NormalizePath(const char* text, HStringCS& out) {
    if (text == nullptr || *text == 0) {
        out = HStringCS();
        return true;
    }
    CPathBuffer buffer;
    if (!buffer.Reserve(uint64_t(std::strlen(text)) + 2)) {
        out = HStringCS();
        return false;
    }
    const uint32_t length = NormalizeInto(text, buffer.Data());
    out = MakeString(buffer.Data(), length);
    return true;
}

bool CPath::NormalizePath(const char* text, char* out, unsigned size) {
    if (out == nullptr) return false;
    if (text == nullptr) text = "";
    CPathBuffer buffer;
    if (!buffer.Reserve(uint64_t(std::strlen(text)) + 2)) return false;
    const uint32_t length = NormalizeInto(text, buffer.Data());
    if (length + 1 > size) return false;
    std::memmove(out, buffer.Data(), length + 1);
    return true;
}

void CPath::Set(const char* text, bool normalise) {
    if (normalise) {
        NormalizePath(text, mPath);
    } else if (text == nullptr || *text == 0) {
        mPath = HStringCS();
    } else {
        mPath = HStringCS(text);
    }
}

bool CPath::IsRelative(const char* text) {
    if (text == nullptr || text[0] == 0) return true;
    if (text[0] == '/') return false;
    if (text[0] == '\\' && text[1] == '\\') return false;
    return !TextHasDrive(text);
}

bool CPath::HasDrive() const { return TextHasDrive(mPath.GetText()); }

char CPath::GetDrive() const { return HasDrive() ? mPath.GetText()[0] : 0; }

bool CPath::IsRoot() const {
    const char* text = mPath.GetText();
    const uint32_t length = mPath.GetLength();
    return (length == 1 && text[0] == '/') || (length == 3 && TextHasDrive(text));
}

HStringCS CPath::GetName() const {
    const char* text = mPath.GetText();
    uint32_t end = mPath.GetLength();
    if (end > 0 && text[end - 1] == '/') --end;
    uint32_t start = end;
    while (start > 0 && text[start - 1] != '/') --start;
    return MakeString(text + start, end - start);
}

CPath CPath::GetParent() const {
    if (IsRoot()) return *this;
    const char* text = mPath.GetText();
    uint32_t end = mPath.GetLength();
    if (end > 0 && text[end - 1] == '/') --end;
    while (end > 0 && text[end - 1] != '/') --end;
    CPath parent;
    if (end == 0) return parent;
    CPathBuffer buffer;
    if (!buffer.Reserve(uint64_t(end) + 2)) return parent;
    std::memcpy(buffer.Data(), text, end);
    buffer.Data()[end] = 0;
    parent.Set(buffer.Data(), true);
    return parent;
}

CPath& CPath::Compose(const CPath& tail) {
    const uint32_t headLength = mPath.GetLength();
    const uint32_t tailLength = tail.GetLength();
    CPathBuffer buffer;
    if (!buffer.Reserve(uint64_t(headLength) + tailLength + 1)) {
        mPath = HStringCS();
        return *this;
    }
    std::memcpy(buffer.Data(), mPath.GetText(), headLength);
    std::memcpy(buffer.Data() + headLength, tail.GetText(), tailLength);
    buffer.Data()[headLength + tailLength] = 0;
    NormalizePath(buffer.Data(), mPath);
    return *this;
}

bool CPath::Compose(const char* head, const char* tail, HStringCS& out, unsigned size) {
    if (size > kWorkSize) size = kWorkSize;
    char work[kWorkSize];
    if (head == nullptr) head = "";
    if (tail == nullptr) tail = "";
    const size_t headLength = std::strlen(head);
    if (headLength + 1 > size) {
        out = HStringCS();
        return false;
    }
    std::memcpy(work, head, headLength + 1);
    if (!NormalizePath(work, work, size)) {
        out = HStringCS();
        return false;
    }
    const size_t normalLength = std::strlen(work);
    const size_t tailLength = std::strlen(tail);
    if (normalLength + tailLength + 1 > size) {
        out = HStringCS();
        return false;
    }
    std::memcpy(work + normalLength, tail, tailLength + 1);
    return NormalizePath(work, out);
}

CPath& CPath::RelativeTo(const CPath& base) {
    HStringNS selfNS;
    HStringNS baseNS;
    selfNS = mPath;
    baseNS = base.mPath;
    if (selfNS == baseNS) {
        mPath = HStringCS();
        return *this;
    }
    const char* target = mPath.GetText();
    const char* from = base.GetText();
    uint32_t i = 0;
    bool onlySlashes = true;
    while (target[i] != 0 && from[i] != 0 && FoldAscii(target[i]) == FoldAscii(from[i])) {
        if (target[i] != '/') onlySlashes = false;
        ++i;
    }
    if (i == 0 || onlySlashes) return *this;  // no shared component

    uint32_t ups = 0;
    for (const char* p = from + i; *p != 0; ++p) {
        if (*p == '/') ++ups;
    }
    uint32_t start = i;
    while (start > 0 && target[start - 1] != '/') --start;
    const uint32_t restLength = mPath.GetLength() - start;

    CPathBuffer buffer;
    if (!buffer.Reserve(uint64_t(ups) * 3 + restLength + 1)) return *this;
    char* out = buffer.Data();
    for (uint32_t u = 0; u < ups; ++u) {
        std::memcpy(out, "../", 3);
        out += 3;
    }
    std::memcpy(out, target + start, restLength + 1);
    HStringCS result;
    NormalizePath(buffer.Data(), result);
    mPath = result;
    return *this;
}

bool CPath::IsChildOf(const CPath& parent) const {
    const uint32_t length = parent.GetLength();
    if (IsRelative() != parent.IsRelative() || length >= GetLength()) return false;
    return std::memcmp(GetText(), parent.GetText(), length) == 0;
}

bool CPath::NoCaseIsChildOf(const CPath& parent) const {
    const uint32_t length = parent.GetLength();
    if (IsRelative() != parent.IsRelative() || length >= GetLength()) return false;
    const char* a = GetText();
    const char* b = parent.GetText();
    for (uint32_t i = 0; i < length; ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    }
    return true;
}

const char* CPath::Last(const char* text) {
    if (text == nullptr || *text == 0) return text;
    size_t end = std::strlen(text);
    if (text[end - 1] == '/') --end;
    while (end > 0 && text[end - 1] != '/') --end;
    return text + end;
}

}  // namespace io
}  // namespace krt
}  // namespace vdl
