#include "gfx/CScnFrame.h"

#include <cmath>

#include "gfx/CDbgRecords.h"
#include "gfx/CHierarchyNode.h"
#include "gfx/CScene.h"
#include "gfx/CScnGrp.h"
#include "gfx/CSpatialMgr.h"
#include "gfx/CWorld.h"
#include "gfx/gfxGID.h"
#include "krt/dbg/Notify.h"
#include "res/CResLock.h"

namespace vdl {
namespace gfx {

namespace {

using TQuat = numeric::TQuaternion<float>;

struct TResTransform {
    GVec3<float> pos;
    TQuat rot = TQuat::Identity();
    GVec3<float> scale = GVec3<float>(1.0f, 1.0f, 1.0f);
    // rot.ToMat3x3(); the identity's is the unit matrix, bit for bit.
    GMat3x3<float> mat = GMat3x3<float>::Identity();
};

// Transform of a node's "Properties" dictionary: "Position", "Rotation"
// (normalised; a zero or non-finite quaternion reads as the identity) and
// "Scale", each the value DictFind gives for its key. Missing keys keep the
// identity, zero position and unit scale.
TResTransform GetTransformFromProps(const res::CResLock& props) {
    TResTransform t;
    if (!props.IsOk()) return t;
    const res::CRes* const res = props.GetRes();
    const res::CResData* const cell = props.GetCell();
    const res::CResData* const pos = cell->DictFind(res, Id(gid_Position));
    if (pos != nullptr) t.pos = res::CResLock(res, pos).AsVec3(GVec3<float>());
    const res::CResData* const rot = cell->DictFind(res, Id(gid_Rotation));
    if (rot != nullptr) {
        const TQuat q = res::CResLock(res, rot).AsVec4(TQuat(0, 0, 0, 0));
        const float len = std::sqrt(q.LengthSquared());
        if (len > 0.0f && std::isfinite(len)) {
            // Through the rotation matrix, as the node's reference transform is kept.
            t.rot = TQuat::FromRotation(TQuat(q.x / len, q.y / len, q.z / len, q.w / len).ToMat3x3());
            t.mat = t.rot.ToMat3x3();
        }
    }
    const res::CResData* const scale = cell->DictFind(res, Id(gid_Scale));
    if (scale != nullptr) t.scale = res::CResLock(res, scale).AsVec3(GVec3<float>());
    return t;
}

// The same, from the node dictionary itself.
TResTransform GetTransformFromRef(const res::CResLock& dict) { return GetTransformFromProps(dict(Id(gid_Properties))); }

void PlaceFromResource(CHierarchyNode* node, const TResTransform& t) {
    node->mScale = t.scale;
    node->mRefRot = t.rot;
    node->mRefTransform = CHierarchyNode::TAffine(t.mat, t.pos);
    node->SetLocal(t.pos, t.rot);
}

// Nesting of the descriptions being created, through kinds and bare nodes
// alike (a kind's Init creates its children again). Main thread only.
unsigned gCreateDepth = 0;
// Children created since the outermost CreateChilds began: references may
// share one description many times over, so depth alone does not bound it.
uint32_t gCreateCount = 0;
bool gDepthReported = false;

struct TDepthGuard {
    TDepthGuard() { ++gCreateDepth; }
    ~TDepthGuard() { --gCreateDepth; }
};

const char* SourceOf(const res::CResLock& lock) {
    return lock.GetRes() != nullptr ? lock.GetRes()->GetSourceInfo() : "";
}

}  // namespace

// The node's destructor clears its frame before unlinking, so destroying it
// drops no reference on this frame. A linked node (plain frames only) stays.
// A plain frame is counted by its handles alone: when the last one goes while
// its node lies in a scene, the frame leaves that scene's index here, which
// would otherwise hand the freed frame to the next query.
CScnFrame::~CScnFrame() {
    if (mSpatialItem != nullptr && mNode != nullptr) {
        const CScnGrp* group = CScnGrp::FindSceneGroup(mNode);
        if (group != nullptr && group->GetScene() != nullptr && group->GetScene()->GetSpatialMgr() != nullptr) {
            group->GetScene()->GetSpatialMgr()->UnregisterFrame(this);
        }
    }
    CHierarchyNode* node = mNode;
    mNode = nullptr;
    if (node != nullptr) {
        node->mFrame = nullptr;
        if (node->mParent == nullptr) delete node;
    }
    // Debug views are rare: no call without one.
    if (mDbgInspector != nullptr) DestroyDbgInspector();
    if (mDbgInfo != nullptr) DestroyDbgInfo();
    mWorld = nullptr;
}

CFrameDbgInfo* CScnFrame::CreateDbgInfo() {
    if (mDbgInfo == nullptr) {
        mDbgInfo = new CFrameDbgInfo();
        mDbgInfo->AddRef();
        mDbgInfo->Init(this);
    }
    return mDbgInfo;
}

void CScnFrame::DestroyDbgInfo() {
    CFrameDbgInfo* info = mDbgInfo;
    if (info == nullptr) return;
    mDbgInfo = nullptr;
    info->End();
    info->Release();
}

CFrameDbgInspector* CScnFrame::CreateDbgInspector() {
    if (mDbgInspector == nullptr) mDbgInspector = new CFrameDbgInspector();
    mDbgInspector->Init(this);
    return mDbgInspector;
}

void CScnFrame::DestroyDbgInspector() {
    delete mDbgInspector;
    mDbgInspector = nullptr;
}

void CScnFrame::DeleteMe() {
    if (mWorld != nullptr) {
        mWorld->Delete(this);
        return;
    }
    CRefCount::DeleteMe();
}

bool CScnFrame::Init(const TName& name, CHierarchyNode* node) {
    if (mNode != nullptr && mNode != node) {
        mNode->mFrame = nullptr;
        delete mNode;
    }
    mName = name;
    mNode = node;
    return node != nullptr;
}

bool CScnFrame::Init(const TName& name, const res::CResLock& lock, CHierarchyNode* node, CWorld* world, bool flag) {
    return Init(name, lock, lock(Id(gid_Properties)), node, world, flag);
}

bool CScnFrame::Init(const TName& name, const res::CResLock& lock, const res::CResLock& properties,
                     CHierarchyNode* node, CWorld* world, bool flag) {
    if (mNode != nullptr && mNode != node) {
        mNode->mFrame = nullptr;
        delete mNode;
    }
    mName = name;
    mNode = node;
    mWorld = world;
    if (mNode != nullptr) PlaceFromResource(mNode, GetTransformFromProps(properties));
    CreateChilds(lock, mNode, flag);
    return true;
}

void CScnFrame::CreateChilds(const res::CResLock& lock, CHierarchyNode* parent, bool flag) {
    const res::CResLock childs = lock(Id(gid_Childs));
    if (!childs.IsOk()) return;
    if (gCreateDepth == 0) {
        gCreateCount = 0;
        gDepthReported = false;
    }
    if (gCreateDepth >= kMaxResourceDepth) {
        if (!gDepthReported) {  // reported once per creation
            VDL_ASSERT_MSG(krt::dbg::LIB_GFX, gCreateDepth < kMaxResourceDepth,
                           "CScnFrame::CreateChilds: \"%s\" nests deeper than %u levels; the rest is left out",
                           SourceOf(lock), kMaxResourceDepth);
            gDepthReported = true;
        }
        return;
    }
    const TDepthGuard guard;
    const uint32_t count = childs.Size();
    for (uint32_t i = 0; i < count; ++i) {
        const res::CResLock value = childs.DictVal(i);
        if (!value.IsOk()) continue;
        if (gCreateCount >= kMaxResourceNodes) {
            if (gCreateCount == kMaxResourceNodes) {  // reported once per creation
                VDL_ASSERT_MSG(krt::dbg::LIB_GFX, gCreateCount < kMaxResourceNodes,
                               "CScnFrame::CreateChilds: \"%s\" makes more than %u nodes; the rest is left out",
                               SourceOf(lock), kMaxResourceNodes);
                ++gCreateCount;
            }
            return;
        }
        ++gCreateCount;
        const TName key = childs.DictKey(i).AsStrId(TName());
        if (mWorld != nullptr && mWorld->CreateEntity(key, value, parent, flag) != nullptr) continue;
        auto* bare = new CHierarchyNode(nullptr, key, nullptr);
        const TResTransform t = GetTransformFromRef(value);
        if (parent != nullptr) parent->Link(bare);
        PlaceFromResource(bare, t);
        CreateChilds(value, bare, flag);
        if (parent == nullptr) delete bare;  // nothing would own it
    }
}

void CScnFrame::ResetFromRes(const res::CResLock& lock) {
    if (mNode == nullptr) return;
    res::CResLock childs = lock;
    const res::CResLock scene = lock(Id(gid_Scene));
    if (scene.IsOk()) childs = scene(Id(gid_Childs))(mNode->GetName());
    PlaceFromResource(mNode, GetTransformFromRef(lock));
    if (mNode->mFirstChild != nullptr) ResetChildsAt(childs, mNode->mFirstChild, 0);
}

void CScnFrame::ResetChilds(const res::CResLock& lock, CHierarchyNode* firstChild) { ResetChildsAt(lock, firstChild, 0); }

void CScnFrame::ResetChildsAt(const res::CResLock& lock, CHierarchyNode* firstChild, unsigned depth) {
    const res::CResLock childs = lock(Id(gid_Childs));
    if (!childs.IsOk() || firstChild == nullptr) return;
    if (depth >= kMaxResourceDepth) {
        VDL_ASSERT_MSG(krt::dbg::LIB_GFX, depth < kMaxResourceDepth,
                       "CScnFrame::ResetChilds: \"%s\" nests deeper than %u levels; the rest is left out",
                       SourceOf(lock), kMaxResourceDepth);
        return;
    }
    const uint32_t count = childs.Size();
    for (uint32_t i = 0; i < count; ++i) {
        const res::CResLock value = childs.DictVal(i);
        if (!value.IsOk()) continue;
        CHierarchyNode* node = firstChild->FindSibling(childs.DictKey(i).AsStrId(TName()));
        if (node == nullptr) continue;
        PlaceFromResource(node, GetTransformFromRef(value));
        if (node->mFirstChild != nullptr) ResetChildsAt(value, node->mFirstChild, depth + 1);
    }
}

void CScnFrame::Link(CScnFrame* child) {
    if (child == nullptr || mNode == nullptr || child->mNode == nullptr) return;
    // Held across the move: unlinking may drop the child's last reference.
    child->AddRef();
    // A nested group is passive: a group leaves its scene before it nests.
    if (child->mType == eGroup) static_cast<CScnGrp*>(child)->RemoveFromScene();
    if (child->mNode->mParent != nullptr) {
        // Registrations go through the nearest group in a scene, which also
        // registered the frames below any nested group.
        if (CScnGrp* old = CScnGrp::FindSceneGroup(child->mNode->mParent)) old->UnRegisterSpatial(child->mNode);
        child->mNode->UnLink();
    }
    mNode->Link(child->mNode);
    if (child->mNode->mParent == mNode) {
        if (CScnGrp* group = CScnGrp::FindSceneGroup(mNode)) group->RegisterSpatial(child->mNode);
    }
    child->Release();
}

void CScnFrame::UnLink() {
    if (mNode == nullptr || mNode->mParent == nullptr) return;
    AddRef();
    if (CScnGrp* group = CScnGrp::FindSceneGroup(mNode->mParent)) group->UnRegisterSpatial(mNode);
    mNode->UnLink();
    Release();
}

CScnFrame* CScnFrame::GetParentGroup() const {
    for (CHierarchyNode* n = mNode; n != nullptr; n = n->mParent) {
        if (n->mFrame != nullptr && n->mFrame->mType == eGroup) return n->mFrame;
    }
    return nullptr;
}

CScnFrame* CScnFrame::GetParent() const {
    return mNode != nullptr ? GetFrameFromHierarchyNode(mNode->mParent) : nullptr;
}
CScnFrame* CScnFrame::GetChild() const {
    return mNode != nullptr ? GetFrameFromHierarchyNode(mNode->mFirstChild) : nullptr;
}
CScnFrame* CScnFrame::GetNextSibling() const {
    return mNode != nullptr ? GetFrameFromHierarchyNode(mNode->mNext) : nullptr;
}

CScnFrame* CScnFrame::GetFrameFromHierarchyNode(CHierarchyNode* node) {
    if (node == nullptr) return nullptr;
    if (node->mFrame != nullptr) return node->mFrame;
    auto* plain = new CScnFrame(0, eFrame);
    if (plain == nullptr) return nullptr;
    plain->mName = node->GetName();
    plain->mNode = node;
    node->SetFrame(plain);
    return plain;
}

CScnFrame* CScnFrame::FindChild(const TName& name, bool recursive) const {
    if (mNode == nullptr) return nullptr;
    return GetFrameFromHierarchyNode(recursive ? mNode->FindChildRecursive(name) : mNode->FindChild(name));
}

CScnFrame* CScnFrame::FindChild(const CScnFrame* frame, bool recursive) const {
    if (mNode == nullptr || frame == nullptr || frame->mNode == nullptr) return nullptr;
    CHierarchyNode* found = recursive ? mNode->FindChildRecursive(frame->mNode) : mNode->FindChild(frame->mNode);
    return found != nullptr ? const_cast<CScnFrame*>(frame) : nullptr;
}

void CScnFrame::SetFlagsRec(uint32_t mask, uint32_t value, uint32_t typeMask) {
    if (mNode == nullptr) return;
    CHierarchyNode* const end = mNode->End();
    for (CHierarchyNode* n = mNode; n != end && n != nullptr; n = n->Next()) {
        CScnFrame* f = n->mFrame;
        if (f != nullptr && f->mType >= 0 && f->mType < 32 && (typeMask & (1u << f->mType)) != 0) {
            f->mFlags = (f->mFlags & ~mask) | value;
        }
    }
}

void CScnFrame::SetAnimable(bool value, bool recursive) {
    if (mNode == nullptr) return;
    if (!recursive) {
        mNode->SetAnimable(value);
        return;
    }
    CHierarchyNode* const end = mNode->End();
    for (CHierarchyNode* n = mNode; n != end && n != nullptr; n = n->Next()) n->SetAnimable(value);
}

bool CScnFrame::GetAnimable() const { return mNode != nullptr && mNode->IsAnimable(); }

void CScnFrame::AddAnimProps(CPropRange&) {}

void CScnFrame::OnAnimUpdate(CPropRange&) {}

void CScnFrame::Update(float) {}

void CScnFrame::UpdateSpatial(bool) {}

bool CScnDummy::Init(const TName& name, const res::CResLock& lock, CHierarchyNode* parent, CWorld* world, bool flag) {
    auto* node = new CHierarchyNode(this, name, nullptr);
    if (parent != nullptr) parent->Link(node);
    return CScnFrame::Init(name, lock, node, world, flag);
}

}  // namespace gfx
}  // namespace vdl
