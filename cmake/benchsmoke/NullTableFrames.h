// The engine's own CPU of frames that go through GL. While a
// CNullTableFrames lives, every GL call goes to the null table, answered at
// once with nothing drawn, and a present goes nowhere; at its end the layer
// that was current is back, and the GL state cache forgets what it believed
// the context holds (the context saw none of those calls). A frame row on
// Mesa is mostly the GL library's work, so an engine regression of 2x moves
// its ratio by a hundredth; its twin on the null table shows it.
#pragma once

#include "gal/OpenGL_ES/CStateManager.h"
#include "sal/display/iPhone/GLLayer.h"
#include "vdltest/GLSeam.h"

namespace vdlbench {

class CNullTableFrames {
public:
    CNullTableFrames() : mRestore(vdl::sal::gAEGLLayer), mNull(nullptr, &vdltest::gl::NullTable()) {
        vdl::sal::gAEGLLayer = &mNull;
    }
    ~CNullTableFrames() {
        vdl::sal::gAEGLLayer = mRestore;
        vdl::gal::GLES::CStateManager::ForgetGLState();
    }
    CNullTableFrames(const CNullTableFrames&) = delete;
    CNullTableFrames& operator=(const CNullTableFrames&) = delete;

private:
    vdl::sal::IGLLayer* mRestore;
    vdltest::gl::CTableLayer mNull;
};

}  // namespace vdlbench
