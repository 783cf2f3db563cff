#include "krt/script/CCompiler.h"

#include <cstring>

#include "res/CResData.h"
#include "res/CResLock.h"

namespace vdl {
namespace krt {

bool CScriptCompiler::Compile(const res::CResLock& node) {
    const res::CResData* cell = node.GetCell();
    if (cell == nullptr || mContext.size() == 0) return false;
    uint32_t entry = mContext.size() - 1;  // plain values: the constant compiler
    if (cell->Type() == res::eFnHnd) {
        entry = cell->Aux();
        if (entry >= mContext.size() - 1) return false;
    }
    TCompileFn function = mContext[entry];
    if (function == nullptr) return false;
    const uint32_t depth = mStack.size();
    const bool ok = function(node, *this);
    return ok && !mFailed && mStack.size() == depth;
}

bool CScriptCompiler::Compile(const res::CResLock& root, CScript& script) {
    mScript = &script;
    const bool wasEmpty = script.empty();
    bool ok = Compile(root);
    if (ok) ok = Link();
    if (ok && wasEmpty && !mCommands.empty()) script.mRootType = mCommands[0].mReturnType;
    Reset();
    return ok;
}

// Writes each operand element the address of its operand's record. Every
// operand entry must have been filled by a begun command.
bool CScriptCompiler::Link() {
    for (const TCommand& command : mCommands) {
        const uint32_t first = (command.mValueSlot != INVALID ? command.mValueSlot : command.mFunctionSlot) + 1;
        for (uint32_t j = 0; j < command.mOperands.size(); ++j) {
            const uint32_t operand = command.mOperands[j];
            if (operand == INVALID || operand >= mCommands.size()) return false;
            const void* record = mScript->value(mCommands[operand].mFunctionSlot);
            std::memcpy(mScript->value(first + j), &record, sizeof(record));
        }
    }
    return true;
}

void CScriptCompiler::Reset() {
    mCommands.destroyall();
    mStack.destroyall();
    mScript = nullptr;
    mFailed = false;
}

void CScriptCompiler::_BeginCommand() {
    if (TCommand* open = Innermost()) {
        for (uint32_t& entry : open->mOperands) {
            if (entry == INVALID) {
                entry = mCommands.size();
                break;
            }
        }
    }
    TCommand command;
    command.mReturnType = dtl::TypeId<void>();
    if (mCommands.push_back(command) == nullptr || mStack.push_back(mCommands.size() - 1) == nullptr) {
        mFailed = true;
    }
}

void CScriptCompiler::AppendOperands(TCommand& command, uint32_t operandCount) {
    for (uint32_t i = 0; i < operandCount; ++i) {
        if (mScript->append<void*>() == dtl::typed_buffer::INVALID || command.mOperands.push_back(INVALID) == nullptr) {
            mFailed = true;
            return;
        }
    }
}

void CScriptCompiler::BeginCommand(uint32_t operandCount) { BeginWithValue(operandCount, nullptr, nullptr); }

// The function element, the value element when `type` is given, then the operands.
void CScriptCompiler::BeginWithValue(uint32_t operandCount, const dtl::TTypeInfo* type, const void* value) {
    _BeginCommand();
    TCommand* command = Innermost();
    if (mFailed || command == nullptr || mScript == nullptr) {
        mFailed = true;
        return;
    }
    command->mFunctionSlot = mScript->append<void*>();
    if (command->mFunctionSlot == dtl::typed_buffer::INVALID) {
        mFailed = true;
        return;
    }
    if (type != nullptr) {
        command->mValueSlot = mScript->append(*type);
        if (command->mValueSlot == dtl::typed_buffer::INVALID) {
            mFailed = true;
            return;
        }
        type->Copy(mScript->value(command->mValueSlot), value);
    }
    AppendOperands(*command, operandCount);
}

bool CScriptCompiler::EndCommand() {
    if (!mStack.empty()) mStack.erase(mStack.end() - 1);
    return true;
}

dtl::TTypeId CScriptCompiler::GetReturnType(uint32_t i) const {
    const TCommand* open = Innermost();
    if (open == nullptr || i >= open->mOperands.size()) return nullptr;
    const uint32_t operand = open->mOperands[i];
    return operand < mCommands.size() ? mCommands[operand].mReturnType : nullptr;
}

void CScriptCompiler::SetFunctionPointer(void* function) {
    TCommand* open = Innermost();
    if (open == nullptr || mScript == nullptr || open->mFunctionSlot == INVALID) return;
    std::memcpy(mScript->value(open->mFunctionSlot), &function, sizeof(function));
}

void CScriptCompiler::SetReturnType(dtl::TTypeId type) {
    if (TCommand* open = Innermost()) open->mReturnType = type;
}

void* CScriptCompiler::ValuePointer() {
    const TCommand* open = Innermost();
    if (open == nullptr || mScript == nullptr || open->mValueSlot == INVALID) {
        // Misuse (no value to give): a zeroed scratch area keeps the caller safe.
        alignas(16) static unsigned char sScratch[64];
        std::memset(sScratch, 0, sizeof(sScratch));
        mFailed = true;
        return sScratch;
    }
    return mScript->value(open->mValueSlot);
}

CScriptCompiler::TCommand* CScriptCompiler::Innermost() {
    return mStack.empty() ? nullptr : &mCommands[mStack[mStack.size() - 1]];
}

const CScriptCompiler::TCommand* CScriptCompiler::Innermost() const {
    return mStack.empty() ? nullptr : &mCommands[mStack[mStack.size() - 1]];
}

}  // namespace krt
}  // namespace vdl
