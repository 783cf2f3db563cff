// The library entry: the device list (one device), the one open device and
// the one media library.
#pragma once

#include <cstdint>

#include "dtl/CRefCount.h"
#include "dtl/CRefPtr.h"
#include "snd/base/CDeviceBase.h"
#include "snd/base/CMediaLibrary.h"

namespace vdl {
namespace snd {

class CDeviceBase;
class CMediaLibrary;

class CAPI : public dtl::CRefCount {
public:
    CAPI();
    ~CAPI() override;

    static CAPI* Create();
    // Unchecked: make a new device or library and replace the stored one.
    CDeviceBase* GetDevice(int index);
    CMediaLibrary* GetMediaLibrary();

    int32_t mDeviceCount = 0;
    int32_t mCurrentDevice = -1;
    dtl::CRefPtr<CDeviceBase> mDevice;
    dtl::CRefPtr<CMediaLibrary> mMediaLibrary;

private:
    void InitDeviceList() { mDeviceCount = 1; }
};

}  // namespace snd
}  // namespace vdl
