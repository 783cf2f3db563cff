// What a node of a collision and logic file becomes, decided by its name:
// the first rule whose case-insensitive prefix matches wins.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "entity/LogicMapTypes.h"

namespace vdl {
namespace GR4 {

enum class ECollisionNode : uint32_t {
    Entity,            // "enemy_", "item_"
    Vehicle,           // "vehicle_"
    Area,              // a logic-map area
    Stage,             // "stage"
    LODDistance,       // "LODDistance_"
    OcclusionTrigger,  // "Oclusor_trigger" / "Occlusor_trigger"
    Geometry,          // anything else
};

struct TCollisionNodeRule {
    ECollisionNode kind = ECollisionNode::Geometry;
    // 1-based position in the rule table.
    uint32_t row = 22;
    // For areas: the type and whether the area gets a box in the logic world.
    EAreaType areaType = EAreaType(0);
    bool makesGeom = false;
    // The node makes nothing unless its type is "box".
    bool needsBox = false;
};

TCollisionNodeRule ClassifyCollisionNode(const char* name);

// Intersection class of collision geometry: 0x100 "collisionplayer_",
// 0x200 "collisioncamera_", else 1.
uint32_t CollisionGeomClass(const char* name);

// Intersection class of a logic area's box by its type.
uint32_t AreaIntersectionClass(uint32_t areaType);

// The number after "stage" (0 without digits). Numbers above kMaxStageNumber
// are refused: false.
constexpr uint32_t kMaxStageNumber = 255;
bool ParseStageNumber(const char* name, uint32_t& number);

// Entity template: the text after the first underscore up to the first
// decimal digit ("enemy_rifleman02" -> "rifleman").
std::string EntityTemplateName(const char* name);

// Occlusion trigger group names: the text in "(...)" after the prefix, split
// at '-', empty pieces dropped; false when there is no '('.
bool OcclusionTriggerGroups(const char* name, std::vector<std::string>& groups);

}  // namespace GR4
}  // namespace vdl
