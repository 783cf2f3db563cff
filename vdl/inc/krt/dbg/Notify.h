// Contract-violation reports. Every engine library reports failed assertions
// through OnNotify with its library code; the installed callback decides what
// happens (the default ignores everything). Execution always continues.
#pragma once

#include <cstdint>

namespace vdl {
namespace krt {
namespace dbg {

// Library codes passed with each report.
enum ELibCode : uint32_t {
    LIB_UNKNOWN = 0x100,
    LIB_KRT = 0x101,
    LIB_SAL = 0x102,
    LIB_DTL = 0x103,
    LIB_GLA = 0x104,
    LIB_NUMERIC = 0x105,
    LIB_PHY = 0x106,
    LIB_GAL = 0x107,
    LIB_GFX = 0x108,
    LIB_ANM = 0x109,
    LIB_RES = 0x10a,
    LIB_GUI = 0x10b,
    LIB_COM = 0x10c,
    LIB_SND = 0x10d,
    LIB_GUT = 0x10e,
    LIB_OUTSIDE = 0xfff02,
    LIB_ZLIB = 0xfff03,
    LIB_APPLICATION_FIRST = 0x0fffff01,
};

// (ignoreAll, int, int, library code, file, line, expression, message). The
// message lives in a buffer that the next report overwrites: copy what you keep.
// Setting *ignoreAll silences the reporting site for the rest of the run.
using NotifyCallback = void (*)(bool* ignoreAll, int, int, unsigned libraryCode, const char* file,
                                int line, const char* expression, const char* message);

// Formats `format` (or "Assertion failed!" when null) into at most 1023
// characters and calls the installed callback; does nothing when none is set.
void OnNotify(bool* ignoreAll, int first, int second, unsigned libraryCode, const char* file,
              int line, const char* expression, const char* format, ...)
    __attribute__((format(printf, 8, 9)));

// Replaces the callback (null allowed) and returns the previous one.
NotifyCallback SetNotifyCallback(NotifyCallback callback);

}  // namespace dbg
}  // namespace krt
}  // namespace vdl

// Assertion site: skipped while its own ignore flag is set; on failure reports
// and continues. VDL_ASSERT_MSG takes a printf-style format and arguments.
#define VDL_ASSERT_MSG(lib, expr, ...)                                                        \
    do {                                                                                      \
        static bool lIgnoreAll = false;                                                       \
        if (!lIgnoreAll && !(expr)) {                                                         \
            ::vdl::krt::dbg::OnNotify(&lIgnoreAll, 0, 1, (lib), __FILE__, __LINE__, #expr,    \
                                      __VA_ARGS__);                                           \
        }                                                                                     \
    } while (0)

#define VDL_ASSERT(lib, expr) VDL_ASSERT_MSG(lib, expr, nullptr)

// Unconditional report from a failure path (expression text "false").
#define VDL_NOTIFY(lib, ...)                                                                   \
    do {                                                                                       \
        static bool lIgnoreAll = false;                                                        \
        if (!lIgnoreAll) {                                                                     \
            ::vdl::krt::dbg::OnNotify(&lIgnoreAll, 0, 1, (lib), __FILE__, __LINE__, "false",   \
                                      __VA_ARGS__);                                            \
        }                                                                                      \
    } while (0)
