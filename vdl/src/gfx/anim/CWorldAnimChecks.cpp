// The world's animation checks: whether an animation fits a hierarchy
// resource, and whether two animations give the same output.
#include "gfx/CWorld.h"

#include <cstring>

#include "anm/CAnimPlayer.h"
#include "anm/CAnimRes.h"
#include "anm/anmHeadChunk.h"
#include "gfx/gfxGID.h"
#include "krt/dbg/Notify.h"
#include "krt/ptable/CPropDef.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/ptable/CPropTypeBuilder.h"

namespace vdl {
namespace gfx {

namespace {

// Dictionaries and chunks one check visits at most: resources shared through
// references would otherwise be walked once per path.
constexpr uint32_t kCheckBudget = 65536;

// Walks a hierarchy resource and an animation's chunks side by side. The budget is shared by both
// directions, and tooDeep limits the notice to one per check.
struct TCheckWalk {
    uint32_t budget = kCheckBudget;
    bool tooDeep = false;

    // Counts one visit at `depth`; false (reported once) past the bounds.
    bool Enter(unsigned depth, const res::CResLock& where) {
        if (depth < CScnFrame::kMaxResourceDepth && budget > 0) {
            --budget;
            return true;
        }
        if (!tooDeep) {
            VDL_NOTIFY(krt::dbg::LIB_GFX,
                       "CWorld::CheckAnimation: \"%s\" nests deeper than %u levels or too widely; the check fails",
                       where.GetRes() != nullptr ? where.GetRes()->GetSourceInfo() : "", CScnFrame::kMaxResourceDepth);
        }
        tooDeep = true;
        return false;
    }

    // Every hierarchy entry with a same-named chunk among `chunk`'s siblings
    // descends into both.
    bool ResToAnm(const res::CResLock& childs, const anmHeadChunk& chunk, unsigned depth) {
        // A branch that ends on either side counts as passed. Names without a partner are skipped
        // too, so false can only come from Enter.
        if (childs.Type() != res::eDict || chunk.IsEmpty()) return true;
        if (!Enter(depth, childs)) return false;
        for (uint32_t i = 0; i < childs.Size(); ++i) {
            const anmHeadChunk found = chunk.FindSibling(childs.DictKey(i).AsStrId(CScnFrame::TName()));
            if (found.IsEmpty()) continue;
            // Both sides go down one level together, which keeps the depth valid for either of
            // them.
            if (!ResToAnm(childs.DictVal(i)(Id(gid_Childs)), found.FirstChild(), depth + 1)) return false;
        }
        return true;
    }

