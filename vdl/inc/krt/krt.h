// Kernel start-up, frame and end.
#pragma once

namespace vdl {
namespace krt {

class CApplicationBase;

// Property registry, statistics, default task queues, engine networking, remote
// console. Always true: failures of the network and console are not propagated.
bool Init(CApplicationBase* application);
// One pass of the default task queues.
void Update();
// Reverse of Init.
void End();

}  // namespace krt
}  // namespace vdl
