// Render-state cache of one render target, GL-independent half: the vertex
// streams bound for the mesh being drawn (one slot per component kind,
// compared by begin, end and stride) and the pixel mode GL matches. The
// OpenGL ES cache (gal/OpenGL_ES/CStateManager.h) applies the state to GL.
// Main thread only.
#pragma once

#include <cstdint>

#include "gal/CGeometry.h"
#include "gal/TPixelMode.h"

namespace vdl {
namespace gal {

class CRenderTargetBase;

// Fog parameters: mode 0 exponential, 1 linear, 2 squared exponential.
struct TFogParams {
    uint32_t mMode = 0;
    float mStart = 0.0f;
    float mEnd = 1.0f;
    float mDensity = 1.0f;
    float mColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// Text form for property tables.
char* PropToStr(char* buffer, int size, const TFogParams& value);

class CStateManagerBase {
public:
    CStateManagerBase();
    virtual ~CStateManagerBase() = default;

    virtual bool Init(CRenderTargetBase* target) {
        mTarget = target;
        return true;
    }
    // Puts GL and the cache into the reset state (the base resets the cache).
    virtual void SetDefaults();
    virtual void SetFogParams(const TFogParams&) {}
    virtual void SetFogEnabled(bool) {}
    // 0: clockwise front faces; anything else counter-clockwise.
    virtual void SetWindingOrder(uint32_t) {}
    // Applies a pixel mode; callers skip it when its key equals the current one.
    virtual void _SetPixelMode(const TPixelMode& mode) { mPixelMode = mode; }

    // Empties every stream slot and forgets the last mesh.
    void Clear();
    // Binds the components of a mesh that `streamMask` asks for; components
    // no longer asked for are unbound. A mesh whose info holds the contents
    // (CGeometryInfo::mVersion) of the last one bound, no slot bound
    // otherwise since, binds only what is missing. Inline: the usual bind of
    // a run, those contents asked for as they are bound, returns at once.
    void Bind(uint32_t streamMask, const CGeometry* mesh) {
        const CGeometryInfo* info = mesh != nullptr ? mesh->GetInfo() : nullptr;
        if (info != nullptr && info->mVersion == mLastContents &&
            (streamMask & info->mMask & kAllSlots) == mBoundMask) {
            return;
        }
        BindMesh(streamMask, info);
    }
    // Binds components given directly, indexed by kind bit.
    void Bind(uint32_t streamMask, const Geometry::TComponent* components);

    uint32_t GetPixelModeKey() const { return mPixelMode.mKey; }
    const TPixelMode& GetPixelMode() const { return mPixelMode; }
    // The bound index list (slot 0), null when none.
    const unsigned short* GetIndexData() const {
        return static_cast<const unsigned short*>(mStreams[0].mBegin);
    }
    const Geometry::TComponent& Stream(uint32_t bit) const { return mStreams[bit]; }
    uint32_t GetBoundMask() const { return mBoundMask; }
    CRenderTargetBase* GetTarget() const { return mTarget; }
    // Counts the writes to the stream slots and, in a back end, to the
    // records its constants are compared against: a caller that sees the
    // count it saw before knows that none of them changed since.
    uint32_t GetChangeCount() const { return mChanges; }
    // Counts the writes to the stream slots alone.
    uint32_t GetStreamWriteCount() const { return mStreamWrites; }

protected:
    static constexpr uint32_t kAllSlots = (1u << Geometry::kSlotCount) - 1u;

    void NoteChange() { ++mChanges; }
    void NoteStreamWrite() {
        ++mChanges;
        ++mStreamWrites;
    }

    // Bind of a mesh with this info (null: none) past the inline return.
    void BindMesh(uint32_t streamMask, const CGeometryInfo* info);

    Geometry::TComponent mStreams[Geometry::kSlotCount];
    uint32_t mBoundMask;
    // The contents version of the last mesh's info; 0: none.
    uint32_t mLastContents;
    TPixelMode mPixelMode;
    CRenderTargetBase* mTarget;
    uint32_t mChanges = 0;
    uint32_t mStreamWrites = 0;
};

}  // namespace gal
}  // namespace vdl
