// The level's fog: read from the level file's "fog" and pushed to the engine's
// scene drawer at the load and again when a cutscene gives the view back;
// the cutscenes read it to restore it. Main thread only.
#pragma once

#include "gal/CStateManagerBase.h"

namespace vdl {
namespace res {
class CResLock;
}
namespace GR4 {

class CGameEngine;

class CLevelFog {
public:
    // `engine`: the level's engine, null before its Init; it outlives this.
    explicit CLevelFog(CGameEngine* const& engine) : mEngine(engine) {}
    CLevelFog(const CLevelFog&) = delete;
    CLevelFog& operator=(const CLevelFog&) = delete;

    // A "fog" dictionary switches the fog on with its "start" (0.6), "end"
    // (1.0), "density" (0.03) and "color" (<128 255 128 255> of 255); a
    // missing or non-finite number keeps its default. A file without one
    // leaves the fog as it was.
    void Read(const res::CResLock& level);
    // "FogEnabled" and "FogParams" of the scene drawer; nothing without an
    // engine.
    void Apply() const;
    // Whether the level has fog; its parameters in `fog`.
    bool Get(gal::TFogParams& fog) const {
        fog = mParams;
        return mPresent;
    }

private:
    CGameEngine* const& mEngine;
    gal::TFogParams mParams;
    bool mPresent = false;
};

}  // namespace GR4
}  // namespace vdl
