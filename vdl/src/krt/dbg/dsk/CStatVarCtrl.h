// Rows and groups of the statistics monitor. A row shows one numeric table
// entry and can record it (a push monitor of 100 samples, one sample per
// distinct, advancing time stamp) and plot the record; a group switches
// monitoring and plotting for all its rows and plots them together. The
// monitor and plot buttons are green while off and red while on.
#pragma once

#include "krt/dbg/BindMonitorToPlot.h"
#include "krt/dbg/dsk/CButtonCtrl.h"
#include "krt/dbg/dsk/ILayoutCtrl.h"

namespace vdl {
namespace krt {
namespace dbg {
namespace dsk {

// The curve colour of a statistic: derived from the CRC-32 of its name, each
// component clamped to minimum .. 1.
ICtrl::TColor GetColorFromName(const char* name, float minimum, float unused, float alpha);

// A row or a group.
class IStatBase : public CFrameLayoutCtrl {
public:
    virtual ICtrl* AsCtrl() = 0;
    virtual void V_EnableMonitor() = 0;
    virtual void V_DisableMonitor() = 0;
    // Plots into `plot` (a group plots into its own).
    virtual void V_EnablePlot(CGuiPlot2D* plot) = 0;
    virtual void V_DisablePlot() = 0;
    virtual void V_Save() = 0;
};

class CStatVarGroupCtrl : public IStatBase {
public:
    explicit CStatVarGroupCtrl(const char* name);
    ~CStatVarGroupCtrl() override;

    bool Draw(IGuiDebugObj* drawing) override;
    ICtrl* AsCtrl() override { return this; }
    void V_EnableMonitor() override;
    void V_DisableMonitor() override;
    void V_EnablePlot(CGuiPlot2D* plot) override;
    void V_DisablePlot() override;
    void V_Save() override {}

    void ToggleRoll(void* unused);
    void ToggleMonitor(void* unused);
    void TogglePlot(void* unused);
    void Save(void*) {}

    CVerticalLayoutCtrl& GetBody() { return mBody; }
    CButtonCtrl& GetNameButton() { return mNameButton; }
    CButtonCtrl& GetMonitorButton() { return mMonitorButton; }
    CButtonCtrl& GetPlotButton() { return mPlotButton; }
    bool IsCollapsed() const { return mCollapsed; }
    bool IsMonitoring() const { return mMonitoring; }
    bool IsPlotting() const { return mPlotting; }
    CGuiPlot2D* GetPlot() const { return mPlot; }

private:
    void SetMonitoring(bool on);
    void SetPlotting(bool on);

    bool mCollapsed = true;
    bool mMonitoring = false;
    bool mPlotting = false;
    CGuiPlot2D* mPlot = nullptr;
    CVerticalLayoutCtrl mColumn;
    CButtonCtrl mNameButton;
    CButtonCtrl mMonitorButton;
    CButtonCtrl mPlotButton;
    CButtonCtrl mSaveButton;
    CHorizontalLayoutCtrl mHeader;
    CVerticalLayoutCtrl mBody;
};

// Name label, value label, then the monitor button (and the plot and save
// buttons while monitoring) on one line. `timeStamp` is the monitor
// control's time stamp; the value lives in the table (read bytewise).
class IStatVarCtrl_Simple : public IStatBase {
public:
    IStatVarCtrl_Simple(const char* name, unsigned int position, const double* timeStamp);

    bool Update(double elapsed) override;
    virtual int ValueToStr(char* buffer, int size) const;

    const char* GetValueText() const { return mValueLabel.GetText(); }
    const char* GetName() const { return mNameLabel.GetText(); }
    unsigned int GetPosition() const { return mPosition; }

protected:
    unsigned int mPosition;
    const double* mTimeStamp;
    CHorizontalLayoutCtrl mLine;
    CStaticTextCtrl mNameLabel;
    CStaticTextCtrl mValueLabel;
    void* mValue = nullptr;
};

template <class T>
class GStatVarCtrl_Number : public IStatVarCtrl_Simple {
public:
    using TMonitor = GPushMonitor<double, T, GScrollingSampleSeq>;

    GStatVarCtrl_Number(const char* name, unsigned int position, const double* timeStamp, T* value);
    ~GStatVarCtrl_Number() override;

    bool Update(double elapsed) override;
    bool Draw(IGuiDebugObj* drawing) override;
    ICtrl* AsCtrl() override { return this; }
    void V_EnableMonitor() override;
    void V_DisableMonitor() override;
    void V_EnablePlot(CGuiPlot2D* plot) override;
    void V_DisablePlot() override;
    void V_Save() override {}

    void ToggleMonitor(void* unused);
    void TogglePlot(void* unused);
    void Save(void*) {}

    T GetValue() const;
    const TMonitor* GetMonitor() const { return mMonitor; }
    CGuiPlot2D* GetPlot() const { return mPlot; }
    CGuiPlot2D* GetOwnPlot() const { return mOwnPlot; }
    bool IsMonitoring() const { return mMonitoring; }
    bool IsPlotting() const { return mPlotting; }
    CButtonCtrl& GetMonitorButton() { return mMonitorButton; }
    CButtonCtrl& GetPlotButton() { return mPlotButton; }

private:
    void SetMonitoring(bool on);
    void PlotOn();
    void PlotOff();
    void BindCurve();

    bool mMonitoring = false;
    bool mPlotting = false;
    CButtonCtrl mMonitorButton;
    CButtonCtrl mPlotButton;
    CButtonCtrl mSaveButton;
    TMonitor* mMonitor = nullptr;
    CGuiPlot2D* mPlot = nullptr;
    CGuiPlot2D* mOwnPlot = nullptr;
};

class CStatVarCtrl_int32 : public GStatVarCtrl_Number<int> {
public:
    using GStatVarCtrl_Number::GStatVarCtrl_Number;
    int ValueToStr(char* buffer, int size) const override;
};
class CStatVarCtrl_uint32 : public GStatVarCtrl_Number<unsigned int> {
public:
    using GStatVarCtrl_Number::GStatVarCtrl_Number;
    int ValueToStr(char* buffer, int size) const override;
};
class CStatVarCtrl_float : public GStatVarCtrl_Number<float> {
public:
    using GStatVarCtrl_Number::GStatVarCtrl_Number;
    int ValueToStr(char* buffer, int size) const override;
};
class CStatVarCtrl_double : public GStatVarCtrl_Number<double> {
public:
    using GStatVarCtrl_Number::GStatVarCtrl_Number;
    int ValueToStr(char* buffer, int size) const override;
};

}  // namespace dsk
}  // namespace dbg
}  // namespace krt
}  // namespace vdl
