// Where the last frame drew what: the boxes of the HUD's elements (each the
// box round its sprites in the HUD's batch, the compass arrow as projected),
// of the notices over it (an achievement's icon and title box, a friend's
// invitation) and of the controls of the screens the GUI shows. Read after a
// frame is drawn, for the driver's layout log. Main thread only.
#pragma once

#include <string>
#include <vector>

namespace vdl {
namespace GR4 {

class CEngine;

struct TDrawnBox {
    enum ESource { eHud, eNotice, eScreen };
    ESource mSource = eHud;
    // The HUD's element name (CHUDBatch::GetElementName, "compass_arrow"), the
    // notice's part ("achievement_icon", "achievement_box", "invitation"),
    // or "<screen file>/<control name>".
    std::string mName;
    // A screen control's kind: "button" for one a finger presses, "text"
    // for a label, else its widget class; empty for the HUD. A notice part
    // while it slides in or out: "moving".
    std::string mKind;
    // GUI screen units (480 x 320, 1024 x 768 on the iPad), origin top
    // left, y down; left < right, top < bottom.
    float mLeft = 0.0f, mTop = 0.0f, mRight = 0.0f, mBottom = 0.0f;
};

// The boxes of the last frame, the HUD's first in their drawing order, then
// the notices', then the screens' from the lowest layout up. Sprites drawn
// fully transparent and controls of no alpha or size are left out. False,
// with the reason, when the HUD's record of its sprites does not match its
// batch (the boxes given are then the others').
bool CollectFrameLayout(const CEngine& engine, std::vector<TDrawnBox>& boxes, std::string& error);

}  // namespace GR4
}  // namespace vdl
