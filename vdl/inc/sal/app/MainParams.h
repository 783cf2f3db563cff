#pragma once

namespace vdl {
namespace sal {
namespace app {

// The platform's main parameters: a fixed count of 1 and {"DummyParam"}; the
// process's real arguments reach only the game's factory.
void GetMainParams(int& count, char**& vector);

}  // namespace app
}  // namespace sal
}  // namespace vdl
