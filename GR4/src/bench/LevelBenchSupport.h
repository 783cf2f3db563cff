// An engine on the null GL table with the built content package, for one
// benchmark: what the level and effects benchmarks start from.
#pragma once

#include <string>

#include "GR4/level/CLevelImpl.h"
#include "TestPaths.h"
#include "krt/streams/Streams.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"
#include "tests/PackagedEngine.h"

namespace vdl {
namespace GR4 {

class CLevelBench : public gr4test::PackagedEngine {
public:
    CLevelBench() : PackagedEngine(VDL_CONTENT_DIR) {}

    // Parses a level description into `res`; false when it does not parse.
    static bool ParseLevel(const std::string& text, res::CUnmanagedRes& res) {
        krt::CMemInputStream stream(text.data(), unsigned(text.size()));
        return res::CTextParser::Load(&stream, res, nullptr);
    }
    // Initialises `level` on this engine and loads `res` to the end; the
    // caller ends the level before `res` goes.
    void LoadLevel(CLevelImpl& level, res::CUnmanagedRes& res) {
        level.Init(mEngine, eLoadNewGame);
        level.Load(res::CResLock(&res));
        while (!level.LoadStep()) {
        }
    }
};

}  // namespace GR4
}  // namespace vdl
