#include "gfx/CGuiLayer.h"

#include "gal/CRenderAPI.h"
#include "gal/CRenderTargetBase.h"
#include "gfx/CAPI.h"
#include "gfx/CGui.h"
#include "gfx/CGuiSpriteBatchObj.h"

namespace vdl {
namespace gfx {

CGuiLayer::~CGuiLayer() { RemoveAllObjs(); }

bool CGuiLayer::Init(CGui* gui, const TName& name) {
    mGui = gui;
    mName = name;
    return gui != nullptr;
}

int CGuiLayer::Find(const CGuiObj* object) const {
    for (size_t i = 0; i < mObjects.size(); ++i)
        if (mObjects[i].Get() == object) return static_cast<int>(i);
    return -1;
}

bool CGuiLayer::AddObj(const TObjPtr& object) {
    if (!object) return false;
    TObjPtr keep(object);
    CGuiLayer* old = keep->mLayer;
    // A second entry of one object would draw it twice.
    if (old == this) return false;
    if (old != nullptr) old->RemoveObj(keep);
    mObjects.push_back(keep);
    keep->mLayer = this;
    return old == nullptr;
}

bool CGuiLayer::RemoveObj(const TObjPtr& object) {
    if (!object || object->mLayer != this) return false;
    TObjPtr keep(object);
    size_t kept = 0;
    for (size_t i = 0; i < mObjects.size(); ++i)
        if (mObjects[i] != keep) mObjects[kept++] = mObjects[i];
    if (kept == mObjects.size()) return false;
    mObjects.resize(kept);
    keep->mLayer = nullptr;
    return true;
}

bool CGuiLayer::SendToTop(const TObjPtr& object) {
    if (!object) return false;
    if (!mObjects.empty() && mObjects.back() == object && object->mLayer == this) return true;
    TObjPtr keep(object);
    if (!RemoveObj(keep)) return false;
    mObjects.push_back(keep);
    keep->mLayer = this;
    return true;
}

bool CGuiLayer::SendToBack(const TObjPtr& object) {
    if (!object) return false;
    if (!mObjects.empty() && mObjects.front() == object && object->mLayer == this) return true;
    TObjPtr keep(object);
    if (!RemoveObj(keep)) return false;
    mObjects.insert(mObjects.begin(), keep);
    keep->mLayer = this;
    return true;
}

bool CGuiLayer::MoveUp(const TObjPtr& object) {
    if (!object || mObjects.empty()) return false;
    if (mObjects.back() == object && object->mLayer == this) return true;
    const int index = Find(object.Get());
    if (index < 0) return false;
    TObjPtr keep(object);
    if (!RemoveObj(keep)) return false;
    mObjects.insert(mObjects.begin() + (index + 1), keep);
    keep->mLayer = this;
    return true;
}

bool CGuiLayer::MoveDown(const TObjPtr& object) {
    if (!object || mObjects.empty()) return false;
    if (mObjects.front() == object && object->mLayer == this) return true;
    const int index = Find(object.Get());
    if (index < 0) return false;
    TObjPtr keep(object);
    if (!RemoveObj(keep)) return false;
    mObjects.insert(mObjects.begin() + (index - 1), keep);
    keep->mLayer = this;
    return true;
}

CGuiLayer::TObjPtr CGuiLayer::FindObject(const TName& name) const {
    for (const TObjPtr& object : mObjects)
        if (object->GetName() == name) return object;
    return TObjPtr();
}

CGuiLayer::TObjPtr CGuiLayer::GetObjectByIdx(uint32_t index) const {
    return index < mObjects.size() ? mObjects[index] : TObjPtr();
}

bool CGuiLayer::Render() {
    gal::CRenderTargetBase* target = nullptr;
    const gal::CRenderAPI* api = mGui != nullptr && mGui->GetAPI() != nullptr ? mGui->GetAPI()->GetRenderAPI() : nullptr;
    if (api != nullptr) target = api->GetMainTarget();
    bool all = true;
    // The sprite batches of the layer update their statistics once, and the
    // draw-call count once for all their draws.
    CGuiSpriteBatchObj::HoldStats();
    if (api != nullptr) api->HoldDrawCalls();
    // The pixel mode is held across each run of objects that draw in blocks
    // alone: the GUI's mode is set by the run's first draw and the default
    // restored once after it. Any other object starts from the default, as
    // it would after a block.
    bool held = false;
    // Index walk with a held reference: an object may leave the layer while drawing.
    for (size_t i = 0; i < mObjects.size(); ++i) {
        TObjPtr object = mObjects[i];
        if (!object->IsEnabled()) continue;
        if (target != nullptr && object->DrawsInBlocksOnly() != held) {
            held = !held;
            held ? target->HoldPixelMode() : target->ReleasePixelMode();
        }
        if (target != nullptr && object->AsSpriteBatch() != nullptr) {
            // Consecutive sprite batches share a draw block; the disabled
            // among them are skipped by the run. Drawing one changes no
            // layer.
            size_t end = i + 1;
            while (end < mObjects.size() && mObjects[end]->AsSpriteBatch() != nullptr) ++end;
            if (!CGuiSpriteBatchObj::RenderRun(mObjects.data() + i, mObjects.data() + end, target)) all = false;
            i = end - 1;
            continue;
        }
        if (!object->Render(target)) all = false;
    }
    if (held) target->ReleasePixelMode();
    if (api != nullptr) api->ReleaseDrawCalls();
    CGuiSpriteBatchObj::ReleaseStats();
    return all;
}

void CGuiLayer::RemoveAllObjs() {
    std::vector<TObjPtr> objects;
    objects.swap(mObjects);
    for (const TObjPtr& object : objects)
        if (object->mLayer == this) object->mLayer = nullptr;
}

}  // namespace gfx
}  // namespace vdl
