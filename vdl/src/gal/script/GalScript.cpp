/*
 * Implements script commands that read shader parameters and globals and that test texture and
 * geometry handles. Each command has a compile half, which checks its operands, stores a constant
 * in the command record and picks a typed function, and an evaluation half, which works from that
 * record alone. A read turns the property's name into a table index once, at compile time;
 * evaluation then looks the index up in the table of the current context. The context must
 * therefore be set for both halves, with tables whose entries are in the same order. The handle
 * tests rely on the operand type checked at compile time.
 */
#include "gal/script/GalScript.h"

#include <cstring>
#include <new>

#include "gal/CGeometry.h"
#include "gal/CShader.h"
#include "gal/CTextureBase.h"
#include "gal/galGID.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/ptable/CPropTypeBuilder.h"
#include "krt/ptable/ptable.h"
#include "krt/script/CCompiler.h"
#include "krt/script/CScript.h"
#include "res/CRes.h"
#include "res/CResContext.h"
#include "res/CResLock.h"

namespace vdl {
namespace gal {
namespace {

using THStr = krt::HashString<krt::CHStrMgrNS>;
using TTextureRef = dtl::CRefPtrConst<CTextureBase>;
using TGeometryRef = dtl::CRefPtrConst<CGeometry>;
using TEvalFn = void*;

enum ETable { PARAMS, GLOBALS };

// Looks the context up on each call, so a command follows whichever context is current. The result
// is null without a context and can also be null when the context has no such table; callers test
// for both at once.
const ptable* TableOf(ETable which) {
    const CContext* context = krt::CContext::mDataPtr.get<CContext>();
    if (context == nullptr) return nullptr;
    return which == PARAMS ? context->mParams : context->mGlobals;
}

template <class T, ETable Which>
typename TEvalResult<T>::type ReadEntry(const void* record) {
    const uint32_t index = krt::script::RecordValue<unsigned int>(record);
    const ptable* table = TableOf(Which);
    // The index was found at compile time, perhaps against another table, so it is checked again
    // here. A missing table or an index past the end gives the default value below instead of a
    // read out of bounds.
    const void* value = table != nullptr && index < table->size() ? table->get_value(index) : nullptr;
    // Types that are returned by value are loaded from the slot; the others are returned as a
    // reference into the static view.
    if constexpr (std::is_same_v<typename TEvalResult<T>::type, T>) {
        return value != nullptr ? PropValueOps<T>::Load(value) : T();
    } else {
        // Slots are only 4-byte aligned: the value's bytes are viewed through
        // aligned storage. The view owns nothing (engine values stay valid
        // when moved as bytes) and is never destroyed; it lasts until the
        // command's next evaluation.
        alignas(T) static unsigned char lView[sizeof(T)];
        if (value != nullptr) {
            // The view is shared by every read of the same T from the same table, so the next such
            // read overwrites what an earlier reference shows.
            std::memcpy(lView, value, sizeof(T));
        } else {
            std::memset(lView, 0, sizeof(T));
        }
        return *std::launder(reinterpret_cast<const T*>(lView));
    }
}

// Compile of "Get" (PARAMS) and "GetGlobal" (GLOBALS).
template <ETable Which>
bool CompileRead(const res::CResLock& node, krt::CScriptCompiler& compiler) {
    if (node.Size() != 1) return false;
    const res::CResLock child = node[0u];
    if (child.Type() != res::eId || child.GetRes() == nullptr) return false;
    const res::CResContext* resContext = child.GetRes()->mContext;
    const THStr* name = resContext != nullptr ? resContext->GetID(child.GetCell()->mValue) : nullptr;
    if (name == nullptr) return false;
    // The 0u reserves the record's constant, which is overwritten with the index once the name is
    // found.
    compiler.BeginCommand(0, 0u);
    CCompilerData* data = compiler.GetUserData<CCompilerData>();
    const ptable* table = TableOf(Which);
    const CPropHolder* holder = CPropDef::mHolder;
    uint32_t index = CPropTableConst::INVALID_PROPERTY;
    if (data != nullptr && table != nullptr && holder != nullptr) {
        for (uint32_t i = 0; i < table->size(); ++i) {
            // The first entry with a matching name wins.
            if (holder->GetName(table->entry(i).mId) == *name) {
                index = i;
                break;
            }
        }
    }
    // An index that passes this test also proves that data, table and holder are not null, since
    // the search runs only then. The code below uses them without testing again.
    if (index == CPropTableConst::INVALID_PROPERTY) {
        compiler.EndCommand();
        return false;
    }
    (Which == PARAMS ? data->mParams : data->mGlobals).push_back(index);
    compiler.GetValue<unsigned int>() = index;
    const CPropType* type = holder->GetType(table->entry(index).mId);
    // ReadEntry takes the slot's bytes as the value itself, so a property stored in any other way
    // is refused.
    bool readable = type != nullptr && type->mStorage == CPropType::STORAGE_DIRECT;
    if (readable) {
        const dtl::TTypeId id = type->mTypeId;
        if (id == dtl::TypeId<unsigned int>()) {
            compiler.SetFunction(&ReadEntry<unsigned int, Which>);
        } else if (id == dtl::TypeId<int>()) {
            compiler.SetFunction(&ReadEntry<int, Which>);
        } else if (id == dtl::TypeId<THStr>()) {
            compiler.SetFunction(&ReadEntry<THStr, Which>);
        } else if (id == dtl::TypeId<TTextureRef>()) {
            compiler.SetFunction(&ReadEntry<TTextureRef, Which>);
        } else if (id == dtl::TypeId<TGeometryRef>() && Which == PARAMS) {
            // Geometry handles can be read from the parameters only; a global of this type fails
            // to compile.
            compiler.SetFunction(&ReadEntry<TGeometryRef, Which>);
        } else {
            readable = false;
        }
        // The return type lets an enclosing command check this one as its operand.
        if (readable) compiler.SetReturnType(id);
    }
    // The command is ended even when the type was refused, so that BeginCommand is matched before
    // the failure is reported.
    const bool ended = compiler.EndCommand();
    return readable && ended;
}

// Compile of a one-operand command over a handle type.
template <class THandle, class TResult, class TFn>
bool CompileHandleTest(const res::CResLock& node, krt::CScriptCompiler& compiler, TFn function) {
    if (node.Size() != 1) return false;
    compiler.BeginCommand(1);
    if (!compiler.Compile(node[0u])) return false;
    // The evaluator reads its operand as a THandle without a check of its own, so any other type
    // has to be refused here.
    if (compiler.GetReturnType(0) != dtl::TypeId<THandle>()) return false;
    compiler.SetFunction(function);
    compiler.SetReturnType(dtl::TypeId<TResult>());
    return compiler.EndCommand();
}

}  // namespace

// The handle passed in is ignored: the text is that of an empty handle.
char* PropToStr(char* buffer, int size, const TTextureRef&) {
    return dtl::TToStr<TTextureRef>::Do(buffer, size, TTextureRef());
}

char* PropToStr(char* buffer, int size, const TGeometryRef&) {
    return dtl::TToStr<TGeometryRef>::Do(buffer, size, TGeometryRef());
}

bool CGet::Compile(const res::CResLock& node, krt::CScriptCompiler& compiler) {
    return CompileRead<PARAMS>(node, compiler);
}

bool CGetGlobal::Compile(const res::CResLock& node, krt::CScriptCompiler& compiler) {
    return CompileRead<GLOBALS>(node, compiler);
}

template <class T>
typename TEvalResult<T>::type CGet::Eval(const void* record) {
    return ReadEntry<T, PARAMS>(record);
}

template <class T>
typename TEvalResult<T>::type CGetGlobal::Eval(const void* record) {
    return ReadEntry<T, GLOBALS>(record);
}

// The template bodies are visible only in this source, so the types other sources may use are
// instantiated here. The list matches the types CompileRead accepts, with geometry for CGet alone.
template TEvalResult<unsigned int>::type CGet::Eval<unsigned int>(const void*);
template TEvalResult<int>::type CGet::Eval<int>(const void*);
template TEvalResult<THStr>::type CGet::Eval<THStr>(const void*);
template TEvalResult<TTextureRef>::type CGet::Eval<TTextureRef>(const void*);
template TEvalResult<TGeometryRef>::type CGet::Eval<TGeometryRef>(const void*);
template TEvalResult<unsigned int>::type CGetGlobal::Eval<unsigned int>(const void*);
template TEvalResult<int>::type CGetGlobal::Eval<int>(const void*);
template TEvalResult<THStr>::type CGetGlobal::Eval<THStr>(const void*);
template TEvalResult<TTextureRef>::type CGetGlobal::Eval<TTextureRef>(const void*);

bool CHasTexture::Compile(const res::CResLock& node, krt::CScriptCompiler& compiler) {
    return CompileHandleTest<TTextureRef, bool>(node, compiler, &CHasTexture::Eval);
}

bool CHasTexture::Eval(const void* record) {
    return static_cast<bool>(krt::script::EvalOperand<const TTextureRef&>(record, 0));
}

bool CGetSemantics::Compile(const res::CResLock& node, krt::CScriptCompiler& compiler) {
    return CompileHandleTest<TGeometryRef, unsigned int>(node, compiler, &CGetSemantics::Eval);
}

unsigned int CGetSemantics::Eval(const void* record) {
    const TGeometryRef& geometry = krt::script::EvalOperand<const TGeometryRef&>(record, 0);
    // An empty handle yields 0, the mask of a geometry without semantics.
    return geometry ? geometry->GetSemanticMask() : 0u;
}

bool CHasSemantics::Compile(const res::CResLock& node, krt::CScriptCompiler& compiler) {
    if (node.Size() != 2) return false;
    // The position in this table sets the bit, 2u << k, so the order must not change. Position (k
    // = 0) is 2, Color0 (k = 4) is 32 and SkinRot (k = 9) is 1024.
    static const TGID* const lNames[10] = {&gid_Position, &gid_Normal, &gid_Tangent, &gid_BiTangent, &gid_Color0,
                                           &gid_TexUV0,   &gid_TexUV1, &gid_Bone,    &gid_Weight,    &gid_SkinRot};
    const res::CResLock wanted = node[1u];
    uint32_t mask = 0;
    // A plain unsigned number is taken as the finished mask; a list of names is turned into one
    // below.
    if (wanted.Type() == res::eUInt && !wanted.GetCell()->IsNumericVector()) {
        mask = wanted.AsUnsigned(0);
    } else if (wanted.Type() == res::eArray && wanted.GetCell()->IsPlainArray()) {
        for (uint32_t i = 0; i < wanted.Size(); ++i) {
            const res::CResLock element = wanted[i];
            if (element.Type() != res::eId) return false;
            const THStr name = element.AsStrId(THStr());
            uint32_t bit = 0;
            for (uint32_t k = 0; k < 10; ++k) {
                if (*lNames[k] == name) bit = 2u << k;
            }
            // An unknown name fails the compile, so a misspelt semantic is not silently dropped
            // from the test.
            if (bit == 0) return false;
            mask |= bit;
        }
    }
    // The mask becomes the record's constant and is not evaluated again. [ Position Color0 ] gives
    // 2 | 32 = 34.
    compiler.BeginCommand(1, mask);
    if (!compiler.Compile(node[0u])) return false;
    if (compiler.GetReturnType(0) != dtl::TypeId<TGeometryRef>()) return false;
    compiler.SetFunction(&CHasSemantics::Eval);
    compiler.SetReturnType(dtl::TypeId<bool>());
    return compiler.EndCommand();
}

bool CHasSemantics::Eval(const void* record) {
    const uint32_t wanted = krt::script::RecordValue<unsigned int>(record);
    // The extra unsigned int argument names the type of the constant kept in the record beside the
    // operand; it has to match the mask given to BeginCommand.
    const TGeometryRef& geometry = krt::script::EvalOperand<const TGeometryRef&, unsigned int>(record, 0);
    if (!geometry) return false;
    // Every wanted bit has to be present. With 34 wanted, a geometry whose mask is 2 fails and one
    // whose mask is 98 passes, as extra bits do no harm.
    return (geometry->GetSemanticMask() & wanted) == wanted;
}

}  // namespace gal
}  // namespace vdl
