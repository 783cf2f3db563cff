// The HUD's drawing primitives read back from its sprite batch: sizes and
// scales of stretched and scaled sprites, boxes, and whole numbers laid out
// with the digit fonts' advances.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "HUDFixture.h"
#include "vdltest/RecordingSpriteBatch.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;
using hudtest::HUDFixture;
using vdltest::CRecordingSpriteBatch;
using vdltest::TSpriteDraw;

class HUDPrimitives : public HUDFixture {
protected:
    std::vector<TSpriteDraw> Draws() { return CRecordingSpriteBatch(Hud().mSpriteBatch).Draws(); }
    // The drawn width and height: the description's size times the scale.
    static GVec2<float> Drawn(const TSpriteDraw& d) {
        return GVec2<float>(d.mSize.x * d.mScale.x, d.mSize.y * d.mScale.y);
    }
};

const GVec4<float> kWhite(1.0f, 1.0f, 1.0f, 1.0f);

TEST_F(HUDPrimitives, TheBatchRecordsWhatIsDrawn) {
    CHUD& hud = NewHud();
    ASSERT_FALSE(hud.mSpriteBatch.IsEmpty());
    hud.ClearBatches();
    hud.DrawRect(3.0f, 4.0f, 20.0f, 10.0f, kWhite);
    const std::vector<TSpriteDraw> draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].mPosition.x, 3.0f);
    EXPECT_FLOAT_EQ(Drawn(draws[0]).x, 20.0f);
}

}  // namespace
