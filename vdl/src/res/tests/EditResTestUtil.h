// Streams over std::string and short-hands for the editable-resource tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "krt/streams/Streams.h"
#include "res/CTextParser.h"
#include "res/EditRes.h"

namespace editres_test {

// Reads a string in pieces of at most `chunk` bytes.
class StringIn : public vdl::krt::IInputStream {
public:
    // A small chunk makes the reader see the text in many short pieces, so tokens get split across
    // reads. The default is large enough to hand over a test text at once.
    explicit StringIn(std::string text, unsigned chunk = 1u << 30) : mText(std::move(text)), mChunk(chunk) {}
    unsigned Read(void* data, unsigned length) override {
        unsigned n = length < mChunk ? length : mChunk;
        // At the end of the text this gives 0, and so does each further call.
        if (n > mText.size() - mPos) n = unsigned(mText.size() - mPos);
        std::memcpy(data, mText.data() + mPos, n);
        mPos += n;
        return n;
    }

private:
    std::string mText;
    unsigned mChunk;
    size_t mPos = 0;
};

// Collects what is written; refuses everything past `limit` bytes.
class StringOut : public vdl::krt::IOutputStream {
public:
    explicit StringOut(size_t limit = size_t(-1)) : mLimit(limit) {}
    unsigned Write(const void* data, unsigned length) override {
        size_t n = length;
        // The stored text does not pass the limit here, so the subtraction cannot wrap. With a
        // limit of 10 and 8 bytes held, a write of 5 stores 2 and returns 2, and the next one
        // returns 0.
        if (mText.size() + n > mLimit) n = mLimit - mText.size();
        mText.append(static_cast<const char*>(data), n);
        return unsigned(n);
    }
    std::string mText;

private:
    size_t mLimit;
};

// Gives back the parser's verdict without failing the test, so it also serves texts that must be
// refused.
inline bool Parse(const std::string& text, vdl::res::EditRes& res, unsigned chunk = 1u << 30,
                  vdl::res::CTextParser::TError* error = nullptr) {
    StringIn in(text, chunk);
    return vdl::res::CTextParser::Load(&in, res, error);
}

// Parses a text that must be read; fails the test otherwise.
inline void MustParse(const char* text, vdl::res::EditRes& res) { ASSERT_TRUE(Parse(text, res)) << text; }

// The text written so far is returned even when saving fails. A caller that cares about the
// outcome must pass ok.
inline std::string Write(const vdl::res::EditResRef& ref, bool* ok = nullptr) {
    StringOut out;
    const bool saved = vdl::res::CTextParser::Save(&out, ref);
    if (ok != nullptr) *ok = saved;
    return out.mText;
}

inline vdl::krt::HashString<vdl::krt::CHStrMgrNS> Id(const char* text) {
    return vdl::krt::HashString<vdl::krt::CHStrMgrNS>(text);
}

}  // namespace editres_test

namespace editres_test {

// Compact text of a subtree, for tables of expected trees:
//   null u5 i-5 f2.5 u<1,2> s"text" #id @path|name|ext {k:v,...} [a,b]
//   bin2:0a0b (name a b) >[steps]
inline std::string Describe(const vdl::res::EditRes& res, uint32_t index) {
    using namespace vdl::res;
    const EditRes::TEditCell& c = res.Cell(index);
    char buffer[64];
    // Formats one 32-bit word by the type of the cell, for a value held in the cell as well as for
    // an element of a vector.
    auto number = [&](uint32_t bits) {
        if (c.mType == eUInt) {
            std::snprintf(buffer, sizeof buffer, "%u", bits);
        } else if (c.mType == eInt) {
            std::snprintf(buffer, sizeof buffer, "%d", int32_t(bits));
        } else {
            float f;
            std::memcpy(&f, &bits, 4);
            // Nine significant digits are enough to tell any two floats apart, and short values
            // still print short: 1.5 stays "1.5".
            std::snprintf(buffer, sizeof buffer, "%.9g", f);
        }
        return std::string(buffer);
    };
    std::string out;
    switch (c.mType) {
        case eNull:
            return "null";
        case eUInt:
        case eInt:
        case eFloat: {
            out = c.mType == eUInt ? "u" : c.mType == eInt ? "i" : "f";
            // With mAux at 0 the value sits in the cell itself. Otherwise mValue is the position
            // of the first word in the word pool and mCount the number of words.
            if (c.mAux == 0) return out + number(c.mValue);
            out += "<";
            for (uint32_t i = 0; i < c.mCount; ++i) out += (i ? "," : "") + number(res.GetWords()[c.mValue + i]);
            return out + ">";
        }
        case eString:
            // The count decides the length, so zero bytes inside or at the end of the string show
            // up in the result.
            return "s\"" + std::string(res.GetChars().data() + c.mValue, c.mCount) + "\"";
        case eId:
            return std::string("#") + res.GetContext().mIds[c.mValue].GetText();
        case eFile: {
            const vdl::resFileId& f = res.GetContext().mFiles[c.mValue];
            return std::string("@") + f.mPath.GetText() + "|" + f.mName.GetText() + "|" + f.mExt.GetText();
        }
        case eDict:
            out = "{";
            for (uint32_t i = 0; i < c.mCount; ++i) {
                // Pair i occupies children 2 * i and 2 * i + 1, key first.
                out += (i ? "," : "") + Describe(res, c.mChildren[2 * i]) + ":" + Describe(res, c.mChildren[2 * i + 1]);
            }
            return out + "}";
        case eArray:
            // An array with a nonzero mAux is binary: its bytes are in the blob that mValue
            // selects, and mAux is printed as the element size.
            if (c.mAux != 0) {
                std::snprintf(buffer, sizeof buffer, "bin%u:", c.mAux);
                out = buffer;
                // The bytes are walked as unsigned char so that each gives two digits. As a
                // negative char, 0x80 would be widened and print as ffffff80.
                for (unsigned char b : std::string(reinterpret_cast<const char*>(res.GetBlobs()[c.mValue].data()),
                                                   res.GetBlobs()[c.mValue].size())) {
                    std::snprintf(buffer, sizeof buffer, "%02x", b);
                    out += buffer;
                }
                return out;
            }
            out = "[";
            for (uint32_t i = 0; i < c.mCount; ++i) out += (i ? "," : "") + Describe(res, c.mChildren[i]);
            return out + "]";
        case eFnHnd:
            // A function handle keeps its context index in mAux, unlike identifiers and files,
            // which use mValue.
            out = std::string("(") + res.GetContext().mFns[c.mAux].mName.GetText();
            for (uint32_t i = 0; i < c.mCount; ++i) out += " " + Describe(res, c.mChildren[i]);
            return out + ")";
        case eRef:
            if (c.mCount == 0) return ">[]";
            {
                // A reference is printed by its path and is not followed, so Describe also ends on
                // trees whose references form a loop.
                const EditRes::TEditCell& path = res.Cell(c.mChildren[0]);
                out = ">[";
                for (uint32_t i = 0; i < path.mCount; ++i) out += (i ? "," : "") + Describe(res, path.mChildren[i]);
                return out + "]";
            }
        default:
            return "?";
    }
}

inline std::string Describe(const vdl::res::EditRes& res) {
    // After Clear there is no cell 0 to read, so the empty resource gets a text of its own.
    return res.GetCellCount() == 0 ? std::string("<no cells>") : Describe(res, 0);
}

}  // namespace editres_test
