// Kernel debug entry points. In this build the call-stack, profiler and log
// entries have empty bodies with constant results; engine text reaches the log
// file through standard output only.
#pragma once

#include <cstdint>

namespace vdl {
namespace krt {
namespace dbg {

class CLogger;
class IGuiDebugObj;
struct TProfilerBlock;

bool InitCallStack();
void EndCallStack();
// Fills nothing; returns 0 frames.
int GetStackBackTrace(void** addresses, int capacity, int framesToSkip);
void GetCodeAddressInfo(char* name, int nameSize, char* file, int fileSize, int* line,
                        void* address);

void InitProfiler(unsigned blockCapacity, unsigned frameCount);
void ShutdownProfiler();
int EndFrameProfile();
TProfilerBlock* GetFrameProfile(int frameIndex);
void BeginProfiledBlock(const char* name, unsigned colour, int, int);
void EndProfiledBlock();
uint64_t GetCyclesInMs();
void LogProfileData(TProfilerBlock* block);

// Loggers register here; nothing is kept.
void AddLogger(CLogger* logger);
void RemoveLogger(CLogger* logger);
void BeginLogBlock();
void EndLogBlock();
void DoLog(const char* file, int line, unsigned library, int level, const char* format, ...);
void DoLog(const char* file, int line, unsigned library, int level, int value, const char* format,
           ...);
void DoLog(const char* file, int line, unsigned library, int level, float value,
           const char* format, ...);
void DoLogTree(const char* file, int line, unsigned library, int level, const char* format, ...);
CLogger* GetDefaultDebugLogger();

// The one debug drawing object; a second call replaces the first. May be null.
void AddGuiDebug(IGuiDebugObj* object);
IGuiDebugObj* GetFirstGuiDebugObj();

}  // namespace dbg
}  // namespace krt
}  // namespace vdl
