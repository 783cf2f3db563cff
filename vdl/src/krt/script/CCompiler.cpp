#include "krt/script/CCompiler.h"

#include "res/CRes.h"
#include "res/CResContext.h"
#include "res/CResLock.h"

namespace vdl {
namespace krt {

dtl::any_ptr CContext::mDataPtr;
dtl::any_ptr CContext::mReturnPtr;
bool CContext::mExit = false;

void CScript::Eval() const {
    if (empty()) return;
    const void* root = value(0);
    // The root's result is dropped; call it with its own signature.
    if (mRootType == dtl::TypeId<bool>()) {
        script::Call<bool>(root);
    } else if (mRootType == dtl::TypeId<int>()) {
        script::Call<int>(root);
    } else if (mRootType == dtl::TypeId<unsigned int>()) {
        script::Call<unsigned int>(root);
    } else if (mRootType == dtl::TypeId<void>() || mRootType == nullptr) {
        script::Call<void>(root);
    }
    // A root of any other type is a constant or a read, returned by const
    // reference to its own type: dropping it unevaluated changes nothing, and
    // calling it through another reference type is not defined.
}

void CCompiler::Register(const TScriptName& name, TCompileFn function) {
    if (GetFnEntry(name) != nullptr) return;
    mEntries.push_back(dtl::pair<TScriptName, TCompileFn>{name, function});
}

const dtl::pair<TScriptName, TCompileFn>* CCompiler::GetFnEntry(const TScriptName& name) const {
    for (const auto& entry : mEntries) {
        if (entry.first == name) return &entry;
    }
    return nullptr;
}

TCompileFn CCompiler::GetFn(const TScriptName& name) const {
    const auto* entry = GetFnEntry(name);
    return entry != nullptr ? entry->second : nullptr;
}

bool CCompiler::Compile(const res::CResLock& root, CScript& script, dtl::any_ptr userData) const {
    if (root.GetRes() == nullptr) return false;
    CCompilerContext context;
    if (!context.Init(*root.GetRes(), *this)) return false;
    CScriptCompiler compiler(context);
    compiler.mUserData = userData;
    return compiler.Compile(root, script);
}

bool CCompilerContext::Init(const res::CRes& resource, const CCompiler& registry) {
    mFunctions.destroyall();
    if (resource.mContext != nullptr) {
        for (const res::FnHnd& handle : resource.mContext->mFns) {
            TCompileFn function = registry.GetFn(handle.mName);
            if (function == nullptr || mFunctions.push_back(function) == nullptr) return false;
        }
    }
    TCompileFn constant = registry.GetFn(TScriptName());
    return mFunctions.push_back(constant) != nullptr;
}

}  // namespace krt
}  // namespace vdl
