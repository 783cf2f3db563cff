// Animation layers: the default controller of scene objects. A list plays one
// base animation on the object's whole hierarchy and blends named layers over
// it, each with its own node descriptors, fade-in and fade-out. The list cuts
// its time steps at every synchronisation point, writes the output once per
// frame and applies the accumulated root motion to the root of a skeletal
// object (or of any object with force sync), taking a move of the object made
// by the game as the new starting point. Times are integer milliseconds.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "anm/CFadeQueue.h"
#include "anm/CAnimMixer.h"
#include "dtl/CRefPtr.h"
#include "dtl/map.h"
#include "gfx/CScnAnim.h"
#include "gfx/CScnObj.h"

namespace vdl {
class anmState;
class anmQueue;
namespace gfx {

// Descriptor callback of a layer created with a weight: one descriptor
// covering the whole hierarchy at that weight.
struct TDefaultAddLayerFunc {
    float mWeight;
    bool Callback(float& weight, const krt::HashString<krt::CHStrMgrNS>&) {
        weight = mWeight;
        return true;
    }
};

class CAnimLayer : public CHierarchyAnimBase {
public:
    // The base's two-argument forms stay callable beside the fading ones.
    using CHierarchyAnimBase::AddTransition;
    using CHierarchyAnimBase::SetAnimation;
    CAnimLayer();
    ~CAnimLayer() override;

    void Done() override;

    float GetWeight() const;
    float GetFadeInWeight() const;
    float GetFadeOutWeight() const;
    bool IsFinished() const;
    void CancelFading();
    void CancelFadeIn();
    void CancelFadeOut();
    // Fades out over `ms` from the current weight.
    void SetFadeOut(int ms);
    // Fades in milliseconds, cut to the animation's length; the fade-out
    // covers the animation's last `fadeOut` ms.
    void SetAnimation(const res::CResRef& ref, const anmSourceInfo& source, int fadeIn, int fadeOut);
    // Fades as fractions of the animation's length, clamped to [0, 1].
    void SetAnimation(const res::CResRef& ref, const anmSourceInfo& source, float fadeIn, float fadeOut);
    void AddTransition(const res::CResRef& ref, const anmSourceInfo& source, const anmTransitionInfo& transition,
                       int fadeIn, int fadeOut);
    void AddTransition(const res::CResRef& ref, const anmSourceInfo& source, const anmTransitionInfo& transition,
                       float fadeIn, float fadeOut);
    void ReleaseAnimation();

    // Advances queue and fades; blends the layer's root motion into `listDelta`.
    void UpdateTime(int ms, anm::TTransform& listDelta);
    void SyncRoot(anm::TTransform& listDelta, const anm::TTransform& layerDelta) const;
    // Time to the next event of the queue or the fades; rescales the fades to
    // the playing speed.
    int GetSynchroTime() const;
    // Blends the layer's values into `output` at the layer weight.
    void UpdateOutput(CPropTable output);

    anm::CFadeController mFadeIn;
    anm::CFadeController mFadeOut;
    anm::CAnimMixer mMixer;

private:
    void SetFades(const res::CResRef& ref, int fadeIn, int fadeOut);
    void SetFades(const res::CResRef& ref, float fadeIn, float fadeOut);
    bool FadedOut() const;
    // The generated entries point into the nodes, where the base animation
    // writes: the layer points them at values of its own, and only the mixer
    // writes the nodes.
    void OwnValues();

    struct TSlot {
        alignas(16) unsigned char mValue[16];
    };
    std::vector<TSlot> mStore;
};

class CAnimLayerList : public IObjController {
public:
    using TName = krt::HashString<krt::CHStrMgrNS>;
    using TDescCallback = CHierarchyAnimBase::TDescCallback;
    using TLayers = dtl::map<TName, CAnimLayer*>;

    CAnimLayerList();
    ~CAnimLayerList() override;
    CAnimLayerList(const CAnimLayerList&) = delete;
    CAnimLayerList& operator=(const CAnimLayerList&) = delete;

    void RegisterObj(CScnObj* object) override;
    void Update(int ms) override;
    dtl::TTypeId GetType() const override { return dtl::TypeId<CAnimLayerList>(); }
    CScnObj* GetObj() const override;
    void Done();

