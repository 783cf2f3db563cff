// The level handle: one uncounted pointer to a CLevelImpl. Copies share the
// level; only End destroys it, and only the handle End is called on becomes
// null. Every operation but End expects a level.
#pragma once

#include <cstdint>

#include "data/LevelLoadType.h"
#include "krt/strings/HashString.h"
#include "res/resFileId.h"

namespace vdl {
namespace GR4 {

class CGameEngine;
class CHUDResources;
class CLevelImpl;
class CWeaponLibrary;

class CLevel {
public:
    using TStr = krt::HashString<krt::CHStrMgrNS>;

    CLevel() = default;
    explicit CLevel(CLevelImpl* level) : mLevel(level) {}

    // Opens the level file through the engine's resource manager, builds and
    // initialises the level and starts its loading. Null when the file does
    // not load. The level draws into a HUD of its own over `hud` and takes
    // its weapons from `weapons` (the front end's, which outlive it; null
    // weapons: a table of the level's own).
    static CLevel CreateLevel(CGameEngine& engine, CHUDResources& hud, const resFileId& file, ELevelLoadType type,
                              CWeaponLibrary* weapons = nullptr);

    bool IsNull() const { return mLevel == nullptr; }
    CLevelImpl* Get() const { return mLevel; }
    CLevelImpl* operator->() const { return mLevel; }
    bool operator==(const CLevel& other) const { return mLevel == other.mLevel; }
    bool operator!=(const CLevel& other) const { return mLevel != other.mLevel; }

    // Ends and frees the level and clears this handle; nothing on a null one.
    void End();

    bool IsPaused() const;
    bool IsMultiplayer() const;
    TStr GetName() const;
    ELevelLoadType GetLoadType() const;
    uint32_t GetElapsedTicks() const;
    bool Loading() const;
    void OnTick() const;
    void OnFrame(int32_t milliseconds, float fraction) const;

private:
    CLevelImpl* mLevel = nullptr;
};

}  // namespace GR4
}  // namespace vdl
