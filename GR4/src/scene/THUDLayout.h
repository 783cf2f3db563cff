// Where the HUD draws what it draws, by device: one table for the phone
// (480 x 320 reference pixels) and one for the tablet (1024 x 768), chosen
// once when the HUD is made. Positions are reference pixels unless a field
// says otherwise; a pair indexed by hand is [0] right-handed, [1]
// left-handed. The controls' own places come from the HUD resource's layout
// points; these are the offsets and measures the drawing adds to them.
#pragma once

#include <cstdint>

#include "sal/display/GVec2.h"

namespace vdl {
namespace GR4 {

struct THUDLayout {
    enum EAlign : int32_t { eLeft = 0, eRight = 1 };

    // The rounds panel, from its origin (X, Y) (layout point 16).
    struct TRounds {
        // One count beside its icon: the icon at `anchor` (-1: the panel's
        // (X, Y + rowsDy), otherwise that layout point) plus `offset`, the
        // number at the icon plus `numberOffset`.
        struct TCount {
            int32_t anchor;
            GVec2<float> offset[2];
            EAlign align[2];
            GVec2<float> numberOffset[2];
            EAlign numberAlign;
        };
        int32_t background;         // sprite under the panel, -1 for none
        float iconCentre[2];        // the weapon icon's centre right of X
        GVec2<float> iconShift;     // the icon (and the left arrow) moved by
        float arrowDy;              // the arrows below the icon's middle
        float rightArrow[2];        // the right arrow right of X, plus w / 2
        float roundsX[2];           // the rounds' separator right of X
        float rowsDy;               // the counts' row below Y
        float pointsDy, numbersDy;  // the separator and the numbers above it
        TCount grenades, special;
    };
    // The charge and heat panels of vehicles and special weapons: a base
    // sprite at the bar's layout point with the bar in it, the weapon icons
    // at the icon's layout point.
    struct TTankPanel {
        float barDx;                // the bar right of the base
        float barWidth, barHeight;  // the full bar
        int32_t background;         // sprite at the icon's point, -1 for none
        GVec2<float> icons;         // the weapon icons from the icon's point
        GVec2<float> leftArrow;     // the swap arrows from the icon's point;
        float rightArrowDx;         // the right one right of the cannon's width
    };

    // The reference screen and the scale of the 480 x 320 frame to it.
    GVec2<float> screen;
    GVec2<float> frameScale;
    // The HUD resource of the device, its layout set by hand and by the
    // controls' place ([0] centred, [1] at the bottom), and whether its
    // sprites are read from their tablet files ("file_ipad", the allies'
    // "icon2x") first.
    const char* resource;
    const char* layoutSet[2][2];
    bool tabletSprites;
    // The width of a kill-feed weapon icon.
    int32_t weaponIconWidth;
    // The scope frame's scale and the full height of the letterbox bars.
    float scopeScale;
    float barsHeight;
    // The digit glyphs: the text provider's font of each HUD font, whether
    // it is stroked, the glyph's top below its line, and each digit's x
    // offset in the glyph texture and advance in pixels.
    uint32_t digitFont[2];
    bool digitStroke[2];
    float digitTop[2];
    float digitMetrics[2][10][2];
    // A text sprite's box (given in phone pixels) is scaled by num / den.
    GVec2<int> textBoxNum, textBoxDen;
    // A real number's decimal point below the digits' top, and its
    // fraction's digits right of it.
    float decimalPointDy, fractionDx;
    // Where the crouch and aim buttons' animations start, from the centre.
    GVec2<float> crouchAnimFrom, aimAnimFrom;
    // The blood in the corners is drawn at this scale.
    float bloodScale;
    // The countdown's x and its y per 320 rows of the reference height.
    float countdownX;
    int32_t countdownY;
    // The crosshair: half the dispersion circle's sprite, and the wide
    // cross's corner from the centre.
    float crosshairHalf, wideCrosshairHalf;
    // World markers: an edge marker is pulled this far in; a grenade's
    // marker stands above its point, its danger sign above that, its arrow
    // below.
    float edgePull;
    float grenadeRise, grenadeSignDy, grenadeArrowDy;
    // The damage marks' radius round the centre.
    float damageMarkRadius;
    // The death-zone warning's centre line.
    float deathZoneTextY;
    // The objectives panel: its top, its frame round the widest text
    // (width) and round the lines (height), the bullet and the text right
    // of the panel's inner corner, the text raised by, the inner corner,
    // the indent of a sub-objective, the least line height.
    float objectivesY;
    int32_t objectivesPadX;
    int32_t objectivesPadY;
    float objectivesInset;
    float objectivesBulletX, objectivesTextX, objectivesTextRise;
    float objectivesIndent;
    int32_t objectivesLineHeight;
    // The radio panel's texts' bottom left corner by hand (the messages
    // listed stand on it, the first on top), its portrait left of the first,
    // the indent of a sub-message; the boxes (given in phone pixels) the
    // radio and info texts and the objective texts are laid out in.
    GVec2<float> radio[2];
    float radioIconDx;
    float radioIndent;
    GVec2<int> radioTextBox, objectiveTextBox;
    // The kill feed in frame units (times frameScale): its corner by hand,
    // the line step, the gap between names and icon; the icon raised by.
    float killFeedX[2];
    float killFeedY, killFeedStep, killFeedGap;
    float killFeedIconRise;
    // The match panel in frame units: its corner by hand, the name and the
    // score right of the rank, the second line, the limits' second line and
    // the kills icon left of the kills' text.
    float matchPanelX[2];
    float matchPanelY;
    float matchNameDx, matchScoreGap, matchLineStep, matchLimitStep, matchKillsIconDx;
    // The ally's portrait and life bar in frame units: the portrait's
    // margin from the frame's left edge (right-handed) or right edge, the
    // frame's width and the portrait's y; the bar's overlap with the
    // portrait, its width and height, its rise above the portrait's foot,
    // the fill's inset and its full size.
    float allyMargin, allyFrameWidth, allyY;
    float allyBarOverlap, allyBarWidth, allyBarHeight, allyBarRise;
    float allyFillInset;
    GVec2<float> allyFill;
    // The vehicle's health bar right of its base, its scale and height.
    float vehicleBarDx, vehicleBarWidth, vehicleBarScale, vehicleBarHeight;
    // The air strike's designator: its scale (times the frame), the sight's
    // centre, the progress box's corner left of and above it, its size, the
    // fill's inset, full width and height.
    GVec2<float> airStrikeScale;
    GVec2<float> airStrikeCentre;
    GVec2<float> airStrikeBoxFromCentre;
    GVec2<float> airStrikeBox;
    float airStrikeFillInset;
    GVec2<float> airStrikeFill;

    TRounds rounds;
    TTankPanel tank;
};

// The phone's table or the tablet's; each is built on first use and lives
// as long as the process.
const THUDLayout& HUDLayoutFor(bool tablet);

}  // namespace GR4
}  // namespace vdl
