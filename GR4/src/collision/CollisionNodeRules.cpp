/*
 * Turns the names of level nodes into decisions, using nothing but the text of the name.
 * ClassifyCollisionNode picks the rule, and the other functions then draw further details from the
 * same name or from the area type the rule gave: an intersection class, a stage number, a template
 * name or a list of group names. The name parsers assume that the matching prefix has already been
 * recognised, so classification comes first. No state is kept between calls, and names must be
 * non-null, terminated strings.
 */
#include "collision/CollisionNodeRules.h"

#include <cctype>
#include <cstring>
#include <strings.h>

namespace vdl {
namespace GR4 {
namespace {

// Compares no more than the prefix's length, ignoring case. A name shorter than the prefix fails
// at its terminator, so nothing past its end is read.
bool NodeStartsWith(const char* text, const char* prefix) {
    return strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

// Area nodes need a box even when geom is false: the flag decides only about the box in the logic
// world.
TCollisionNodeRule AreaRule(uint32_t row, uint32_t type, bool geom) {
    TCollisionNodeRule rule;
    rule.kind = ECollisionNode::Area;
    rule.row = row;
    rule.areaType = EAreaType(type);
    rule.makesGeom = geom;
    rule.needsBox = true;
    return rule;
}

TCollisionNodeRule KindRule(uint32_t row, ECollisionNode kind, bool box) {
    TCollisionNodeRule rule;
    rule.kind = kind;
    rule.row = row;
    rule.needsBox = box;
    return rule;
}

}  // namespace

// The tests run in row order and the first hit returns, so a new prefix that begins with an
// existing one must be tested before it. The row numbers are written by hand and have to follow
// the order of the tests.
TCollisionNodeRule ClassifyCollisionNode(const char* name) {
    if (NodeStartsWith(name, "enemy_")) {
        return KindRule(1, ECollisionNode::Entity, false);
    }
    if (NodeStartsWith(name, "item_")) {
        return KindRule(2, ECollisionNode::Entity, false);
    }
    if (NodeStartsWith(name, "checkpoint_")) {
        return AreaRule(3, AREA_CHECKPOINT, false);
    }
    if (NodeStartsWith(name, "airstrike_")) {
        return AreaRule(4, AREA_AIRSTRIKE, true);
    }
    if (NodeStartsWith(name, "deathzone_")) {
        return AreaRule(5, AREA_DEATH_ZONE, true);
    }
    if (NodeStartsWith(name, "vehicle_")) {
        return KindRule(6, ECollisionNode::Vehicle, false);
    }
    if (NodeStartsWith(name, "patrol")) {
        return AreaRule(7, AREA_PATROL, true);
    }
    if (NodeStartsWith(name, "stage")) {
        return KindRule(8, ECollisionNode::Stage, true);
    }
    if (NodeStartsWith(name, "cover")) {
        // "coverplayer" also begins with "cover", so the longer prefix is told apart inside this
        // rule: "coverplayer_1" gives AREA_PLAYER_COVER and "cover_03" gives AREA_COVER, both in
        // row 9.
        return AreaRule(9, NodeStartsWith(name, "coverplayer") ? AREA_PLAYER_COVER : AREA_COVER, true);
    }
    if (NodeStartsWith(name, "AmmoBox")) {
        return AreaRule(10, AREA_AMMO_BOX, true);
    }
    if (NodeStartsWith(name, "trigger_")) {
        return AreaRule(11, AREA_TRIGGER, true);
    }
    if (NodeStartsWith(name, "spawn_")) {
        return AreaRule(12, AREA_SPAWN, false);
    }
    if (NodeStartsWith(name, "motor_")) {
        return AreaRule(13, AREA_MOTOR, true);
    }
    if (NodeStartsWith(name, "ladder_")) {
        return AreaRule(14, AREA_LADDER, true);
    }
    if (NodeStartsWith(name, "bullseye_")) {
        return AreaRule(15, AREA_BULLSEYE, false);
    }
    if (NodeStartsWith(name, "C4_")) {
        static const char kDetonator[] = "Detonator";
        const size_t length = std::strlen(name);
        const size_t suffix = sizeof(kDetonator) - 1;
        // The length test keeps the pointer from landing before the start of the name.
        // "C4_bridge_detonator" ends in the suffix and is a detonator, while "C4_Detonator2" does
        // not and stays AREA_C4.
        const bool detonator = length > suffix && strcasecmp(name + length - suffix, kDetonator) == 0;
        return AreaRule(16, detonator ? AREA_DETONATOR : AREA_C4, true);
    }
    if (NodeStartsWith(name, "AmbientSound_")) {
        return AreaRule(17, AREA_AMBIENT_SOUND, false);
    }
    if (NodeStartsWith(name, "FX_")) {
        // The final underscore is part of both longer prefixes, so "FX_Trigger" alone is a plain
        // AREA_FX.
        const uint32_t type = NodeStartsWith(name, "FX_Trigger_")        ? AREA_FX_TRIGGER
                              : NodeStartsWith(name, "FX_LogicTrigger_") ? AREA_FX_LOGIC_TRIGGER
                                                                         : AREA_FX;
        return AreaRule(18, type, false);
    }
    if (NodeStartsWith(name, "DeathAnimation_")) {
        return AreaRule(19, AREA_DEATH_ANIMATION, false);
    }
    if (NodeStartsWith(name, "LODDistance_")) {
        return KindRule(20, ECollisionNode::LODDistance, true);
    }
    // Both spellings are accepted. They differ by one letter in length, which
    // OcclusionTriggerGroups has to allow for.
    if (NodeStartsWith(name, "Oclusor_trigger") || NodeStartsWith(name, "Occlusor_trigger")) {
        return KindRule(21, ECollisionNode::OcclusionTrigger, false);
    }
    return KindRule(22, ECollisionNode::Geometry, false);
}

// Names with these two prefixes match no earlier rule of ClassifyCollisionNode, so they arrive
// there as Geometry and are separated only here.
uint32_t CollisionGeomClass(const char* name) {
    if (NodeStartsWith(name, "collisionplayer_")) {
        return 0x100;
    }
    if (NodeStartsWith(name, "collisioncamera_")) {
        return 0x200;
    }
    return 1;
}

uint32_t AreaIntersectionClass(uint32_t areaType) {
    switch (areaType) {
        case AREA_PATROL:
            return 4;
        case AREA_COVER:
        case AREA_PLAYER_COVER:
            return 1;
        case AREA_AMMO_BOX:
            return 0x20;
        case AREA_TRIGGER:
            return 0x10;
        case AREA_MOTOR:
            return 0x80;
        // Types without a class of their own get 0, including some whose rule asks for a box, such
        // as AREA_LADDER and AREA_DEATH_ZONE.
        default:
            return 0;
    }
}

bool ParseStageNumber(const char* name, uint32_t& number) {
    number = 0;
    const size_t length = std::strlen(name);
    // Index 5 is the first character after "stage". Digits must follow at once: "stage12_a" gives
    // 12, but "stage_3" gives 0.
    for (size_t i = 5; i < length && std::isdigit(static_cast<unsigned char>(name[i])); ++i) {
        number = number * 10 + uint32_t(name[i] - '0');
        // Checking after each digit stops long numbers early, so the value never exceeds 2559 and
        // cannot overflow. On refusal number holds the partial value, such as 300 for "stage3001".
        if (number > kMaxStageNumber) {
            return false;
        }
    }
    return true;
}

std::string EntityTemplateName(const char* name) {
    const char* underscore = std::strchr(name, '_');
    if (underscore == nullptr) {
        return std::string();
    }
    const char* begin = underscore + 1;
    const char* end = begin;
    // Later underscores are kept, so "enemy_heavy_gunner1" gives "heavy_gunner". A digit right
    // after the first underscore gives an empty string, as does a name with no underscore.
    while (*end != '\0' && !std::isdigit(static_cast<unsigned char>(*end))) {
        ++end;
    }
    return std::string(begin, end);
}

bool OcclusionTriggerGroups(const char* name, std::vector<std::string>& groups) {
    groups.clear();
    const size_t length = std::strlen(name);
    // Finds the prefix length from the spelling: "Oclusor_trigger" has its underscore at index 7
    // and is 15 long, the other form is 16.
    const size_t skip = length > 7 && name[7] == '_' ? 15 : 16;
    if (length < skip) {
        return false;
    }
    const char* open = std::strchr(name + skip, '(');
    if (open == nullptr) {
        return false;
    }
    std::string piece;
    // A missing ')' is tolerated, and the text then runs to the end of the name. "(a-b--c)" gives
    // a, b and c, and "()" gives an empty list but still returns true.
    for (const char* c = open + 1; *c != '\0' && *c != ')'; ++c) {
        if (*c == '-') {
            if (!piece.empty()) {
                groups.push_back(piece);
            }
            piece.clear();
        } else {
            piece += *c;
        }
    }
    // The last piece has no '-' after it, so it is added here.
    if (!piece.empty()) {
        groups.push_back(piece);
    }
    return true;
}

}  // namespace GR4
}  // namespace vdl
