// The AI's and the scripts' map of a level: areas, paths between them,
// covers with their distance map, ally areas and the special areas' records.
// Built once while the collision and logic files are parsed, completed by
// NotifyParsingFinished and then queried every tick. Areas and paths live in
// stable blocks (std::deque, appended at the end only), so every pointer
// handed out stays valid for the map's lifetime whatever the counts.
// Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "entity/EntityTypes.h"
#include "entity/LogicMapTypes.h"
#include "numeric/GVec4.h"

namespace vdl {
namespace GR4 {

class IEntityLevel;

// The debug switch read by CLogicMap::DrawDebug(viewer): 1 collision boxes,
// 2 everything, anything else nothing.
extern int32_t gDrawCollisions;

class CLogicMap {
public:
    // The cover distance table: one byte per unordered pair of indexed covers.
    // Row j holds the codes of the pairs (i, j), i < j. Packed rows are
    // addressed by 32-bit offsets.
    struct TDistanceMap {
        std::unique_ptr<uint8_t[]> raw;
        std::unique_ptr<uint8_t[]> packed;
        std::unique_ptr<uint32_t[]> rowOffsets;
        uint32_t count = 0;
        uint32_t rawSize = 0;

        void Init(uint32_t coverCount);
        void SetCode(uint32_t i, uint32_t j, uint8_t code);
        uint8_t GetCode(uint32_t i, uint32_t j) const;
        // Packs the rows (runs of zeros compressed) and frees the raw table.
        void Compress();
        static uint8_t Distance2Code(float distance);
        static float Code2Distance(uint8_t code);
    };

    struct TConnection {
        uint32_t from = 0;
        uint32_t to = 0;
        float length = 0.0f;
    };

    struct TOccupiedArea {
        TArea* area = nullptr;
        int32_t ticksLeft = 0;
        TLogicStr occupant;
    };

    struct TAllyArea {
        TArea* area = nullptr;
        // Path distance from the anchor cover; -1 = no route.
        float distance = -1.0f;
        uint32_t leftByPlayer = 0;
        std::vector<TAllyArea*> links;
        // Scratch of the A* search: the node of this record in the search
        // whose stamp matches.
        mutable uint32_t searchStamp = 0;
        mutable int32_t searchNode = -1;
    };

    struct TC4ExplosiveArea {
        TArea* area = nullptr;
        // 0 nothing planted, 1 planted, 2 ready to fire, 3 detonated.
        uint32_t state = 0;
        bool enabled = true;
    };

    struct TC4DetonatorArea {
        TArea* area = nullptr;
        std::vector<TC4ExplosiveArea*> charges;
        bool fired = false;
        bool enabled = true;
    };

    struct TBullseyeArea {
        TArea* area = nullptr;
        std::vector<EWeaponClass> weaponClasses;
        std::vector<TLogicStr> shooters;
        int32_t ticksLeft = 0;
        int32_t shotsLeft = 0;
    };

    struct TFXArea {
        TArea* area = nullptr;
        bool launched = false;
        TLogicStr effectName;
        int32_t effectId = 0;
        uint32_t launchCount = 0;
    };

    struct TFXTriggerArea {
        TArea* area = nullptr;
        std::vector<TFXArea*> effects;
        bool active = false;
        bool enabled = true;
    };

    struct TDeathAnimationArea {
        TArea* area = nullptr;
        TLogicStr animationName;
    };

    CLogicMap() = default;
    CLogicMap(const CLogicMap&) = delete;
    CLogicMap& operator=(const CLogicMap&) = delete;

    void SetLevel(IEntityLevel* level) { mLevel = level; }

    // Areas. Never null.
    TArea* AddArea(EAreaType type, TLogicStr name, const GPosQuat<float>& pose, const GVec3<float>& halfExtents);
    const TArea* FindArea(const TLogicStr& name, EAreaType type) const;
    TArea* FindArea(const TLogicStr& name);
    TArea* FindCollisionBox(const TLogicStr& name);
    const TArea* FindCoverArea(const TLogicStr& name) const;
    const TArea* FindPatrolArea(const TLogicStr& name) const;
    TArea* CheckPointInsideArea(const GVec3<float>& point, uint32_t typeMask);
    void CheckPointInsideAreas(const GVec3<float>& point, uint32_t typeMask, std::vector<const TArea*>& out);
    void GetSpawnAreas(std::vector<const TArea*>* out) const;

    // Paths. Points must be finite and each resampled segment need at most
    // kMaxSegmentPoints points; AddPath refuses (with a report) otherwise and
    // returns false.
    static constexpr uint32_t kMaxSegmentPoints = 65536;
    // All paths of a map together (reverse copies included) hold at most
    // this many points; a path past it is refused with a report.
    static constexpr uint32_t kMaxMapPathPoints = 1u << 22;
    bool AddPath(TLogicStr name, const std::vector<GVec3<float>>& points);
    void ConnectPaths();
    TPath* FindPath(TLogicStr name, EPathType kind);
    const TPath* FindPath(TLogicStr name, EPathType kind) const;
    static float CalculatePathLength(const TPath& path);

