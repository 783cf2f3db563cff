// Test doubles of the OpenGL ES entry-point table (sal::TGLESFunctions):
// - the recording table forwards every call to a target table and logs it
//   with its arguments ("Viewport(10, 250, 100, 50)") or only counts it, and
//   can keep the calls as a frame that the replayer plays back;
// - the null table needs no context: it returns zeros, reports no error,
//   hands out increasing object names, calls every framebuffer complete and
//   answers a renderbuffer size that is 0 x 0 unless set;
// - the error injector forwards to a target table but makes chosen answers
//   fail (framebuffer status, GL error, no object names);
// - CTableLayer is a GL layer that hands out one of these tables.
// The recorder and the injector are process-wide (the table holds plain
// function pointers): one recording at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sal/display/iPhone/GLLayer.h"

namespace vdltest {
namespace gl {

const vdl::sal::TGLESFunctions& NullTable();
// The width and height the null table answers for a renderbuffer (0 x 0 at start).
void SetNullRenderbufferSize(int width, int height);

class CRecorder {
public:
    static CRecorder& Get();

    // Starts a recording that forwards to `target` (null: the null table).
    // keepText logs each call's text; keepFrame keeps replayable calls.
    void Start(const vdl::sal::TGLESFunctions* target, bool keepText = true, bool keepFrame = false);
    void Stop();
    // Forgets the calls kept so far but not the GL state they set: a call
    // after it that sets a state to the value an earlier call left counts as
    // redundant.
    void Clear();

    const vdl::sal::TGLESFunctions& Table() const;
    const vdl::sal::TGLESFunctions& Target() const;

    const std::vector<std::string>& Calls() const { return mCalls; }
    uint64_t Count() const { return mCount; }
    // Calls whose text starts with `prefix` ("Viewport(" or "Viewport").
    std::vector<std::string> CallsOf(const std::string& prefix) const;
    size_t CountOf(const std::string& prefix) const { return CallsOf(prefix).size(); }
    // Calls that set a GL state to the value an earlier call of the recording
    // left it at (texture units, bindings, capabilities, client arrays, TexEnv,
    // matrices and their mode, blend, depth, fog, colour and the other fixed
    // states); their text when text is kept. States no call of the recording
    // set count as unknown, and array pointers are not judged.
    uint64_t Redundant() const { return mRedundant; }
    const std::vector<std::string>& RedundantCalls() const { return mRedundantCalls; }

    // A recorded frame: each step replays one call through a table. Input
    // arrays (matrices, names, pixels) were copied when recorded; outputs go
    // to scratch storage.
    using TStep = std::function<void(const vdl::sal::TGLESFunctions&)>;
    const std::vector<TStep>& Frame() const { return mFrame; }

    // Used by the recording entry points.
    bool Active() const { return mActive; }
    void Log(std::string text);
    void LogRedundant(const std::string& text);
    void Keep(TStep step);

private:
    bool mActive = false;
    bool mKeepText = true;
    bool mKeepFrame = false;
    const vdl::sal::TGLESFunctions* mTarget = nullptr;
    std::vector<std::string> mCalls;
    std::vector<TStep> mFrame;
    std::vector<std::string> mRedundantCalls;
    uint64_t mCount = 0;
    uint64_t mRedundant = 0;
};

// Plays a recorded frame through the real entry points.
void Replay(const std::vector<CRecorder::TStep>& frame, const vdl::sal::TGLESFunctions& real);

struct TInjection {
    uint32_t framebufferStatus = vdl::sal::GLES_FRAMEBUFFER_COMPLETE_OES;
    uint32_t error = 0;       // what GetError answers (once each call)
    uint32_t errorAfter = 0;  // GetError calls answered with no error before `error` starts
    uint32_t errorTimes = 0xFFFFFFFFu;  // calls answered with `error`, then no error again
    const char* extensions = nullptr;  // GetString(EXTENSIONS) answer; null: the target's
    bool noNames = false;     // Gen* hand out name 0
};

// The injecting table forwards to `target` (null: the null table).
const vdl::sal::TGLESFunctions& InjectingTable(const vdl::sal::TGLESFunctions* target, const TInjection& injection);

// A GL layer that forwards context handling to an inner layer (or fakes it
// when there is none) and hands out `table` as its entry points.
class CTableLayer : public vdl::sal::IGLLayer {
public:
    CTableLayer(vdl::sal::IGLLayer* inner, const vdl::sal::TGLESFunctions* table) : IGLLayer(table), mInner(inner) {}
    // The next GL call goes through `table`.
    void SetTable(const vdl::sal::TGLESFunctions* table) { SetFunctions(table); }
    void* CreateContext(int api) override;
    bool SetCurrentContext(void* context) override;
    bool RenderbufferStorageFromDrawable(void* context, uint32_t target) override;
    bool PresentRenderbuffer(void* context, uint32_t target) override;
    unsigned Presents() const { return mPresents; }

private:
    vdl::sal::IGLLayer* mInner;
    unsigned mPresents = 0;
    int mFakeContext = 0;
};

}  // namespace gl
}  // namespace vdltest
