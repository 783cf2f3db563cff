/*
 * Supports the graphics library's tests with fixtures that open a render API over a recording GL
 * table, and helpers that make resources, textures and shader checks. Each fixture publishes its
 * layer through the global gAEGLLayer before building the API and withdraws it after destroying
 * the API. Draw capture is separate: CapturingTable wraps the recorder's table and keeps its state
 * in function-level statics, so a test calls ClearCapturedDraws to start from nothing.
 */
#include "GalTestSupport.h"

#include <GLES/gl.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <utility>

#include "TestPaths.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/streams/Streams.h"
#include "res/CTextParser.h"
#include "krt/stats/Stats.h"
#include "sal/app/iPhone/HostDevice.h"
#include "vdltest/TempDir.h"

namespace galtest {
namespace {

// Kernel services for the whole test binary.
class CKernelEnvironment : public testing::Environment {
public:
    void SetUp() override {
        vdl::krt::PropRegistryInit();
        vdl::krt::Stats_Init();
    }
};

// Runs during static initialization, so the environment is registered before the tests start.
// GoogleTest takes ownership of the pointer; the comma expression only gives the constant a value.
const bool sEnvironment = (testing::AddGlobalTestEnvironment(new CKernelEnvironment), true);

}  // namespace

std::unique_ptr<vdl::res::CUnmanagedRes> ParseText(const std::string& text) {
    auto resource = std::make_unique<vdl::res::CUnmanagedRes>();
    vdl::krt::CMemInputStream stream(text.data(), unsigned(text.size()));
    if (!vdl::res::CTextParser::Load(&stream, *resource)) return nullptr;
    return resource;
}

vdl::dtl::CRefPtr<vdl::gal::CTexture> NewTexture(vdl::gal::CRenderManager& manager, uint32_t side,
                                                 const uint8_t* rows) {
    vdl::dtl::CRefPtr<vdl::gal::CTexture> texture(
        manager.CreateTexture("test", vdl::gal::TReloadFn(), vdl::dtl::any(), false));
    // Four bytes per texel, one byte per step: a side of 2 spans 16 bytes. With null rows the
    // iterator is built but not passed on.
    const vdl::dtl::TBaseStrideIterator data = vdl::dtl::TBaseStrideIterator::Of(rows, side * side * 4, 1);
    EXPECT_TRUE(texture->Init2D(side, side, 1, "R8G8B8A8", vdl::gal::FILTER_NEAREST, vdl::gal::FILTER_NEAREST,
                                vdl::gal::WRAP_CLAMP, vdl::gal::WRAP_CLAMP, rows != nullptr ? &data : nullptr));
    return texture;
}

bool HasGlslang() { return std::system("glslangValidator --version > /dev/null 2>&1") == 0; }

// The stage doubles as the file extension, from which glslangValidator picks the shader stage. The
// version line is prepended here, so the text must not bring its own, and line numbers in the log
// run one higher than in the text.
bool GlslangAccepts(const std::string& text, const char* stage, std::string& log) {
    vdltest::TempDir folder;
    const std::string path = folder.File(std::string("shader.") + stage);
    {
        // The inner scope closes the stream, so the whole shader is on disk before the tool reads
        // it.
        std::ofstream out(path, std::ios::binary);
        out << "#version 100\n" << text;
    }
    log.clear();
    FILE* pipe = popen(("glslangValidator " + path + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return false;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) log += buffer;
    return pclose(pipe) == 0;
}

std::vector<TDrawCall>& CapturedDraws() {
    static std::vector<TDrawCall> sDraws;
    return sDraws;
}

namespace {

struct TVertexArray {
    int mSize = 0;
    unsigned mType = 0;
    int mStride = 0;
    const void* mPointer = nullptr;
};

TVertexArray& LastVertexArray() {
    static TVertexArray sArray;
    return sArray;
}

}  // namespace

void ClearCapturedDraws() {
    CapturedDraws().clear();
    // Without this reset, a draw made before the next VertexPointer would read positions through
    // the previous test's pointer.
    LastVertexArray() = TVertexArray();
}

const vdl::sal::TGLESFunctions& CapturingTable() {
    // The entries are plain function pointers, so the lambdas capture nothing and share state
    // through the static accessors.
    static const vdl::sal::TGLESFunctions sTable = [] {
        vdl::sal::TGLESFunctions table = vdltest::gl::CRecorder::Get().Table();
        table.VertexPointer = [](int size, unsigned type, int stride, const void* pointer) {
            LastVertexArray() = {size, type, stride, pointer};
            vdltest::gl::CRecorder::Get().Table().VertexPointer(size, type, stride, pointer);
        };
        table.DrawElements = [](unsigned mode, int count, unsigned type, const void* indices) {
            TDrawCall call{mode, count, indices, {}, LastVertexArray().mPointer, {}};
            // Other index types still record a draw, but with empty index and position lists.
            if (type == GL_UNSIGNED_SHORT && indices != nullptr && count > 0) {
                const uint16_t* first = static_cast<const uint16_t*>(indices);
                call.mShortIndices.assign(first, first + count);
            }
            const TVertexArray& array = LastVertexArray();
            if (array.mType == GL_FLOAT && array.mPointer != nullptr && array.mSize > 0) {
                // A stride of 0 means tightly packed: three floats give 12 bytes, so index 2
                // starts at byte 24.
                const size_t stride = array.mStride > 0 ? size_t(array.mStride) : size_t(array.mSize) * sizeof(float);
                for (const uint16_t index : call.mShortIndices) {
                    const float* at = reinterpret_cast<const float*>(static_cast<const uint8_t*>(array.mPointer) +
                                                                     size_t(index) * stride);
                    call.mPositions.insert(call.mPositions.end(), at, at + array.mSize);
                }
            }
            CapturedDraws().push_back(std::move(call));
            vdltest::gl::CRecorder::Get().Table().DrawElements(mode, count, type, indices);
        };
        return table;
    }();
    return sTable;
}

std::string FixturePath(const std::string& name) { return std::string(VDL_TEST_SOURCE_DIR) + "/tests/fixtures/" + name; }

void NullGalTest::SetUp() {
    mDisplay = std::make_unique<CLoggingDisplay>(480, 320);
    mLayer = std::make_unique<vdltest::gl::CTableLayer>(nullptr, &Recorder().Table());
    vdl::sal::gAEGLLayer = mLayer.get();
    Recorder().Start(nullptr);
    mAPI = std::make_unique<vdl::gal::CRenderAPI>(mDisplay.get());
    ASSERT_TRUE(mAPI->IsUsable()) << "the render API opens over a display with a matching mode";
    Recorder().Clear();
}

void NullGalTest::TearDown() {
    // The API goes first, while the layer is still published, so GL calls from its destructor
    // still find a table.
    mAPI.reset();
    Recorder().Stop();
    Recorder().Clear();
    vdl::sal::gAEGLLayer = nullptr;
}

void MesaGalTest::SetUp() {
    vdl::sal::CDisplay* display = MesaDisplay();
    ASSERT_NE(display, nullptr) << "a surfaceless OpenGL ES 1.1 context from Mesa";
    vdltest::gl::CRecorder::Get().Start(&MesaLayer()->Functions());
    mLayer = std::make_unique<vdltest::gl::CTableLayer>(MesaLayer(), &vdltest::gl::CRecorder::Get().Table());
    vdl::sal::gAEGLLayer = mLayer.get();
    mAPI = std::make_unique<vdl::gal::CRenderAPI>(display);
    ASSERT_TRUE(mAPI->IsUsable());
    // Each glGetError call clears one flag, so looping until none is left keeps setup errors out
    // of the check in TearDown.
    while (glGetError() != GL_NO_ERROR) {
    }
}

void MesaGalTest::TearDown() {
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "the test left no GL error";
    mAPI.reset();
    vdltest::gl::CRecorder::Get().Stop();
    vdl::sal::gAEGLLayer = nullptr;
}

std::vector<uint8_t> MesaGalTest::ReadPixels(int width, int height) {
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    // Rows are packed without padding, matching the buffer size of width * height * 4.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

}  // namespace galtest
