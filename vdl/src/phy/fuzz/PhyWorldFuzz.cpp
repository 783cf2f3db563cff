// Bytes as world operations: geoms created, moved, disabled, re-flagged and
// destroyed; systems added and removed, their bodies coming and going; overlap
// passes in between. A recording system checks what the world tells it: every
// value it gets back is one it handed out and has not seen vanish, every other
// entity is alive, and a pair vanishes at most once.
//
// Input: a list of (op, arg) byte pairs, at most 256 operations.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

#include "phy/CUniverse.h"
#include "phy/phyAPI.h"

namespace {

using namespace vdl;
using namespace vdl::phy;
using Vec = GVec3<float>;

// Points at a local of LLVMFuzzerTestOneInput. The constructor and destructor of RecordingSystem
// dereference it, so it must be set before the first system is built and stay set while one can
// still be destroyed or notified.
std::set<const IEntity*>* gLive = nullptr;

void Check(bool ok) {
    // abort rather than assert, so the check also holds in a build with NDEBUG.
    if (!ok) std::abort();
}

class FuzzBody : public IEntity {
public:
    int GetEntityType() const override { return eRigid; }
    uintptr_t GetUID() const override { return reinterpret_cast<uintptr_t>(this); }
    bool IsEnabled() const override { return true; }
};

class RecordingSystem : public ISystem {
public:
    RecordingSystem(int type, Vec at) : mType(type), mAt(at) {
        // The address of this record is both the system's UID and its two group values, so the
        // record has to exist before the groups are filled in.
        mWeak = new GWeakObj<IEntity>();
        mWeak->mObject = this;
        mWeak->AddRef();
        mCOP.mCollisionGroup = mCOP.mIntersectionGroup = reinterpret_cast<uintptr_t>(mWeak);
        gLive->insert(this);
    }
    ~RecordingSystem() override {
        // The bodies are unlisted while mBodies still owns them, since members are destroyed only
        // after this block ends. Clearing mObject before Release lets other holders of the record
        // see that the system is gone.
        gLive->erase(this);
        for (auto& b : mBodies) gLive->erase(b.get());
        mWeak->mObject = nullptr;
        mWeak->Release();
    }
    int GetEntityType() const override { return mType; }
    uintptr_t GetUID() const override { return reinterpret_cast<uintptr_t>(mWeak); }
    bool IsEnabled() const override { return true; }
    unsigned GetPriority() const override { return mPriority; }
    void* Notify_NewExt(IEntity* other) override {
        Check(other == nullptr || gLive->count(other) == 1);
        // Counting up from 1 keeps the value non-null and never repeats one within a system, so a
        // value from an ended pair cannot pass for a later one.
        void* ext = reinterpret_cast<void*>(++mNext);
        mOpen.insert(ext);
        return ext;
    }
    void Notify_PersistentExt(IEntity* other, void* ext) override {
        Check(other == nullptr || gLive->count(other) == 1);
        Check(mOpen.count(ext) == 1);
    }
    void Notify_VanishedExt(IEntity* other, void* ext) override {
        Check(other == nullptr || gLive->count(other) == 1);
        // erase returns 0 for a value that was not handed out or has already vanished, and either
        // case aborts.
        Check(mOpen.erase(ext) == 1);
    }
    void SetGravity(const Vec&) override {}
    void UpdateStep(float) override {}
    void SingleStep() override {}
    void ComputeBV(col::TSimpleBV3& out) const override {
        col::GSphere<3u> s;
        s.mCenter = mAt;
        s.mRadius = 2.0f;
        out = col::TSimpleBV3(s);
    }
    unsigned GetNumRigids() const override { return unsigned(mBodies.size()); }
    IEntity* GetRigid(unsigned i) const override { return mBodies[i].get(); }

