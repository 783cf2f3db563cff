// The phone's and the tablet's HUD layout tables.
#include "THUDLayout.h"

namespace vdl {
namespace GR4 {

namespace {

using V = GVec2<float>;

// Each digit's x offset in its glyph texture and advance, large then small.
using TDigits = float[2][10][2];
// The phone's fonts 2 and 0, stroked.
const TDigits kPhoneDigits = {
    {{1, 16}, {2, 13}, {1, 15}, {1, 15}, {1, 15}, {1, 15}, {1, 15}, {1, 15}, {1, 15}, {1, 15}},
    {{1, 11}, {2, 10}, {1, 11}, {1, 11}, {1, 11}, {1, 11}, {1, 11}, {1, 11}, {1, 11}, {1, 11}},
};
// The tablet's font 3 stroked and font 2 plain, each glyph's ink inside
// its cut (offset to offset + advance + 4).
const TDigits kTabletDigits = {
    {{2, 35}, {4, 32}, {2, 34}, {2, 34}, {2, 36}, {2, 34}, {2, 35}, {2, 34}, {2, 35}, {2, 35}},
    {{0, 24}, {2, 22}, {1, 23}, {1, 23}, {0, 25}, {1, 23}, {0, 24}, {1, 23}, {0, 24}, {0, 24}},
};

void SetDigitMetrics(THUDLayout& l, const TDigits& digits) {
    for (int f = 0; f < 2; ++f) {
        for (int d = 0; d < 10; ++d) {
            l.digitMetrics[f][d][0] = digits[f][d][0];
            l.digitMetrics[f][d][1] = digits[f][d][1];
        }
    }
}

// The measures both devices share (frame units are scaled by frameScale
// where the drawing says so).
THUDLayout SharedLayout() {
    THUDLayout l;
    l.fractionDx = 8.0f;
    l.crouchAnimFrom = V(-32.0f, 64.0f);
    l.aimAnimFrom = V(-32.0f, -32.0f);
    l.digitTop[0] = l.digitTop[1] = 3.0f;
    l.crosshairHalf = 16.0f;
    l.wideCrosshairHalf = 32.0f;
    l.edgePull = 32.0f;
    l.grenadeRise = 32.0f;
    l.grenadeSignDy = 20.0f;
    l.grenadeArrowDy = 10.0f;
    l.damageMarkRadius = 64.0f;
    l.objectivesPadX = 40;
    l.objectivesInset = 8.0f;
    l.objectivesBulletX = 8.0f;
    l.objectivesTextX = 27.0f;
    l.objectivesTextRise = 2.0f;
    l.objectivesIndent = 10.0f;
    l.objectivesLineHeight = 24;
    l.radioIconDx = 36.0f;
    l.radioIndent = 10.0f;
    l.killFeedX[0] = 16.0f;
    l.killFeedX[1] = 270.0f;
    l.killFeedY = 55.0f;
    l.killFeedStep = 20.0f;
    l.killFeedGap = 5.0f;
    l.matchPanelX[0] = 50.0f;
    l.matchPanelX[1] = 280.0f;
    l.matchPanelY = 8.0f;
    l.matchNameDx = 15.0f;
    l.matchScoreGap = 5.0f;
    l.matchLineStep = 16.0f;
    l.matchLimitStep = 15.0f;
    l.matchKillsIconDx = 21.0f;
    l.allyMargin = 10.0f;
    l.allyFrameWidth = 480.0f;
    l.allyY = 40.0f;
    l.allyBarOverlap = 6.0f;
    l.allyBarWidth = 97.0f;
    l.allyBarHeight = 13.0f;
    l.allyBarRise = 15.0f;
    l.allyFillInset = 3.0f;
    l.allyFill = V(91.0f, 7.0f);
    l.vehicleBarWidth = 101.0f;
    l.airStrikeCentre = V(239.0f, 154.0f);
    l.airStrikeBoxFromCentre = V(25.0f, 54.0f);
    l.airStrikeBox = V(52.0f, 8.0f);
    l.airStrikeFillInset = 2.0f;
    l.airStrikeFill = V(48.0f, 4.0f);
    return l;
}

THUDLayout PhoneLayout() {
    THUDLayout l = SharedLayout();
    l.screen = V(480.0f, 320.0f);
    l.frameScale = V(1.0f, 1.0f);
    l.resource = "data/hud.bin";
    l.layoutSet[0][0] = l.layoutSet[0][1] = "RightHanded";
    l.layoutSet[1][0] = l.layoutSet[1][1] = "LeftHanded";
    l.tabletSprites = false;
    l.weaponIconWidth = 43;
    l.scopeScale = 1.0f;
    l.barsHeight = 50.0f;
    l.digitFont[0] = 2;
    l.digitFont[1] = 0;
    l.digitStroke[0] = l.digitStroke[1] = true;
    SetDigitMetrics(l, kPhoneDigits);
    l.textBoxNum = l.textBoxDen = GVec2<int>(1, 1);
    l.decimalPointDy = 4.0f;
    l.bloodScale = 1.0f;
    l.countdownX = 210.0f;
    l.countdownY = 60;
    l.objectivesY = 95.0f;
    l.objectivesPadY = 16;
    // The radio panel on the bottom edge's buttons, under the objectives,
    // its portrait clear of the fixed stick and its text of the skip button
    // at its end (mirrored left-handed); the objective texts as wide as the
    // leave buttons leave the panel centred at the top.
    l.radio[0] = V(170.0f, 256.0f);
    l.radio[1] = V(154.0f, 256.0f);
    l.radioTextBox = GVec2<int>(190, 60);
    l.objectiveTextBox = GVec2<int>(296, 64);
    // Below the middle, clear of the countdown and the objectives' first lines.
    l.deathZoneTextY = 180.0f;
    l.killFeedIconRise = 0.0f;
    l.vehicleBarDx = 20.0f;
    l.vehicleBarScale = 1.0f;
    l.vehicleBarHeight = 16.0f;
    l.airStrikeScale = V(1.0f, 1.0f);
    // The rounds display in two rows above the leave button: the counts and
    // the weapon (right-handed the weapon at the right, left-handed at the
    // left), under the counts the special weapon's and the grenades' counts.
    l.rounds = {-1, {106.0f, 44.0f}, {0.0f, 0.0f}, 0.0f, {106.0f, 44.0f}, {28.0f, 118.0f}, 18.0f, -20.0f, -18.0f,
                {-1, {{70.0f, 14.0f}, {80.0f, 14.0f}}, {THUDLayout::eRight, THUDLayout::eLeft},
                 {{22.0f, 5.0f}, {-2.0f, 5.0f}}, THUDLayout::eRight},
                {-1, {{18.0f, 14.0f}, {132.0f, 14.0f}}, {THUDLayout::eRight, THUDLayout::eLeft},
                 {{22.0f, 5.0f}, {-2.0f, 5.0f}}, THUDLayout::eRight}};
    // The weapon icon at the icon's point, the swap arrows at its edges.
    l.tank = {7.0f, 101.0f, 16.0f, -1, {0.0f, 0.0f}, {10.0f, 0.0f}, -10.0f};
    return l;
}

THUDLayout TabletLayout() {
    THUDLayout l = SharedLayout();
    l.screen = V(1024.0f, 768.0f);
    l.frameScale = V(2.1333334f, 2.4f);
    l.resource = "data/hud_ipad.bin";
    l.layoutSet[0][0] = "RightHanded_Centered";
    l.layoutSet[0][1] = "RightHanded_Bottom";
    l.layoutSet[1][0] = "LeftHanded_Centered";
    l.layoutSet[1][1] = "LeftHanded_Bottom";
    l.tabletSprites = true;
    l.weaponIconWidth = 152;
    l.scopeScale = 2.4f;
    l.barsHeight = 120.0f;
    // Digits at least the phone's size in the frame's units (2.4 times its
    // height): its large digits (15 pixels of 320) in font 3, its counts
    // (10) in font 2.
    l.digitFont[0] = 3;
    l.digitFont[1] = 2;
    l.digitStroke[0] = true;
    l.digitStroke[1] = false;
    l.digitTop[1] = 0.0f;
    SetDigitMetrics(l, kTabletDigits);
    l.textBoxNum = GVec2<int>(1024, 768);
    l.textBoxDen = GVec2<int>(480, 320);
    // The countdown's point on the large digits' baseline.
    l.decimalPointDy = 15.0f;
    l.bloodScale = 2.0f;
    // The countdown's larger digits centred under the compass arrow, above
    // the objectives panel.
    l.countdownX = 436.0f;
    l.countdownY = 64;
    l.objectivesY = 212.0f;
    l.objectivesPadY = 20;
    // The phone's radio band, scaled: the portrait (32 frame units, 77 of
    // the screen's) as far left of the text as on the phone; left-handed
    // the band starts right of the aim button and the skip button, which
    // the portrait, taller than a line, would reach.
    l.radio[0] = V(363.0f, 614.0f);
    l.radio[1] = V(391.0f, 614.0f);
    l.radioIconDx = 86.0f;
    l.radioTextBox = GVec2<int>(190, 60);
    l.objectiveTextBox = GVec2<int>(296, 64);
    l.deathZoneTextY = 432.0f;
    l.killFeedIconRise = 14.0f;
    l.vehicleBarDx = 40.0f;
    l.vehicleBarScale = 2.0f;
    l.vehicleBarHeight = 32.0f;
    // The screen over the frame, as the sight's place and size scale.
    l.airStrikeScale = V(1024.0f / 480.0f, 768.0f / 320.0f);
    // Left-handed the weapon at the left and the counts right of it, clear
    // of the leave button's column under them.
    l.rounds = {53, {91.0f, 46.0f}, {10.0f, -10.0f}, 15.0f, {101.0f, 56.0f}, {120.0f, 210.0f}, 63.0f, -24.0f, -20.0f,
                {5, {{0.0f, 0.0f}, {0.0f, 0.0f}}, {THUDLayout::eLeft, THUDLayout::eLeft},
                 {{40.0f, 22.0f}, {40.0f, 22.0f}}, THUDLayout::eLeft},
                {4, {{0.0f, 0.0f}, {0.0f, 0.0f}}, {THUDLayout::eLeft, THUDLayout::eLeft},
                 {{40.0f, 22.0f}, {40.0f, 22.0f}}, THUDLayout::eLeft}};
    // The weapon icon at the icon's point over its background, the swap
    // arrows at its top corners, as on the phone.
    l.tank = {14.0f, 202.0f, 32.0f, 53, {0.0f, 0.0f}, {10.0f, 0.0f}, -10.0f};
    return l;
}

}  // namespace

const THUDLayout& HUDLayoutFor(bool tablet) {
    static const THUDLayout phoneLayout = PhoneLayout();
    static const THUDLayout tabletLayout = TabletLayout();
    return tablet ? tabletLayout : phoneLayout;
}

}  // namespace GR4
}  // namespace vdl
