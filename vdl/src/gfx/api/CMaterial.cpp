/*
 * Turns a shader's default parameters, a mesh and an optional resource dictionary into a shader
 * instance, then lets handles read and change its parameters by index. Init fills a value table
 * and asks the shader for an instance that other materials may hold too, which mShared records.
 * Changes made through BeginChange or AddAnimProps first pass MakePrivate, so they land in a clone
 * and not in the other holders. The gfxMaterial handles add null checks and typed copying on top
 * of Value and BeginChange.
 */
#include "gfx/CMaterial.h"

#include <cstring>

#include "gal/CGeometry.h"
#include "gal/CShader.h"
#include "gal/CShaderInstance.h"
#include "gal/CTextureBase.h"
#include "gfx/CManager.h"
#include "krt/dbg/Notify.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/ptable/CPropRange.h"
#include "krt/ptable/CPropTable.h"
#include "krt/ptable/CPropTypeBuilder.h"
#include "numeric/GMat4x4.h"
#include "res/CRes.h"
#include "res/CResLock.h"

namespace vdl {
namespace gfx {

namespace {

using TTextureRef = dtl::CRefPtrConst<gal::CTextureBase>;
using TMeshRef = dtl::CRefPtrConst<gal::CGeometry>;
using TStrId = CMaterial::TName;


// The value under `name` in the dictionary: identifier keys only, the first
// match, one reference followed; an empty lock when none.
res::CResLock MaterialParam(const res::CResLock& dict, const TStrId& name) {
    if (dict.Type() != res::eDict) return res::CResLock();
    for (uint32_t i = 0, count = dict.Size(); i < count; ++i) {
        const res::CResLock key = dict.DictKey(i);
        if (key.Type() == res::eId && key.AsStrId(TStrId()) == name) return dict.DictVal(i);
    }
    return res::CResLock();
}

// A scalar number's 32-bit payload; false for any other cell.
bool MaterialPayload(const res::CResLock& value, uint32_t& bits) {
    const res::EType type = value.Type();
    if ((type != res::eUInt && type != res::eInt && type != res::eFloat) || value.Size() != 0) return false;
    bits = value.GetCell()->mValue;
    return true;
}

// Sets the mesh as parameter 0 and overrides each parameter the dictionary
// names; false for a value given to a parameter of a type not set this way.
bool SetMaterialValues(CPropTable& values, const gal::CGeometry* mesh, const res::CResLock& params,
                       gfx::CManager* manager) {
    // The mesh goes in only when slot 0 has the mesh type. A dictionary entry that names that slot
    // reaches the last branch below and fails the whole fill.
    if (values.GetSize() > 0 && values.GetType(0) == CPropTypeBuilder<TMeshRef>::Type()) {
        values.SetValue<TMeshRef>(0, TMeshRef(mesh));
    }
    for (uint32_t i = 0, count = values.GetSize(); i < count; ++i) {
        const TStrId name = CPropDef::mHolder != nullptr ? CPropDef::mHolder->GetName(values.GetDef(i).GetId()) : TStrId();
        const res::CResLock value = MaterialParam(params, name);
        if (!value.IsOk()) continue;
        const CPropType* type = values.GetType(i);
        if (type == CPropTypeBuilder<TTextureRef>::Type()) {
            // A value that is no file, or a null manager, leaves the reference empty, and the
            // empty reference then replaces the default.
            const resFileId file = value.Type() == res::eFile ? value.AsFile(resFileId()) : resFileId();
            TTextureRef texture;
            if (!file.IsEmpty() && manager != nullptr) texture = manager->GetTexture(file);
            values.SetValue<TTextureRef>(i, texture);
        } else if (type == CPropTypeBuilder<TStrId>::Type()) {
            // Only an identifier names one; anything else keeps the default.
            if (value.Type() == res::eId) values.SetValue<TStrId>(i, value.AsStrId(TStrId()));
        } else if (type == CPropTypeBuilder<unsigned int>::Type() || type == CPropTypeBuilder<float>::Type()) {
            uint32_t bits = 0;
            if (MaterialPayload(value, bits)) {
                // The payload moves bit for bit, without conversion: a float cell of 1.0 arrives
                // as 0x3F800000. A write through the raw slot tells the table nothing, so the
                // modified mark is set by hand.
                std::memcpy(values.GetTable()->get_value(i), &bits, sizeof bits);
                values.SetModified(i, true);
            }
        } else {
            // Parameters before this one may have been overwritten already, so the caller must not
            // use the table after a false.
            return false;
        }
    }
    return true;
}

// The values follow 8 bytes per entry at the front of the block: with 5 entries they begin 40
// bytes in.
const uint8_t* ValueArea(const ptable& table) {
    return static_cast<const uint8_t*>(table.get_block()) + 8u * table.size();
}

// Keeps the instance id of `values` (the defaults with the mesh set) when
// they are the defaults' bytes apart from the mesh slot, so that equal
// defaults and mesh give them again; forgets the entry otherwise.
void KeepInstanceId(CManager::TKnownInstance& known, const gal::CShader& shader, const gal::CGeometry* mesh,
                    const ptable& defaults, const ptable& values) {
    // Cleared first, so each early return below leaves an entry that Init will not match.
    known.known = false;
    const uint32_t bytes = defaults.get_value_bytes();
    if (defaults.size() == 0 || values.size() != defaults.size() || values.get_value_bytes() != bytes) return;
    const bool meshSlot = defaults.get_type(0) == CPropTypeBuilder<TMeshRef>::Type();
    // The mesh slot is expected to differ from the defaults and is left out of the comparison: if
    // it takes 8 of 40 bytes, the 32 behind it must match.
    const uint32_t skip = meshSlot ? defaults.get_total_size(0u, 1u) : 0u;
    if (skip > bytes || std::memcmp(ValueArea(values) + skip, ValueArea(defaults) + skip, bytes - skip) != 0) return;
    known.shaderId = shader.GetId();
    // The mesh and table addresses serve only as keys to compare. The default bytes are copied
    // further down, so a default changed in place under the same address is still noticed.
    known.mesh = mesh;
    known.table = &defaults;
    known.structure = defaults.mStructureCounter;
    known.firstDef = defaults.entry(0).mId;
    known.count = defaults.size();
    known.defaults.assign(ValueArea(defaults), ValueArea(defaults) + bytes);
    known.instanceId = gal::CShaderInstance::ComputeInstanceID(&values, &shader);
    known.known = true;
}

}  // namespace

CMaterial::CMaterial() : mShared(false) {}

// Members go in reverse order: the instance, the manager, the draw list, the
// callback.
CMaterial::~CMaterial() = default;

// Deletion is left to the manager that Init recorded; with none the call does nothing.
void CMaterial::DeleteMe() {
    if (CManager* manager = mManager.Get()) manager->DeleteMaterial(this);
}

// False means a null shader, a dictionary value for a parameter of an unsupported type, or no
// instance from the shader. The short path reuses a remembered instance id; the full path fills a
// table and calls GetInstance.
bool CMaterial::Init(const dtl::CRefPtrConst<gal::CShader>& shader, const gal::CGeometry* mesh,
                     const res::CResLock& params, CManager* manager, CPropTable* scratch) {
    // Stored before the first failure return, because DeleteMe needs the manager even for a
    // material whose Init failed.
    mManager = manager;
    if (shader.Get() == nullptr) return false;
    const CPropTableConst& defaults = shader->GetParams();
    // Without a dictionary the values are the defaults with the mesh: the
    // manager keeps the instance id they gave.
    CManager::TKnownInstance* known = nullptr;
    if (manager != nullptr && params.Type() != res::eDict && defaults.HasTable()) {
        // Shift and product bind tighter than the xor: mesh address 0x1230 and shader id 2 give
        // 0x123 ^ 62 = 285, taken modulo the number of entries. Different pairs may share an
        // entry, and the later one then overwrites it.
        const uintptr_t mix = reinterpret_cast<uintptr_t>(mesh) >> 4 ^ shader->GetId() * 31u;
        known = &manager->mKnownInstances[mix % CManager::kKnownInstances];
        const ptable& table = *defaults.GetTable();
        // The entry counts only if each key matches, since another pair may have landed in it. The
        // order matters: the size is known to be nonzero before entry(0) is read, and the byte
        // counts are equal before memcmp runs.
        if (known->known && known->shaderId == shader->GetId() && known->mesh == mesh && known->table == &table &&
            known->structure == table.mStructureCounter && known->count == table.size() && table.size() > 0 &&
            known->firstDef == table.entry(0).mId &&
            known->defaults.size() == table.get_value_bytes() &&
            std::memcmp(known->defaults.data(), ValueArea(table), known->defaults.size()) == 0) {
            // The id can outlive the instance. When the shader no longer lists it, control falls
            // through to the full path.
            if (const auto* found = shader->mInstances.find(known->instanceId)) {
                mInstance = dtl::CRefPtrConst<gal::CShaderInstance>(found->second);
                mShared = true;
                return true;
            }
        }
    }
    // The scratch table takes the defaults in place when it has their layout
    // already (the last material had this shader's kind); a copy of its own
    // when there is no scratch, no table to copy or the copy failed.
    CPropTable own;
    CPropTable* values = scratch;
    if (values != nullptr && defaults.HasTable()) {
        values->Assign(defaults);
        if (values->GetSize() != defaults.GetSize()) values = nullptr;
    } else {
        values = nullptr;
    }
    if (values == nullptr) {
        own = defaults.Clone();
        values = &own;
    }
    const bool filled = SetMaterialValues(*values, mesh, params, manager);
    // Has to run before the scratch table is reset below, as it reads the filled values. A
    // non-null known implies that the defaults have a table.
    if (filled && known != nullptr) KeepInstanceId(*known, *shader, mesh, *defaults.GetTable(), *values->GetTable());
    if (filled) {
        // The shader may hand the same instance to other materials, so it counts as shared until
        // MakePrivate clones it.
        mInstance = shader->GetInstance(*values);
        mShared = true;
    }
    // Done after a failed fill as well, so the next material does not meet this one's values. Here
    // values is never null, so equality also proves that a scratch table was given.
    if (values == scratch) scratch->GetTable()->reset_values();
    return filled && mInstance.Get() != nullptr;
}

// Does nothing for an instance that is already private. Otherwise mInstance changes, so callers
// must fetch their instance pointer after this call, not before.
void CMaterial::MakePrivate() {
    if (!mShared || mInstance.Get() == nullptr) return;
    mInstance = mInstance->Clone();
    mShared = false;
}

// Binds the range straight to the float and colour slots of the instance's table, so animation
// writes there without passing BeginChange. The instance must therefore be private first. Since
// mShared then stays false, a later BeginChange does not clone again and the bound pointers keep
// naming the live slots.
void CMaterial::AddAnimProps(CPropRange& range) {
    MakePrivate();
    auto* instance = const_cast<gal::CShaderInstance*>(mInstance.Get());
    if (instance == nullptr || CPropDef::mHolder == nullptr) return;
    CPropTable& params = instance->mParams;
    for (uint32_t i = 0, count = params.GetSize(); i < count; ++i) {
        const CPropType* type = params.GetType(i);
        const TStrId& name = CPropDef::mHolder->GetName(params.GetDef(i).GetId());
        void* value = params.GetTable()->get_value(i);
        if (type == CPropTypeBuilder<float>::Type()) {
            range.AddBound<float>(name, static_cast<float*>(value));
        } else if (type == CPropTypeBuilder<gal::TColor>::Type()) {
            range.AddBound<gal::TColor>(name, static_cast<gal::TColor*>(value));
        } else {
            continue;
        }
        instance->mDirty = true;
        params.SetModified(i, true);
    }
    // Skipped when no parameter was bound and the instance was not dirty before.
    if (instance->mDirty) instance->_Update(false);
}

// Maps the table's invalid index to -1, which Value and BeginChange refuse, so a failed lookup can
// be passed on unchecked.
int32_t CMaterial::Find(CPropDef def) const {
    if (mInstance.Get() == nullptr) return -1;
    const uint32_t index = mInstance->Find(def);
    return index == CPropTableConst::INVALID_PROPERTY ? -1 : int32_t(index);
}

const void* CMaterial::Value(int32_t index, const CPropType* type, bool report) const {
    const gal::CShaderInstance* instance = mInstance.Get();
    // The sign is tested before the cast, which would turn -1 into 4294967295. Types match by
    // descriptor address, so a float is not readable as an unsigned int.
    const bool fits = instance != nullptr && index >= 0 && uint32_t(index) < instance->mParams.GetSize() &&
                      instance->mParams.GetType(uint32_t(index)) == type;
    if (!fits) {
        if (report) {
            VDL_NOTIFY(krt::dbg::LIB_GFX, "gfxMaterial: parameter %d does not exist or has another type", int(index));
        }
        return nullptr;
    }
    return instance->mParams.GetValuePtr(uint32_t(index));
}

// The caller must write the new value into the returned slot, which is already marked modified.
// The check comes first, so a bad index or type neither clones the instance nor runs the callback.
void* CMaterial::BeginChange(int32_t index, const CPropType* type) {
    if (Value(index, type, true) == nullptr) return nullptr;
    MakePrivate();
    if (!mCallback.empty()) mCallback();
    // Fetched after the clone and the callback, so the marks and the slot belong to the instance
    // held now. The callback runs while the old value is still in place.
    auto* instance = const_cast<gal::CShaderInstance*>(mInstance.Get());
    if (instance == nullptr) return nullptr;
    instance->mDirty = true;
    instance->mParams.SetModified(uint32_t(index), true);
    return instance->mParams.GetTable()->get_value(uint32_t(index));
}

}  // namespace gfx

namespace {

template <class T>
const T* MaterialRead(const dtl::CRefPtr<gfx::CMaterial>& material, int32_t index) {
    if (material.Get() == nullptr) return nullptr;
    return static_cast<const T*>(material->Value(index, CPropTypeBuilder<T>::Type(), true));
}

// The value's slot is only 4-byte aligned: values move as bytes.
template <class T>
void MaterialWrite(const dtl::CRefPtr<gfx::CMaterial>& material, int32_t index, const T& value) {
    if (material.Get() == nullptr) return;
    void* slot = material->BeginChange(index, CPropTypeBuilder<T>::Type());
    if (slot != nullptr) PropValueOps<T>::Assign(slot, &value);
}

// A missing material, a bad index or a wrong type reads as T(), for example 0.0f, which looks the
// same as a stored zero. Find tells the two apart.
template <class T>
T MaterialLoad(const dtl::CRefPtr<gfx::CMaterial>& material, int32_t index) {
    const T* slot = MaterialRead<T>(material, index);
    return slot != nullptr ? PropValueOps<T>::Load(slot) : T();
}

}  // namespace

int32_t gfxMaterial::Find(CPropDef def) const { return mMaterial.Get() != nullptr ? mMaterial->Find(def) : -1; }

int32_t gfxMaterial::FindTexture(const TName& name) const {
    if (mMaterial.Get() == nullptr || CPropDef::mHolder == nullptr) return -1;
    return mMaterial->Find(PropDefOf<dtl::CRefPtrConst<gal::CTextureBase> >(name));
}

// Gives a pointer into the instance, not a copy, and null on failure. If a later set call clones a
// shared instance, this pointer does not follow to the clone.
const gal::TColor* gfxMaterial::GetColor(int32_t index) const { return MaterialRead<gal::TColor>(mMaterial, index); }

float gfxMaterial::GetReal(int32_t index) const { return MaterialLoad<float>(mMaterial, index); }

gfxMaterial::TName gfxMaterial::GetStrId(int32_t index) const { return MaterialLoad<TName>(mMaterial, index); }

// The loaded reference is a temporary that lives to the end of the full expression, so the mesh
// stays held while galMesh is built from the raw pointer.
galMesh gfxMaterial::GetMesh(int32_t index) const {
    return galMesh(MaterialLoad<dtl::CRefPtrConst<gal::CGeometry> >(mMaterial, index).Get());
}

galTexture gfxMaterial::GetTexture(int32_t index) const {
    return galTexture(MaterialLoad<dtl::CRefPtrConst<gal::CTextureBase> >(mMaterial, index).Get());
}

void gfxMaterial::SetColor(int32_t index, const gal::TColor& value) { MaterialWrite(mMaterial, index, value); }

void gfxMaterial::SetReal(int32_t index, float value) { MaterialWrite(mMaterial, index, value); }

// The type is spelled out so that the descriptor is the one for unsigned int, the same that Init's
// fill compares against.
void gfxMaterial::SetUint32(int32_t index, uint32_t value) {
    MaterialWrite<unsigned int>(mMaterial, index, value);
}

void gfxMaterial::SetMat4x4(int32_t index, const GMat4x4<float>& value) { MaterialWrite(mMaterial, index, value); }

void gfxMaterial::SetStrId(int32_t index, const TName& value) { MaterialWrite(mMaterial, index, value); }

void gfxMaterial::SetTexture(int32_t index, const galTexture& value) {
    MaterialWrite(mMaterial, index, dtl::CRefPtrConst<gal::CTextureBase>(value.GetConst()));
}

}  // namespace vdl
