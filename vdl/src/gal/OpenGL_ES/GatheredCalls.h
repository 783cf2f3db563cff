// Gathers the GL calls of a run of draws and issues them together at the
// run's end, so that the engine's work for the run and the GL library's do not
// take turns in the caches call by call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sal/display/iPhone/GLLayer.h"

namespace vdl {
namespace gal {
namespace GLES {

// While gathering, this layer is the published one (sal::gAEGLLayer); it has
// the entries the layer it covers has, and issues the calls in the order
// they were made, with the arguments they were made with:
// - a call whose arguments are all values is kept;
// - a matrix (LoadMatrixf) is copied, and so are the floats of a vector
//   (TexEnvfv, Fogfv: four for the colour, one for any other name);
// - vertex array and index pointers are kept: the arrays must stay as they
//   are until the run ends, as a batch's records already need from commit to
//   draw;
// - any other call (one that answers, reads or fills an array at once, or
//   Finish) issues what was gathered and then goes straight through, as do
//   the layer's own calls.
class CGatheredCalls final : public sal::IGLLayer {
public:
    CGatheredCalls();
    ~CGatheredCalls() override;

    // Starts gathering over the published layer; with none, or with this one
    // published, there is nothing to gather. Pairs nest: the outermost counts.
    void Begin();
    // The outermost End issues what was gathered and publishes the covered
    // layer again.
    void End();
    // Issues the gathered calls through the covered layer.
    void Issue();

    bool Gathering() const { return mInner != nullptr; }
    // Units of 4 bytes held for calls not yet issued.
    size_t Pending() const { return size_t(mNext - mFirst); }
    sal::IGLLayer* Covered() const { return mInner; }

    void* CreateContext(int api) override;
    bool SetCurrentContext(void* context) override;
    bool RenderbufferStorageFromDrawable(void* context, uint32_t target) override;
    bool PresentRenderbuffer(void* context, uint32_t target) override;

    // Room for `units` more units at the end of the gathered calls; null
    // when that needs more room.
    uint32_t* TryReserve(size_t units) {
        uint32_t* const at = mNext;
        if (size_t(mLast - at) < units) return nullptr;
        mNext = at + units;
        return at;
    }
    // The same, growing the room when needed.
    uint32_t* Reserve(size_t units) {
        uint32_t* const at = mNext;
        if (size_t(mLast - at) < units) return Grow(units);
        mNext = at + units;
        return at;
    }

private:
    uint32_t* Grow(size_t units);

    sal::TGLESFunctions mTable;
    // The covered entries mTable was last built over: none at first, which
    // is what the empty mTable is built over.
    sal::TGLESFunctions mBuiltOver;
    sal::IGLLayer* mInner = nullptr;
    unsigned mDepth = 0;
    std::vector<uint32_t> mUnits;
    // The gathered calls lie in [mFirst, mNext); mUnits ends at mLast.
    uint32_t* mFirst = nullptr;
    uint32_t* mNext = nullptr;
    uint32_t* mLast = nullptr;
};

// The gatherer of the graphics library's draw runs (render thread only).
CGatheredCalls& DrawRunCalls();

}  // namespace GLES
}  // namespace gal
}  // namespace vdl