    int mType;
    Vec mAt;
    GWeakObj<IEntity>* mWeak;
    unsigned mPriority = 0;
    uintptr_t mNext = 0;
    std::set<void*> mOpen;
    std::vector<std::unique_ptr<FuzzBody>> mBodies;
};

// Packs a grid point into the low bits: x is 0 to 7, y is 0 to 3, z is the rest. 43 gives (3, 1,
// 1). A plain byte keeps z below 8, while the move operation passes up to 255 * 7 = 1785, which
// gives (1, 3, 55).
Vec PosOf(uint32_t arg) { return Vec(float(arg & 7), float((arg >> 3) & 3), float(arg >> 5)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!phyAPI::IsOk()) phyAPI::Init(nullptr);
    std::set<const IEntity*> live;
    gLive = &live;
    phyUniverse::TParams params;
    // The first byte is spent on the broad phase choice, so operations start at index 1. Empty
    // input takes type 0.
    params.broadPhaseType = size > 0 ? data[0] & 1u : 0u;
    phyUniverse world = phyAPI::CreateUniverse(params);
    CUniverse* w = phyUniverse::GetImp(world);
    std::vector<phyGeom> geoms;
    std::vector<RecordingSystem*> systems;
    const GPosQuat<float> id = GPosQuat<float>::Identity();
    // i runs over 1, 3, ... 511, which is 256 pairs; a last byte without a partner is ignored.
    for (size_t i = 1; i + 1 < size && i < 513; i += 2) {
        const uint32_t op = data[i] % 9, arg = data[i + 1];
        const size_t nGeoms = geoms.size(), nSystems = systems.size();
        switch (op) {
            case 0: {
                // Radius, position and flags share the bits of arg. 197 gives radius 1.5, position
                // (5, 0, 6) and flags 3.
                phyGeom g = world.CreateGeomSphere(0.5f + float(arg & 3), GPosQuat<float>(PosOf(arg), id.mQuat), id,
                                                   int(arg >> 6));
                live.insert(phyGeom::GetImp(g));
                geoms.push_back(g);
                break;
            }
            case 1:
                if (nGeoms > 0) {
                    phyGeom& g = geoms[arg % nGeoms];
                    if (g.IsOk()) {
                        // Unlisted before Destroy, so a notification that names the geom during
                        // its own destruction aborts too. The handle stays in geoms, which is why
                        // the geom operations test IsOk first.
                        live.erase(phyGeom::GetImp(g));
                        phyGeom(g).Destroy();
                    }
                }
                break;
            case 2:
                if (nGeoms > 0 && geoms[arg % nGeoms].IsOk()) {
                    geoms[arg % nGeoms].MovePQ(GPosQuat<float>(PosOf(arg * 7u), id.mQuat), 0.1f);
                }
                break;
            case 3:
                if (nGeoms > 0 && geoms[arg % nGeoms].IsOk()) {
                    phyGeom& g = geoms[arg % nGeoms];
                    g.SetEnabled(!g.IsEnabled());
                }
                break;
            case 4:
                if (nGeoms > 0 && geoms[arg % nGeoms].IsOk()) geoms[arg % nGeoms].SetFlags(int(arg >> 6));
                break;
            case 5: {
                auto* s = new RecordingSystem((arg & 1) != 0 ? IEntity::eParticleSystem : IEntity::eRigidSystem,
                                              PosOf(arg));
                s->mPriority = arg >> 5;
                w->AddEntity(s);
                systems.push_back(s);
                break;
            }
            case 6:
                if (nSystems > 0) {
                    RecordingSystem* s = systems[arg % nSystems];
                    systems.erase(systems.begin() + std::ptrdiff_t(arg % nSystems));
                    // The system is still listed as live here, so other systems may be told about
                    // it while it leaves. The delete has to follow, once the world has let go of
                    // the pointer.
                    w->RemoveEntity(s);
                    delete s;
                }
                break;
            case 7:
                if (nSystems > 0) {
                    RecordingSystem* s = systems[arg % nSystems];
                    // The high bit removes the last body. With no body to remove it falls through
                    // to adding one, up to eight. The world is not called; it can learn of the
                    // change through GetNumRigids and GetRigid.
                    if ((arg & 0x80) != 0 && !s->mBodies.empty()) {
                        live.erase(s->mBodies.back().get());
                        s->mBodies.pop_back();
                    } else if (s->mBodies.size() < 8) {
                        s->mBodies.emplace_back(new FuzzBody());
                        live.insert(s->mBodies.back().get());
                    }
                }
                break;
            default:
                world.UpdateStep(1.0f / 64.0f);
                break;
        }
    }
    // Gives input without any step operation some overlap passes, and lets the last changes settle
    // before teardown.
    for (int pass = 0; pass < 3; ++pass) world.UpdateStep(1.0f / 64.0f);
    world.Destroy();
    // Reset only after Destroy, because notifications and destructors during teardown would still
    // read the set.
    gLive = nullptr;
    return 0;
}
