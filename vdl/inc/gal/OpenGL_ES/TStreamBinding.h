// What a program asks the OpenGL ES state cache to bind for a draw: one
// client array and the stream slot that feeds it.
#pragma once

#include <cstdint>

namespace vdl {
namespace gal {
namespace GLES {

// Array index (component kind bit: 1 position, 2 normal, 5 colour, 6 and 7
// texture coordinates) and the stream slot feeding it.
struct TStreamBinding {
    uint32_t mArray;
    uint32_t mSlot;
};

}  // namespace GLES
}  // namespace gal
}  // namespace vdl
