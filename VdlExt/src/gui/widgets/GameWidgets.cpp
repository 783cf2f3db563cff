/*
 * Ties each game widget's type name to the function that creates it, in one call on a given GUI
 * system. The widgets are not built here: only the factories' addresses are handed over, so the
 * order of the entries does not matter to the widgets themselves.
 */
#include "VdlExt/gui/GameWidgets.h"

#include "VdlExt/gui/CBannerButton.h"
#include "VdlExt/gui/CCheckBox.h"
#include "VdlExt/gui/CCreditsView.h"
#include "VdlExt/gui/CDateChooser.h"
#include "VdlExt/gui/CIconGridView.h"
#include "VdlExt/gui/CFeedbackButton.h"
#include "VdlExt/gui/CIconButton.h"
#include "VdlExt/gui/CRotatingIcon.h"
#include "VdlExt/gui/CSliderBar.h"
#include "VdlExt/gui/CStaticRect.h"
#include "VdlExt/gui/CStepsCounter.h"
#include "VdlExt/gui/CTextMarquee.h"
#include "VdlExt/gui/CWhiteNoise.h"
#include "VdlExt/gui/CSliderMenu.h"
#include "VdlExt/gui/CStatsView.h"
#include "VdlExt/gui/CSliderChooser.h"
#include "VdlExt/gui/CTableView.h"
#include "gui/CGuiSystem.h"

namespace vdl {
namespace gui {

// A new widget needs its header above and an entry here. The string is the name the GUI system
// knows the widget by, so a renamed entry must be renamed wherever that name is used. Factories
// such as CreateTextMarquee return a new object by raw pointer, which leaves its ownership to the
// caller.
void RegisterGameWidgets(CGuiSystem& gui) {
    gui.RegisterControl(CGuiSystem::TStr("BannerButton"), &CreateBannerButton);
    gui.RegisterControl(CGuiSystem::TStr("CheckBox"), &CreateCheckBox);
    gui.RegisterControl(CGuiSystem::TStr("IconButton"), &CreateIconButton);
    gui.RegisterControl(CGuiSystem::TStr("CreditsView"), &CreateCreditsView);
    gui.RegisterControl(CGuiSystem::TStr("FeedbackButton"), &CreateFeedbackButton);
    gui.RegisterControl(CGuiSystem::TStr("DateChooser"), &CreateDateChooser);
    gui.RegisterControl(CGuiSystem::TStr("TextMarquee"), &CreateTextMarquee);
    gui.RegisterControl(CGuiSystem::TStr("StaticRect"), &CreateStaticRect);
    gui.RegisterControl(CGuiSystem::TStr("RotatingIcon"), &CreateRotatingIcon);
    gui.RegisterControl(CGuiSystem::TStr("SliderBar"), &CreateSliderBar);
    gui.RegisterControl(CGuiSystem::TStr("WhiteNoise"), &CreateWhiteNoise);
    gui.RegisterControl(CGuiSystem::TStr("StepsCounter"), &CreateStepsCounter);
    gui.RegisterControl(CGuiSystem::TStr("StatsView"), &CreateStatsView);
    gui.RegisterControl(CGuiSystem::TStr("SliderMenu"), &CreateSliderMenu);
    gui.RegisterControl(CGuiSystem::TStr("SliderChooser"), &CreateSliderChooser);
    gui.RegisterControl(CGuiSystem::TStr("TableView"), &CreateTableView);
    gui.RegisterControl(CGuiSystem::TStr("IconGridView"), &CreateIconGridView);
}

}  // namespace gui
}  // namespace vdl
