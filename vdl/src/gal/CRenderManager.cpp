/*
 * Owns the resources and lookup tables of the renderer: pooled textures, geometries, shaders and
 * shader instances, plus named shaders, programs, geometry transforms, passes and globals. A
 * pooled resource stores a reload function and its argument, which load it at creation and again
 * after the context is lost. UnloadResources and ReloadResources walk the pools to do this, so the
 * objects keep their addresses. Render targets are recycled through a list in use and a free list.
 * Tables hold counted references, which the destructor drops before it clears the pools.
 */
#include "gal/CRenderManager.h"

#include <new>

#include "gal/CGeometryTransform.h"
#include "gal/CRenderAPI.h"
#include "gal/CTexture.h"
#include "gal/galGID.h"
#include "gal/script/GalScript.h"
#include "krt/dbg/Notify.h"
#include "krt/mem/Mem.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/script/ScriptCommands.h"
#include "krt/stats/Stats.h"

namespace vdl {
namespace gal {
namespace {

constexpr uint32_t kPoolPageBytes = 4096;
using THashName = krt::HashString<krt::CHStrMgrNS>;

// Getters that return a reference need an object to refer to when nothing is found, and this
// static empty handle outlives the call.
const dtl::CRefPtrConst<CShader>& NullShader() {
    static const dtl::CRefPtrConst<CShader> sNull;
    return sNull;
}

// The two statistics of live shader instances, resolved once.
struct TInstanceStats {
    uint32_t mCount;
    uint32_t mSize;
    static const TInstanceStats& Get() {
        static const TInstanceStats sStats = {krt::Stats_FindOrCreate<int>("gal", "ShaderInstanceCount"),
                                              krt::Stats_FindOrCreate<int>("gal", "ShaderInstanceSize")};
        return sStats;
    }
};

// Visitor of the pool walks; remembers whether a reload failed.
struct TPoolWalk {
    // Only ever set to true, so one failed reload is remembered through the rest of the walk.
    bool mFailed = false;
    template <class T>
    bool Unload(void* object) {
        static_cast<T*>(object)->Unload();
        return true;
    }
    template <class T>
    bool Reload(void* object) {
        T* resource = static_cast<T*>(object);
        // A resource without a reload function is skipped and does not count as a failure. The
        // visitor returns true even when a reload fails; only mFailed carries that result.
        if (!resource->mReload.empty() && !resource->Reload()) mFailed = true;
        return true;
    }
    bool UpdateInstance(void* object) {
        static_cast<CShaderInstance*>(object)->_Update(true);
        return true;
    }
};

bool SameDescription(const CTextureBase* texture, uint32_t width, uint32_t height, EFilterType minFilter,
                     EFilterType magFilter, EWrapType wrapS, EWrapType wrapT) {
    // Reads the description from the reload argument that GetTarget stored. The format is not
    // compared here, because the caller checks it along with the key.
    const CRenderManager::CTargetLoader* loader = texture->mReloadArg.get<CRenderManager::CTargetLoader>();
    return loader != nullptr && loader->mWidth == width && loader->mHeight == height &&
           loader->mMinFilter == minFilter && loader->mMagFilter == magFilter && loader->mWrapS == wrapS &&
           loader->mWrapT == wrapT;
}

// Moves the last entry into slot i and drops the last.
template <class T>
void RemoveByLast(dtl::svector<T>& entries, uint32_t i) {
    // The list must not be empty, or size() - 1 would wrap around. The order of entries is not
    // kept, and slot i afterwards holds an entry that a scanning loop has not looked at yet.
    const uint32_t last = entries.size() - 1;
    if (i != last) entries[i] = entries[last];
    entries.erase(&entries[last]);
}

}  // namespace

CRenderManager::CRenderManager(CRenderAPI* api) : mRenderAPI(nullptr), mOperatorsRegistered(false) {
    // Leaving here keeps mRenderAPI null. CRenderAPI recognises the failed construction by that,
    // and the create methods return null.
    if (api == nullptr || api->GetDisplay() == nullptr) return;
    mTexturePool.Init(sizeof(CTexture), kPoolPageBytes, "CRenderManager::Textures", 0);
    mMeshPool.Init(sizeof(CGeometry), kPoolPageBytes, "CRenderManager::Geometries", 0);
    mShaderPool.Init(sizeof(CShader), kPoolPageBytes, "CRenderManager::Shaders", 0);
    // Has to be set before RegisterGeoTransforms at the end, since RegisterGeoTransform refuses
    // entries while it is null.
    mRenderAPI = api;
    mShaders.reserve(32);
    mGeoTransforms.reserve(8);
    mPasses.reserve(8);
    // Slot 0 is no free id but the counter for the next unused one, starting at 0. Ids of deleted
    // shaders are stacked after it.
    mFreeShaderIds.push_back(0u);
    mInstancePool.Init(kPoolPageBytes, "CShaderFactory::InstancesPool", 0);

    // These operator tables are static members of the krt classes and outlive the manager, so the
    // destructor has to take the entries out again.
    krt::CEq::mOperators.AddOperator<unsigned int>(&krt::CEq::Eval<unsigned int>);
    krt::CNEq::mOperators.AddOperator<unsigned int>(&krt::CNEq::Eval<unsigned int>);
    krt::CLEq::mOperators.AddOperator<unsigned int>(&krt::CLEq::Eval<unsigned int>);
    krt::CGEq::mOperators.AddOperator<unsigned int>(&krt::CGEq::Eval<unsigned int>);
    krt::CEq::mOperators.AddOperator<THashName>(&krt::CEq::Eval<THashName>);
    krt::CNEq::mOperators.AddOperator<THashName>(&krt::CNEq::Eval<THashName>);
    // Tells the destructor that the operators were added here. A manager that returned early must
    // not remove entries it did not add.
    mOperatorsRegistered = true;

    // Binds the command names used in shader scripts to the functions that compile them.
    mCompiler.Register("Eq", &krt::CEq::Compile);
    mCompiler.Register("NEq", &krt::CNEq::Compile);
    mCompiler.Register("GEq", &krt::CGEq::Compile);
    mCompiler.Register("LEq", &krt::CLEq::Compile);
    mCompiler.Register("If", &krt::CIf::Compile);
    mCompiler.Register("Switch", &krt::CSwitch::Compile);
    mCompiler.Register("And", &krt::CAnd::Compile);
    mCompiler.Register("Or", &krt::COr::Compile);
    mCompiler.Register("Get", &CGet::Compile);
    mCompiler.Register("GetGlobal", &CGetGlobal::Compile);
    mCompiler.Register("Seq", &krt::CSeq::Compile);
    mCompiler.Register("HasTexture", &CHasTexture::Compile);
    mCompiler.Register("HasSemantics", &CHasSemantics::Compile);
    mCompiler.Register("GetSemantics", &CGetSemantics::Compile);
    // "HasSemantics" joins with the geometry-layout commands.
    mCompiler.Register("Return", &krt::CReturn::Compile);
    mCompiler.Register(TName(), &krt::CConstant::Compile);

    RegisterGeoTransforms(this);
}

CRenderManager::~CRenderManager() {
    if (mOperatorsRegistered) {
        krt::CEq::mOperators.RemoveOperator<unsigned int>();
        krt::CNEq::mOperators.RemoveOperator<unsigned int>();
        krt::CLEq::mOperators.RemoveOperator<unsigned int>();
        krt::CGEq::mOperators.RemoveOperator<unsigned int>();
        krt::CEq::mOperators.RemoveOperator<THashName>();
        krt::CNEq::mOperators.RemoveOperator<THashName>();
    }
    // The manager owns the transforms through raw pointers. It destroys them in place and frees
    // them with krt::mem::Free, so registered transforms must have been allocated from krt::mem.
    for (auto& entry : mGeoTransforms) {
        entry.second->~CGeometryTransform();
        krt::mem::Free(entry.second);
    }
    // The tables give up their references while the pools are still intact. A shader deleted
    // through DeleteShader returns its memory to mShaderPool and its id to mFreeShaderIds, so both
    // must still be usable at this point.
    mShaders.destroyall();
    mGeoTransforms.destroyall();
    mPrograms.destroyall();
    mSharedInfos.destroyall();
    mTargetsInUse.destroyall();
    mFreeTargets.destroyall();
    mGlobals = CPropTable();
    mRenderAPI = nullptr;
    mTexturePool.ClearAll(nullptr);
    mMeshPool.ClearAll(nullptr);
    mShaderPool.ClearAll(nullptr);
}

// --- Shaders -----------------------------------------------------------------

bool CRenderManager::AddShader(const TName& name, const dtl::CRefPtrConst<CShader>& shader, bool replace) {
    // Returns false for an empty handle and for a name already in use when replace is false; the
    // existing shader then stays. With replace the entry is overwritten in its place in the table.
    if (!shader) return false;
    if (auto* entry = mShaders.find(name)) {
        if (!replace) return false;
        entry->second = shader;
        return true;
    }
    return mShaders.push_back(name, shader) != nullptr;
}

// Falls back to the shader registered as gid_Texture when the name is unknown, and to the empty
// handle if that is missing too. The reference points into the table, so copy the handle before
// changing mShaders.
const dtl::CRefPtrConst<CShader>& CRenderManager::GetShader(const TName& name) const {
    if (const auto* entry = mShaders.find(name)) return entry->second;
    if (const auto* fallback = mShaders.find(gid_Texture)) return fallback->second;
    return NullShader();
}

// Unlike GetShader it has no fallback, so an empty handle means that the name is not registered.
const dtl::CRefPtrConst<CShader>& CRenderManager::FindShader(const TName& name) const {
    if (const auto* entry = mShaders.find(name)) return entry->second;
    return NullShader();
}

void CRenderManager::DeleteShader(CShader* shader) {
    if (shader == nullptr) return;
    // The id must be read before the destructor runs. It goes on top of the stack, so the next
    // CreateShader takes it first.
    mFreeShaderIds.push_back(shader->mId);
    shader->~CShader();
    mShaderPool.Free(shader);
}

// --- Programs ----------------------------------------------------------------

dtl::CRefPtrConst<CProgramBase> CRenderManager::AddProgram(dtl::CRefPtrConst<CProgramBase> program) {
    if (!program) return dtl::CRefPtrConst<CProgramBase>();
    // The first program stored under an id wins. A caller must go on with the returned handle,
    // which may refer to another object than the one passed in.
    if (const auto* entry = mPrograms.find(program->GetId())) return entry->second;
    mPrograms.push_back(program->GetId(), program);
    return program;
}

dtl::CRefPtrConst<CProgramBase> CRenderManager::GetProgram(uint32_t id) const {
    if (const auto* entry = mPrograms.find(id)) return entry->second;
    return dtl::CRefPtrConst<CProgramBase>();
}

// --- Geometry transforms -----------------------------------------------------

bool CRenderManager::RegisterGeoTransform(const TName& name, CGeometryTransform* transform) {
    // Ownership passes to the manager only when the result is true. On false, whether for a null
    // transform, a name already taken or a failed insertion, the pointer is not stored and the
    // caller still has to dispose of it.
    if (transform == nullptr || mRenderAPI == nullptr) return false;
    if (mGeoTransforms.find(name) != nullptr) return false;
    return mGeoTransforms.push_back(name, transform) != nullptr;
}

CGeometryTransform* CRenderManager::GetGeometryTransform(const TName& name) const {
    const auto* entry = mGeoTransforms.find(name);
    return entry != nullptr ? entry->second : nullptr;
}

// --- Passes, globals, debug modes, combiners, geometry infos -----------------

galPass CRenderManager::FindPass(const TName& name) const {
    for (const galPass& pass : mPasses) {
        if (pass.mName == name) return pass;
    }
    // An index of -1 marks an unknown pass; AddPass relies on this to decide whether to add one.
    return galPass(name, -1);
}

// A pass's index is its position in mPasses, so with three passes present a new name gets 3.
// Adding a known name returns the existing pass, and a failed insertion gives -1.
galPass CRenderManager::AddPass(const TName& name) {
    galPass found = FindPass(name);
    if (found.mIndex != -1) return found;
    const galPass added(name, static_cast<int32_t>(mPasses.size()));
    if (mPasses.push_back(added) == nullptr) return galPass(name, -1);
    return added;
}

galGlobal CRenderManager::FindGlobal(const CPropDef& def) const {
    // Translates the table's own marker for a missing property into the -1 that galGlobal uses.
    const uint32_t index = mGlobals.Find(def);
    return galGlobal(index == CPropTableConst::INVALID_PROPERTY ? -1 : static_cast<int32_t>(index), def.GetId());
}

galGlobal CRenderManager::AddGlobal(const CPropDef& def) {
    galGlobal found = FindGlobal(def);
    if (found.mIndex != -1) return found;
    // The table must exist before its size is read and the property inserted. On failure the
    // result is the earlier search result, whose index is -1.
    if (!mGlobals.EnsureTable()) return found;
    const uint32_t index = mGlobals.GetSize();
    if (mGlobals.Insert(index, def, nullptr) == CPropTableConst::INVALID_PROPERTY) return found;
    return galGlobal(static_cast<int32_t>(index), def.GetId());
}

// Adding the same name again returns its first index, so callers can register a mode repeatedly.
int32_t CRenderManager::AddDebugMode(const TName& name) {
    for (uint32_t i = 0; i < mDebugModes.size(); ++i) {
        if (mDebugModes[i] == name) return static_cast<int32_t>(i);
    }
    const uint32_t index = mDebugModes.size();
    mDebugModes.push_back(name);
    return static_cast<int32_t>(index);
}

uint16_t CRenderManager::GetCombinerIdx(const TCombiner& combiner) {
    for (uint32_t i = 0; i < mCombiners.size(); ++i) {
        if (mCombiners[i] == combiner) return static_cast<uint16_t>(i);
    }
    // Indices run from 0 to 0xFFFE. At 0xFFFF entries the next index would equal the marker for no
    // combiner, so the table stops growing there.
    if (mCombiners.size() >= 0xFFFFu) {
        VDL_NOTIFY(krt::dbg::LIB_GAL, "combiner table full: index 0xFFFF means no combiner");
        return 0xFFFFu;
    }
    const uint32_t index = mCombiners.size();
    if (mCombiners.push_back(combiner) == nullptr) return 0xFFFFu;
    return static_cast<uint16_t>(index);
}

bool CRenderManager::ShareGeometryInfo(dtl::CRefPtr<CGeometryInfo>& info) {
    // Empty infos and those marked kNeverShared are left as they are, which counts as success. For
    // the others the handle may be redirected to an info already in the list, so the caller must
    // go on with the changed handle.
    if (!info || (info->mMask & CGeometryInfo::kNeverShared) != 0) return true;
    for (uint32_t i = 0; i < mSharedInfos.size();) {
        CGeometryInfo* shared = mSharedInfos[i].Get();
        // A count of 1 means that only this list still refers to the info, so it is dropped in
        // passing. The index stays put, because the last entry has moved into this slot and still
        // has to be looked at.
        if (shared->GetRefCount() == 1) {
            RemoveByLast(mSharedInfos, i);
            continue;
        }
        // Two infos merge only if mask, format and primitive agree and their vertices together
        // stay within 0xFFFE, that is 65534. So 40000 + 25000 = 65000 passes, while 40000 + 30000
        // = 70000 does not. The 64-bit sum cannot wrap.
        if (shared != info.Get() && shared->mMask == info->mMask && shared->mFormat == info->mFormat &&
            shared->mPrimitive == info->mPrimitive &&
            uint64_t(shared->mVertexCount) + info->mVertexCount <= 0xFFFEu) {
            if (shared->Append(*info)) {
                // The caller's handle now refers to the shared info, which has taken in the
                // vertices and thereby gains a reference.
                info = mSharedInfos[i];
                return true;
            }
        }
        ++i;
    }
    // No partner was found, so the info joins the list as a candidate for later calls.
    mSharedInfos.push_back(info);
    return true;
}

void CRenderManager::DropUnsharedInfos() {
    for (uint32_t i = 0; i < mSharedInfos.size();) {
        // Removes infos that nothing outside this list refers to. The index advances only when the
        // entry is kept, since a removal puts an unchecked one in its place.
        if (mSharedInfos[i]->GetRefCount() == 1) {
            RemoveByLast(mSharedInfos, i);
        } else {
            ++i;
        }
    }
}

// --- Pooled resources --------------------------------------------------------

template <class T, class Make>
T* CRenderManager::CreatePooled(dtl::rawPool& pool, Make make, const TReloadFn& reload, const dtl::any& argument,
                                bool load) {
    // Common path of CreateTexture, CreateGeometry and CreateShader: take a slot, let make
    // construct the object in it, store the reload data and then load if asked. It returns null
    // when the manager has no API, the pool has no memory or the load fails.
    if (mRenderAPI == nullptr) return nullptr;
    void* memory = pool.Alloc();
    if (memory == nullptr) return nullptr;
    T* object = make(memory);
    // The function and its argument are stored before the first load, because the callback
    // receives the stored argument and ReloadResources calls the same pair after a context loss.
    object->mReload = reload;
    object->mReloadArg = argument;
    if (load && !reload.empty() && !reload(object, object->mReloadArg)) {
        // The object was built by placement new, so its destructor is called by hand before the
        // slot goes back to the pool.
        object->~T();
        pool.Free(memory);
        return nullptr;
    }
    return object;
}

CTexture* CRenderManager::CreateTexture(const TName& name, const TReloadFn& reload, const dtl::any& argument,
                                        bool load) {
    return CreatePooled<CTexture>(
        mTexturePool, [&](void* memory) { return new (memory) CTexture(name, mRenderAPI); }, reload, argument, load);
}

CGeometry* CRenderManager::CreateGeometry(const TName& name, const TReloadFn& reload, const dtl::any& argument,
                                          bool load) {
    return CreatePooled<CGeometry>(
        mMeshPool, [&](void* memory) { return new (memory) CGeometry(name, mRenderAPI); }, reload, argument, load);
}

CShader* CRenderManager::CreateShader(const TName& name, const TReloadFn& reload, const dtl::any& argument,
                                      bool load) {
    // Must come before an id is taken. Without an API the constructor has not put the counter into
    // mFreeShaderIds, and size() - 1 on the empty list would wrap around.
    if (mRenderAPI == nullptr) return nullptr;
    uint32_t id;
    // With only the counter left, its value is used and raised: {5} gives id 5 and becomes {6}.
    // Otherwise the last returned id is taken: {6, 2, 4} gives 4 and becomes {6, 2}.
    if (mFreeShaderIds.size() == 1) {
        id = mFreeShaderIds[0]++;
    } else {
        const uint32_t last = mFreeShaderIds.size() - 1;
        id = mFreeShaderIds[last];
        mFreeShaderIds.erase(&mFreeShaderIds[last]);
    }
    return CreatePooled<CShader>(
        mShaderPool, [&](void* memory) { return new (memory) CShader(name, id, mRenderAPI); }, reload, argument, load);
}

CShaderInstance* CRenderManager::CreateInstance() {
    const TInstanceStats& stats = TInstanceStats::Get();
    // Both statistics change before the allocation is known to succeed, and FreeInstance lowers
    // them before its null test. A CreateInstance that returned null is therefore balanced by
    // FreeInstance with null.
    krt::stat_add<int>(stats.mCount, 1);
    krt::stat_add<int>(stats.mSize, static_cast<int>(sizeof(CShaderInstance)));
    void* memory = mInstancePool.Alloc();
    return memory != nullptr ? new (memory) CShaderInstance() : nullptr;
}

void CRenderManager::FreeInstance(CShaderInstance* instance) {
    const TInstanceStats& stats = TInstanceStats::Get();
    krt::stat_add<int>(stats.mCount, -1);
    krt::stat_add<int>(stats.mSize, -static_cast<int>(sizeof(CShaderInstance)));
    if (instance == nullptr) return;
    instance->~CShaderInstance();
    mInstancePool.Free(instance);
}

// --- Render targets ----------------------------------------------------------

uint32_t CRenderManager::TargetKey(uint32_t width, uint32_t height, EFilterType minFilter, EFilterType magFilter,
                                   EWrapType wrapS, EWrapType wrapT) {
    // Packs the description into 32 bits: width in bits 0 to 10, height in 11 to 21, the filters
    // in 22 to 25 and the wraps in 26 to 31. Higher bits of a size are cut off, so widths 1 and
    // 2049 give the same key.
    return (width & 0x7FFu) | (height & 0x7FFu) << 11 | (uint32_t(minFilter) & 3u) << 22 |
           (uint32_t(magFilter) & 3u) << 24 | (uint32_t(wrapS) & 7u) << 26 | (uint32_t(wrapT) & 7u) << 29;
}

// Hands out a matching target from the free list, or creates one if there is none. The returned
// pointer carries no reference, as the entry in mTargetsInUse holds it, and ReleaseTarget gives
// the target back.
CTextureBase* CRenderManager::GetTarget(uint32_t width, uint32_t height, const TName& format, EFilterType minFilter,
                                        EFilterType magFilter, EWrapType wrapS, EWrapType wrapT) {
    const uint32_t key = TargetKey(width, height, minFilter, magFilter, wrapS, wrapT);
    for (uint32_t i = 0; i < mFreeTargets.size(); ++i) {
        TTargetEntry& entry = mFreeTargets[i];
        // The key keeps 11 bits of each size: the stored description decides.
        if (entry.first.mFormat == format && entry.first.mKey == key &&
            SameDescription(entry.second.Get(), width, height, minFilter, magFilter, wrapS, wrapT)) {
            // Copied because RemoveByLast overwrites or erases the slot that entry refers to. The
            // copy also holds a reference, so the texture stays alive during the move between the
            // lists.
            const TTargetEntry taken = entry;
            // Entered in the new list before it leaves the old one, so a failed insertion leaves
            // the target free.
            if (mTargetsInUse.push_back(taken) == nullptr) return nullptr;
            RemoveByLast(mFreeTargets, i);
            return taken.second.Get();
        }
    }
    // The description becomes the texture's reload argument. Reload_Target uses it now and after a
    // context loss, and SameDescription compares against it when a free target is sought.
    const CTargetLoader loader = {width, height, format, minFilter, magFilter, wrapS, wrapT};
    CTexture* texture = CreateTexture(
        "CRenderManager::Target",
        dtl::static_delegate<bool(CResource*, const dtl::any&), &CRenderManager::Reload_Target>(), dtl::any(loader),
        true);
    if (texture == nullptr) return nullptr;
    const TTargetEntry entry = {CTargetID{format, key}, dtl::CRefPtr<CTextureBase>(texture)};
    mTargetsInUse.push_back(entry);
    return texture;
}

bool CRenderManager::Reload_Target(CResource* resource, const dtl::any& argument) {
    // An argument of another type yields null here, which is reported as a failed load.
    const CTargetLoader* loader = argument.get<CTargetLoader>();
    if (resource == nullptr || loader == nullptr) return false;
    return static_cast<CTextureBase*>(resource)->Init2D(loader->mWidth, loader->mHeight, 1, loader->mFormat,
                                                        loader->mMinFilter, loader->mMagFilter, loader->mWrapS,
                                                        loader->mWrapT, nullptr);
}

// Moves the entry to the free list without destroying the texture, so a later GetTarget with the
// same description can reuse it. A texture that is not in use here is ignored.
void CRenderManager::ReleaseTarget(const CTextureBase* texture) {
    if (texture == nullptr) return;
    for (uint32_t i = 0; i < mTargetsInUse.size(); ++i) {
        if (mTargetsInUse[i].second.Get() == texture) {
            // A copy is needed for the same reason as in GetTarget: removing the entry overwrites
            // or erases its slot.
            const TTargetEntry released = mTargetsInUse[i];
            mFreeTargets.push_back(released);
            RemoveByLast(mTargetsInUse, i);
            return;
        }
    }
}

// --- Context loss ------------------------------------------------------------

bool CRenderManager::UnloadResources() {
    TPoolWalk walk;
    mTexturePool.ForAll(dtl::rawPool::TVisitor(&walk, &TPoolWalk::Unload<CTexture>));
    mMeshPool.ForAll(dtl::rawPool::TVisitor(&walk, &TPoolWalk::Unload<CGeometry>));
    mShaderPool.ForAll(dtl::rawPool::TVisitor(&walk, &TPoolWalk::Unload<CShader>));
    // Instances are updated only after the textures, geometries and shaders have been unloaded.
    mInstancePool.ForAll(dtl::rawPool::TVisitor(&walk, &TPoolWalk::UpdateInstance));
    DropUnsharedInfos();
    // Infos still referenced from elsewhere survive the clean-up and make the result false, on
    // which CRenderAPI::EndContext keeps the context.
    return mSharedInfos.size() == 0;
}

// Reloads shaders first, then textures and geometries, and updates the instances last, when the
// resources have been through their reload. A failure does not skip the later pools; it only turns
// the final result to false.
bool CRenderManager::ReloadResources() {
    TPoolWalk walk;
    mShaderPool.ForAll(dtl::rawPool::TVisitor(&walk, &TPoolWalk::Reload<CShader>));
    mTexturePool.ForAll(dtl::rawPool::TVisitor(&walk, &TPoolWalk::Reload<CTexture>));
    mMeshPool.ForAll(dtl::rawPool::TVisitor(&walk, &TPoolWalk::Reload<CGeometry>));
    mInstancePool.ForAll(dtl::rawPool::TVisitor(&walk, &TPoolWalk::UpdateInstance));
    return !walk.mFailed;
}

}  // namespace gal
}  // namespace vdl
