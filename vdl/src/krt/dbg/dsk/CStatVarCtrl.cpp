/*
 * Shows table values as rows, records them and plots the records. On each Update a row formats its
 * value into its label and, while monitoring, may add a sample to its monitor; plotting binds that
 * monitor to a curve. The plot is either one the row creates and owns or one lent by its group. A
 * group passes each switch on to the rows and nested groups in its body, and must take a lent plot
 * back from its rows before deleting it.
 */
#include "krt/dbg/dsk/CStatVarCtrl.h"

#include <cstring>

#include "krt/dbg/dsk/CtrlMemory.h"
#include "krt/dbg/dsk/DskColors.h"
#include "krt/strings/CRC32.h"
#include "sal/libc/libc.h"

namespace vdl {
namespace krt {
namespace dbg {
namespace dsk {

namespace {

ICtrl::TColor StatOffColour() { return ICtrl::TColor(0.0f, 1.0f, 0.0f, 1.0f); }
ICtrl::TColor StatOnColour() { return ICtrl::TColor(1.0f, 0.0f, 0.0f, 1.0f); }

// The caller owns the plot and frees it with DeleteCtrl. The result is null when NewCtrl returns
// null.
CGuiPlot2D* NewStatPlot() {
    CGuiPlot2D* plot = NewCtrl<CGuiPlot2D>();
    if (plot != nullptr) {
        plot->SetViewport(CGuiPlot2D::TVector2(0.0f, 400.0f), CGuiPlot2D::TVector2(400.0f, 600.0f));
        plot->SetWindow(CGuiPlot2D::TVector2(0.0f, 0.0f), CGuiPlot2D::TVector2(1.0f, 1.0f));
        plot->SetColors(DskBlack(), DskBlack());
        plot->SetFlags(0x7C1);
    }
    return plot;
}

// Visits the rows and groups of a body; separators take no part.
template <class TVisit>
void ForEachStat(CVerticalLayoutCtrl& body, TVisit visit) {
    // The next sibling is read after the visit, so the visitor must not unlink or delete the
    // control it is given.
    for (ICtrl* child = body.GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (IStatBase* stat = dynamic_cast<IStatBase*>(child)) {
            visit(*stat);
        }
    }
}

}  // namespace

// Takes three 10-bit fields of the complemented CRC as components below 1, then clears the
// smallest and gives half of it to each of the others, which makes the colour stronger. For
// example (0.5, 0.25, 0.75) becomes (0.625, 0, 0.875), and a minimum of 0.2 then lifts the middle
// component to 0.2. A null name counts as an empty one.
ICtrl::TColor GetColorFromName(const char* name, float minimum, float, float alpha) {
    uint32_t length = 0;
    const uint32_t x = ~ComputeCRC32(name != nullptr ? name : "", length);
    float c[3] = {float(x & 0x3FFu) / 1024.0f, float((x >> 11) & 0x3FFu) / 1024.0f,
                  float((x >> 22) & 0x3FFu) / 1024.0f};
    int hi = 0;
    int lo = 0;
    for (int i = 1; i < 3; ++i) {
        if (c[i] >= c[hi]) {
            hi = i;
        }
        if (c[i] <= c[lo]) {
            lo = i;
        }
    }
    // On ties both indices move to the later component, so three equal values leave hi and lo at
    // 2, and mid would come out as -1, outside the array.
    if (hi == lo) {
        // All three equal: component 0 is cleared.
        lo = 0;
        hi = 2;
    }
    // The three indices add up to 3, so this is the one left over.
    const int mid = 3 - hi - lo;
    c[hi] += c[lo] / 2.0f;
    c[mid] += c[lo] / 2.0f;
    c[lo] = 0.0f;
    // The additions can push a component above 1 (0.9 plus half of 0.4 is 1.1), so the clamp is
    // needed at the top as well.
    for (float& component : c) {
        component = component < minimum ? minimum : component > 1.0f ? 1.0f : component;
    }
    return ICtrl::TColor(c[0], c[1], c[2], alpha);
}

// The group starts collapsed, so the body is not put into the column here; ToggleRoll does that.
// The plot and save buttons join the header only when monitoring is switched on.
CStatVarGroupCtrl::CStatVarGroupCtrl(const char* name)
    : mNameButton(name, nullptr),
      mMonitorButton("<O>", nullptr),
      mPlotButton("<P>", nullptr),
      mSaveButton("<S>", nullptr) {
    AddChild(&mColumn);
    mColumn.AddChild(&mHeader);
    mNameButton.SetColor(DskWhite());
    mNameButton.mOnClick = CButtonCtrl::TOnClick(this, &CStatVarGroupCtrl::ToggleRoll);
    mMonitorButton.SetTextColors(StatOffColour());
    mMonitorButton.mOnClick = CButtonCtrl::TOnClick(this, &CStatVarGroupCtrl::ToggleMonitor);
    mPlotButton.SetTextColors(StatOffColour());
    mPlotButton.mOnClick = CButtonCtrl::TOnClick(this, &CStatVarGroupCtrl::TogglePlot);
    mSaveButton.mOnClick = CButtonCtrl::TOnClick(this, &CStatVarGroupCtrl::Save);
    mHeader.AddChild(&mNameButton);
    mHeader.AddChild(&mMonitorButton);
    mBody.SetMargins(TVector2(20.0f, 0.0f), TVector2(0.0f, 0.0f));
}

// The body owns its rows. They are deleted before the plot, so no row outlives the shared plot it
// may point to.
CStatVarGroupCtrl::~CStatVarGroupCtrl() {
    mBody.RemoveAndDeleteChildren();
    DeleteCtrl(mPlot);
    mPlot = nullptr;
}

// The plot is not a child control, so it is drawn here, after the children and only if the group
// itself was drawn.
bool CStatVarGroupCtrl::Draw(IGuiDebugObj* drawing) {
    const bool drawn = CComplexCtrl::Draw(drawing);
    if (drawn && mPlotting && mPlot != nullptr) {
        mPlot->Draw(drawing);
    }
    return drawn;
}

// Rows are shown or hidden by attaching or detaching the body. ForEachStat walks the body
// directly, so the switches reach the rows of a collapsed group too.
void CStatVarGroupCtrl::ToggleRoll(void*) {
    if (mCollapsed) {
        mColumn.AddChild(&mBody);
        mNameButton.SetColor(DskBlack());
        mNameButton.SetTextColors(DskWhite());
    } else {
        mColumn.RemoveChild(&mBody);
        mNameButton.SetColor(DskWhite());
        mNameButton.SetTextColors(DskBlack());
    }
    mCollapsed = !mCollapsed;
}

// Called only when the state changes (the toggle inverts it, the V_ methods test it first), so the
// two extra buttons are added once and removed once.
void CStatVarGroupCtrl::SetMonitoring(bool on) {
    mMonitoring = on;
    if (on) {
        mMonitorButton.SetTextColors(StatOnColour());
        mHeader.AddChild(&mPlotButton);
        mHeader.AddChild(&mSaveButton);
        ForEachStat(mBody, [](IStatBase& stat) { stat.V_EnableMonitor(); });
    } else {
        mMonitorButton.SetTextColors(StatOffColour());
        mHeader.RemoveChild(&mPlotButton);
        mHeader.RemoveChild(&mSaveButton);
        ForEachStat(mBody, [](IStatBase& stat) { stat.V_DisableMonitor(); });
    }
}

// Order matters in both directions: the plot must exist before it is lent to the rows, and the
// rows must drop their curves and pointers before it is deleted. If no plot could be created, the
// rows get null and each tries to create its own.
void CStatVarGroupCtrl::SetPlotting(bool on) {
    mPlotting = on;
    if (on) {
        if (mPlot == nullptr) {
            mPlot = NewStatPlot();
        }
        CGuiPlot2D* plot = mPlot;
        ForEachStat(mBody, [plot](IStatBase& stat) { stat.V_EnablePlot(plot); });
        mPlotButton.SetTextColors(StatOnColour());
    } else {
        ForEachStat(mBody, [](IStatBase& stat) { stat.V_DisablePlot(); });
        DeleteCtrl(mPlot);
        mPlot = nullptr;
        mPlotButton.SetTextColors(StatOffColour());
    }
}

void CStatVarGroupCtrl::ToggleMonitor(void*) { SetMonitoring(!mMonitoring); }
void CStatVarGroupCtrl::TogglePlot(void*) { SetPlotting(!mPlotting); }

void CStatVarGroupCtrl::V_EnableMonitor() {
    if (!mMonitoring) {
        SetMonitoring(true);
    }
}

void CStatVarGroupCtrl::V_DisableMonitor() {
    if (mMonitoring) {
        SetMonitoring(false);
    }
}

void CStatVarGroupCtrl::V_EnablePlot(CGuiPlot2D*) {
    if (!mPlotting) {
        SetPlotting(true);
    }
}

void CStatVarGroupCtrl::V_DisablePlot() {
    if (mPlotting) {
        SetPlotting(false);
    }
}

IStatVarCtrl_Simple::IStatVarCtrl_Simple(const char* name, unsigned int position, const double* timeStamp)
    : mPosition(position), mTimeStamp(timeStamp), mNameLabel(name), mValueLabel("invalid") {
    AddChild(&mLine);
    mNameLabel.SetTextColor(DskBlack());
    mNameLabel.SetColor(DskClear());
    mValueLabel.SetTextColor(DskWhite());
    mValueLabel.SetColor(DskClear());
    mLine.AddChild(&mNameLabel);
    mLine.AddChild(&mValueLabel);
}

// The buffer starts as an empty string, so a ValueToStr that writes nothing yields an empty label
// instead of stray bytes.
bool IStatVarCtrl_Simple::Update(double elapsed) {
    char text[CStaticTextCtrl::TEXT_CAPACITY];
    text[0] = '\0';
    ValueToStr(text, sizeof text);
    mValueLabel.SetText(text);
    return CFrameLayoutCtrl::Update(elapsed);
}

int IStatVarCtrl_Simple::ValueToStr(char* buffer, int size) const { return sal::SPrintf(buffer, size, "invalid"); }

template <class T>
GStatVarCtrl_Number<T>::GStatVarCtrl_Number(const char* name, unsigned int position, const double* timeStamp,
                                            T* value)
    : IStatVarCtrl_Simple(name, position, timeStamp),
      mMonitorButton("<O>", nullptr),
      mPlotButton("<P>", nullptr),
      mSaveButton("<S>", nullptr) {
    // Kept untyped in the base class and not owned; it must stay readable as long as the row is
    // updated.
    mValue = value;
    using TSelf = GStatVarCtrl_Number<T>;
    mMonitorButton.SetTextColors(StatOffColour());
    mMonitorButton.mOnClick = CButtonCtrl::TOnClick(this, &TSelf::ToggleMonitor);
    mPlotButton.SetTextColors(StatOffColour());
    mPlotButton.mOnClick = CButtonCtrl::TOnClick(this, &TSelf::TogglePlot);
    mSaveButton.mOnClick = CButtonCtrl::TOnClick(this, &TSelf::Save);
    mLine.AddChild(&mMonitorButton);
}

template <class T>
GStatVarCtrl_Number<T>::~GStatVarCtrl_Number() {
    // The row's own plot goes before the monitor bound to it. A plot lent by a group is left to
    // the group.
    DeleteCtrl(mOwnPlot);
    DeleteCtrl(mMonitor);
}

template <class T>
T GStatVarCtrl_Number<T>::GetValue() const {
    T value;
    // A byte copy works even if the table entry is not aligned for T.
    std::memcpy(&value, mValue, sizeof value);
    return value;
}

template <class T>
bool GStatVarCtrl_Number<T>::Update(double elapsed) {
    if (mMonitoring && mMonitor != nullptr && mTimeStamp != nullptr) {
        const double stamp = *mTimeStamp;
        GScrollingSampleSeq<typename TMonitor::TSample>& sequence = mMonitor->GetSequence();
        unsigned int first = 0;
        unsigned int last = 0;
        // The range test comes first, so GetNewest is asked only when there are samples. Stamps
        // 1.0, 1.0, 1.5 give two samples; after a step back to 0.5 nothing is added until the
        // stamp passes 1.5.
        if (sequence.GetTimeStampRange(first, last) == 0 || stamp > sequence.GetNewest().first) {
            sequence.Add(typename TMonitor::TSample{stamp, GetValue()});
        }
    }
    return IStatVarCtrl_Simple::Update(elapsed);
}

template <class T>
bool GStatVarCtrl_Number<T>::Draw(IGuiDebugObj* drawing) {
    const bool drawn = CComplexCtrl::Draw(drawing);
    // Only the row's own plot is drawn here. The group draws the shared one, which would otherwise
    // be drawn again for each row.
    if (drawn && mPlotting && mOwnPlot != nullptr) {
        mOwnPlot->Draw(drawing);
    }
    return drawn;
}

template <class T>
void GStatVarCtrl_Number<T>::SetMonitoring(bool on) {
    mMonitoring = on;
    if (on) {
        // The monitor is created on first use and kept until the row is destroyed: switching off
        // stops the sampling but keeps the samples. Its name is the label text, by which PlotOff
        // later finds the curve.
        if (mMonitor == nullptr) {
            mMonitor = NewCtrl<TMonitor>(100u);
            if (mMonitor != nullptr) {
                mMonitor->SetName(HashString<CHStrMgrNS>(mNameLabel.GetText()));
            }
        }
        mMonitorButton.SetTextColors(StatOnColour());
        mLine.AddChild(&mPlotButton);
        mLine.AddChild(&mSaveButton);
    } else {
        mMonitorButton.SetTextColors(StatOffColour());
        mLine.RemoveChild(&mPlotButton);
        mLine.RemoveChild(&mSaveButton);
    }
}

template <class T>
void GStatVarCtrl_Number<T>::ToggleMonitor(void*) {
    SetMonitoring(!mMonitoring);
}

template <class T>
void GStatVarCtrl_Number<T>::BindCurve() {
    // Without a monitor or a plot no curve is bound. The colour comes from the name, so a
    // statistic looks the same in whichever plot it appears.
    if (mMonitor != nullptr && mPlot != nullptr) {
        BindMonitorToPlot2D(*mMonitor, *mPlot, GetColorFromName(mNameLabel.GetText(), 0.2f, 1.0f, 1.0f));
    }
}

template <class T>
void GStatVarCtrl_Number<T>::PlotOn() {
    mPlotting = true;
    // A plot already set was lent by a group; only without one does the row create its own.
    if (mPlot == nullptr) {
        mOwnPlot = NewStatPlot();
        mPlot = mOwnPlot;
    }
    BindCurve();
    mPlotButton.SetTextColors(StatOnColour());
}

template <class T>
void GStatVarCtrl_Number<T>::PlotOff() {
    mPlotting = false;
    // An own plot is deleted whole, while a lent one loses just this row's curve. The lent pointer
    // is kept, so pressing the button again puts the curve back into the group's plot.
    if (mOwnPlot != nullptr) {
        DeleteCtrl(mOwnPlot);
        mOwnPlot = nullptr;
        mPlot = nullptr;
    } else if (mPlot != nullptr && mMonitor != nullptr) {
        mPlot->RemoveCurve(mMonitor->GetName().GetText());
    }
    mPlotButton.SetTextColors(StatOffColour());
}

template <class T>
void GStatVarCtrl_Number<T>::TogglePlot(void*) {
    if (mPlotting) {
        PlotOff();
    } else {
        PlotOn();
    }
}

template <class T>
void GStatVarCtrl_Number<T>::V_EnableMonitor() {
    if (!mMonitoring) {
        SetMonitoring(true);
    }
}

template <class T>
void GStatVarCtrl_Number<T>::V_DisableMonitor() {
    if (mMonitoring) {
        SetMonitoring(false);
    }
}

template <class T>
void GStatVarCtrl_Number<T>::V_EnablePlot(CGuiPlot2D* plot) {
    // A row that is not plotting starts in the given plot; one with its own plot gives that up and
    // moves its curve over. A row already using a lent plot is left alone.
    if (!mPlotting) {
        mPlot = plot;
        PlotOn();
    } else if (mOwnPlot != nullptr) {
        DeleteCtrl(mOwnPlot);
        mOwnPlot = nullptr;
        mPlot = plot;
        BindCurve();
    }
}

template <class T>
void GStatVarCtrl_Number<T>::V_DisablePlot() {
    // PlotOff needs mPlot to remove the curve, so the pointer is cleared afterwards. It is cleared
    // even if the row is not plotting, since a row switched off by its button still holds the lent
    // plot.
    if (mPlotting) {
        PlotOff();
    }
    mPlot = nullptr;
}

// The member templates are defined in this source file, so a row for another number type needs its
// own instantiation here to link.
template class GStatVarCtrl_Number<int>;
template class GStatVarCtrl_Number<unsigned int>;
template class GStatVarCtrl_Number<float>;
template class GStatVarCtrl_Number<double>;

// The width of 5 only pads: 42 gets three leading spaces, while 1234567 is written in full.
int CStatVarCtrl_int32::ValueToStr(char* buffer, int size) const { return sal::SPrintf(buffer, size, "%5d", GetValue()); }
int CStatVarCtrl_uint32::ValueToStr(char* buffer, int size) const {
    return sal::SPrintf(buffer, size, "%5u", GetValue());
}
int CStatVarCtrl_float::ValueToStr(char* buffer, int size) const {
    return sal::SPrintf(buffer, size, "%2.6f", double(GetValue()));
}
int CStatVarCtrl_double::ValueToStr(char* buffer, int size) const {
    return sal::SPrintf(buffer, size, "%2.6f", GetValue());
}

}  // namespace dsk
}  // namespace dbg
}  // namespace krt
}  // namespace vdl
