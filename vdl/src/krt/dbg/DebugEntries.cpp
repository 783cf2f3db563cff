#include "krt/dbg/Debug.h"

namespace vdl {
namespace krt {
namespace dbg {

bool InitCallStack() { return true; }
void EndCallStack() {}
int GetStackBackTrace(void**, int, int) { return 0; }
void GetCodeAddressInfo(char*, int, char*, int, int*, void*) {}

void InitProfiler(unsigned, unsigned) {}
void ShutdownProfiler() {}
int EndFrameProfile() { return 0; }
TProfilerBlock* GetFrameProfile(int) { return nullptr; }
void BeginProfiledBlock(const char*, unsigned, int, int) {}
void EndProfiledBlock() {}
uint64_t GetCyclesInMs() { return 0; }
void LogProfileData(TProfilerBlock*) {}

void AddLogger(CLogger*) {}
void RemoveLogger(CLogger*) {}
void BeginLogBlock() {}
void EndLogBlock() {}
void DoLog(const char*, int, unsigned, int, const char*, ...) {}
void DoLog(const char*, int, unsigned, int, int, const char*, ...) {}
void DoLog(const char*, int, unsigned, int, float, const char*, ...) {}
void DoLogTree(const char*, int, unsigned, int, const char*, ...) {}
CLogger* GetDefaultDebugLogger() { return nullptr; }

static IGuiDebugObj* sFirstGuiDebug = nullptr;

void AddGuiDebug(IGuiDebugObj* object) { sFirstGuiDebug = object; }
IGuiDebugObj* GetFirstGuiDebugObj() { return sFirstGuiDebug; }

}  // namespace dbg
}  // namespace krt
}  // namespace vdl
