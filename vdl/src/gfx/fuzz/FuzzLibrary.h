// The scene library the gfx fuzz targets share: made once at start-up over
// the null GL table and kept until the process ends; and the text handling
// their inputs go through (text parsing in FuzzInput.h).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzInput.h"
#include "gal/CRenderAPI.h"
#include "gfx/CAPI.h"
#include "res/CResManager.h"
#include "vdltest/NullRenderAPI.h"

namespace gfxfuzz {

struct TFuzzLibrary {
    vdl::gal::CRenderAPI* mRender = nullptr;
    vdl::res::CResManager* mResources = nullptr;
    vdl::gfxAPI* mLibrary = nullptr;
};

// A render API over the null GL table with room for `draws` draws, a
// resource manager and the library over them; aborts when the library
// cannot be made.
inline TFuzzLibrary StartLibrary(uint32_t draws = 256) {
    TFuzzLibrary fuzz;
    fuzz.mRender = vdltest::StartNullRenderAPI(draws);
    fuzz.mResources = new vdl::res::CResManager();
    fuzz.mResources->Init();
    fuzz.mLibrary = new vdl::gfxAPI(vdl::gfxAPI::Create(fuzz.mRender, fuzz.mResources));
    if (fuzz.mLibrary->IsEmpty()) std::abort();
    return fuzz;
}

// Every `placeholder` in `text` replaced by `value` (which may contain it).
inline void ReplaceAll(std::string& text, const std::string& placeholder, const std::string& value) {
    for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at)) {
        text.replace(at, placeholder.size(), value);
        at += value.size();
    }
}

}  // namespace gfxfuzz