    // Covers.
    static ECoverType GetCoverType(TArea* area);
    static ECoverType GetCoverTypeByName(const TLogicStr& name);
    static const char* GetCoverNameByType(ECoverType type);
    // Shoot positions of a cover, found once by the level's ray traces
    // (entities ignored) and cached; 0 for null, a non-cover, or no level
    // and nothing cached.
    uint8_t GetCoverShootPosFlags(TArea* area);
    GVec3<float> GetCoverShootPosition(TArea* area, ECoverShootPosition position);
    bool IsCoverAreaAvailable(const TArea* area, const TLogicStr& entity) const;
    void MarkOccupiedArea(TArea* area, uint32_t ticks, const TLogicStr& entity);
    static void NotifyAIDeath(TArea* area, uint32_t tick);
    float GetDistanceBetweenCovers(uint32_t i, uint32_t j) const;
    // Sets the codes of the connections, relaxes routes until nothing
    // changes, then packs the table.
    static void FillDistances(TDistanceMap& map, const std::vector<TConnection>& connections);

    // Completes the map once parsing has finished: paths tied to areas, ally
    // areas, the cover distance map.
    void NotifyParsingFinished();
    void FindAllyCovers();
    void CalculateAllyCoversJumps();
    TAllyArea* FindAllyArea(const TArea* area);
    const TAllyArea* FindAllyArea(const TArea* area) const;
    static bool SortAllyAreaByDistance(const TAllyArea& a, const TAllyArea& b);
    TAllyArea* FindNearestAllyArea(const GVec3<float>& position);
    const TAllyArea* FindNearestAllyArea(const GVec3<float>& position) const;
    bool FindPathAllyAStar(const TAllyArea* start, const TAllyArea* goal, std::vector<const TArea*>* route) const;

    // Queries.
    bool FindNearestPath(const std::vector<TPath*>& paths, const GVec3<float>& position, TFindPathResult& result,
                         bool allPoints, bool forwardOnly) const;
    bool FindNearestPathToCover(const TLogicStr& entity, const GVec3<float>& position, TFindPathResult& result,
                                TArea** cover) const;
    bool FindNearestAllyPathToArea(const TArea* area, const GVec3<float>& position, TFindPathResult& result) const;
    // Only the lowest bit of flags counts: areas with an incoming path only.
    const TArea* FindNearestArea(GVec3<float> position, EAreaType type, int32_t flags) const;
    const TArea* FindNearestEnemyCoverArea(const TLogicStr& entity, const GVec3<float>& position,
                                           float* distanceSq) const;

    // Once per logic tick with the player's position.
    void Update(const GVec3<float>& playerPosition);

    // C4 charges and detonators, by area name (the first record of a name
    // unless said otherwise). States: 0 nothing planted, 1 planted, 2 ready
    // to fire, 3 detonated; 4 answers a name no C4 area bears.
    enum EC4AreaState : uint32_t {
        eC4Empty = 0,
        eC4Planted = 1,
        eC4Ready = 2,
        eC4Detonated = 3,
        eC4Unknown = 4,
    };
    void SetC4AreaEnabled(const TLogicStr& name, bool enabled);
    bool IsC4AreaEnabled(const TLogicStr& name) const;
    // Every C4 area of the name.
    void SetC4AreaState(const TLogicStr& name, uint32_t state);
    uint32_t GetC4AreaState(const TLogicStr& name) const;
    void SetDetonatorAreaEnabled(const TLogicStr& name, bool enabled);
    bool IsDetonatorAreaEnabled(const TLogicStr& name) const;
    bool IsDetonatorFired(const TLogicStr& name) const;
    // The detonator fired, its charges detonated.
    void DetonateC4(const TLogicStr& detonator);
    // Appends the names of the detonator's charges in link order.
    void GetC4DetonationAreas(const TLogicStr& detonator, std::vector<TLogicStr>& out) const;
    // Links each detonator "<base>Detonator" to the C4 areas named <base>
    // followed by digits only.
    void ConnectC4Areas();

    // Bullseyes: boxes scripted shooters aim at for a number of shots (0 or
    // less: unlimited) or ticks (0 or less: unlimited).
    void SetBullseyeActive(const TLogicStr& name, const std::vector<EWeaponClass>& weaponClasses,
                           const std::vector<TLogicStr>& shooters, int32_t ticks, int32_t shots);
    bool IsBullseyeActive(const TLogicStr& name) const;
    // The first active bullseye that redirects this shooter's weapon class,
    // or null. A listed shooter is redirected whatever its weapon.
    const TArea* GetAffectingBullseye(const TLogicStr& shooter, EWeaponClass weaponClass) const;
    void AddShotToBullseye(const TArea* area);

