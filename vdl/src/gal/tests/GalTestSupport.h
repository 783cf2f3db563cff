// Fixtures of the graphics library's tests: the kernel services the library
// needs (property registry, statistics), a display of a fixed size whose
// calls are logged with the GL calls, and the one Mesa display of the test
// binary (a surfaceless OpenGL ES 1.1 context).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CEglHeadlessLayer.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTargetBase.h"
#include "gal/CTexture.h"
#include "krt/ptable/CPropTable.h"
#include "krt/ptable/CPropTypeBuilder.h"
#include "res/CUnmanagedRes.h"
#include "sal/display/iPhone/CDisplay.h"
#include "vdltest/CFixedSizeDisplay.h"
#include "vdltest/GLSeam.h"
#include "vdltest/MesaDisplay.h"

namespace galtest {

// A number as the GL call log writes it.
inline std::string N(unsigned value) { return std::to_string(value); }

// A display of a fixed size with one video mode; its own calls go into the
// GL recorder's log ("display.EndRender").
class CLoggingDisplay : public vdltest::CFixedSizeDisplay {
public:
    CLoggingDisplay(int width, int height) : CFixedSizeDisplay(width, height) {
        mModes.push_back({width, height, PIXEL_FORMAT_DEVICE});
    }
    bool InitGL(int, int) override {
        Log("display.InitGL");
        return mInitResult;
    }
    bool ReleaseGL() override {
        Log("display.ReleaseGL");
        return true;
    }
    bool SetVideoMode(int) override { return true; }
    void BeginRender() override { Log("display.BeginRender"); }
    void EndRender() override { Log("display.EndRender"); }
    void SetDefaultFBO() override { Log("display.SetDefaultFBO"); }
    bool mInitResult = true;

private:
    static void Log(const char* what) {
        if (vdltest::gl::CRecorder::Get().Active()) vdltest::gl::CRecorder::Get().Log(what);
    }
};

// A render API over a 480 x 320 logging display and the null GL table,
// recorded. Calls made during construction are cleared.
class NullGalTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    vdltest::gl::CRecorder& Recorder() { return vdltest::gl::CRecorder::Get(); }
    vdl::gal::CRenderManager& Manager() { return *mAPI->GetRenderManager(); }
    vdl::gal::CRenderTargetBase& Target() { return *mAPI->GetMainTarget(); }

    std::unique_ptr<CLoggingDisplay> mDisplay;
    std::unique_ptr<vdltest::gl::CTableLayer> mLayer;
    std::unique_ptr<vdl::gal::CRenderAPI> mAPI;
};

// The Mesa display of the test binary (phone profile, 320 x 480), made on
// first use; null when no surfaceless context can be had.
using vdltest::MesaDisplay;
using vdltest::MesaLayer;

// A render API over the Mesa display, with the GL calls recorded (forwarded
// to Mesa).
class MesaGalTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    vdl::gal::CRenderTargetBase& Target() { return *mAPI->GetMainTarget(); }
    // RGBA pixels of the bound frame buffer, bottom row first.
    std::vector<uint8_t> ReadPixels(int width, int height);

    std::unique_ptr<vdltest::gl::CTableLayer> mLayer;
    std::unique_ptr<vdl::gal::CRenderAPI> mAPI;
};

std::string FixturePath(const std::string& name);

// One quad over a size x size target in a test-only OpenGL ES 2.0 context:
// positions (-1..1), texture coordinates (0..1) and one colour at every
// vertex, the texture sampled nearest on unit 0, identity matrices.
struct TEs2Quad {
    std::string vs;
    std::string fs;
    float constant[4];
    float background[4];
    uint8_t colour[4];
    const uint8_t* texels;
    int texSide;
    int size;
};
// Draws the quad and reads the target back (RGBA, bottom row first); the
// engine's context is current again afterwards.
bool RenderEs2Quad(const TEs2Quad& quad, std::vector<uint8_t>& pixels, std::string& error);

// glslangValidator (Debian glslang-tools) on the PATH.
bool HasGlslang();
// Whether glslangValidator accepts `text` as GLSL ES 1.00 of the stage
// ("vert" or "frag"); its output goes to `log`.
bool GlslangAccepts(const std::string& text, const char* stage, std::string& log);

// Draw calls as they reached GL, with the index pointer.
struct TDrawCall {
    unsigned mMode;
    int mCount;
    const void* mIndices;
    std::vector<uint16_t> mShortIndices;  // the indices when unsigned shorts, read at the call
    const void* mVertices;                // the last VertexPointer's array
    std::vector<float> mPositions;        // its floats at each of those indices, read at the call
};
// The recorder's table with DrawElements captured into CapturedDraws before
// it is recorded and forwarded; VertexPointer is noted for the draws after it.
const vdl::sal::TGLESFunctions& CapturingTable();
std::vector<TDrawCall>& CapturedDraws();
// Forgets the draws and the noted vertex array.
void ClearCapturedDraws();

// A side x side RGBA8 texture with nearest filtering and clamped edges,
// holding `rows` (bottom row first) when given.
vdl::dtl::CRefPtr<vdl::gal::CTexture> NewTexture(vdl::gal::CRenderManager& manager, uint32_t side,
                                                 const uint8_t* rows = nullptr);

// Sets the parameter of that name and value type; a failure when absent.
template <class T>
void SetParam(vdl::CPropTable& table, const char* name, const T& value) {
    const uint32_t index = table.Find(name, vdl::CPropTypeBuilder<T>::Type());
    ASSERT_NE(index, vdl::CPropTableConst::INVALID_PROPERTY) << name;
    table.SetValue<T>(index, value);
}

// A resource parsed from text in the text resource syntax; null when the
// text does not parse.
std::unique_ptr<vdl::res::CUnmanagedRes> ParseText(const std::string& text);

}  // namespace galtest
