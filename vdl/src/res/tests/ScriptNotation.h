// Scripts written in a small prefix notation, turned into resource cells by
// hand for tests:
//   (Name child ...)  a function cell      7u  unsigned      -3 / 3  int
//   1.5f  float       "text"  string       #name  identifier  nil  null cell
//   [child ...]  a plain array
#pragma once

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "ResTestBuilder.h"
#include "res/CUnmanagedRes.h"

namespace restest {

// A non-empty `atom` marks a leaf. With an empty `atom`, the name "[" marks a plain array and any
// other name a call; Lay tells the three apart in this way.
struct Node {
    std::string atom;  // empty for a call
    std::string name;  // the call's command
    std::vector<Node> children;
};

class Reader {
public:
    explicit Reader(const std::string& text) : mText(text) {}
    // Reads one node by recursive descent and leaves the position just behind it. Brackets must be
    // balanced, since the child loops end only at the closing character. `(Return 5u)` gives the
    // name Return and one child with the atom 5u.
    Node Read() {
        Skip();
        Node node;
        if (mText[mPos] == '(') {
            ++mPos;
            Skip();
            node.name = Token();
            for (Skip(); mText[mPos] != ')'; Skip()) node.children.push_back(Read());
            ++mPos;
        } else if (mText[mPos] == '[') {
            ++mPos;
            node.name = "[";
            for (Skip(); mText[mPos] != ']'; Skip()) node.children.push_back(Read());
            ++mPos;
        } else {
            node.atom = Token();
        }
        return node;
    }

private:
    void Skip() {
        while (mPos < mText.size() && std::isspace(static_cast<unsigned char>(mText[mPos]))) ++mPos;
    }
    std::string Token() {
        const size_t start = mPos;
        // A string token runs to the next quote, with no escapes, and may hold blanks and
        // brackets. Both quotes stay in the token, because Lay recognizes a string by the first
        // one and strips them.
        if (mText[mPos] == '"') {
            mPos = mText.find('"', mPos + 1) + 1;
        } else {
            while (mPos < mText.size() && !std::isspace(static_cast<unsigned char>(mText[mPos])) && mText[mPos] != '(' &&
                   mText[mPos] != ')' && mText[mPos] != '[' && mText[mPos] != ']') {
                ++mPos;
            }
        }
        return mText.substr(start, mPos - start);
    }
    std::string mText;
    size_t mPos = 0;
};

// Lays a node out at cell `at`; children of a call are contiguous cells.
inline void Lay(ResBuilder& b, const Node& node, uint32_t at) {
    using namespace vdl::res;
    if (node.atom.empty() && node.name == "[") {
        const uint32_t n = uint32_t(node.children.size());
        // The whole block of children is reserved before any child is laid out, so grandchildren
        // land behind it and siblings stay contiguous. In `(Seq (Return 1u) 2u)` the root is cell
        // 0, its children 1 and 2, and 1u is cell 3.
        const uint32_t first = b.Reserve(n);
        b.SetContainer(at, eArray, n, first);
        for (uint32_t i = 0; i < n; ++i) Lay(b, node.children[i], first + i);
        return;
    }
    if (node.atom.empty()) {
        uint32_t fn = 0;
        while (fn < b.fns.size() && b.fns[fn] != node.name) ++fn;
        // Calls of the same command share one name entry. For a new name, `fn` already equals the
        // index the entry is about to get.
        if (fn == b.fns.size()) b.Fn(node.name);
        const uint32_t n = uint32_t(node.children.size());
        const uint32_t first = b.Reserve(n);
        b.SetContainer(at, eFnHnd, n, first, fn);
        for (uint32_t i = 0; i < n; ++i) Lay(b, node.children[i], first + i);
        return;
    }
    const std::string& a = node.atom;
    if (a == "nil") {
        b.Set(at, eNull);
    } else if (a[0] == '"') {
        const std::string text = a.substr(1, a.size() - 2);
        b.Set(at, eString, uint32_t(text.size()), 0, b.Str(text));
    } else if (a[0] == '#') {
        b.Set(at, eId, 0, 0, b.Id(a.substr(1)));
    } else if (a.back() == 'u') {
        // The last character decides the type, and base 0 lets the number be hexadecimal, as in
        // 0x80000000u; the conversion stops at the suffix.
        b.Set(at, eUInt, 0, 0, uint32_t(std::stoul(a, nullptr, 0)));
    } else if (a.back() == 'f') {
        b.Set(at, eFloat, 0, 0, FloatBits(std::stof(a)));
    } else {
        // A negative number is stored as its 32-bit pattern: -3 becomes 0xFFFFFFFD.
        b.Set(at, eInt, 0, 0, uint32_t(std::stol(a, nullptr, 0)));
    }
}

inline std::unique_ptr<vdl::res::CUnmanagedRes> MakeResource(const std::string& text) {
    ResBuilder b;
    // Cell 0 is taken for the root before Lay reserves any children.
    b.Reserve(1);
    Lay(b, Reader(text).Read(), 0);
    auto res = std::make_unique<vdl::res::CUnmanagedRes>();
    b.Build(*res);
    return res;
}

}  // namespace restest
