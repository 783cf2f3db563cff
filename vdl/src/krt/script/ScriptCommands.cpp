#include "krt/script/ScriptCommands.h"

#include <cstring>

#include "dtl/untyped_vector.h"
#include "krt/script/CCompiler.h"
#include "res/CRes.h"
#include "res/CResContext.h"
#include "res/CResData.h"
#include "res/CResLock.h"
#include "res/resFileId.h"

namespace vdl {
namespace krt {

using THStr = HashString<CHStrMgrNS>;
using script::EvalOperand;
using script::RecordValue;

CCompareOperator CEq::mOperators;
CCompareOperator CNEq::mOperators;
CCompareOperator CGEq::mOperators;
CCompareOperator CLEq::mOperators;

namespace {

template <class T>
T ConstantByValue(const void* record) {
    return RecordValue<T>(record);
}
template <class T>
const T& ConstantByReference(const void* record) {
    return RecordValue<T>(record);
}

// Value of a string, identifier or file cell; false when its index lies
// outside the resource's tables.
bool StringCellValue(const res::CResLock& node, THStr& value) {
    const char* text = node.GetRes()->GetString(node.GetCell()->mValue);
    if (text == nullptr) return false;
    value = THStr(text, node.GetCell()->Count());
    return true;
}
bool IdCellValue(const res::CResLock& node, THStr& value) {
    const res::CResContext* context = node.GetRes()->mContext;
    const THStr* id = context != nullptr ? context->GetID(node.GetCell()->mValue) : nullptr;
    if (id == nullptr) return false;
    value = *id;
    return true;
}

void If(const void* record) {
    if (EvalOperand<bool>(record, 0)) EvalOperand<void>(record, 1);
}
void IfElse(const void* record) {
    if (EvalOperand<bool>(record, 0)) {
        EvalOperand<void>(record, 1);
    } else {
        EvalOperand<void>(record, 2);
    }
}

void Seq(const void* record) {
    const unsigned int count = RecordValue<unsigned int>(record);
    for (unsigned int i = 0; i < count; ++i) {
        EvalOperand<void, unsigned int>(record, i);
        if (CContext::mExit) return;
    }
}

template <class T>
void ReturnValue(const void* record) {
    const typename script::TOperand<T>::type value = EvalOperand<typename script::TOperand<T>::type>(record, 0);
    if (T* slot = CContext::mReturnPtr.get<T>()) *slot = value;
    CContext::mExit = true;
}

// Index of the first case equal to the selector, or the case count.
template <class T>
uint32_t FindCase(const void* record, const T& selector) {
    const dtl::untyped_vector& cases = RecordValue<dtl::untyped_vector>(record);
    const T* values = cases.data<T>();
    const uint32_t count = values != nullptr ? cases.size() : 0u;
    for (uint32_t k = 0; k < count; ++k) {
        if (values[k] == selector) return k;
    }
    return count;
}

template <class T, bool WithDefault>
void SwitchOn(const void* record) {
    // A hash-string selector is held by a counted copy while the body runs.
    const T selector = EvalOperand<typename script::TOperand<T>::type, dtl::untyped_vector>(record, 0);
    const uint32_t cases = RecordValue<dtl::untyped_vector>(record).size();
    const uint32_t k = FindCase<T>(record, selector);
    if (k < cases) {
        EvalOperand<void, dtl::untyped_vector>(record, k + 1);
    } else if (WithDefault) {
        EvalOperand<void, dtl::untyped_vector>(record, cases + 1);
    }
}

// Appends the value of a case cell of the switch's case type; false when the
// cell is not of that type.
bool AddCase(const res::CResLock& cell, dtl::TTypeId caseType, dtl::untyped_vector& cases) {
    if (caseType == dtl::TypeId<THStr>()) {
        THStr id;
        return cell.Type() == res::eId && IdCellValue(cell, id) && cases.push_back(&id) != nullptr;
    }
    if (caseType == dtl::TypeId<unsigned int>()) {
        const unsigned int value = cell.GetCell() != nullptr ? cell.GetCell()->mValue : 0u;
        return cell.Type() == res::eUInt && !cell.GetCell()->IsNumericVector() && cases.push_back(&value) != nullptr;
    }
    const int value = cell.GetCell() != nullptr ? int(cell.GetCell()->mValue) : 0;
    return cell.Type() == res::eInt && !cell.GetCell()->IsNumericVector() && cases.push_back(&value) != nullptr;
}

}  // namespace

bool CConstant::Compile(const res::CResLock& node, CScriptCompiler& compiler) {
    const res::CResData* cell = node.GetCell();
    if (cell == nullptr || node.GetRes() == nullptr) return false;
    switch (cell->Type()) {
        case res::eUInt:
            if (cell->IsNumericVector()) return false;
            compiler.BeginCommand(0, static_cast<unsigned int>(cell->mValue));
            compiler.SetFunction(&ConstantByValue<unsigned int>);
            compiler.SetReturnType(dtl::TypeId<unsigned int>());
            break;
        case res::eInt:
            if (cell->IsNumericVector()) return false;
            compiler.BeginCommand(0, static_cast<int>(cell->mValue));
            compiler.SetFunction(&ConstantByValue<int>);
            compiler.SetReturnType(dtl::TypeId<int>());
            break;
        case res::eFloat: {
            if (cell->IsNumericVector()) return false;
            float value;
            std::memcpy(&value, &cell->mValue, sizeof(value));
            compiler.BeginCommand(0, value);
            compiler.SetFunction(&ConstantByReference<float>);
            compiler.SetReturnType(dtl::TypeId<float>());
            break;
        }
        case res::eString:
        case res::eId: {
            THStr value;
            if (!(cell->Type() == res::eString ? StringCellValue(node, value) : IdCellValue(node, value))) return false;
            compiler.BeginCommand(0, value);
            compiler.SetFunction(&ConstantByReference<THStr>);
            compiler.SetReturnType(dtl::TypeId<THStr>());
            break;
        }
        case res::eFile: {
            const res::CResContext* context = node.GetRes()->mContext;
            const resFileId* file = context != nullptr ? context->GetFile(cell->mValue) : nullptr;
            if (file == nullptr) return false;
            compiler.BeginCommand(0, *file);
            compiler.SetFunction(&ConstantByReference<resFileId>);
            compiler.SetReturnType(dtl::TypeId<resFileId>());
            break;
        }
        default:
            return false;
    }
    return compiler.EndCommand();
}

bool CIf::Compile(const res::CResLock& node, CScriptCompiler& compiler) {
    const uint32_t children = node.Size();
    if (node.Type() != res::eFnHnd || (children != 2 && children != 4)) return false;
    const bool withElse = children == 4;
    compiler.BeginCommand(withElse ? 3 : 2);
    bool ok = compiler.Compile(node[0u]);
    if (ok) ok = compiler.Compile(node[1u]);
    if (ok && withElse) ok = compiler.Compile(node[3u]);
    if (withElse) {
        compiler.SetFunction(&IfElse);
    } else {
        compiler.SetFunction(&If);
    }
    compiler.SetReturnType(dtl::TypeId<void>());
    if (!ok) return false;
    if (compiler.GetReturnType(0) != dtl::TypeId<bool>() || compiler.GetReturnType(1) != dtl::TypeId<void>() ||
        (withElse && compiler.GetReturnType(2) != dtl::TypeId<void>())) {
        return false;
    }
    return compiler.EndCommand();
}

bool CNot::Eval(const void* record) { return !EvalOperand<bool>(record, 0); }

bool CNot::Compile(const res::CResLock& node, CScriptCompiler& compiler) {
    if (node.Size() != 1) return false;
    compiler.BeginCommand(1);
    compiler.SetFunction(&CNot::Eval);
    compiler.SetReturnType(dtl::TypeId<bool>());
    if (!compiler.Compile(node[0u]) || compiler.GetReturnType(0) != dtl::TypeId<bool>()) return false;
    return compiler.EndCommand();
}

bool CLogicOperator::Compile(const res::CResLock& node, CScriptCompiler& compiler, TPredicateFn function) const {
    if (node.Size() != 2) return false;
    compiler.BeginCommand(2);
    compiler.SetFunction(function);
    compiler.SetReturnType(dtl::TypeId<bool>());
    if (!compiler.Compile(node[0u]) || compiler.GetReturnType(0) != dtl::TypeId<bool>()) return false;
    if (!compiler.Compile(node[1u]) || compiler.GetReturnType(1) != compiler.GetReturnType(0)) return false;
    return compiler.EndCommand();
}

bool CAnd::Eval(const void* record) { return EvalOperand<bool>(record, 0) && EvalOperand<bool>(record, 1); }
bool COr::Eval(const void* record) { return EvalOperand<bool>(record, 0) || EvalOperand<bool>(record, 1); }

bool CAnd::Compile(const res::CResLock& node, CScriptCompiler& compiler) {
    return CLogicOperator().Compile(node, compiler, &CAnd::Eval);
}
bool COr::Compile(const res::CResLock& node, CScriptCompiler& compiler) {
    return CLogicOperator().Compile(node, compiler, &COr::Eval);
}

const CCompareOperator::TEntry* CCompareOperator::Find(dtl::TTypeId type) const {
    for (const TEntry& entry : mEntries) {
        if (entry.first == type) return &entry;
    }
    return nullptr;
}

void CCompareOperator::Add(dtl::TTypeId type, TPredicateFn function) {
    for (TEntry& entry : mEntries) {
        if (entry.first == type) {
            ++entry.second;
            return;
        }
    }
    mEntries.push_back(TEntry{type, 1u, function});
}

void CCompareOperator::Remove(dtl::TTypeId type) {
    for (TEntry& entry : mEntries) {
        if (entry.first != type) continue;
        if (entry.second > 1) {
            --entry.second;
        } else {
            mEntries.erase(&entry);
            if (mEntries.empty()) mEntries.destroyall();
        }
        return;
    }
}

bool CCompareOperator::Compile(const res::CResLock& node, CScriptCompiler& compiler) const {
    if (node.Size() != 2) return false;
    compiler.BeginCommand(2);
    if (!compiler.Compile(node[0u]) || !compiler.Compile(node[1u])) return false;
    const TEntry* entry = Find(compiler.GetReturnType(0));
    if (entry == nullptr) return false;
    compiler.SetFunction(entry->third);
    compiler.SetReturnType(dtl::TypeId<bool>());
    if (compiler.GetReturnType(1) != compiler.GetReturnType(0)) return false;
    return compiler.EndCommand();
}

bool CEq::Compile(const res::CResLock& node, CScriptCompiler& compiler) { return mOperators.Compile(node, compiler); }
bool CNEq::Compile(const res::CResLock& node, CScriptCompiler& compiler) { return mOperators.Compile(node, compiler); }
bool CGEq::Compile(const res::CResLock& node, CScriptCompiler& compiler) { return mOperators.Compile(node, compiler); }
bool CLEq::Compile(const res::CResLock& node, CScriptCompiler& compiler) { return mOperators.Compile(node, compiler); }

bool CSeq::Compile(const res::CResLock& node, CScriptCompiler& compiler) {
    const uint32_t count = node.IsOk() ? node.Size() : 0u;
    compiler.BeginCommand(count, static_cast<unsigned int>(count));
    bool ok = true;
    for (uint32_t i = 0; i < count && ok; ++i) {
        ok = compiler.Compile(node[i]) && compiler.GetReturnType(i) == dtl::TypeId<void>();
    }
    compiler.SetFunction(&Seq);
    compiler.SetReturnType(dtl::TypeId<void>());
    return ok ? compiler.EndCommand() : false;
}

bool CReturn::Compile(const res::CResLock& node, CScriptCompiler& compiler) {
    if (node.Size() != 1) return false;
    compiler.BeginCommand(1);
    if (!compiler.Compile(node[0u])) return false;
    const dtl::TTypeId type = compiler.GetReturnType(0);
    if (type != CContext::mReturnPtr.type()) return false;
    if (type == dtl::TypeId<unsigned int>()) {
        compiler.SetFunction(&ReturnValue<unsigned int>);
    } else if (type == dtl::TypeId<int>()) {
        compiler.SetFunction(&ReturnValue<int>);
    } else if (type == dtl::TypeId<THStr>()) {
        compiler.SetFunction(&ReturnValue<THStr>);
    } else {
        return false;
    }
    compiler.SetReturnType(dtl::TypeId<void>());
    return compiler.EndCommand();
}

bool CSwitch::Compile(const res::CResLock& node, CScriptCompiler& compiler) {
    const uint32_t children = node.IsOk() ? node.Size() : 1u;
    const uint32_t caseCount = children >= 1 ? (children - 1) / 2 : 0u;
    const bool withDefault = children >= 2 && children % 2 == 0;
    compiler.BeginCommand(caseCount + 1 + (withDefault ? 1 : 0), dtl::untyped_vector());
    if (!compiler.Compile(node[0u])) return false;
    const dtl::TTypeId caseType = compiler.GetReturnType(0);
    dtl::untyped_vector& cases = compiler.GetValue<dtl::untyped_vector>();
    if (caseType == dtl::TypeId<THStr>()) {
        cases.set_info(dtl::ElementInfoOf<THStr>());
    } else if (caseType == dtl::TypeId<unsigned int>()) {
        cases.set_info(dtl::ElementInfoOf<unsigned int>());
    } else if (caseType == dtl::TypeId<int>()) {
        cases.set_info(dtl::ElementInfoOf<int>());
    } else {
        return false;
    }
    bool ok = true;
    for (uint32_t i = 1; i + 1 < children && ok; i += 2) {
        // The case table lives in the script buffer, which moves while bodies compile.
        if (!AddCase(node[i], caseType, compiler.GetValue<dtl::untyped_vector>())) return false;
        ok = compiler.Compile(node[i + 1]) && compiler.GetReturnType((i + 1) / 2) == dtl::TypeId<void>();
    }
    if (ok && withDefault) {
        ok = compiler.Compile(node[children - 1]) && compiler.GetReturnType(caseCount + 1) == dtl::TypeId<void>();
    }
    if (caseType == dtl::TypeId<THStr>()) {
        compiler.SetFunction(withDefault ? &SwitchOn<THStr, true> : &SwitchOn<THStr, false>);
    } else if (caseType == dtl::TypeId<unsigned int>()) {
        compiler.SetFunction(withDefault ? &SwitchOn<unsigned int, true> : &SwitchOn<unsigned int, false>);
    } else {
        compiler.SetFunction(withDefault ? &SwitchOn<int, true> : &SwitchOn<int, false>);
    }
    compiler.SetReturnType(dtl::TypeId<void>());
    return ok ? compiler.EndCommand() : false;
}

}  // namespace krt
}  // namespace vdl
