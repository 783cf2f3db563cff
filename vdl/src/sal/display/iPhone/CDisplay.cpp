/*
 * Reports the screen as a single video mode whose size in pixels is the device profile's bounds
 * times GetDisplayScale, and makes and destroys the display object in engine memory. InitGL sets
 * that scale, so a size read before it uses a scale of 1.
 */
#include "sal/display/iPhone/CDisplay.h"

#include <new>

#include "krt/mem/Mem.h"
#include "sal/app/iPhone/HostDevice.h"
#include "sal/app/iPhone/IPhoneFacade.h"

namespace vdl {
namespace sal {

CDisplay::CDisplay() {
    SetOrientation(ORIENTATION_LANDSCAPE);
    SetVerticalFlip(app::iPhone::IsIPadDevice() ? false : !app::iPhone::IsLandscapeLeft());
    UpdateOrientation();
}

CDisplay::~CDisplay() {
    if (mSurface != nullptr) {
        krt::mem::Free(mSurface);
        mSurface = nullptr;
    }
}

int CDisplay::GetWidth() const {
    const app::iPhone::TDeviceProfile& profile = app::iPhone::DeviceProfile();
    const float scale = GetDisplayScale();
    // The two bounds swap roles on an iPad. With bounds of 768 by 1024 and a scale of 1 an iPad
    // gives 1024 by 768, while another device with 320 by 480 and a scale of 2 gives 640 by 960.
    const float points = app::iPhone::IsIPadDevice() ? profile.mBoundsHeight : profile.mBoundsWidth;
    return static_cast<int>(points * scale);
}

int CDisplay::GetHeight() const {
    const app::iPhone::TDeviceProfile& profile = app::iPhone::DeviceProfile();
    const float scale = GetDisplayScale();
    const float points = app::iPhone::IsIPadDevice() ? profile.mBoundsWidth : profile.mBoundsHeight;
    return static_cast<int>(points * scale);
}

bool CDisplay::GetVideoModeInfo(int mode, int& width, int& height, EPixelFormat& format) {
    if (mode != 0) {
        return false;
    }
    width = GetWidth();
    height = GetHeight();
    format = PIXEL_FORMAT_DEVICE;
    return true;
}

int CDisplay::FindVideoMode(unsigned width, unsigned height, EPixelFormat) {
    // Only an exact match in pixels finds mode 0, the one mode GetVideoModeInfo accepts.
    return static_cast<int>(width) == GetWidth() && static_cast<int>(height) == GetHeight() ? 0
                                                                                            : -1;
}

IDisplay* CreateDisplay() {
    void* memory = krt::mem::Alloc(sizeof(CDisplay), krt::mem::POOL_DEFAULT);
    return memory ? new (memory) CDisplay() : nullptr;
}

void DestroyDisplay(IDisplay* display) {
    if (display == nullptr) {
        return;
    }
    // The object was built by placement new in a block from Alloc, so it is destroyed by hand
    // before Free takes the block.
    display->~IDisplay();
    krt::mem::Free(display);
}

}  // namespace sal
}  // namespace vdl