    // Death zones switch their logic-world box on and off; death-animation
    // areas name the animation a character dying inside plays.
    void SetDeathZoneEnabled(const TLogicStr& name, bool enabled);
    const TDeathAnimationArea* GetDeathArea(const GVec3<float>& point, const std::vector<TLogicStr>* unused) const;

    // Effect areas: the effect name is the text inside the name's last
    // brackets ("FX_Bridge_01(fire_big)" -> "fire_big", "FX_Door[smoke]" ->
    // "smoke"); empty without one.
    static TLogicStr GetFXName(const char* name);
    // Gives each trigger "<prefix><group>_<x>" the effect areas of the group
    // "FX_<group>" (names up to their last '_' outside parentheses).
    void ConnectFXAreas(std::deque<TFXTriggerArea>& triggers, const char* prefix);

    // Debug drawing through the first registered debug object (nothing
    // without one). Flag bits: 0 covers, 1 player covers, 2 triggers, 3
    // patrol, 4 spawn, 5 motor, 6 bullseye, 7 C4, 8 detonator, 9 death
    // animation, 10 checkpoint, 11 airstrike, 12 death zones, 13 the
    // player's ally area, 14 the player's cover (and its outgoing paths),
    // 16 area labels; 18..22 patrol, cover-to-cover, to-cover, ally and
    // vehicle paths; 23 collision boxes; 24 path names.
    void DrawDebug(int32_t flags, const GVec3<float>& viewer) const;
    // Flags from gDrawCollisions: 1 collision boxes only, 2 everything.
    void DrawDebug(const GVec3<float>& viewer) const;
    void DrawPaths(const std::vector<TPath*>& paths, const GVec4<float>& colour, bool names,
                   const GVec3<float>& viewer) const;
    void DrawDebugArea(const TArea& area, int32_t flags) const;
    // Spheres at the cover's shoot positions found so far (the front base
    // point before they are).
    void DrawDebugCoverShootPos(const TArea& area) const;

    // Read access for the level and its systems.
    const std::deque<TArea>& Areas() const { return mAreas; }
    std::deque<TArea>& Areas() { return mAreas; }
    const std::deque<TPath>& Paths() const { return mPaths; }
    const TAllyArea* GetPlayerAllyArea() const { return mPlayerAllyArea; }
    const TArea* GetPlayerCover() const { return mPlayerCover; }

private:
    void ConnectPaths(EAreaType type, const std::vector<TPath*>& paths);
    void ConnectVoidToCoverPaths();
    void CheckPaths(const std::vector<TPath*>& paths);
    TArea* NearestAreaOfType(uint32_t type, const GVec3<float>& point, float* distanceSq);
    std::vector<TPath*>* PathList(EPathType kind);
    const std::vector<TPath*>* PathList(EPathType kind) const;
    void BuildDistanceMap();
    // A shoot position of the cover for these flags.
    static GVec3<float> ShootPositionOf(const TArea& area, uint8_t flags, ECoverShootPosition position);

    // One A* node; its parent is an index into the node pool, -1 for none.
    struct TNode {
        const TAllyArea* ally = nullptr;
        int32_t parent = -1;
        float f = 0.0f;
        float h = 0.0f;
        float g = 0.0f;
        bool closed = false;
    };
    // The A* node pool and open heap, kept between searches so a search
    // allocates nothing once warm; the search keeps no other state. A heap
    // entry is an open node's estimate when pushed (its bits: estimates are
    // never negative, so the bits order as the numbers do) over its index.
    mutable std::vector<TNode> mAStarNodes;
    mutable std::vector<uint64_t> mAStarOpen;
    uint64_t mPathPoints = 0;
    mutable uint32_t mSearchStamp = 0;

public:
    TDistanceMap mDistanceMap;
    IEntityLevel* mLevel = nullptr;
    std::deque<TArea> mAreas;
    std::deque<TArea> mCollisionBoxes;
    std::deque<TArea> mDeathZones;
    std::deque<TPath> mPaths;
    std::vector<TPath*> mCoverToCoverPaths;
    std::vector<TPath*> mToCoverPaths;
    std::vector<TPath*> mPatrolPaths;
    std::vector<TPath*> mVehiclePaths;
    std::vector<TPath*> mAllyPaths;
    std::vector<TPath*> mRailPaths;
    std::vector<TOccupiedArea> mOccupiedAreas;
    std::vector<TBullseyeArea> mBullseyeAreas;
    std::deque<TAllyArea> mAllyAreas;
    TAllyArea* mPlayerAllyArea = nullptr;
    TArea* mPlayerCover = nullptr;
    std::deque<TC4ExplosiveArea> mC4Areas;
    std::deque<TC4DetonatorArea> mDetonatorAreas;
    std::vector<TArea*> mAirstrikeAreas;
    std::deque<TFXArea> mFXAreas;
    std::deque<TFXTriggerArea> mFXTriggerAreas;
    std::deque<TFXTriggerArea> mFXLogicTriggerAreas;
    std::deque<TDeathAnimationArea> mDeathAnimationAreas;
};

}  // namespace GR4
}  // namespace vdl
