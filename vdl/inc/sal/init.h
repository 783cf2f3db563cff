// Platform layer start-up and end. The platform layer starts before the
// application object exists and ends after it has gone.
#pragma once

#include <cstddef>

namespace vdl {
namespace sal {

// Text layer, call stack, standard output reopened on "vdl_log.txt" in the
// write folder and line-buffered (an interrupted run keeps its log), default
// logger, shared-string manager (interning the static identifiers), profiler,
// network base. Always true.
bool Init(bool defaultLogger, bool defaultProfiler, unsigned profilerA, unsigned profilerB);
void End();

namespace host {
// Whether sal::Init reopens standard output on the log file (on by default).
// Tests that start the platform layer in-process turn it off so that the test
// runner's output survives.
void SetLogRedirection(bool enabled);
bool GetLogRedirection();
// The log file's path as built by the last sal::Init ("" before).
const char* GetLogPath();
// Why the log of the last run could not be opened or written ("" when it was).
const char* GetLogError();
}  // namespace host

// The log shares the write folder with the game's saves: while the folder
// has `bytes` or less free, the log writes nothing more (its last line says
// why, and GetLogError tells it at the end), so that the log never takes the
// room a save needs. 0 (the default) keeps no room. Any thread.
void KeepLogRoom(size_t bytes);

}  // namespace sal
}  // namespace vdl
