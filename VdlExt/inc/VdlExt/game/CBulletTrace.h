// Tracer streaks of one kind of shot: a fixed pool of traces, each a
// textured quad running from the muzzle toward the hit point and turned
// toward the viewer, all in one dynamic visual of one scene object
// ("BulletTrace", transparency layer 14). Game thread only.
#pragma once

#include <cstdint>

#include "dtl/svector.h"
#include "gal/TColor.h"
#include "gfx/CScnGrp.h"
#include "gfx/CScnObj.h"
#include "gfx/CVisual.h"
#include "gfx/gfxScnFrame.h"
#include "numeric/CRandomStream.h"
#include "numeric/GVec3.h"
#include "res/resFileId.h"
#include "sal/display/GVec2.h"

namespace vdl {
namespace res {
class CResLock;
}
namespace gfx {
class CManager;
}
namespace GR4 {

struct TBulletTraceDesc {
    float width = 0.2f;              // half width of the streak
    float length = 0.5f;             // visible length
    GVec2<float> offset;             // range of the head's starting distance
    float speed = 5.0f;              // per second; 0 or less: the whole segment at once
    gal::TColor color = gal::TColor(1.0f, 1.0f, 1.0f, 1.0f);
    float visible = 0.5f;            // probability that a trace is shown
    resFileId texture;
    bool additive_blend = false;
    int32_t max_traces = 10;         // 0..10,000
    float life_time = 0.3f;          // seconds (milliseconds in the file)
};

class CBulletTrace {
public:
    struct TTrace {
        bool active = false;
        float life = 0.0f;  // seconds left; -1 ends the trace at the next update
        GVec3<float> origin;
        GVec3<float> destination;
        GVec3<float> direction;
        float travelled = 0.0f;
        float distance = 0.0f;
        gfxScnFrame originFrame;
        int32_t linkUpdates = 0;
        int32_t id = 0;
    };

    CBulletTrace() = default;
    CBulletTrace(const CBulletTrace&) = delete;
    CBulletTrace& operator=(const CBulletTrace&) = delete;
    ~CBulletTrace() { End(); }

    // Every absent key gives its default; non-finite values read as defaults,
    // max_traces lies in 0..10,000 and speed at most 10^6.
    static void ParseDescriptor(res::CResLock lock, TBulletTraceDesc& out);

    // Builds the slots, the visual and the hidden scene object. False when
    // the object could not be made (no slots, no group or manager); the
    // traces then stay refused.
    bool Init(const TBulletTraceDesc& desc, const gfxScnGrp& group, gfx::CManager* manager);
    // The slot of the new trace, or -1 when it is not shown or no slot is free.
    int32_t AddTrace(const GVec3<float>& origin, const GVec3<float>& destination, int32_t id);
    // Slots outside 0..max_traces - 1 are ignored by these four.
    void SetPosition(int32_t index, const GVec3<float>& point);
    void SetDestination(int32_t index, const GVec3<float>& point);
    void LinkOriginTo(int32_t index, const gfxScnFrame& frame, int32_t updates);
    void RemoveTrace(int32_t index, int32_t id);
    // Moves linked origins to their frames' world positions.
    void UpdateTraceOrigin();
    // Ages, moves and draws the traces; dt in seconds.
    void Update(float dt, const GVec3<float>& viewer);
    void End();

    const TBulletTraceDesc& GetDesc() const { return mDesc; }
    const TTrace* GetTrace(int32_t index) const;
    int32_t GetActiveCount() const { return mActiveCount; }
    const gfxScnObj& GetObject() const { return mObject; }
    const gfxVisual& GetVisual() const { return mVisual; }
    // Quads drawn by the last update.
    uint16_t GetDrawnQuads() const { return mDrawn; }

    // The tracer's own draws (which traces show, where each starts); whoever
    // keeps tracers seeds it, so that they replay and draw from no other
    // stream.
    numeric::CRandomStream mRandom;

private:
    bool ValidIndex(int32_t index) const { return index >= 0 && index < int32_t(mTraces.size()); }

    TBulletTraceDesc mDesc;
    dtl::svector<TTrace> mTraces;
    gfxScnObj mObject;
    gfxVisual mVisual;
    int32_t mActiveCount = 0;
    uint16_t mDrawn = 0;
};

}  // namespace GR4
}  // namespace vdl
