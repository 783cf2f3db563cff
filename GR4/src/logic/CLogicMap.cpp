/*
 * Holds a level's areas and paths and answers spatial questions about them: which area contains a
 * point, which path or cover is nearest, how to get from one ally area to another. AddArea and
 * AddPath fill the map; NotifyParsingFinished then ties path ends to areas and builds the ally
 * graph that FindPathAllyAStar searches, so queries that read those links need it first. Update
 * ages the occupancy and bullseye records and refreshes the player's ally area and cover. Areas,
 * paths and ally records refer to each other by plain pointer, so they must keep their addresses
 * once linked.
 */
#include "logic/CLogicMap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <strings.h>

#include "utils/CompressZeros.h"
#include "krt/dbg/Notify.h"

namespace vdl {
namespace GR4 {
namespace {

float DistanceSq(const GVec3<float>& a, const GVec3<float>& b) {
    const GVec3<float> d = a - b;
    return Dot(d, d);
}

bool StartsWithNoCase(const char* text, const char* prefix) {
    return strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

// AddPath cuts these kinds into steps no longer than 1; vehicle and rail paths keep the points
// they were given.
bool IsResampled(EPathType kind) {
    return kind == PATH_COVER_TO_COVER || kind == PATH_TO_COVER || kind == PATH_PATROL || kind == PATH_ALLY;
}

// To-cover and rail paths get no reversed twin. A to-cover path runs one way, towards its cover,
// and ConnectVoidToCoverPaths turns it round in place when its points come in the other order.
bool HasReverse(EPathType kind) {
    return kind == PATH_COVER_TO_COVER || kind == PATH_PATROL || kind == PATH_VEHICLE || kind == PATH_ALLY;
}

bool IsFinite(const GVec3<float>& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Steps needed so that no step of A..B is longer than 1: the smallest n >= 1
// with |A - lerp(A, B, 1/n)|^2 <= 1. Returns 0 when more than `limit`.
uint32_t ResampleSteps(const GVec3<float>& a, const GVec3<float>& b, uint32_t limit) {
    // Start near the answer (|AB| rounded up), then settle it with the
    // float rule itself so the points are those of the step-by-step search.
    const double length = std::sqrt(double(DistanceSq(a, b)));
    // Negated so that NaN is refused too. Huge lengths, or a squared distance that overflowed to
    // infinity, also stop here instead of reaching the integer cast below.
    if (!(length <= double(limit) + 1.0)) {
        return 0;
    }
    // A length of 2.5 starts at 3: fits(2) means steps of 1.25 and fails, fits(3) means about 0.83
    // and holds, so 3 stands. Coincident points start at 1, which keeps 1 / steps finite.
    uint32_t n = std::max<uint32_t>(1u, uint32_t(std::ceil(length)));
    auto fits = [&](uint32_t steps) {
        const float t = 1.0f / float(steps);
        const GVec3<float> p = a * (1.0f - t) + b * t;
        return DistanceSq(a, p) <= 1.0f;
    };
    while (n > 1 && fits(n - 1)) {
        --n;
    }
    // Rounding can leave a step just over 1 when the length is close to a whole number, so the
    // count may still have to rise.
    while (!fits(n)) {
        if (++n > limit) {
            return 0;
        }
    }
    // The length check lets through values up to limit + 1, so the starting count can already lie
    // above the limit.
    return n <= limit ? n : 0;
}

}  // namespace

// Brings the point into the box's own frame, where the test is three comparisons with the half
// extents. Points on a face count as inside. The conjugate undoes the rotation only for a unit
// quaternion.
bool TArea::Contains(const GVec3<float>& point) const {
    const GVec3<float> local = pose.mQuat.Conjugate().Rotate(point - pose.mPos);
    return std::fabs(local.x) <= halfExtents.x && std::fabs(local.y) <= halfExtents.y &&
           std::fabs(local.z) <= halfExtents.z;
}

// Maps a delta of 0..1 to a point on the path. Each segment takes an equal share of the range
// whatever its length, so equal changes of delta are not equal distances; Distance2Delta converts
// from a distance. Deltas outside the range are held at the ends, and an empty path gives the
// origin.
GVec3<float> TPath::GetDeltaPosition(float delta) const {
    const size_t n = points.size();
    if (n == 0) {
        return GVec3<float>(0.0f, 0.0f, 0.0f);
    }
    if (n == 1) {
        return points[0];
    }
    if (n == 2) {
        return points[1];
    }
    if (delta <= 0.0f) {
        return points[0];
    }
    const float step = 1.0f / float(n - 1);
    float boundary = 0.0f;
    for (size_t k = 0; k + 1 < n; ++k) {
        if (delta <= boundary) {
            return points[k];
        }
        // With 5 points a segment spans 0.25, so delta 0.6 falls in segment 2, which starts at
        // 0.5, and lies (0.6 - 0.5) / 0.25 = 0.4 of the way along it.
        if (delta <= boundary + step) {
            return points[k] + (points[k + 1] - points[k]) * ((delta - boundary) / step);
        }
        boundary += step;
    }
    // Reached for deltas past the end, and when the summed boundaries stop slightly short of 1.
    return points[n - 1];
}

// Projects the position onto each segment and returns the delta of the closest projection, on the
// same equal-share scale as GetDeltaPosition. `nearest` may be null and is written only for paths
// of two points or more.
float TPath::GetDelta(GVec3<float> position, GVec3<float>* nearest) const {
    const size_t n = points.size();
    if (n == 0) {
        return 0.0f;
    }
    // One point has no segment to project on; the result is the negated squared distance to it,
    // not a delta, so a caller must expect values below 0 here.
    if (n == 1) {
        return -DistanceSq(position, points[0]);
    }
    size_t bestSegment = 0;
    float bestT = 0.0f;
    float bestDistance = 0.0f;
    GVec3<float> bestPoint;
    for (size_t k = 0; k + 1 < n; ++k) {
        const GVec3<float> a = points[k];
        const GVec3<float> ab = points[k + 1] - a;
        const float lengthSq = Dot(ab, ab);
        // A zero-length segment would divide by zero, so it counts as its start point. The clamp
        // below keeps the projection from leaving the segment at either end.
        float t = lengthSq > 0.0f ? Dot(position - a, ab) / lengthSq : 0.0f;
        t = std::min(1.0f, std::max(0.0f, t));
        const GVec3<float> c = a + ab * t;
        const float d = DistanceSq(c, position);
        if (k == 0 || d < bestDistance) {
            bestSegment = k;
            bestT = t;
            bestDistance = d;
            bestPoint = c;
        }
    }
    if (nearest != nullptr) {
        *nearest = bestPoint;
    }
    // With 4 points, a closest point halfway along segment 1 gives (1 + 0.5) / 3 = 0.5.
    return (float(bestSegment) + bestT) / float(n - 1);
}

// Converts a distance along the path into a delta: from the start when zero or positive, back from
// the end when negative. For points at 0, 2 and 6 on a line, 4 lies halfway along the second
// segment and gives 0.5 * (1 + 2/4) = 0.75, while -1 gives 0.5 * (2 - 1/4) = 0.875. Distances
// longer than the path give 1 or 0.
float TPath::Distance2Delta(float distance) const {
    const size_t n = points.size();
    if (n <= 1) {
        // No points give 0. A single point gives 1 for a distance of zero or more and 0 for a
        // negative one.
        return distance >= 0.0f || n == 0 ? (n == 0 ? 0.0f : 1.0f) : 0.0f;
    }
    const float step = 1.0f / float(n - 1);
    if (distance >= 0.0f) {
        float covered = 0.0f;
        for (size_t k = 0; k + 1 < n; ++k) {
            const float length = Length(points[k + 1] - points[k]);
            if (distance <= covered + length) {
                // A zero-length segment is passed at its start.
                return length > 0.0f ? step * (float(k) + (distance - covered) / length) : step * float(k);
            }
            covered += length;
        }
        return 1.0f;
    }
    const float back = -distance;
    float covered = 0.0f;
    // Walks from the last segment to the first; e stops at 1, so e - 1 stays a valid index in
    // unsigned arithmetic.
    for (size_t e = n - 1; e >= 1; --e) {
        const float length = Length(points[e] - points[e - 1]);
        if (back <= covered + length) {
            return length > 0.0f ? step * (float(e) - (back - covered) / length) : step * float(e);
        }
        covered += length;
    }
    return 0.0f;
}

// ---------------------------------------------------------------------------
// Areas

TArea* CLogicMap::AddArea(EAreaType type, TLogicStr name, const GPosQuat<float>& pose,
                          const GVec3<float>& halfExtents) {
    // Collision boxes and death zones go to containers of their own, so FindArea and the point
    // queries, which walk mAreas, do not return them.
    std::deque<TArea>* container = &mAreas;
    if (type == AREA_COLLISION_BOX) {
        container = &mCollisionBoxes;
    } else if (type == AREA_DEATH_ZONE) {
        container = &mDeathZones;
    }
    // Growing a deque at its end leaves existing elements where they are, so the pointers handed
    // out here and stored in the typed records below stay valid as more areas are added.
    container->emplace_back();
    TArea& area = container->back();
    area.type = type;
    area.name = name;
    area.pose = pose;
    // The inverse of p -> q*p + t is p -> q'*p - q'*t, so the rotation has to be inverted before
    // the position can be derived from it.
    area.invPose.mQuat = pose.mQuat.Conjugate();
    area.invPose.mPos = -area.invPose.mQuat.Rotate(pose.mPos);
    area.halfExtents = halfExtents;
    area.axisX = pose.mQuat.Rotate(GVec3<float>(1.0f, 0.0f, 0.0f));
    area.axisZ = pose.mQuat.Rotate(GVec3<float>(0.0f, 0.0f, 1.0f));
    // Types with state of their own also get a record that points back at the area.
    switch (type) {
        case AREA_C4:
            mC4Areas.push_back(TC4ExplosiveArea{&area, 0u, true});
            break;
        case AREA_DETONATOR:
            mDetonatorAreas.push_back(TC4DetonatorArea{&area, {}, false, true});
            break;
        case AREA_FX_TRIGGER:
            mFXTriggerAreas.push_back(TFXTriggerArea{&area, {}, false, true});
            break;
        case AREA_FX_LOGIC_TRIGGER:
            mFXLogicTriggerAreas.push_back(TFXTriggerArea{&area, {}, false, true});
            break;
        case AREA_FX:
            mFXAreas.push_back(TFXArea{&area, false, GetFXName(name.GetText()), 0, 0u});
            break;
        // The text after the first underscore names the animation: "Death_fall_back" gives
        // "fall_back". Without an underscore the record holds a default TLogicStr.
        case AREA_DEATH_ANIMATION: {
            const char* text = name.GetText();
            const char* underscore = std::strchr(text, '_');
            mDeathAnimationAreas.push_back(
                TDeathAnimationArea{&area, underscore != nullptr ? TLogicStr(underscore + 1) : TLogicStr()});
            break;
        }
        case AREA_AIRSTRIKE:
            mAirstrikeAreas.push_back(&area);
            break;
        default:
            break;
    }
    return &area;
}

// Type 0 stands for any type. Names need not be unique: the area added first wins.
const TArea* CLogicMap::FindArea(const TLogicStr& name, EAreaType type) const {
    for (const TArea& area : mAreas) {
        if (area.name == name && (uint32_t(type) == 0 || area.type == type)) {
            return &area;
        }
    }
    return nullptr;
}

TArea* CLogicMap::FindArea(const TLogicStr& name) {
    return const_cast<TArea*>(static_cast<const CLogicMap*>(this)->FindArea(name, EAreaType(0)));
}

TArea* CLogicMap::FindCollisionBox(const TLogicStr& name) {
    for (TArea& area : mCollisionBoxes) {
        if (area.name == name) {
            return &area;
        }
    }
    return nullptr;
}

const TArea* CLogicMap::FindCoverArea(const TLogicStr& name) const { return FindArea(name, AREA_COVER); }

const TArea* CLogicMap::FindPatrolArea(const TLogicStr& name) const { return FindArea(name, AREA_PATROL); }

// Types are tested as bits, so one call can ask for several types joined with |. Where matching
// areas overlap, the one added first is returned.
TArea* CLogicMap::CheckPointInsideArea(const GVec3<float>& point, uint32_t typeMask) {
    for (TArea& area : mAreas) {
        if ((area.type & typeMask) != 0 && area.Contains(point)) {
            return &area;
        }
    }
    return nullptr;
}

void CLogicMap::CheckPointInsideAreas(const GVec3<float>& point, uint32_t typeMask, std::vector<const TArea*>& out) {
    // Emptied first, so a caller can reuse one vector from call to call; GetSpawnAreas below
    // appends to what is already there.
    out.clear();
    for (const TArea& area : mAreas) {
        if ((area.type & typeMask) != 0 && area.Contains(point)) {
            out.push_back(&area);
        }
    }
}

void CLogicMap::GetSpawnAreas(std::vector<const TArea*>* out) const {
    if (out == nullptr) {
        return;
    }
    for (const TArea& area : mAreas) {
        if (area.type == AREA_SPAWN) {
            out->push_back(&area);
        }
    }
}

// ---------------------------------------------------------------------------
// Paths

std::vector<TPath*>* CLogicMap::PathList(EPathType kind) {
    return const_cast<std::vector<TPath*>*>(static_cast<const CLogicMap*>(this)->PathList(kind));
}

// The one place that ties a kind to its list. A kind without a list, 0 included, gives null, which
// FindPath checks for.
const std::vector<TPath*>* CLogicMap::PathList(EPathType kind) const {
    switch (kind) {
        case PATH_COVER_TO_COVER:
            return &mCoverToCoverPaths;
        case PATH_TO_COVER:
            return &mToCoverPaths;
        case PATH_PATROL:
            return &mPatrolPaths;
        case PATH_VEHICLE:
            return &mVehiclePaths;
        case PATH_ALLY:
            return &mAllyPaths;
        case PATH_RAILS:
            return &mRailPaths;
        default:
            return nullptr;
    }
}

// Takes the kind from the name's prefix, validates, resamples where the kind asks for it, then
// stores the path and for some kinds a reversed twin. A refused path leaves the map unchanged and
// returns false.
bool CLogicMap::AddPath(TLogicStr name, const std::vector<GVec3<float>>& points) {
    const char* text = name.GetText();
    EPathType kind = PATH_PATROL;
    static const struct {
        const char* prefix;
        EPathType kind;
    } kPrefixes[] = {{"line_vehicle", PATH_VEHICLE}, {"line_2cover", PATH_TO_COVER},
                     {"line_cover2cover", PATH_COVER_TO_COVER}, {"line_ally", PATH_ALLY},
                     {"line_patrol", PATH_PATROL}, {"line_rails", PATH_RAILS}};
    // Case is ignored, so "LINE_Ally_03" is an ally path. No prefix begins another, so the table's
    // order does not matter; a name matching none of them stays a patrol path.
    for (const auto& entry : kPrefixes) {
        if (StartsWithNoCase(text, entry.prefix)) {
            kind = entry.kind;
            break;
        }
    }
    // Outside data: refuse what would hang or exhaust memory before any
    // record is made.
    for (const GVec3<float>& point : points) {
        // Applies to the kinds that are not resampled as well: a single NaN would make the centre
        // NaN, and with it the bound FindNearestPath takes from that centre.
        if (!IsFinite(point)) {
            VDL_NOTIFY(krt::dbg::LIB_APPLICATION_FIRST, "logic map: path \"%s\" has a non-finite vertex; ignored",
                       text);
            return false;
        }
    }
    std::vector<GVec3<float>> resampled;
    uint64_t total = points.size();
    if (IsResampled(kind) && !points.empty()) {
        // Each segment adds its start and inner points, and the 1 is the path's last point.
        // Segments of 2.5 and 0.4 need 3 and 1 steps, so 3 + 1 + 1 = 5 points, or 10 with a
        // reversed twin.
        total = 1;
        for (size_t i = 0; i + 1 < points.size(); ++i) {
            const uint32_t steps = ResampleSteps(points[i], points[i + 1], kMaxSegmentPoints);
            if (steps == 0) {
                VDL_NOTIFY(krt::dbg::LIB_APPLICATION_FIRST,
                           "logic map: path \"%s\" has a segment needing more than %u points; ignored", text,
                           kMaxSegmentPoints);
                return false;
            }
            total += steps;
        }
    }
    // Reverse copies hold as many points again.
    const uint64_t stored = total * (HasReverse(kind) ? 2u : 1u);
    // The budget is for the whole map. The running total is raised only after this last check, so
    // refused paths do not use it up.
    if (mPathPoints + stored > kMaxMapPathPoints) {
        VDL_NOTIFY(krt::dbg::LIB_APPLICATION_FIRST,
                   "logic map: path \"%s\" would take the map past %u path points; ignored", text,
                   kMaxMapPathPoints);
        return false;
    }
    mPathPoints += stored;
    if (IsResampled(kind) && !points.empty()) {
        for (size_t i = 0; i + 1 < points.size(); ++i) {
            const GVec3<float>& a = points[i];
            const GVec3<float>& b = points[i + 1];
            // The same call as in the counting pass, so it gives the same number, and never 0,
            // since a 0 there ended the function. What is stored therefore matches what was
            // budgeted.
            const uint32_t steps = ResampleSteps(a, b, kMaxSegmentPoints);
            const float step = 1.0f / float(steps);
            float t = 0.0f;
            for (uint32_t k = 0; k < steps; ++k) {
                // Starts at `a` and stops short of `b`, because `b` is pushed as the start of the
                // next segment; each corner is then stored once. The path's last point is added
                // exactly, after the loop.
                resampled.push_back(a * (1.0f - t) + b * t);
                t += step;
            }
        }
        resampled.push_back(points.back());
    } else {
        resampled = points;
    }

    mPaths.emplace_back();
    TPath& path = mPaths.back();
    path.kind = kind;
    path.name = name;
    path.points = std::move(resampled);
    path.isForward = true;
    path.endsInAreas = true;
    GVec3<float> sum(0.0f, 0.0f, 0.0f);
    for (const GVec3<float>& point : path.points) {
        sum += point;
    }
    // The mean of the points and the distance to the farthest one form a bounding sphere, which
    // FindNearestPath uses to skip paths. An empty path keeps the zero sum, avoiding a division by
    // zero.
    path.centre = path.points.empty() ? sum : sum / float(path.points.size());
    path.radius = 0.0f;
    for (const GVec3<float>& point : path.points) {
        path.radius = std::max(path.radius, Length(point - path.centre));
    }
    // Each kind that can be chosen above has a list, so the null case of PathList cannot arise
    // here.
    std::vector<TPath*>& list = *PathList(kind);
    list.push_back(&path);
    if (HasReverse(kind)) {
        // `path` is still read after this and the kind lists keep pointers to earlier elements, so
        // mPaths must be a container that does not move its elements when it grows.
        mPaths.emplace_back();
        TPath& reverse = mPaths.back();
        reverse.kind = kind;
        reverse.name = TLogicStr((std::string(text) + "_reverse").c_str());
        // The twin holds the same points from last to first, so the centre and radius carry over.
        // isForward tells the two apart, and the forwardOnly queries leave the twin out.
        reverse.points.assign(path.points.rbegin(), path.points.rend());
        reverse.centre = path.centre;
        reverse.radius = path.radius;
        reverse.endsInAreas = true;
        reverse.isForward = false;
        list.push_back(&reverse);
    }
    return true;
}

TPath* CLogicMap::FindPath(TLogicStr name, EPathType kind) {
    return const_cast<TPath*>(static_cast<const CLogicMap*>(this)->FindPath(name, kind));
}

const TPath* CLogicMap::FindPath(TLogicStr name, EPathType kind) const {
    // Kind 0 searches the paths of all kinds, in the order they were added.
    if (uint32_t(kind) == 0) {
        for (const TPath& path : mPaths) {
            if (path.name == name) {
                return &path;
            }
        }
        return nullptr;
    }
    const std::vector<TPath*>* list = PathList(kind);
    if (list == nullptr) {
        return nullptr;
    }
    for (const TPath* path : *list) {
        if (path->name == name) {
            return path;
        }
    }
    return nullptr;
}

float CLogicMap::CalculatePathLength(const TPath& path) {
    float length = 0.0f;
    for (size_t i = 1; i < path.points.size(); ++i) {
        length += Length(path.points[i] - path.points[i - 1]);
    }
    return length;
}

// Connects by containment first, then lets CheckPaths fill in the ends that lie in no fitting
// area. Vehicle and to-cover paths get no such second pass, so their ends can stay null and users
// of them must check.
void CLogicMap::ConnectPaths() {
    ConnectPaths(AREA_COVER, mCoverToCoverPaths);
    ConnectPaths(AREA_COVER, mAllyPaths);
    ConnectPaths(AREA_MOTOR, mVehiclePaths);
    ConnectVoidToCoverPaths();
    ConnectPaths(AREA_PATROL, mPatrolPaths);
    CheckPaths(mCoverToCoverPaths);
    CheckPaths(mPatrolPaths);
    CheckPaths(mAllyPaths);
}

void CLogicMap::ConnectPaths(EAreaType type, const std::vector<TPath*>& paths) {
    for (TPath* path : paths) {
        if (path->points.empty()) {
            continue;
        }
        for (TArea& area : mAreas) {
            if (area.type != type) {
                continue;
            }
            // The first point is tested before the last, so an area holding both ends becomes the
            // start only; for the kinds that CheckPaths handles, it then looks for an end. If
            // several areas hold the same end, each lists the path, and the path keeps the last of
            // them.
            if (area.Contains(path->points.front())) {
                path->startArea = &area;
                area.outgoingPaths.push_back(path);
            } else if (area.Contains(path->points.back())) {
                path->endArea = &area;
                area.incomingPaths.push_back(path);
            }
        }
    }
}

// Makes to-cover paths end in their cover whichever way their points were given. startArea stays
// null even for a path that leaves a spawn area: that link is kept only in the spawn area's
// outgoing list.
void CLogicMap::ConnectVoidToCoverPaths() {
    for (TPath* path : mToCoverPaths) {
        if (path->points.empty()) {
            continue;
        }
        for (TArea& area : mAreas) {
            if (area.type == AREA_COVER) {
                const bool first = area.Contains(path->points.front());
                if (first) {
                    // The centre and radius stay right, since the set of points does not change.
                    std::reverse(path->points.begin(), path->points.end());
                }
                if (first || area.Contains(path->points.back())) {
                    path->startArea = nullptr;
                    path->endArea = &area;
                    area.incomingPaths.push_back(path);
                }
            } else if (area.type == AREA_SPAWN) {
                // Tests both ends because, depending on the order of the areas, the path may or
                // may not have been turned round by now.
                if (area.Contains(path->points.front()) || area.Contains(path->points.back())) {
                    area.outgoingPaths.push_back(path);
                }
            }
        }
    }
}

// Distance is measured to area centres, and the type must match exactly rather than as a mask.
// With no such area it returns null and writes 0 as the distance, so callers must look at the
// pointer before they use the distance.
TArea* CLogicMap::NearestAreaOfType(uint32_t type, const GVec3<float>& point, float* distanceSq) {
    TArea* best = nullptr;
    float bestDistance = 0.0f;
    for (TArea& area : mAreas) {
        if (area.type != type) {
            continue;
        }
        const float d = DistanceSq(area.pose.mPos, point);
        if (best == nullptr || d < bestDistance) {
            best = &area;
            bestDistance = d;
        }
    }
    if (distanceSq != nullptr) {
        *distanceSq = bestDistance;
    }
    return best;
}

// Gives paths with a loose end the nearest area instead, and clears endsInAreas to record that the
// end does not really lie in it.
void CLogicMap::CheckPaths(const std::vector<TPath*>& paths) {
    for (TPath* path : paths) {
        if (path->points.empty()) {
            continue;
        }
        if (path->startArea == nullptr && path->endArea != nullptr) {
            path->endsInAreas = false;
            // Cannot be null: the end area itself has the type searched for, so at least one
            // candidate exists. The same holds for the mirrored case below.
            path->startArea = NearestAreaOfType(path->endArea->type, path->points.front(), nullptr);
            path->startArea->outgoingPaths.push_back(path);
        }
        if (path->startArea != nullptr && path->endArea == nullptr) {
            path->endsInAreas = false;
            path->endArea = NearestAreaOfType(path->startArea->type, path->points.back(), nullptr);
            path->endArea->incomingPaths.push_back(path);
        } else if (path->startArea == nullptr && path->endArea == nullptr) {
            path->endsInAreas = false;
            float coverDistance = 99999.0f;
            float patrolDistance = 99999.0f;
            TArea* cover = NearestAreaOfType(AREA_COVER, path->points.front(), &coverDistance);
            TArea* patrol = NearestAreaOfType(AREA_PATROL, path->points.front(), &patrolDistance);
            // A failed search writes 0, which would look like a perfect match, so the large
            // default is put back.
            if (cover == nullptr) {
                coverDistance = 99999.0f;
            }
            if (patrol == nullptr) {
                patrolDistance = 99999.0f;
            }
            // The nearer of the two types wins, and a tie goes to the patrol area: squared
            // distances of 9 to a cover and 4 to a patrol area pick the patrol area.
            TArea* start = cover != nullptr && (patrol == nullptr || coverDistance < patrolDistance) ? cover : patrol;
            if (start == nullptr) {
                continue;
            }
            path->startArea = start;
            start->outgoingPaths.push_back(path);
            // Searches only the start's type, so both ends are of one kind. The start area
            // qualifies as well and may be chosen for both ends.
            path->endArea = NearestAreaOfType(start->type, path->points.back(), nullptr);
            path->endArea->incomingPaths.push_back(path);
        }
    }
}

// ---------------------------------------------------------------------------
// Covers

ECoverType CLogicMap::GetCoverType(TArea* area) {
    // Works the type out once and caches it in the area, so later changes to the extents or name
    // have no effect. The half height decides: 0.25 is low, 0.5 is middle, and 1.0 leaves it to
    // the name's prefix. The tolerance of 0.01 makes 0.255 low too. Whatever fits no case is
    // middle, never unknown, so the cache test above the calculation works.
    if (area == nullptr || area->type != AREA_COVER) {
        return COVER_UNKNOWN;
    }
    if (area->coverType != COVER_UNKNOWN) {
        return area->coverType;
    }
    const double hz = area->halfExtents.z;
    ECoverType type = COVER_MIDDLE;
    if (std::fabs(hz - 0.25) < 0.01) {
        type = COVER_LOW;
    } else if (std::fabs(hz - 0.5) < 0.01) {
        type = COVER_MIDDLE;
    } else if (std::fabs(hz - 1.0) < 0.01) {
        const char* text = area->name.GetText();
        if (StartsWithNoCase(text, "CoverRight")) {
            type = COVER_CORNER_RIGHT;
        } else if (StartsWithNoCase(text, "CoverLeft")) {
            type = COVER_CORNER_LEFT;
        } else if (StartsWithNoCase(text, "CoverPoleLeft")) {
            type = COVER_POLE_LEFT;
        } else if (StartsWithNoCase(text, "CoverPoleRight")) {
            type = COVER_POLE_RIGHT;
        }
    }
    area->coverType = type;
    return type;
}

namespace {
// Indexed by ECoverType, so the order must follow the enum; the 8 in the two functions below is
// this table's length.
const char* const kCoverNames[] = {"unknown",     "low",          "middle",    "high",
                                   "corner_left", "corner_right", "pole_left", "pole_right"};
}

ECoverType CLogicMap::GetCoverTypeByName(const TLogicStr& name) {
    for (uint32_t i = 1; i < 8; ++i) {
        if (name == TLogicStr(kCoverNames[i])) {
            return ECoverType(i);
        }
    }
    return COVER_UNKNOWN;
}

const char* CLogicMap::GetCoverNameByType(ECoverType type) {
    return uint32_t(type) < 8 ? kCoverNames[type] : kCoverNames[0];
}

// A record of someone else's occupation refuses first, even if the entity is among the allowed
// users; its own record does not block it. After that, an empty allowedUsers list means open to
// everyone.
bool CLogicMap::IsCoverAreaAvailable(const TArea* area, const TLogicStr& entity) const {
    for (const TOccupiedArea& record : mOccupiedAreas) {
        if (record.area == area && !(record.occupant == entity)) {
            return false;
        }
    }
    if (area == nullptr || area->allowedUsers.empty()) {
        return true;
    }
    return std::find(area->allowedUsers.begin(), area->allowedUsers.end(), entity) != area->allowedUsers.end();
}

// Keeps at most one record per area. The occupant can renew its time, also to a shorter one, while
// a request by another entity is ignored until Update drops the record.
void CLogicMap::MarkOccupiedArea(TArea* area, uint32_t ticks, const TLogicStr& entity) {
    for (TOccupiedArea& record : mOccupiedAreas) {
        if (record.area == area) {
            if (record.occupant == entity) {
                // ticksLeft is signed, so larger counts are held at the highest int32_t instead of
                // turning negative and expiring at once.
                record.ticksLeft = int32_t(std::min<uint32_t>(ticks, 0x7fffffffu));
            }
            return;
        }
    }
    mOccupiedAreas.push_back(TOccupiedArea{area, int32_t(std::min<uint32_t>(ticks, 0x7fffffffu)), entity});
}

void CLogicMap::NotifyAIDeath(TArea* area, uint32_t tick) {
    if (area != nullptr) {
        area->deathMark = int32_t(tick);
    }
}

// ---------------------------------------------------------------------------
// Ally areas and A*

void CLogicMap::NotifyParsingFinished() {
    // The order matters: FindAllyCovers reads the path lists filled here, and
    // CalculateAllyCoversJumps needs the records FindAllyCovers makes. Run this once, as a second
    // run would append the connected paths to the area lists again.
    ConnectPaths();
    ConnectC4Areas();
    ConnectFXAreas(mFXTriggerAreas, "FX_Trigger_");
    ConnectFXAreas(mFXLogicTriggerAreas, "FX_LogicTrigger_");
    FindAllyCovers();
    CalculateAllyCoversJumps();
    BuildDistanceMap();
}

void CLogicMap::FindAllyCovers() {
    for (TArea& area : mAreas) {
        if (area.type != AREA_COVER) {
            continue;
        }
        auto isAlly = [](const TPath* path) { return path->kind == PATH_ALLY; };
        const bool ally = std::any_of(area.incomingPaths.begin(), area.incomingPaths.end(), isAlly) ||
                          std::any_of(area.outgoingPaths.begin(), area.outgoingPaths.end(), isAlly);
        // The lookup keeps a cover from getting two records. A distance of -1 means not reached
        // yet.
        if (ally && FindAllyArea(&area) == nullptr) {
            mAllyAreas.push_back(TAllyArea{&area, -1.0f, 0u, {}});
        }
    }
}

// Gives each ally area its walking distance from the cover named "cover_ally_00" by repeated
// relaxation, then sorts the records and links them. Without that cover the distances stay -1 and
// no links are made, so FindPathAllyAStar succeeds only when start and goal are the same.
void CLogicMap::CalculateAllyCoversJumps() {
    if (mAllyAreas.empty()) {
        return;
    }
    TArea* anchor = const_cast<TArea*>(FindArea(TLogicStr("cover_ally_00"), AREA_COVER));
    TAllyArea* anchorRecord = FindAllyArea(anchor);
    if (anchorRecord == nullptr) {
        return;
    }
    anchorRecord->distance = 0.0f;
    // A negative current value means unset, so any candidate replaces it.
    auto smaller = [](float current, float candidate) {
        return current < 0.0f || candidate < current ? candidate : current;
    };
    bool changed = true;
    while (changed) {
        changed = false;
        for (TAllyArea& record : mAllyAreas) {
            const float r = record.distance;
            float in = r;
            // Incoming and outgoing paths both count, so distances spread against a path's
            // direction too.
            for (const TPath* path : record.area->incomingPaths) {
                const TAllyArea* other = FindAllyArea(path->startArea);
                if (other != nullptr && other->distance >= 0.0f) {
                    in = smaller(in, other->distance + CalculatePathLength(*path));
                }
            }
            float out = r;
            for (const TPath* path : record.area->outgoingPaths) {
                const TAllyArea* other = FindAllyArea(path->endArea);
                if (other != nullptr && other->distance >= 0.0f) {
                    out = smaller(out, other->distance + CalculatePathLength(*path));
                }
            }
            if (in < 0.0f && out < 0.0f) {
                continue;
            }
            const float best = in < 0.0f ? out : (out < 0.0f ? in : std::min(in, out));
            // An improvement must exceed 0.05: a record at 10.0 keeps its value against 9.97 but
            // takes 9.9. This stops rounding differences from keeping the loop going.
            if (r < 0.0f || best < r - 0.05f) {
                record.distance = best;
                changed = true;
            }
        }
    }
    if (mAllyAreas.size() >= 2) {
        // Sorting has to come before the links are made: links point at records, and copying
        // records to other places afterwards would make them point at the wrong areas.
        std::vector<TAllyArea> sorted(mAllyAreas.begin(), mAllyAreas.end());
        std::stable_sort(sorted.begin(), sorted.end(), SortAllyAreaByDistance);
        std::copy(sorted.begin(), sorted.end(), mAllyAreas.begin());
    }
    for (TAllyArea& record : mAllyAreas) {
        if (record.distance < 0.0f) {
            continue;
        }
        // Links follow the direction of the path, and a path of any kind counts if it ends in an
        // ally area. Ally paths usually link both ways, because the reversed twin leaves from the
        // other end.
        for (const TPath* path : record.area->outgoingPaths) {
            if (path->endArea == nullptr) {
                continue;
            }
            for (TAllyArea& other : mAllyAreas) {
                if (other.area == path->endArea) {
                    record.links.push_back(&other);
                }
            }
        }
    }
}

const CLogicMap::TAllyArea* CLogicMap::FindAllyArea(const TArea* area) const {
    // Accepting null lets callers pass a path's start or end area without checking it.
    if (area == nullptr) {
        return nullptr;
    }
    for (const TAllyArea& record : mAllyAreas) {
        if (record.area == area) {
            return &record;
        }
    }
    return nullptr;
}

CLogicMap::TAllyArea* CLogicMap::FindAllyArea(const TArea* area) {
    return const_cast<TAllyArea*>(static_cast<const CLogicMap*>(this)->FindAllyArea(area));
}

// Reached areas come first, by rising distance, and unreached ones last. Two unreached areas
// compare as equal, which a sort needs from a strict ordering.
bool CLogicMap::SortAllyAreaByDistance(const TAllyArea& a, const TAllyArea& b) {
    return a.distance >= 0.0f && (b.distance < 0.0f || a.distance < b.distance);
}

CLogicMap::TAllyArea* CLogicMap::FindNearestAllyArea(const GVec3<float>& position) {
    return const_cast<TAllyArea*>(static_cast<const CLogicMap*>(this)->FindNearestAllyArea(position));
}

// Goes by the nearest ally path first and takes the closer of its two end areas, so someone
// standing on a path is matched to that path and not to an area that merely lies closer. The
// result is null if the chosen end has no ally record, as with a patrol area assigned by
// CheckPaths.
const CLogicMap::TAllyArea* CLogicMap::FindNearestAllyArea(const GVec3<float>& position) const {
    TFindPathResult result;
    if (FindNearestPath(mAllyPaths, position, result, true, true)) {
        const TPath* path = result.path;
        const TArea* area = path->startArea;
        if (path->startArea != nullptr && path->endArea != nullptr) {
            if (DistanceSq(path->endArea->pose.mPos, position) < DistanceSq(path->startArea->pose.mPos, position)) {
                area = path->endArea;
            }
        } else if (area == nullptr) {
            area = path->endArea;
        }
        return FindAllyArea(area);
    }
    const TAllyArea* best = nullptr;
    float bestDistance = 0.0f;
    for (const TAllyArea& record : mAllyAreas) {
        const float d = DistanceSq(record.area->pose.mPos, position);
        if (best == nullptr || d < bestDistance) {
            best = &record;
            bestDistance = d;
        }
    }
    return best;
}

// Finds a route over the ally links, where a step costs the difference between the two areas'
// distances. Areas are appended to `route` from the goal back to the start, and nothing is cleared
// first. Although const, it writes to the node pool, the heap and the search stamps in the ally
// records, so two searches on one map must not run at the same time.
bool CLogicMap::FindPathAllyAStar(const TAllyArea* start, const TAllyArea* goal,
                                  std::vector<const TArea*>* route) const {
    if (start == nullptr || goal == nullptr) {
        return false;
    }
    if (start == goal) {
        if (route != nullptr) {
            route->push_back(start->area);
        }
        return true;
    }
    // The open set is a binary heap ordered by estimate, then by insertion:
    // the node taken is the first of the smallest estimate in insertion order,
    // the one a walk of an open list kept in insertion order takes (strictly
    // smaller replaces). A lowered estimate is pushed again; the entry left
    // behind comes out after its node was closed and is skipped. Closed nodes
    // stay in the pool with their flag set. Nodes and entries are written
    // field by field: a record built aside and copied in waits on its own
    // narrower stores.
    std::vector<TNode>& nodes = mAStarNodes;
    std::vector<uint64_t>& open = mAStarOpen;
    nodes.clear();
    open.clear();
    // An ally area gets at most one node per search, so the pool does not grow past this.
    nodes.reserve(mAllyAreas.size() + 1);
    // For floats that are not negative, the bit patterns sort like the values: 1.5 is 0x3FC00000
    // and 2.0 is 0x40000000. With the estimate in the high half and the node index in the low
    // half, one integer comparison orders by estimate, then by insertion. Estimates are sums of
    // absolute values, so the sign bit never upsets this.
    const auto entry = [](float f, int32_t node) {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof(bits));
        return (uint64_t(bits) << 32) | uint32_t(node);
    };
    const auto push = [&](float f, int32_t node) {
        open.push_back(entry(f, node));
        std::push_heap(open.begin(), open.end(), std::greater<uint64_t>());
    };
    const auto add = [&](const TAllyArea* ally, int32_t parent, float g, float h) {
        nodes.emplace_back();
        TNode& made = nodes.back();
        made.ally = ally;
        made.parent = parent;
        made.g = g;
        made.h = h;
        made.f = g + h;
        const int32_t index = int32_t(nodes.size() - 1);
        ally->searchStamp = mSearchStamp;
        ally->searchNode = index;
        push(made.f, index);
    };
    const float goalDistance = goal->distance;
    // A new stamp makes the node indices of earlier searches stale without visiting the records.
    // It has to be raised before the first add, which writes it into the start record.
    const uint32_t stamp = ++mSearchStamp;
    // The estimate uses the same distances as the step costs, so it does not exceed the cost of a
    // route. With distances 0, 4 and 9, going from the first to the last is estimated at 9, and
    // the steps cost 4 + 5.
    add(start, -1, 0.0f, std::fabs(start->distance - goalDistance));
    while (!open.empty()) {
        std::pop_heap(open.begin(), open.end(), std::greater<uint64_t>());
        const int32_t current = int32_t(uint32_t(open.back()));
        open.pop_back();
        if (nodes[size_t(current)].closed) {
            continue;
        }
        if (nodes[size_t(current)].ally == goal) {
            if (route != nullptr) {
                // The start is always node 0, so the walk back over the parents ends there and the
                // start is added separately.
                for (int32_t i = current; i > 0; i = nodes[size_t(i)].parent) {
                    route->push_back(nodes[size_t(i)].ally->area);
                }
                route->push_back(start->area);
            }
            return true;
        }
        nodes[size_t(current)].closed = true;
        const TAllyArea* ally = nodes[size_t(current)].ally;
        const float g = nodes[size_t(current)].g;
        for (const TAllyArea* link : ally->links) {
            const int32_t found = link->searchStamp == stamp ? link->searchNode : -1;
            if (found >= 0 && nodes[size_t(found)].closed) {
                continue;
            }
            const float cost = g + std::fabs(ally->distance - link->distance);
            const float h = std::fabs(link->distance - goalDistance);
            if (found < 0) {
                add(link, current, cost, h);
            } else if (cost < nodes[size_t(found)].g) {
                TNode& known = nodes[size_t(found)];
                known.g = cost;
                known.parent = current;
                known.h = h;
                known.f = cost + h;
                // The node keeps its index, so on equal estimates it still ranks by when it was
                // first added.
                push(known.f, found);
            }
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Queries

namespace {

// Nearest point of one path: every point, or the two ends only.
void NearestPoint(const TPath& path, const GVec3<float>& position, bool allPoints, int32_t& index, float& distanceSq) {
    // An empty path leaves both values at -1, which FindNearestPath reads as nothing found.
    index = -1;
    distanceSq = -1.0f;
    const size_t n = path.points.size();
    for (size_t i = 0; i < n; ++i) {
        if (!allPoints && i != 0 && i + 1 != n) {
            continue;
        }
        const float d = DistanceSq(path.points[i], position);
        if (index < 0 || d < distanceSq) {
            index = int32_t(i);
            distanceSq = d;
        }
    }
}

}  // namespace

// Measures first the path whose bounding sphere is closest, the seed, so that most likely a small
// distance is at hand to rule out the others by their spheres alone. Distances are to stored
// points, not to the segments between them. An empty list returns before `result` is touched.
bool CLogicMap::FindNearestPath(const std::vector<TPath*>& paths, const GVec3<float>& position,
                                TFindPathResult& result, bool allPoints, bool forwardOnly) const {
    if (paths.empty()) {
        return false;
    }
    result = TFindPathResult();
    // Stays the seed when no sphere is closer. In the lists AddPath fills, the first entry is a
    // forward path, since the reversed twin is pushed after it, so forwardOnly holds for it as
    // well.
    TPath* seed = paths.front();
    float seedBound = 1e8f;
    for (size_t i = 0; i < paths.size(); ++i) {
        TPath* path = paths[i];
        if (forwardOnly && !path->isForward) {
            continue;
        }
        // Distance to the sphere's surface, negative inside it. It is stored in the path for the
        // second loop, so this const query still writes to shared paths and must not overlap with
        // another one.
        path->boundDistance = Length(position - path->centre) - path->radius;
        if (i == 0) {
            seedBound = std::min(path->boundDistance, 1e8f);
        } else if (path->boundDistance < seedBound) {
            seed = path;
            seedBound = path->boundDistance;
        }
    }
    NearestPoint(*seed, position, allPoints, result.pointIndex, result.distanceSq);
    result.path = seed;
    size_t resultIndex = size_t(std::find(paths.begin(), paths.end(), seed) - paths.begin());
    for (size_t i = 0; i < paths.size(); ++i) {
        TPath* path = paths[i];
        if (path == seed || (forwardOnly && !path->isForward)) {
            continue;
        }
        // Slack on the bound so rounding in it never hides a point at the
        // same distance: an earlier path then wins the tie.
        const float bound = path->boundDistance;
        // Inside a sphere the bound is negative and its square would mean nothing, so such paths
        // are always measured. With a best squared distance of 16, a bound of 5 is skipped (25)
        // and a bound of 3 is measured (9).
        if (bound > 0.0f && bound * bound > result.distanceSq * (1.0f + 1e-5f) + 1e-6f) {
            continue;
        }
        int32_t index = -1;
        float d = -1.0f;
        NearestPoint(*path, position, allPoints, index, d);
        // The seed is measured out of turn, so a tie is settled by list position; the result is
        // then the one a plain walk through the list would give.
        if (index >= 0 && (d < result.distanceSq || (d == result.distanceSq && i < resultIndex))) {
            result.path = path;
            result.pointIndex = index;
            result.distanceSq = d;
            resultIndex = i;
        }
    }
    return result.path != nullptr && result.pointIndex != -1 && result.distanceSq != -1.0f;
}

bool CLogicMap::FindNearestPathToCover(const TLogicStr& entity, const GVec3<float>& position,
                                       TFindPathResult& result, TArea** cover) const {
    std::vector<TPath*> candidates;
    for (TPath* path : mToCoverPaths) {
        // Paths to covers this entity may not use are dropped before the search, so the nearest
        // usable one is found even if a closer cover is taken. The null test also makes endArea
        // valid for the output below.
        if (path->endArea != nullptr && IsCoverAreaAvailable(path->endArea, entity)) {
            candidates.push_back(path);
        }
    }
    if (candidates.empty() || !FindNearestPath(candidates, position, result, false, false)) {
        return false;
    }
    if (cover != nullptr) {
        *cover = result.path->endArea;
    }
    return true;
}

bool CLogicMap::FindNearestAllyPathToArea(const TArea* area, const GVec3<float>& position,
                                          TFindPathResult& result) const {
    if (area == nullptr) {
        return false;
    }
    std::vector<TPath*> candidates;
    for (TPath* path : area->incomingPaths) {
        if (path->kind == PATH_ALLY) {
            candidates.push_back(path);
        }
    }
    // Reversed twins are let in, because a twin that ends in this area is as good a way to it as a
    // forward path. Without candidates the call returns false.
    return FindNearestPath(candidates, position, result, true, false);
}

const TArea* CLogicMap::FindNearestEnemyCoverArea(const TLogicStr& entity, const GVec3<float>& position,
                                                  float* distanceSq) const {
    const TArea* best = nullptr;
    float bestDistance = 0.0f;
    for (const TArea& area : mAreas) {
        if (area.type != AREA_COVER || !IsCoverAreaAvailable(&area, entity)) {
            continue;
        }
        // A cover that can be left by ally paths alone is reserved for allies. One with no
        // outgoing paths at all is kept, which is why the empty case is tested separately: all_of
        // is true for an empty range.
        const bool allyOnly =
            !area.outgoingPaths.empty() && std::all_of(area.outgoingPaths.begin(), area.outgoingPaths.end(),
                                                       [](const TPath* path) { return path->kind == PATH_ALLY; });
        if (allyOnly) {
            continue;
        }
        const float d = DistanceSq(area.pose.mPos, position);
        if (best == nullptr || d < bestDistance) {
            best = &area;
            bestDistance = d;
        }
    }
    if (best != nullptr && distanceSq != nullptr) {
        *distanceSq = bestDistance;
    }
    return best;
}

const TArea* CLogicMap::FindNearestArea(GVec3<float> position, EAreaType type, int32_t flags) const {
    const TArea* best = nullptr;
    float bestDistance = 0.0f;
    for (const TArea& area : mAreas) {
        // Bit 0 of flags leaves out areas that no path leads to.
        if (area.type != type || ((flags & 1) != 0 && area.incomingPaths.empty())) {
            continue;
        }
        const float d = DistanceSq(area.pose.mPos, position);
        if (best == nullptr || d < bestDistance) {
            best = &area;
            bestDistance = d;
        }
    }
    return best;
}

void CLogicMap::Update(const GVec3<float>& playerPosition) {
    for (size_t i = 0; i < mOccupiedAreas.size();) {
        // Compares before decrementing, so a mark of 3 ticks goes in the third call and marks of 0
        // or 1 in the first. After an erase the next record sits at i, so i is not advanced.
        if (mOccupiedAreas[i].ticksLeft-- <= 1) {
            mOccupiedAreas.erase(mOccupiedAreas.begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
    }
    for (size_t i = 0; i < mBullseyeAreas.size();) {
        TBullseyeArea& record = mBullseyeAreas[i];
        // Only positive counts run down; a record with 0 or less is never removed here.
        if (record.ticksLeft >= 1 && --record.ticksLeft == 0) {
            mBullseyeAreas.erase(mBullseyeAreas.begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
    }
    if (!mAllyAreas.empty()) {
        TAllyArea* previous = mPlayerAllyArea;
        mPlayerAllyArea = FindNearestAllyArea(playerPosition);
        // Marks the area the player has just left, also when no new one was found.
        if (previous != nullptr && previous != mPlayerAllyArea) {
            previous->leftByPlayer = 1;
        }
    }
    // Flag 1 limits this to covers that a path leads to; null when there are none.
    mPlayerCover = const_cast<TArea*>(FindNearestArea(playerPosition, AREA_COVER, 1));
}

}  // namespace GR4
}  // namespace vdl
