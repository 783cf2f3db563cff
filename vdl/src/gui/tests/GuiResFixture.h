// Resources written as text for the GUI tests: parsed with the text reader
// into a resource the fixture owns.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "krt/strings/HashString.h"
#include "krt/streams/Streams.h"
#include "res/CResLock.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"
#include "res/ResFile.h"
#include "res/resFileId.h"

namespace guitest {

using TStr = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;
using TText = vdl::krt::HashString<vdl::krt::CHStrMgrCS>;

class TextRes {
public:
    explicit TextRes(const std::string& text) {
        vdl::krt::CMemInputStream stream(text.data(), unsigned(text.size()));
        vdl::res::CTextParser::TError error;
        mOk = vdl::res::CTextParser::Load(&stream, mRes, &error);
        EXPECT_TRUE(mOk) << "fixture text line " << error.mLine << ":" << error.mColumn << " " << error.mMessage;
    }
    TextRes(const TextRes&) = delete;
    TextRes& operator=(const TextRes&) = delete;

    vdl::res::CResLock Root() const { return vdl::res::CResLock(&mRes); }
    vdl::res::CUnmanagedRes& Res() { return mRes; }
    bool Ok() const { return mOk; }

private:
    vdl::res::CUnmanagedRes mRes;
    bool mOk = false;
};

// A translation table of (key, text) pairs in this order, as resource text.
inline std::string TranslationTableText(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string data, keys, offsets;
    char hex[4];
    for (const auto& e : entries) {
        offsets += std::to_string(data.size()) + " ";
        data += e.second;
        data.push_back('\0');
        keys += "'" + e.first + "' ";
    }
    std::string bytes;
    for (unsigned char c : data) {
        std::snprintf(hex, sizeof hex, "%02x", c);
        bytes += hex;
    }
    return "{ .data [! 1 " + bytes + " ] .keys [ " + keys + "] .offsets [ " + offsets + "] }";
}

// Writes resource text to `path` as a binary resource file.
inline bool SaveTextRes(const std::string& path, const std::string& text) {
    TextRes res(text);
    return vdl::res::SaveRes(vdl::resFileId(path.c_str()), res.Res(), vdl::res::eCompressionNone, true);
}

}  // namespace guitest
