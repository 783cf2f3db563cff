// The driver's own engine application, used until the game's application
// object exists: it starts the kernel, runs engine frames and ends.
#pragma once

#include "krt/app/CApplicationBase.h"

namespace vdl {
namespace host {

class CDemoApplication : public krt::CApplicationBase {
public:
    bool Init() override;
    bool Update() override;
    // Ends the kernel and destroys the object.
    void End() override;
    const char* GetApplicationName() const override { return "VdlGame"; }
    const char* GetDataPath() const override;

    // Why the last Init failed ("" when it did not).
    static const char* GetStartFailure();

private:
    unsigned mFrames = 0;
};

krt::app::IApplication* CreateDemoApplication(int argc, char** argv);
void GetDemoApplicationParams(bool& defaultLogger, bool& defaultProfiler);

}  // namespace host
}  // namespace vdl
