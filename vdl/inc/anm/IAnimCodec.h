// Decoder of one channel of an animation resource into a provider's frame.
// Codecs read the channel in place through the lock given on each call and
// keep no reference to the resource.
#pragma once

#include "anm/anmTypes.h"

namespace vdl {
namespace res {
class CResLock;
}
namespace anm {

class IAnimCodec {
public:
    virtual ~IAnimCodec() {}
    // The provider got its first user; `channels` is its total slot count.
    virtual void OnBeginPlay(unsigned int channels) = 0;
    // The provider lost its last user.
    virtual void OnEndPlay() = 0;
    // The provider gives the codec up: per-channel codecs free themselves,
    // shared ones do nothing.
    virtual void Release() = 0;
    // Writes the channel's values at sample position `t` into `frame`. Slots at
    // or past frame.length are never written.
    virtual void GetFrame(TArray<void>& frame, const res::CResLock& channel, float t) const = 0;
};

}  // namespace anm
}  // namespace vdl
