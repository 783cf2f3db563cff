// Pass-script commands that read graphics data. "Get" and "GetGlobal" read a
// parameter of the shader instance or a render global by name (resolved to a
// table index at compile time and recorded in the CCompilerData user data);
// "HasTexture" tests a texture handle; "GetSemantics" gives a geometry's mask
// of vertex semantics. Compile failures are false results, never messages.
#pragma once

#include "dtl/CRefPtr.h"
#include "gal/CShader.h"
#include "krt/strings/HashString.h"

namespace vdl {
namespace res {
class CResLock;
}
namespace krt {
class CScriptCompiler;
}
namespace gal {

class CGeometry;
class CTextureBase;

// What an evaluation function returns: integers by value, the rest by const
// reference (to a copy the command keeps until its next evaluation).
template <class T>
struct TEvalResult {
    using type = const T&;
};
template <>
struct TEvalResult<unsigned int> {
    using type = unsigned int;
};
template <>
struct TEvalResult<int> {
    using type = int;
};


struct CGet {
    static bool Compile(const res::CResLock& node, krt::CScriptCompiler& compiler);
    template <class T>
    static typename TEvalResult<T>::type Eval(const void* record);
};

struct CGetGlobal {
    static bool Compile(const res::CResLock& node, krt::CScriptCompiler& compiler);
    template <class T>
    static typename TEvalResult<T>::type Eval(const void* record);
};

struct CHasTexture {
    static bool Compile(const res::CResLock& node, krt::CScriptCompiler& compiler);
    static bool Eval(const void* record);
};

struct CGetSemantics {
    static bool Compile(const res::CResLock& node, krt::CScriptCompiler& compiler);
    static unsigned int Eval(const void* record);
};

// "HasSemantics": (geometry, wanted) with wanted an unsigned mask or an array
// of semantic names ("Position" ... "SkinRot", case ignored); true when the
// geometry has every wanted component. An unknown name fails the compile;
// any other second argument wants nothing.
struct CHasSemantics {
    static bool Compile(const res::CResLock& node, krt::CScriptCompiler& compiler);
    static bool Eval(const void* record);
};

}  // namespace gal
}  // namespace vdl
