// The script compiler: turns a resource tree into a CScript. Commands are
// registered by name as compile functions; a compile function checks its
// node's shape, begins a command, compiles its operands, checks their types,
// sets its evaluation function and result type, and ends the command.
// Nothing here writes messages: every failure is a false result.
#pragma once

#include <cstdint>

#include "dtl/any_ptr.h"
#include "dtl/pair.h"
#include "dtl/svector.h"
#include "dtl/typed_buffer.h"
#include "krt/script/CScript.h"
#include "krt/strings/HashString.h"

namespace vdl {
namespace res {
class CRes;
class CResLock;
}  // namespace res

namespace krt {

class CScriptCompiler;
using TCompileFn = bool (*)(const res::CResLock& node, CScriptCompiler& compiler);
using TScriptName = HashString<CHStrMgrNS>;

// Registry of compile functions by command name. The entry under the empty
// name compiles plain value cells (constants).
class CCompiler {
public:
    CCompiler() = default;
    CCompiler(const CCompiler&) = delete;
    CCompiler& operator=(const CCompiler&) = delete;

    // The first registration of a name wins.
    void Register(const TScriptName& name, TCompileFn function);
    // Null when the name is not registered.
    TCompileFn GetFn(const TScriptName& name) const;
    // Compiles the tree under root, appending to script. False on any failure;
    // the script must then be discarded.
    bool Compile(const res::CResLock& root, CScript& script, dtl::any_ptr userData) const;

private:
    const dtl::pair<TScriptName, TCompileFn>* GetFnEntry(const TScriptName& name) const;

    dtl::svector<dtl::pair<TScriptName, TCompileFn>> mEntries;
};

// Compile functions of one resource's function handles, in handle order,
// plus the constant compiler last. Lives for one compilation.
class CCompilerContext {
public:
    // False when a handle's name has no (or a null) compile function.
    bool Init(const res::CRes& resource, const CCompiler& registry);
    uint32_t size() const { return mFunctions.size(); }
    TCompileFn operator[](uint32_t index) const { return mFunctions[index]; }

private:
    dtl::svector<TCompileFn> mFunctions;
};

class CScriptCompiler {
public:
    static constexpr uint32_t INVALID = 0xFFFFFFFFu;

    struct TCommand {
        uint32_t mFunctionSlot = INVALID;
        uint32_t mValueSlot = INVALID;
        dtl::svector<uint32_t> mOperands;  // command indices, INVALID until begun
        dtl::TTypeId mReturnType = nullptr;
    };

    explicit CScriptCompiler(CCompilerContext& context) : mContext(context) {}
    CScriptCompiler(const CScriptCompiler&) = delete;
    CScriptCompiler& operator=(const CScriptCompiler&) = delete;

    // Whole script: compiles root into script, then links operand addresses.
    // False when a node fails, a command stays open or an operand is missing.
    bool Compile(const res::CResLock& root, CScript& script);
    // One node (compile functions call it for each operand, in order): true
    // when its compile function succeeded and ended every command it began.
    bool Compile(const res::CResLock& node);

    void BeginCommand(uint32_t operandCount);
    template <class T>
    void BeginCommand(uint32_t operandCount, const T& value) {
        BeginWithValue(operandCount, &dtl::TTypedInfo<T>::Get(), &value);
    }
    // Closes the innermost open command.
    bool EndCommand();

    // Result type of operand i of the innermost open command; null when that
    // operand was never begun.
    dtl::TTypeId GetReturnType(uint32_t i) const;

    // Accessors of the innermost open command.
    template <class F>
    void SetFunction(F function) {
        SetFunctionPointer(reinterpret_cast<void*>(function));
    }
    void SetReturnType(dtl::TTypeId type);
    template <class T>
    T& GetValue() {
        return *static_cast<T*>(ValuePointer());
    }
    template <class T>
    T* GetUserData() const {
        return mUserData.get<T>();
    }

    dtl::any_ptr mUserData;

private:
    void _BeginCommand();
    void BeginWithValue(uint32_t operandCount, const dtl::TTypeInfo* type, const void* value);
    void AppendOperands(TCommand& command, uint32_t operandCount);
    void SetFunctionPointer(void* function);
    void* ValuePointer();
    TCommand* Innermost();
    const TCommand* Innermost() const;
    bool Link();
    void Reset();

    CScript* mScript = nullptr;
    CCompilerContext& mContext;
    dtl::svector<TCommand> mCommands;
    dtl::svector<uint32_t> mStack;
    bool mFailed = false;  // an element could not be appended
};

}  // namespace krt
}  // namespace vdl
