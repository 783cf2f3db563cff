/*
 * Makes a new device or media library on each request and keeps the reference that owns it,
 * handing the caller a plain pointer.
 */
#include "snd/base/CAPI.h"

#include "snd/base/CDeviceBase.h"
#include "snd/base/CMediaLibrary.h"

namespace vdl {
namespace snd {

CAPI::CAPI() { InitDeviceList(); }

CAPI::~CAPI() {
    // The device goes first; plain member destruction would drop the library first.
    mDevice.Reset();
    mMediaLibrary.Reset();
}

CAPI* CAPI::Create() { return new CAPI(); }

CDeviceBase* CAPI::GetDevice(int index) {
    mDevice = CDeviceBase::Create(this, index);
    mCurrentDevice = index;
    return mDevice.Get();
}

CMediaLibrary* CAPI::GetMediaLibrary() {
    mMediaLibrary = new CMediaLibrary(this);
    return mMediaLibrary.Get();
}

}  // namespace snd
}  // namespace vdl
