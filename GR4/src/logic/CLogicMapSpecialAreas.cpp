// The logic map's special areas: C4 charges and their detonators, bullseyes,
// death zones, death-animation areas and the effect areas with their
// triggers. Their records are made by AddArea; the links between them by
// NotifyParsingFinished.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "logic/CLogicMap.h"

namespace vdl {
namespace GR4 {
namespace {

// Gives the first match in list order, or null. The decltype operand is not evaluated, so an empty
// list is fine, and a const list yields a const pointer.
template <class TRecords>
auto FindByName(TRecords& records, const TLogicStr& name) -> decltype(&records.front()) {
    for (auto& record : records) {
        if (record.area->name == name) {
            return &record;
        }
    }
    return nullptr;
}

// The name up to its last '_' outside parentheses (scanning from the end,
// ')' opens and '(' closes a stretch); empty when there is none.
std::string GroupOf(const char* name, size_t length) {
    // For "FX_Tower_(a_b)_3(smoke)" the '_' inside "(a_b)" is not reached: the one before the 3 is
    // found first at depth 0, giving "FX_Tower_(a_b)".
    int32_t depth = 0;
    for (size_t i = length; i-- > 0;) {
        const char c = name[i];
        if (c == ')') {
            ++depth;
        } else if (c == '(') {
            --depth;
        } else if (c == '_' && depth <= 0) {
            return std::string(name, i);
        }
    }
    return std::string();
}

constexpr size_t kDetonatorSuffix = 9;  // "Detonator"

}  // namespace

void CLogicMap::SetC4AreaEnabled(const TLogicStr& name, bool enabled) {
    if (TC4ExplosiveArea* record = FindByName(mC4Areas, name)) {
        record->enabled = enabled;
    }
}

bool CLogicMap::IsC4AreaEnabled(const TLogicStr& name) const {
    const TC4ExplosiveArea* record = FindByName(mC4Areas, name);
    return record != nullptr && record->enabled;
}

// Unlike SetC4AreaEnabled, which stops at the first match, this sets every charge of the name.
void CLogicMap::SetC4AreaState(const TLogicStr& name, uint32_t state) {
    for (TC4ExplosiveArea& record : mC4Areas) {
        if (record.area->name == name) {
            record.state = state;
        }
    }
}

uint32_t CLogicMap::GetC4AreaState(const TLogicStr& name) const {
    const TC4ExplosiveArea* record = FindByName(mC4Areas, name);
    return record != nullptr ? record->state : uint32_t(eC4Unknown);
}

void CLogicMap::SetDetonatorAreaEnabled(const TLogicStr& name, bool enabled) {
    if (TC4DetonatorArea* record = FindByName(mDetonatorAreas, name)) {
        record->enabled = enabled;
    }
}

bool CLogicMap::IsDetonatorAreaEnabled(const TLogicStr& name) const {
    const TC4DetonatorArea* record = FindByName(mDetonatorAreas, name);
    return record != nullptr && record->enabled;
}

bool CLogicMap::IsDetonatorFired(const TLogicStr& name) const {
    const TC4DetonatorArea* record = FindByName(mDetonatorAreas, name);
    return record != nullptr && record->fired;
}

// Marks the detonator and all charges linked by ConnectC4Areas; the enabled flags are not
// consulted.
void CLogicMap::DetonateC4(const TLogicStr& detonator) {
    TC4DetonatorArea* record = FindByName(mDetonatorAreas, detonator);
    if (record == nullptr) {
        return;
    }
    record->fired = true;
    for (TC4ExplosiveArea* charge : record->charges) {
        charge->state = eC4Detonated;
    }
}

// Appends to out without clearing it, and adds nothing for an unknown detonator.
void CLogicMap::GetC4DetonationAreas(const TLogicStr& detonator, std::vector<TLogicStr>& out) const {
    if (const TC4DetonatorArea* record = FindByName(mDetonatorAreas, detonator)) {
        for (const TC4ExplosiveArea* charge : record->charges) {
            out.push_back(charge->area->name);
        }
    }
}

// Stores pointers to the mC4Areas records, so these must keep their addresses afterwards, and
// appends, so a second run would link the charges twice.
void CLogicMap::ConnectC4Areas() {
    for (TC4DetonatorArea& detonator : mDetonatorAreas) {
        const char* text = detonator.area->name.GetText();
        const size_t length = std::strlen(text);
        if (length <= kDetonatorSuffix) {
            continue;
        }
        // Cuts nine characters off the end without comparing them: "C4_BridgeDetonator" leaves
        // "C4_Bridge".
        const std::string base(text, length - kDetonatorSuffix);
        for (TC4ExplosiveArea& charge : mC4Areas) {
            const char* name = charge.area->name.GetText();
            const size_t size = std::strlen(name);
            if (size < base.size() || std::strstr(name, base.c_str()) == nullptr) {
                continue;
            }
            // An empty tail passes, so the base name itself is linked. "C4_Bridge22" has the tail
            // "22" and passes; "C4_Bridge1a" fails on the 'a'.
            const bool digits = std::all_of(name + base.size(), name + size,
                                            [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
            if (digits) {
                detonator.charges.push_back(&charge);
            }
        }
    }
}

// Every call that finds its area adds a record, even for a bullseye that already has one. A name
// with no bullseye area changes nothing.
void CLogicMap::SetBullseyeActive(const TLogicStr& name, const std::vector<EWeaponClass>& weaponClasses,
                                  const std::vector<TLogicStr>& shooters, int32_t ticks, int32_t shots) {
    for (TArea& area : mAreas) {
        if (area.type == AREA_BULLSEYE && area.name == name) {
            mBullseyeAreas.push_back(TBullseyeArea{&area, weaponClasses, shooters, ticks, shots});
            return;
        }
    }
}

bool CLogicMap::IsBullseyeActive(const TLogicStr& name) const {
    return std::any_of(mBullseyeAreas.begin(), mBullseyeAreas.end(),
                       [&](const TBullseyeArea& record) { return record.area->name == name; });
}

// The earliest activated record that applies wins. A listed shooter is affected with any weapon;
// an empty shooter list lets in everyone whose weapon is listed, or everyone when both lists are
// empty.
const TArea* CLogicMap::GetAffectingBullseye(const TLogicStr& shooter, EWeaponClass weaponClass) const {
    for (const TBullseyeArea& record : mBullseyeAreas) {
        const bool anyShooter = record.shooters.empty();
        const bool weapon = record.weaponClasses.empty() ||
                            std::find(record.weaponClasses.begin(), record.weaponClasses.end(), weaponClass) !=
                                record.weaponClasses.end();
        const bool listed = std::find(record.shooters.begin(), record.shooters.end(), shooter) != record.shooters.end();
        if ((anyShooter && weapon) || listed) {
            return record.area;
        }
    }
    return nullptr;
}

void CLogicMap::AddShotToBullseye(const TArea* area) {
    for (size_t i = 0; i < mBullseyeAreas.size();) {
        TBullseyeArea& record = mBullseyeAreas[i];
        // The area test comes first so that other records keep their counts. The value before the
        // decrement is compared: a count of 3 is removed by the third shot, and one that starts at
        // 0 or below never reaches 1. After an erase i stays, as the next record has moved into
        // its place.
        if (record.area == area && record.shotsLeft-- == 1) {
            mBullseyeAreas.erase(mBullseyeAreas.begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
    }
}

// Stops at the first zone of the name, even when its geometry is not ok and nothing is switched.
void CLogicMap::SetDeathZoneEnabled(const TLogicStr& name, bool enabled) {
    for (TArea& zone : mDeathZones) {
        if (zone.name == name) {
            if (zone.geom.IsOk()) {
                zone.geom.SetEnabled(enabled);
            }
            return;
        }
    }
}

const CLogicMap::TDeathAnimationArea* CLogicMap::GetDeathArea(const GVec3<float>& point,
                                                              const std::vector<TLogicStr>*) const {
    for (const TDeathAnimationArea& record : mDeathAnimationAreas) {
        if (record.area->Contains(point)) {
            return &record;
        }
    }
    return nullptr;
}

// Takes what follows the last opening bracket and drops the final character, whatever it is:
// "FX_a(b)c)" gives "b)c".
TLogicStr CLogicMap::GetFXName(const char* name) {
    const size_t length = std::strlen(name);
    if (length < 2) {
        return TLogicStr();
    }
    for (size_t i = length; i-- > 0;) {
        if (name[i] == '(' || name[i] == '[') {
            // When the bracket is the last character, the unsigned subtraction for the length
            // would wrap around, so the empty name is returned.
            return i + 1 < length - 1 ? TLogicStr(std::string(name + i + 1, length - 1 - (i + 1)).c_str())
                                      : TLogicStr();
        }
    }
    return TLogicStr();
}

// Once the prefix length is skipped, "Bridge_A" has the group "Bridge" and the key "FX_Bridge",
// the same as the group of "FX_Bridge_01(fire_big)". The triggers keep pointers to mFXAreas
// records, which must not move after this.
void CLogicMap::ConnectFXAreas(std::deque<TFXTriggerArea>& triggers, const char* prefix) {
    const size_t skip = std::strlen(prefix);
    for (TFXTriggerArea& trigger : triggers) {
        const char* text = trigger.area->name.GetText();
        const size_t length = std::strlen(text);
        if (length <= skip) {
            continue;
        }
        const TLogicStr key(("FX_" + GroupOf(text + skip, length - skip)).c_str());
        for (TFXArea& effect : mFXAreas) {
            const char* name = effect.area->name.GetText();
            if (TLogicStr(GroupOf(name, std::strlen(name)).c_str()) == key) {
                trigger.effects.push_back(&effect);
            }
        }
    }
}

}  // namespace GR4
}  // namespace vdl
