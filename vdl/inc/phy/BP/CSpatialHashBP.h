// Spatial-hash broad phase: a uniform grid of cells repeating without end
// (cell coordinates wrap per axis). Small proxies live in the cell of their
// box centre; big proxies are tested against the cells they cover; huge ones
// against the used cells whose contents they overlap. Ray walks visit the
// big and huge proxies first, then the grid slice by slice along one axis.
// A persistent all-pairs test replays what resting proxies met: a cell (in
// the per-proxy search, a small kind-1 proxy) whose neighbourhood kept its
// proxies and boxes since its last search reports its candidate pairs again
// instead of searching, so frozen and static proxies cost a report each.
#pragma once

#include <cstdint>
#include <vector>

#include "phy/BP/BroadPhase.h"

namespace vdl {
namespace phy {
namespace bp {

// Cells per axis trunc(extent / wanted cell * scale), at least 1; cell size
// extent / cells.
void Fit_SpatialHash_To_Extents(const col::TVec3& extents, const col::TVec3& wantedCell, const col::TVec3& scale,
                                unsigned* counts, col::TVec3& cellSize);

class CSpatialHashBP : public IBroadPhase {
public:
    struct TCoord {
        int32_t v[3];
        bool operator==(const TCoord& o) const { return v[0] == o.v[0] && v[1] == o.v[1] && v[2] == o.v[2]; }
    };
    static constexpr uint32_t kNoCell = 0xFFFFFFFFu;

    // A search's candidate pairs (kinds that meet, boxes touching), in the
    // order it met them: a run of mCandidates, valid while `generation` is
    // mReplayGeneration.
    struct TReplay {
        uint32_t first = 0;
        uint32_t count = 0;
        uint32_t generation = 0;
    };

    struct TSpecificProxy : TProxy {
        col::GAABB<3u> mBox;
        TCoord mCellCoord{{0, 0, 0}};
        uint32_t mCell = kNoCell;
        int32_t mSlot = -1;
        TReplay mReplay;  // its search, in the per-proxy search
        uint16_t mId = 0;
        uint16_t mPrev = 0;
        uint16_t mNext = 0;
    };

    struct TCell {
        uint32_t mFirst;
        uint32_t mCount;
        uint32_t mKinds;  // OR of the kind bits (1, 2) of the cell's proxies
        TReplay mReplay;  // the cell's search, in the cell-by-cell search
    };

    class TRayCastIterator : public IRayCastIterator {
    public:
        void _Begin() override;
        TProxy* _Next() override;

        CSpatialHashBP* mBP = nullptr;
        int32_t mMask = 0;
        int32_t mState = 0;  // 1 big and huge proxies, 4 cells, 0 finished
        TSpecificProxy** mCursor = nullptr;
        TSpecificProxy** mEnd = nullptr;
        int32_t mAxis = 0;
        float mSliceLength = 0.0f;
        float mSliceEpsilon = 0.0f;
        col::TVec3 mMargin;
        float mSliceStart = 0.0f;
        float mSliceEnd = -1.0f;
        int32_t mNumListed = 0;
        int32_t mListIndex = 0;
        std::vector<TCoord> mList;

    private:
        bool Accept(TSpecificProxy* p) const;
        bool SlabHit(const TSpecificProxy* p) const;
        void FirstSlice();
        bool NextSlice();
        void GatherCellsInSlice(const col::TVec3& p0, const col::TVec3& p1);
        void OpenListed();
    };

    CSpatialHashBP(unsigned capacity, const unsigned* cellCounts, const col::TVec3& cellSize);

    TProxyId Add(void* object, void* userData, const col::TSimpleBV3& volume, int flags) override;
    void Set(TProxyId id, const col::TSimpleBV3& volume) override;
    void Remove(TProxyId id) override;
    void* GetObject(TProxyId id) const override;
    TProxyId GetProxyId(void* object) const override;
    void Clear() override;
    int RemoveProxies(int mask) override;
    void Update() override;
    int TestAll(TPairTable* table, TPairFilter filter, int flags) override;
    int TestSingle(TProxy* outside, const col::TSimpleBV3& volume, TPairTable* table, TPairFilter filter,
                   int flags) override;
    IRayCastIterator* GetRCI() const override { return const_cast<TRayCastIterator*>(&mRCI); }
    // Refit (fraction, 3.0, 0.1, (32, 32, 1) cells at most).
    void Optimize(float fraction, int unused) override;
    // Each proxy's box (a huge one with a line up), then the grid's three planes.
    void DrawDebug(krt::dbg::IGuiDebugObj* obj, const GVec4<float>& colour) const override;
    // Retunes the grid to the proxies' typical size: per axis, a window of
    // similar extents grown from the median (deviation below `tolerance`, at
    // least fraction x count values); cell size = the window's largest extent
    // x (1 + margin); cells to cover the proxies' union, within `maxCells`.
    void Refit(float fraction, float tolerance, float margin, const int* maxCells, int unused, unsigned* countsOut,
               unsigned* cellsOut, col::TVec3& sizeOut);

    void InitSH(const unsigned* cellCounts, const col::TVec3& cellSize);
    int32_t CellCoord(float v, unsigned axis) const;
    uint32_t Wrap(int32_t c, unsigned axis) const;
    uint32_t CellIndex(const TCoord& c) const;
    int ComputeHugeOrBigFlags(const col::GAABB<3u>& box) const;
    void RecomputeClusters();
    void RebuildSH();

