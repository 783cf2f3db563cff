// The level file parser: fills a level from its level description in twelve
// steps, one a call of Parse, the scenery children and the entities five a
// call. Level files may come from the user's folder, so file references that
// leave the mounted content (a ".." part or an absolute path) are refused
// with a report, counts are bounded by what the file holds and non-finite
// numbers fall back to their defaults.
#pragma once

#include <cstdint>

#include "level/LevelTypes.h"
#include "entity/LogicMapTypes.h"
#include "utils/DataReaders.h"
#include "gfx/CScnGrp.h"
#include "gfx/CScnObj.h"
#include "numeric/GPosQuat.h"
#include "numeric/GVec3.h"
#include "numeric/GVec4.h"
#include "phy/CGeom.h"
#include "res/CResLock.h"
#include "res/resFileId.h"

namespace vdl {
namespace res {
class CResManager;
}

namespace GR4 {

class CLevelImpl;

// Reads a colour-by-distance dictionary; the start colour defaults to black
// when additive, white otherwise.
void ParseColorByDistance(bool additive, const res::CResLock& dict, TColorByDistanceSettings& out);

class CSceneParser {
public:
    static constexpr int32_t kLastStep = 11;
    static constexpr uint32_t kPerCall = 5;

    CSceneParser(CLevelImpl* level, res::CResManager* resManager, const res::CResLock& levelLock);
    ~CSceneParser();
    CSceneParser(const CSceneParser&) = delete;
    CSceneParser& operator=(const CSceneParser&) = delete;

    // Runs the next step: 0 while there is more to do, 1 once finished.
    int Parse();
    // The scenery group, handed to the level once parsing has finished.
    gfxScnGrp TakeSceneGroup();

    // The level's scenery group for the scene file `value` names; an empty
    // group, reported to the level as a file it needs, when the file is
    // missing or holds no scene children.
    gfxScnGrp ParseScene(const TLevelStr& name, const res::CResLock& value);
    bool ParsingVisualsStep();
    gfxScnObj ParseObject(const TLevelStr& name, const res::CResLock& value);
    bool ParseGeom(const phyUniverse& world, const res::CResLock& entry, const TLevelStr& name);
    // Reads one collision and logic file: paths into the logic map, then
    // every node by its name (areas, stages, entities, LOD overrides,
    // occlusion triggers, collision geometry). Non-finite numbers and
    // non-positive sizes refuse the node with a report before any geom is
    // made; unknown shape kinds make nothing. False for a file that is
    // missing or holds no "primitives" and "staticframe" dictionaries; the
    // file form then reports it to the level as a file it needs.
    bool ParseCollision(const phyUniverse& physics, const phyUniverse& logic, const resFileId& file);
    bool ParseCollision(const phyUniverse& physics, const phyUniverse& logic, const res::CResLock& root);
    // Reads one ground file: every visual's mesh becomes a ground geom. False
    // for a file that is missing or holds no scene children, reported as for
    // the collision; a mesh that cannot be loaded is reported the same way.
    bool AddGround(const phyUniverse& physics, const resFileId& file);
    bool AddGround(const phyUniverse& physics, const res::CResLock& root);
    // Adds the area of a box node; `pose` becomes the box centre pose. Null
    // when the map adds none.
    TArea* ParseLogicBox(const TLevelStr& name, EAreaType type, const res::CResLock& properties,
                         GPosQuat<float>& pose, const phyUniverse& logic, bool makeGeom);
    void SetAreaProperties(const phyGeom& geom, TArea* area);
    void SetGeomProperties(const phyGeom& geom, const res::CResLock& properties, const TLevelStr& name,
                           uint32_t intersectionClass);

    // Its tests read the fields no caller needs through CSceneParserProbe.
    friend struct CSceneParserProbe;

private:
    void CollectGarbage() const;
    void StepLOD();
    void StepAmbient();
    void StepSettings();
    void StepGeometry();
    void StepCollision();
    void StepEffects();
    void StepEntities();
    void StepPathAnimations();
    void StepLevelSettings();

    res::CResLock mLevelLock;
    CLevelImpl* mLevel = nullptr;
    res::CResManager* mResManager = nullptr;
    gfxScnGrp mSceneGroup;
    int32_t mStep = 0;
    res::CResLock mVisualsLock;
    uint32_t mVisualIndex = 0;
    uint32_t mEntityIndex = 0;
    bool mHighDefinition = false;
};

}  // namespace GR4
}  // namespace vdl
