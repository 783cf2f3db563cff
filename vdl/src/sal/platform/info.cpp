#include "sal/platform/info.h"

#include "sal/libc/libc.h"

namespace vdl {
namespace sal {

static char sReadFolder[1024] = "./";
static char sWriteFolder[1024] = "./";

const char* GetAppReadPath() { return sReadFolder; }
const char* GetAppWritePath() { return sWriteFolder; }

namespace host {

static bool BuildFolder(char (&destination)[1024], const char* path) {
    if (path == nullptr || *path == 0) {
        return false;
    }
    if (StrCopy(destination, sizeof destination, path, -1) == nullptr) {
        return false;
    }
    const int32_t length = StrLength(destination);
    if (destination[length - 1] != '/' && StrCat(destination, sizeof destination, "/", -1) == nullptr) {
        return false;
    }
    return true;
}

bool SetAppFolders(const char* readPath, const char* writePath) {
    char readFolder[1024];
    char writeFolder[1024];
    if (!BuildFolder(readFolder, readPath) || !BuildFolder(writeFolder, writePath)) {
        return false;
    }
    StrCopy(sReadFolder, sizeof sReadFolder, readFolder, -1);
    StrCopy(sWriteFolder, sizeof sWriteFolder, writeFolder, -1);
    return true;
}

}  // namespace host
}  // namespace sal
}  // namespace vdl