    // Every chunk from `chunk` on with a same-named hierarchy entry descends
    // into both.
    bool AnmToRes(anmHeadChunk chunk, const res::CResLock& childs, unsigned depth) {
        if (childs.Type() != res::eDict || chunk.IsEmpty()) return true;
        if (!Enter(depth, childs)) return false;
        for (; !chunk.IsEmpty(); chunk = chunk.NextSibling()) {
            // Each chunk costs a visit on top of the one for its level, so three siblings use up
            // four. This bounds long sibling chains, which depth alone would not.
            if (!Enter(depth, childs)) return false;
            const res::CResLock entry = childs(chunk.GetName());
            if (!entry.IsOk()) continue;
            if (!AnmToRes(chunk.FirstChild(), entry(Id(gid_Childs)), depth + 1)) return false;
        }
        return true;
    }
};

// Accepts the value and the pointer form of the type, as tables can hold either.
bool IsVec3(const CPropType* type) {
    return type == CPropTypeBuilder<GVec3<float> >::Type() || type == CPropTypeBuilder<GVec3<float> >::PointerType();
}

bool IsQuat(const CPropType* type) {
    using TQuatF = numeric::TQuaternion<float>;
    return type == CPropTypeBuilder<TQuatF>::Type() || type == CPropTypeBuilder<TQuatF>::PointerType();
}

// Two null pointers are equal, one null is not. Values are compared as floats, not as bytes: 0
// equals -0, and a NaN differs even from itself.
bool SameFloats(const void* a, const void* b, unsigned count) {
    if (a == nullptr || b == nullptr) return a == b;
    for (unsigned i = 0; i < count; ++i) {
        float x, y;
        std::memcpy(&x, static_cast<const float*>(a) + i, sizeof x);
        std::memcpy(&y, static_cast<const float*>(b) + i, sizeof y);
        if (!(x == y)) return false;
    }
    return true;
}

}  // namespace

// Brings both sides to the same starting level and then walks them in each direction. Missing
// resources, a resource that is not an animation and an empty head all fail early.
bool CWorld::CheckAnimation(const res::CResRef& hierarchy, const res::CResRef& animation) const {
    if (hierarchy.GetRes() == nullptr || animation.GetRes() == nullptr) return false;
    if (anm::AsAnimRes(animation.GetRes()) == nullptr) return false;
    const anmHeadChunk head{res::CResLock(animation)};
    if (head.IsEmpty()) return false;
    const bool character = head.IsCharacter();
    anmHeadChunk chunk = head.FirstChild();
    // A character animation has one more level above its bones, matched by the step into inner
    // below.
    if (character) chunk = chunk.FirstChild();

    const res::CResLock lock(hierarchy);
    const res::CResLock scene = lock(Id(gid_Scene));
    // A resource without a scene entry is taken to be the dictionary of children itself.
    res::CResLock childs = scene.IsOk() ? scene(Id(gid_Childs)) : lock;
    bool skeletal = false;
    // A skeleton is recognised by shape: exactly one child, which itself has exactly one child,
    // named gid_Skeleton. A second entry at either level makes it an ordinary hierarchy.
    if (childs.Type() == res::eDict && childs.Size() == 1) {
        const res::CResLock inner = childs.DictVal(0)(Id(gid_Childs));
        if (inner.Type() == res::eDict && inner.Size() == 1 &&
            inner.DictKey(0).AsStrId(TName()) == Id(gid_Skeleton)) {
            skeletal = true;
            childs = inner;
        }
    }
    // A character animation needs a skeleton, and a skeleton accepts no other kind.
    if (character != skeletal) return false;
    TCheckWalk walk;
    // The second walk runs only if the first passed, and it has only the visits the first one left
    // over.
    return walk.ResToAnm(childs, chunk, 0) && walk.AnmToRes(chunk, childs, 0);
}

// Plays both animations with the same settings and compares their output sample by sample, so
// differences in how they are stored do not count. With zero samples on both sides no table is
// compared and the result is true.
bool CWorld::CompareAnimations(const res::CResRef& a, const res::CResRef& b) const {
    anmSourceInfo source;
    source.start = 0.0f;
    source.speed = 1.0f;
    source.loop = true;
    source.smooth = true;
    anmPlayer first(a, source);
    anmPlayer second(b, source);
    const int samples = first.GetAnimState().GetNumSamples();
    if (samples != second.GetAnimState().GetNumSamples()) return false;
    // A header may claim billions of samples over a few constant tracks; past
    // this bound (over half an hour at 30 samples a second) the animations are
    // reported and not called equal.
    constexpr int kMaxComparedSamples = 1 << 16;
    // Exactly 65536 samples are still compared; 65537 are not.
    if (samples > kMaxComparedSamples) {
        VDL_NOTIFY(krt::dbg::LIB_GFX, "CWorld::CompareAnimations: %d samples, more than %d; not compared", samples,
                   kMaxComparedSamples);
        return false;
    }
    for (int i = 0; i < samples; ++i) {
        // Both players must stand on the same sample before their tables are compared.
        first.SetToSample(float(i));
        second.SetToSample(float(i));
        if (!CompareAnimTables(first.GetOutput(), second.GetOutput())) return false;
    }
    return true;
}

// Entries are matched by position, so the same properties in another order count as different. A
// missing table equals an empty one.
bool CWorld::CompareAnimTables(const CPropTableConst& a, const CPropTableConst& b) const {
    const uint32_t count = a.HasTable() ? a.GetSize() : 0u;
    if (count != (b.HasTable() ? b.GetSize() : 0u)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t id = a.GetTable()->entry(i).mId;
        if (id != b.GetTable()->entry(i).mId) return false;
        const TName& name = CPropDef::mHolder->GetName(id);
        const CPropType* type = a.GetType(i);
        // Only positions and rotations, under either of their two names, have their values
        // compared. For any other entry a matching id is enough.
        if ((name == Id(gid_Positions) || name == Id(gid_BonePos)) && IsVec3(type)) {
            if (!SameFloats(a.GetValuePtr(i), b.GetValuePtr(i), 3)) return false;
        } else if ((name == Id(gid_Rotations) || name == Id(gid_BoneRot)) && IsQuat(type)) {
            if (!SameFloats(a.GetValuePtr(i), b.GetValuePtr(i), 4)) return false;
        }
    }
    return true;
}

}  // namespace gfx

// Without a world the answer is false, the same as for a failed check.
bool gfxWorld::CheckAnimation(const res::CResRef& hierarchy, const res::CResRef& animation) const {
    return mWorld && mWorld->CheckAnimation(hierarchy, animation);
}

bool gfxWorld::CompareAnimations(const res::CResRef& a, const res::CResRef& b) const {
    return mWorld && mWorld->CompareAnimations(a, b);
}

}  // namespace vdl
