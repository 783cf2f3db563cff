// What cutscenes need of their level: its scene and scene files, its fog,
// the visibility of its own scene and entities, its player and HUD, and the
// engine whose scene drawer, debug object, GUI and translator they use.
#pragma once

#include "gal/CStateManagerBase.h"
#include "gfx/CScene.h"

namespace vdl {
namespace gfx {
class CManager;
}
namespace GR4 {

class CEntityImpl;
class CHUD;
class vdlEngine;

class ICutsceneLevel {
public:
    virtual ~ICutsceneLevel() = default;
    virtual gfxScene GetCutsceneScene() const = 0;
    virtual gfx::CManager* GetCutsceneGfxManager() const = 0;
    // The level's fog switch; its parameters in `fog`.
    virtual bool GetLevelFog(gal::TFogParams& fog) const = 0;
    virtual void SetCutsceneVisibility(bool scene, bool entities) = 0;
    // Null without a player.
    virtual CEntityImpl* GetCutscenePlayer() const = 0;
    virtual CHUD* GetCutsceneHud() const = 0;
    // Null without an engine (no drawer, GUI or translator then).
    virtual vdlEngine* GetCutsceneEngine() const = 0;
};

}  // namespace GR4
}  // namespace vdl
