// Registry names of the game singletons whose classes carry none.
#pragma once

#include "GR4/core/CSingleton.h"

namespace vdl {
namespace GR4 {

class CDifficultySettings;
class CLevelLibrary;
struct TGameParams;

template <>
struct TSingletonName<CDifficultySettings> {
    static constexpr const char* kName = "CDifficultySettings";
};
template <>
struct TSingletonName<CLevelLibrary> {
    static constexpr const char* kName = "CLevelLibrary";
};
template <>
struct TSingletonName<TGameParams> {
    static constexpr const char* kName = "TGameParams";
};

}  // namespace GR4
}  // namespace vdl
