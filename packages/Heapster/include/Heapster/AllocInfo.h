// Caller description carried by allocation requests of the small block
// allocator; accepted and not read.
#pragma once

namespace QX {
namespace Allocator {

struct AllocInfo {
    const char* mName;
    int mLine;
    const char* mFile;

    // Empty name, line 0, empty file.
    static const AllocInfo NULLREF;
};

}  // namespace Allocator
}  // namespace QX
