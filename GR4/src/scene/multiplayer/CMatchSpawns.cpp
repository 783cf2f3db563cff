/*
 * Picks a spawn spot in two stages: Next scores and orders the level's areas, then ClearSpot tries
 * nine spots in each until one is free. A successful pick from the ranking stamps its area in
 * mLastUse, which makes later calls prefer other areas while it rests. Next checks that Start has
 * set a world; ClearSpot relies on that check.
 */
#include "scene/multiplayer/CMatchSpawns.h"

#include <algorithm>
#include <utility>

namespace vdl {
namespace GR4 {

namespace {

float SquaredDistance(const GVec3<float>& a, const GVec3<float>& b) {
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

}  // namespace

bool CMatchSpawns::ClearSpot(const GPosQuat<float>& area, const krtNetInt64& id, GPosQuat<float>& out) const {
    // The area's centre, then spots around it a body's width apart; each
    // reached from the centre without a wall between.
    static const float kAround[][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {-1.0f, 0.0f}, {0.0f, 1.0f}, {0.0f, -1.0f},
                                       {1.0f, 1.0f}, {-1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f}};
    for (const auto& offset : kAround) {
        GPosQuat<float> spot = area;
        spot.mPos.x += offset[0] * kClearance;
        spot.mPos.y += offset[1] * kClearance;
        bool clear = true;
        for (const TMatchPlayer& row : mRoster.Players()) {
            TMatchEntityInfo entity;
            // The player being placed does not block himself, nor does a row without a readable,
            // living body. The negated comparison also skips a life that is not a number.
            if (row.id == id || row.entity == 0 || !mWorld->GetEntity(row.entity, entity) || !(entity.life > 0.0f)) {
                continue;
            }
            // Height is left out, so a player directly above or below the spot blocks it too.
            const float x = entity.pose.mPos.x - spot.mPos.x, y = entity.pose.mPos.y - spot.mPos.y;
            if (x * x + y * y < kClearance * kClearance) clear = false;
        }
        GVec3<float> raised = area.mPos, target = spot.mPos;
        raised.z += 1.0f;
        target.z += 1.0f;
        // The centre needs no line test, as the line would run from a point to itself.
        if (clear && ((offset[0] == 0.0f && offset[1] == 0.0f) || mWorld->IsLineClear(raised, target))) {
            out = spot;
            return true;
        }
    }
    return false;
}

bool CMatchSpawns::Next(const krtNetInt64& id, GPosQuat<float>& out) {
    if (mWorld == nullptr) return false;
    std::vector<GPosQuat<float>> areas;
    mWorld->GetSpawnAreas(areas);
    if (areas.empty()) return false;
    // Stamps are matched to areas by index, so a different number of areas makes them meaningless
    // and all count as unused.
    if (mLastUse.size() != areas.size()) mLastUse.assign(areas.size(), 0xFFFFFFFFu);
    const uint32_t now = mWorld->GetElapsedTicks();
    if (mRoster.Players().empty()) {
        uint32_t chosen = mWorld->RandomUnsigned(0, uint32_t(areas.size() - 1));
        if (chosen >= areas.size()) chosen = 0;
        out = areas[chosen];
        return true;
    }
    // Areas by preference: not used within a second, then farthest from
    // the living players; the first with a clear spot is taken.
    std::vector<std::pair<float, uint32_t>> ranked;
    for (uint32_t index = 0; index < areas.size(); ++index) {
        float score = -1.0f;
        const uint32_t lastUse = mLastUse[index];
        // The unsigned difference stays right when the tick counter wraps. An area used at tick
        // 100 still rests at 130 and is free from 131.
        if (lastUse == 0xFFFFFFFFu || now - lastUse > kRestTicks) {
            for (const TMatchPlayer& row : mRoster.Players()) {
                TMatchEntityInfo entity;
                if (row.entity == 0 || !mWorld->GetEntity(row.entity, entity)) continue;
                if (entity.life <= 0.0f && row.id != id) continue;
                const float distance = SquaredDistance(areas[index].mPos, entity.pose.mPos);
                // The score is the squared distance to the nearest player counted: players 5 and
                // 10 away give 25. A resting area keeps -1, so it sorts behind scored ones but is
                // still tried as a last resort.
                if (score < 0.0f || distance < score) score = distance;
            }
        }
        ranked.emplace_back(score, index);
    }
    // Equal scores keep the level's order, for example when each area is resting at -1.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const std::pair<float, uint32_t>& a, const std::pair<float, uint32_t>& b) {
                         return a.first > b.first;
                     });
    for (const auto& candidate : ranked) {
        GPosQuat<float> spot;
        if (!ClearSpot(areas[candidate.second], id, spot)) continue;
        out = spot;
        mLastUse[candidate.second] = now;
        out.mPos.x += mWorld->RandomReal(-0.1f, 0.1f);
        out.mPos.y += mWorld->RandomReal(-0.1f, 0.1f);
        return true;
    }
    return false;
}

}  // namespace GR4
}  // namespace vdl
