// Resources for the scene library tests, compiled from the resource text form.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "krt/streams/Streams.h"
#include "res/CResLock.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"

namespace gfxtest {

// A loaded resource built from `text`; null (with a test failure) when the
// text does not parse.
inline std::unique_ptr<vdl::res::CUnmanagedRes> ResFromText(const std::string& text) {
    vdl::krt::CMemInputStream stream(text.data(), unsigned(text.size()));
    auto res = std::make_unique<vdl::res::CUnmanagedRes>();
    vdl::res::CTextParser::TError error;
    if (!vdl::res::CTextParser::Load(&stream, *res, &error)) {
        ADD_FAILURE() << "line " << error.mLine << " column " << error.mColumn << ": " << error.mMessage;
        return nullptr;
    }
    return res;
}

}  // namespace gfxtest
