// The built-in script commands: typed constants, If, Switch, Seq, Return, the
// logic operators and the comparisons. Each has a compile function (checks
// the node's shape and its operands' types, emits one record) and evaluation
// functions. Types never convert: an operand must have exactly the type its
// command requires. The comparisons look their evaluation function up by
// operand type in a per-command operator table that owners fill.
#pragma once

#include <cstdint>

#include "dtl/any_ptr.h"
#include "dtl/svector.h"
#include "dtl/triad.h"

namespace vdl {
namespace res {
class CResLock;
}
namespace krt {

class CScriptCompiler;

using TPredicateFn = bool (*)(const void* record);

// Constants of plain value cells (registered under the empty name).
struct CConstant {
    static bool Compile(const res::CResLock& node, CScriptCompiler& compiler);
};

struct CIf {
    static bool Compile(const res::CResLock& node, CScriptCompiler& compiler);
};

struct CSwitch {
    static bool Compile(const res::CResLock& node, CScriptCompiler& compiler);
};

struct CSeq {
    static bool Compile(const res::CResLock& node, CScriptCompiler& compiler);
};

struct CReturn {
    static bool Compile(const res::CResLock& node, CScriptCompiler& compiler);
};

// Shared compile function of And and Or.
struct CLogicOperator {
    bool Compile(const res::CResLock& node, CScriptCompiler& compiler, TPredicateFn function) const;
};

struct CAnd {
    static bool Compile(const res::CResLock& node, CScriptCompiler& compiler);
    // Short circuit: the second operand runs only when the first is true.
    static bool Eval(const void* record);
};

struct COr {
    static bool Compile(const res::CResLock& node, CScriptCompiler& compiler);
    // Short circuit: the second operand runs only when the first is false.
    static bool Eval(const void* record);
};

// Not registered by default; a library may register it.
struct CNot {
    static bool Compile(const res::CResLock& node, CScriptCompiler& compiler);
    static bool Eval(const void* record);
};

// Operator table of one comparison: (operand type, registration count,
// evaluation function), in insertion order, searched linearly by type.
class CCompareOperator {
public:
    using TEntry = dtl::triad<dtl::TTypeId, uint32_t, TPredicateFn>;

    bool Compile(const res::CResLock& node, CScriptCompiler& compiler) const;

    // A second registration of a type only raises its count.
    template <class T>
    void AddOperator(TPredicateFn function) {
        Add(dtl::TypeId<T>(), function);
    }
    // Drops one count; the entry goes with its last count.
    template <class T>
    void RemoveOperator() {
        Remove(dtl::TypeId<T>());
    }
    const TEntry* Find(dtl::TTypeId type) const;
    uint32_t size() const { return mEntries.size(); }

private:
    void Add(dtl::TTypeId type, TPredicateFn function);
    void Remove(dtl::TTypeId type);

    dtl::svector<TEntry> mEntries;
};

// Comparisons. Eval<T> evaluates both operands (first, then second) and
// compares: unsigned int by value, hash strings by item identity (GEq and LEq
// order unsigned values only).
struct CEq {
    static CCompareOperator mOperators;
    static bool Compile(const res::CResLock& node, CScriptCompiler& compiler);
    template <class T>
    static bool Eval(const void* record);
};
struct CNEq {
    static CCompareOperator mOperators;
    static bool Compile(const res::CResLock& node, CScriptCompiler& compiler);
    template <class T>
    static bool Eval(const void* record);
};
struct CGEq {
    static CCompareOperator mOperators;
    static bool Compile(const res::CResLock& node, CScriptCompiler& compiler);
    template <class T>
    static bool Eval(const void* record);
};
struct CLEq {
    static CCompareOperator mOperators;
    static bool Compile(const res::CResLock& node, CScriptCompiler& compiler);
    template <class T>
    static bool Eval(const void* record);
};

}  // namespace krt
}  // namespace vdl

#include "krt/script/CScript.h"
#include "krt/strings/HashString.h"

namespace vdl {
namespace krt {

namespace script {
// Operand values: integral types by value, the rest by const reference.
template <class T>
struct TOperand {
    using type = const T&;
};
template <>
struct TOperand<unsigned int> {
    using type = unsigned int;
};
template <>
struct TOperand<int> {
    using type = int;
};
template <>
struct TOperand<bool> {
    using type = bool;
};
}  // namespace script

template <class T>
bool CEq::Eval(const void* record) {
    // The first value is copied: the second operand may reuse the storage it came from.
    const T a = script::EvalOperand<typename script::TOperand<T>::type>(record, 0);
    typename script::TOperand<T>::type b = script::EvalOperand<typename script::TOperand<T>::type>(record, 1);
    return a == b;
}
template <class T>
bool CNEq::Eval(const void* record) {
    // The first value is copied: the second operand may reuse the storage it came from.
    const T a = script::EvalOperand<typename script::TOperand<T>::type>(record, 0);
    typename script::TOperand<T>::type b = script::EvalOperand<typename script::TOperand<T>::type>(record, 1);
    return a != b;
}
template <class T>
bool CGEq::Eval(const void* record) {
    // The first value is copied: the second operand may reuse the storage it came from.
    const T a = script::EvalOperand<typename script::TOperand<T>::type>(record, 0);
    typename script::TOperand<T>::type b = script::EvalOperand<typename script::TOperand<T>::type>(record, 1);
    return a >= b;
}
template <class T>
bool CLEq::Eval(const void* record) {
    // The first value is copied: the second operand may reuse the storage it came from.
    const T a = script::EvalOperand<typename script::TOperand<T>::type>(record, 0);
    typename script::TOperand<T>::type b = script::EvalOperand<typename script::TOperand<T>::type>(record, 1);
    return a <= b;
}

}  // namespace krt
}  // namespace vdl
