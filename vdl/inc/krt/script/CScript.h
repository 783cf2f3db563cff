// A compiled script: a flat buffer of command records. A record is the
// command's evaluation function (one pointer), then its value when it has
// one, then one pointer per operand holding the operand record's address.
// Each element sits at the next offset aligned for its type, so evaluation
// functions find their value at RecordValue<T> and operands at
// RecordOperand<T>. Running a script calls the first record's function, which
// calls its operands' functions directly.
//
// Operand addresses point into the script's own buffer: once compiled, a
// script must not grow, move or be copied and then evaluated.
#pragma once

#include <cstdint>
#include <cstring>

#include "dtl/any_ptr.h"
#include "dtl/typed_buffer.h"

namespace vdl {
namespace krt {

class CScript : public dtl::typed_buffer {
public:
    // Runs the first record; its result is dropped. Nothing when empty.
    void Eval() const;

    // Result type of the first record (set when a compile fills an empty script).
    dtl::TTypeId mRootType = nullptr;
};

// Evaluation context shared by every script: one script runs at a time.
struct CContext {
    static dtl::any_ptr mDataPtr;    // what commands read
    static dtl::any_ptr mReturnPtr;  // where Return stores; its type fixes Return's type
    static bool mExit;               // set by Return; a sequence stops when set
};

namespace script {

constexpr size_t AlignUp(size_t offset, size_t align) { return (offset + align - 1) / align * align; }

// Offset of a record's value of type T from the record's start.
template <class T>
constexpr size_t ValueOffset() {
    return AlignUp(sizeof(void*), alignof(T));
}
// Offset of the first operand pointer: behind the value of type T, or behind
// the function when the record has no value (T = void).
template <class T>
constexpr size_t OperandOffset() {
    return AlignUp(ValueOffset<T>() + sizeof(T), alignof(void*));
}
template <>
constexpr size_t OperandOffset<void>() {
    return sizeof(void*);
}

template <class T>
inline const T& RecordValue(const void* record) {
    return *reinterpret_cast<const T*>(static_cast<const char*>(record) + ValueOffset<T>());
}

// Address of operand i's record. V is the record's value type (void: none).
template <class V>
inline const void* RecordOperand(const void* record, uint32_t i) {
    const void* operand;
    std::memcpy(&operand, static_cast<const char*>(record) + OperandOffset<V>() + i * sizeof(void*),
                sizeof(operand));
    return operand;
}

// Calls a record's evaluation function with the record's address. R is the
// function's declared result: a value for int, unsigned int and bool, a const
// reference for other value types, void for statements.
template <class R>
inline R Call(const void* record) {
    void* function;
    std::memcpy(&function, record, sizeof(function));
    return reinterpret_cast<R (*)(const void*)>(function)(record);
}

// Evaluates operand i of a record whose value type is V.
template <class R, class V = void>
inline R EvalOperand(const void* record, uint32_t i) {
    return Call<R>(RecordOperand<V>(record, i));
}

}  // namespace script
}  // namespace krt
}  // namespace vdl