    int32_t mStamp = 0;
    GDynamicIterablePool<TSpecificProxy, 5> mProxies;
    int32_t mCount = 0;
    col::TVec3 mCellSize;
    col::TVec3 mInvCellSize;
    int32_t mNumCells[3] = {1, 1, 1};
    int32_t mNyNz = 1;
    col::TVec3 mHalfCellSize;
    col::TVec3 mGridExtent;
    bool mRebuild = true;
    int32_t mTotalCells = 1;
    std::vector<TCell> mCells;
    std::vector<TSpecificProxy*> mSlots;
    int32_t mNumUsedCells = 0;
    std::vector<uint32_t> mUsedCells;
    bool mDirty = true;
    // Not hashed, hashed, big kind 2, big kind 1, small kind 2, small kind 1,
    // huge kind 2, huge kind 1.
    int32_t mGroupCounts[8] = {};
    std::vector<TSpecificProxy*> mCluster;
    TRayCastIterator mRCI;
    // Replays of persistent all-pairs tests with the flags first seen (the
    // filter must be a pure function of the two objects); false searches always.
    bool mReplayEnabled = true;
    struct TCandidate {
        TSpecificProxy* a;
        TSpecificProxy* b;
        TPair* pair;  // the table's record of the pair when last reported, or null
    };
    std::vector<TCandidate> mCandidates;
    uint32_t mReplayGeneration = 1;
    // False: every ForgetReplaysAround walks its cells (same results, slower).
    bool mForgetOnce = true;
    // Per cell, the epoch in which ForgetReplaysAround last cleared the cells
    // around a coordinate of that cell, and the coordinate, with their
    // proxies. An epoch ends with each record made and with ForgetReplays:
    // until then those cells and proxies keep no replay, and a proxy that
    // joins them comes through Set, which clears its own. Made on the first
    // such walk of a grid.
    struct TForgotten {
        uint32_t epoch = 0;
        TCoord coord{{0, 0, 0}};
    };
    std::vector<TForgotten> mForgotten;
    uint32_t mForgetEpoch = 1;
    int32_t mReplayFlags = -1;
    uint32_t mReplayTable = 0;  // serial of the table the records' pairs belong to

protected:
    // `denseCell`: the member count from which the all-pairs test meets a
    // cell's members only with the boxes near each (the same pairs in the
    // same order as the plain loops, which a count never reached keeps).
    CSpatialHashBP(unsigned capacity, const unsigned* cellCounts, const col::TVec3& cellSize, uint32_t denseCell);

private:
    static constexpr uint32_t kDenseCell = 32;
    const uint32_t mDenseCell;

    // Every replay ends (the grid, the groups or a huge proxy changed).
    void ForgetReplays();
    // The replays that may meet a proxy of cell `c` end.
    void ForgetReplaysAround(const TCoord& c);
    void EndForgetEpoch();
    bool Replays(const TReplay& r) const { return mReplaying && r.generation == mReplayGeneration; }
    int Replay(const TReplay& r);
    void BeginRecord(TReplay& r);
    void EndRecord(TReplay& r);
    void BringUpToDate();
    bool AddProxyToSH(TSpecificProxy* p);
    bool RemoveProxyFromSH(TSpecificProxy* p);
    bool UpdateProxyInSH(TSpecificProxy* p);
    void RecomputeCellFlags(uint32_t cell);
    TCoord CoordOf(const col::TVec3& p) const;
    // The triples of the cells within half a cell of the box.
    void CellsAround(const col::GAABB<3u>& box, std::vector<TCoord>& out) const;
    // The proxies of coordinate `c`, whose cell is mCells[index] (CellIndex(c)).
    template <class TVisit>
    void ProxiesOf(const TCoord& c, uint32_t index, TVisit visit);
    int PairTest(TSpecificProxy* p, TSpecificProxy* q, int within, int cross);
    int TestSmallIntVsSpatialHash(TSpecificProxy* p, int within, int cross);
    int TestBigVsSpatialHash(TSpecificProxy* p, int within, int cross);
    int TestVsCells(TSpecificProxy* p, int within, int cross, bool onceEach);

    // A dense cell's members bucketed by box centre on a finer x-y grid over
    // their union: a box lists the members whose boxes may touch it, in
    // member order, so that the pairs come in the order of a plain loop.
    struct TSubGrid {
        float origin[2] = {0.0f, 0.0f};
        float inv[2] = {1.0f, 1.0f};
        float reach[2] = {0.0f, 0.0f};  // the members' largest half extent
        int32_t n[2] = {1, 1};
        std::vector<uint32_t> start;  // per bucket, its first item; one more at the end
        std::vector<uint32_t> items;  // member indices by bucket, rising within each
        std::vector<uint32_t> hits;
    };
    bool BuildSubGrid(TSpecificProxy* const* members, uint32_t count, const col::GAABB<3u>& bounds);
    int32_t SubIndex(float v, unsigned axis) const;
    // Member indices, rising, of every member whose box may touch `box`.
    const std::vector<uint32_t>& MembersNear(const col::GAABB<3u>& box);
    TSubGrid mSub;

    TPairTable* mTable = nullptr;
    TPairFilter mFilter = nullptr;
    bool mPersistent = false;
    bool mReplaying = false;  // this test replays and records
    bool mRecording = false;  // PairTest records its candidates
    size_t mLiveCandidates = 0;  // replayed or recorded by the last test
    std::vector<TCoord> mCoordList;
    std::vector<TCoord> mProxyCells;
    std::vector<uint16_t> mWalk;
    friend class TRayCastIterator;
};

}  // namespace bp
}  // namespace phy
}  // namespace vdl