    // A layer of that name replaces (and releases) the one there; the list
    // holds one reference.
    CAnimLayer* CreateLayer(const TName& name, float weight);
    CAnimLayer* CreateLayer(const TName& name, const res::CResRef& descriptor);
    CAnimLayer* CreateLayer(const TName& name, const TDescCallback& callback);
    CAnimLayer* GetLayer(const TName& name) const;
    void DestroyLayer(const TName& name);
    bool GetForceSync() const { return mForceSync; }
    void SetForceSync(bool value) { mForceSync = value; }
    int GetSynchroTime() const;
    void UpdateTime(int ms);
    void UpdateOutput();
    // Reconciles the accumulated root motion with the root node's transform.
    void Synchronize(GVec3<float>& position, numeric::TQuaternion<float>& rotation);

    CHierarchyAnimBase* GetBaseAnim() const { return mBase; }
    CHierarchyRoot* GetRoot() const { return mRoot; }
    const TLayers& GetLayers() const { return mLayers; }

    TLayers mLayers;
    CHierarchyRoot* mRoot;
    CHierarchyAnimBase* mBase;  // counted
    numeric::TQuaternion<float> mRootRot;
    float mRootRows[9];
    GVec3<float> mRootPos;
    GVec3<float> mSyncPos;
    numeric::TQuaternion<float> mSyncRot;
    bool mForceSync;

private:
    // Steps 1, 2 and 4 of layer creation; the caller sets the descriptors.
    CAnimLayer* NewLayer(const TName& name);
};

}  // namespace gfx

// Counted handle of a layer; requests act only on a bound layer.
class gfxAnimLayer {
public:
    using TDescCallback = gfx::CHierarchyAnimBase::TDescCallback;

    gfxAnimLayer() = default;
    explicit gfxAnimLayer(gfx::CAnimLayer* layer) : mLayer(layer) {}

    gfx::CAnimLayer* Get() const { return mLayer.Get(); }
    bool IsEmpty() const { return mLayer.Get() == nullptr; }
    void SetAnimation(const res::CResRef& ref, const anmSourceInfo& source, int fadeIn, int fadeOut) const;
    void SetAnimation(const res::CResRef& ref, const anmSourceInfo& source, float fadeIn, float fadeOut) const;
    void AddTransition(const res::CResRef& ref, const anmSourceInfo& source, const anmTransitionInfo& transition,
                       int fadeIn, int fadeOut) const;
    void AddTransition(const res::CResRef& ref, const anmSourceInfo& source, const anmTransitionInfo& transition,
                       float fadeIn, float fadeOut) const;
    void SetFadeOut(int ms) const;
    void CancelFading() const;
    void CancelFadeIn() const;
    void CancelFadeOut() const;
    void ReleaseAnimation() const;
    void SetNodeDescriptor(const res::CResRef& ref) const;
    void SetNodeDescriptor(const TDescCallback& callback) const;
    void SetSpeed(float speed) const;
    anmState GetAnimState() const;
    anmQueue GetAnimQueue() const;
    // 1.0 for an empty handle or an unbound layer.
    float GetFadeWeight() const;

private:
    bool Bound() const { return mLayer && mLayer->GetRoot() != nullptr; }
    dtl::CRefPtr<gfx::CAnimLayer> mLayer;
};

// Counted handle of a layer list; empty results on an empty handle.
class gfxAnimLayerList {
public:
    using TName = gfx::CAnimLayerList::TName;
    using TDescCallback = gfx::CAnimLayerList::TDescCallback;

    gfxAnimLayerList() = default;
    explicit gfxAnimLayerList(gfx::CAnimLayerList* list) : mList(list) {}
    // Holds the controller only when it is a layer list.
    explicit gfxAnimLayerList(gfx::IObjController* controller);

    gfx::CAnimLayerList* Get() const { return mList.Get(); }
    bool IsEmpty() const { return mList.Get() == nullptr; }
    gfxAnimation GetBaseAnim() const;
    gfxAnimLayer CreateLayer(const TName& name, float weight) const;
    gfxAnimLayer CreateLayer(const TName& name, const res::CResRef& descriptor) const;
    gfxAnimLayer CreateLayer(const TName& name, const TDescCallback& callback) const;
    gfxAnimLayer GetLayer(const TName& name) const;
    void DestroyLayer(const TName& name) const;
    void SetForceSync(bool value) const;
    bool GetForceSync() const;

private:
    dtl::CRefPtr<gfx::CAnimLayerList> mList;
};

}  // namespace vdl
