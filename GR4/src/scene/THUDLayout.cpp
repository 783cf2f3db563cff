// The phone's and the tablet's HUD layout tables.
#include "THUDLayout.h"

namespace vdl {
namespace GR4 {

namespace {

using V = GVec2<float>;

// The measures both devices share (frame units are scaled by frameScale
// where the drawing says so).
THUDLayout SharedLayout() {
    THUDLayout l;
    l.fractionDx = 8.0f;
    l.crouchAnimFrom = V(-32.0f, 64.0f);
    l.aimAnimFrom = V(-32.0f, -32.0f);
    l.countdownY = 60;
    l.crosshairHalf = 16.0f;
    l.wideCrosshairHalf = 32.0f;
    l.edgePull = 32.0f;
    l.grenadeRise = 32.0f;
    l.grenadeSignDy = 20.0f;
    l.grenadeArrowDy = 10.0f;
    l.damageMarkRadius = 64.0f;
    l.deathZoneTextY = 100.0f;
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
    l.digitTop[0] = l.digitTop[1] = 3.0f;
    l.textBoxNum = l.textBoxDen = GVec2<int>(1, 1);
    l.decimalPointDy = 4.0f;
    l.bloodScale = 1.0f;
    l.countdownX = 210.0f;
    l.objectivesY = 95.0f;
    l.objectivesPadY = 16;
    l.radio[0] = l.radio[1] = V(170.0f, 275.0f);
    l.killFeedIconRise = 0.0f;
    l.vehicleBarDx = 20.0f;
    l.vehicleBarScale = 1.0f;
    l.vehicleBarHeight = 16.0f;
    l.airStrikeScale = V(1.0f, 1.0f);
    l.rounds = {-1, 80.0f, {0.0f, 0.0f}, 0.0f, 80.0f, {120.0f, 36.0f}, 60.0f, -20.0f, -18.0f,
                {-1, {{140.0f, 5.0f}, {-10.0f, 5.0f}}, {THUDLayout::eRight, THUDLayout::eLeft},
                 {{20.0f, 5.0f}, {50.0f, 5.0f}}, THUDLayout::eRight},
                {-1, {{90.0f, 5.0f}, {100.0f, 5.0f}}, {THUDLayout::eRight, THUDLayout::eRight},
                 {{20.0f, 5.0f}, {20.0f, 5.0f}}, THUDLayout::eRight}};
    l.tank = {7.0f, 101.0f, 16.0f, -1, {62.0f, 0.0f}, {10.0f, 0.0f}, -10.0f};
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
    l.digitFont[0] = 6;
    l.digitFont[1] = 7;
    l.digitStroke[0] = true;
    l.digitStroke[1] = false;
    l.digitTop[0] = 3.0f;
    l.digitTop[1] = 0.0f;
    l.textBoxNum = GVec2<int>(1024, 768);
    l.textBoxDen = GVec2<int>(480, 320);
    l.decimalPointDy = -10.0f;
    l.bloodScale = 2.0f;
    l.countdownX = 470.0f;
    l.objectivesY = 195.0f;
    l.objectivesPadY = 20;
    l.radio[0] = V(222.0f, 678.0f);
    l.radio[1] = V(322.0f, 678.0f);
    l.killFeedIconRise = 14.0f;
    l.vehicleBarDx = 40.0f;
    l.vehicleBarScale = 2.0f;
    l.vehicleBarHeight = 32.0f;
    // The screen over the frame, as the sight's place and size scale.
    l.airStrikeScale = V(1024.0f / 480.0f, 768.0f / 320.0f);
    l.rounds = {53, 91.0f, {10.0f, -10.0f}, 15.0f, 101.0f, {120.0f, 120.0f}, 63.0f, -24.0f, -20.0f,
                {5, {{0.0f, 0.0f}, {0.0f, 0.0f}}, {THUDLayout::eLeft, THUDLayout::eLeft},
                 {{40.0f, 22.0f}, {40.0f, 22.0f}}, THUDLayout::eLeft},
                {4, {{0.0f, 0.0f}, {0.0f, 0.0f}}, {THUDLayout::eLeft, THUDLayout::eLeft},
                 {{40.0f, 22.0f}, {40.0f, 22.0f}}, THUDLayout::eLeft}};
    l.tank = {14.0f, 202.0f, 32.0f, 53, {92.0f, 30.0f}, {40.0f, 50.0f}, 30.0f};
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
