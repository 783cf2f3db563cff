/*
 * Copies prepared values into the material parameters of scene objects. For each material it finds
 * a record by shader id, asking the derived binder the first time a shader turns up, and the
 * record then updates the matching materials of the visual. The record cache lasts for one _Update
 * call, so the next group of objects gets values built from its own context.
 */
#include "gfx/CParamsBinder.h"

#include "gal/CShader.h"
#include "gal/CShaderInstance.h"
#include "gfx/CMaterial.h"
#include "gfx/CScnObj.h"
#include "gfx/CVisual.h"
#include "krt/ptable/CPropType.h"

#include <cstring>

namespace vdl {
namespace gfx {

// Only the address is kept, so the value must live until Update has run. A full record refuses the
// entry and returns false.
bool CShaderBinder::Add(int index, const void* value) {
    if (mCount >= kMaxEntries) return false;
    mEntries[mCount++] = TEntry{index, value};
    return true;
}

// A value stored in its slot that already has the bound value's bytes needs
// no change: skipping it spares the instance clone, the change callback and
// the modified marks that make the next draw rebind its parameters.
bool CShaderBinder::Holds(const CPropTableConst& params, uint32_t index, const CPropType* type,
                          const void* value) {
    if (type == nullptr || value == nullptr || type->mStorage != CPropType::STORAGE_DIRECT) return false;
    // `type` is the entry's own: a direct value is its slot, read without
    // GetValuePtr's second type look-up.
    const ptable* table = params.GetTable();
    // The comparison is bytewise, so 0.0 and -0.0 count as different and lead to a write. The
    // bound value must span at least mSize bytes.
    return table != nullptr && index < table->size() && std::memcmp(table->slot(index), value, type->mSize) == 0;
}

bool CShaderBinder::Update(CVisual* visual) const {
    if (visual == nullptr) return true;
    for (uint32_t e = 0; e < mCount; ++e) {
        const TEntry& entry = mEntries[e];
        // All of the visual's materials are visited, but only those using this record's shader are
        // touched, because the indices mean nothing for another shader.
        for (const CVisual::TMaterialEntry& slot : visual->mMaterials) {
            CMaterial* material = slot.second.Get();
            if (material == nullptr || material->GetInstance() == nullptr ||
                material->GetInstance()->mShader.Get() != mShader)
                continue;
            // Fetched again for each entry and material, since BeginChange may have replaced the
            // instance that held the table.
            const CPropTableConst& params = material->GetInstance()->mParams;
            if (entry.mIndex < 0 || uint32_t(entry.mIndex) >= params.GetSize()) continue;
            const CPropType* type = params.GetType(uint32_t(entry.mIndex));
            if (Holds(params, uint32_t(entry.mIndex), type, entry.mValue)) continue;
            // Clones a shared instance once, calls the change callback and
            // marks the parameter and the instance changed.
            void* slotValue = material->BeginChange(entry.mIndex, type);
            if (slotValue != nullptr && type != nullptr) type->Copy(slotValue, entry.mValue);
        }
    }
    return true;
}

void CParamsBinder::BindObject(CScnObj* object, const dtl::any_ptr& context) {
    if (object == nullptr) return;
    for (CScnObj::TVisualInfo& info : object->mVisuals) {
        CVisual* visual = info.mVisual.Get();
        if (visual == nullptr) continue;
        for (const CVisual::TMaterialEntry& slot : visual->mMaterials) {
            const CMaterial* material = slot.second.Get();
            if (material == nullptr || material->GetInstance() == nullptr) continue;
            const gal::CShaderInstance& instance = *material->GetInstance();
            const gal::CShader* shader = instance.mShader.Get();
            if (shader == nullptr) continue;
            const uint32_t id = shader->GetId();
            if (id >= mRecords.size()) {
                if (mRecords.capacity() < 8) mRecords.reserve(8);
                // Ids index the vector directly, so it grows to the highest id met, with null in
                // the gaps.
                mRecords.resize(id + 1, nullptr);
            }
            // A null answer is not remembered, so the derived binder is asked again at the next
            // material with this shader.
            if (mRecords[id] == nullptr) mRecords[id] = _GetBinder(instance, context);
            if (mRecords[id] != nullptr) mRecords[id]->Update(visual);
        }
    }
    // Runs once per object, after its materials have received their values.
    object->Update(0.0f);
}

void CParamsBinder::_Update(const std::vector<const CScnObj*>& objects, const dtl::any_ptr& context) {
    for (const CScnObj* object : objects) BindObject(const_cast<CScnObj*>(object), context);
    _Clear();
}

void CParamsBinder::_Update(const std::vector<const CScnFrame*>& frames, const dtl::any_ptr& context) {
    for (const CScnFrame* frame : frames)
        if (frame != nullptr && frame->GetType() == CScnFrame::eObject)
            BindObject(static_cast<CScnObj*>(const_cast<CScnFrame*>(frame)), context);
    _Clear();
}

const gal::CShader* CParamsBinder::_ShaderOf(const gal::CShaderInstance& instance) { return instance.mShader.Get(); }

uint32_t CParamsBinder::_ShaderId(const gal::CShader& shader) { return shader.GetId(); }

int32_t CParamsBinder::_ParamIndex(const gal::CShaderInstance& instance, const CPropDef& def) {
    const uint32_t index = instance.Find(def);
    // Find reports a missing parameter as 0xFFFFFFFF, which becomes -1 so that callers can test a
    // signed index.
    return index == 0xFFFFFFFFu ? -1 : int32_t(index);
}

void CParamsBinder::_Clear() {
    // Entries are nulled but the vector keeps its length, so the next pass needs no new
    // allocation.
    for (const CShaderBinder*& record : mRecords) record = nullptr;
}

}  // namespace gfx
}  // namespace vdl
