// Resources written as text for the GUI tests: parsed with the text reader
// into a resource the fixture owns.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "krt/strings/HashString.h"
#include "krt/streams/Streams.h"
#include "res/CResLock.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"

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

}  // namespace guitest
