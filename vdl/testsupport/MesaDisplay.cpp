/*
 * Builds one headless GL layer and one display on it, each on first request, and hands the same
 * pointers to later callers. Asking for the display opens the layer first. A failure is kept as
 * well: the static initialisers run once, so later calls return null without trying again.
 */
#include "vdltest/MesaDisplay.h"

#include <string>

#include "CEglHeadlessLayer.h"
#include "sal/app/iPhone/HostDevice.h"
#include "sal/display/iPhone/CDisplay.h"

namespace vdltest {
namespace {

// Opened once; the contexts live until the process ends.
class CMesaDisplay : public vdl::sal::CDisplay {
public:
    bool InitGL(int major, int minor) override {
        // Only a successful opening is remembered; after a failure the next call tries again.
        if (!mOpened) mOpened = CDisplay::InitGL(major, minor);
        return mOpened;
    }
    bool ReleaseGL() override { return true; }
    bool mOpened = false;
};

}  // namespace

vdl::host::CEglHeadlessLayer* MesaLayer() {
    static vdl::host::CEglHeadlessLayer* sLayer = [] {
        vdl::sal::app::iPhone::TDeviceProfile profile;
        vdl::sal::app::iPhone::GetDeviceProfile("phone", profile);
        vdl::sal::app::iPhone::host::ResetDevice(profile);
        auto* layer = new vdl::host::CEglHeadlessLayer();
        std::string error;
        if (!layer->Open(error)) {
            delete layer;
            return static_cast<vdl::host::CEglHeadlessLayer*>(nullptr);
        }
        layer->SetDrawableSize(320, 480);
        return layer;
    }();
    return sLayer;
}

vdl::sal::CDisplay* MesaDisplay() {
    static CMesaDisplay* sDisplay = [] {
        vdl::host::CEglHeadlessLayer* layer = MesaLayer();
        if (layer == nullptr) return static_cast<CMesaDisplay*>(nullptr);
        vdl::sal::IGLLayer* previous = vdl::sal::gAEGLLayer;
        // The global layer is replaced just while InitGL runs, then put back whether or not it
        // succeeded.
        vdl::sal::gAEGLLayer = layer;
        auto* display = new CMesaDisplay();
        const bool opened = display->InitGL(1, 1);
        vdl::sal::gAEGLLayer = previous;
        return opened ? display : nullptr;
    }();
    return sDisplay;
}

}  // namespace vdltest
