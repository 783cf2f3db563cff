// Colours as animated properties: the table operations on direct and pointer
// entries, the sampled and constant codecs on channel data (inside, between
// and outside the samples, and on malformed channels) and the registration.
#include "gfx/gfxColorAnim.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../../anm/tests/AnmTestText.h"
#include "../../anm/tests/AnmTestWorld.h"
#include "GfxResText.h"
#include "TestPaths.h"
#include "anm/CAPI.h"
#include "anm/CPropRegistry.h"
#include "gal/galGID.h"
#include "krt/ptable/CPropTable.h"
#include "krt/ptable/CPropTypeBuilder.h"

using vdl::gal::TColor;
using TColorCodec = vdl::anm::CRawCodec<TColor, TColor>;
using TColorStaticCodec = vdl::anm::CRawStaticCodec<TColor, TColor>;
using TStr = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;

namespace {

// Each channel is checked on its own with an absolute tolerance, so one wrong colour can report up
// to four failures and the calling test still runs on.
void ExpectColor(const TColor& got, const TColor& want, const std::string& what, float tolerance = 1e-6f) {
    EXPECT_NEAR(got.r, want.r, tolerance) << what << " red";
    EXPECT_NEAR(got.g, want.g, tolerance) << what << " green";
    EXPECT_NEAR(got.b, want.b, tolerance) << what << " blue";
    EXPECT_NEAR(got.a, want.a, tolerance) << what << " alpha";
}

// A destination table: entry 0 holds its colour, entry 1 points at `bound`.
struct Tables {
    // Members are built in this order and destroyed in reverse, so the world is there before the
    // tables and `bound` outlives the entry that points at it.
    anmtest::World world;
    TColor bound{0.5f, 0.5f, 0.5f, 0.5f};
    vdl::CPropTable out;
    vdl::CPropTable in;
    Tables() {
        out.Add(vdl::PropDefOf<TColor>(TStr("Tint")), TColor(1.0f, 0.0f, 0.0f, 1.0f));
        TColor* pointer = &bound;
        // This entry stores the address of this object's `bound`, so a copied Tables would still
        // write into the original one.
        out.Add(vdl::PropPointerDefOf<TColor>(TStr("Glow")), pointer);
        in.Add(vdl::PropDefOf<TColor>(TStr("Tint")), TColor(0.0f, 1.0f, 0.0f, 0.0f));
        in.Add(vdl::PropDefOf<TColor>(TStr("Glow")), TColor(1.0f, 1.0f, 1.0f, 1.0f));
        // Clears whatever Add left in the flags, so that Modified reports only what the operation
        // under test did.
        out.GetTable()->entry(0).mModified = 0;
        out.GetTable()->entry(1).mModified = 0;
    }
    TColor Out(uint32_t i) const { return out.GetValue<TColor>(i); }
    bool Modified(uint32_t i) { return out.GetTable()->entry(i).mModified != 0; }
};

TEST(ColorOps, TableBlendsOnDirectAndPointerEntries) {
    // Source and destination entries are paired 0 to 0 and 1 to 1. The zero weights are
    // placeholders that each case overwrites in its own copy.
    const vdl::anm::TBindMixer both[] = {{0, 0, 0.0f}, {1, 1, 0.0f}};
    // A blend gives old * (1 - w) + new * w. With w = 0.25, Tint red is 1 * 0.75 + 0 * 0.25 = 0.75
    // and Glow is 0.5 * 0.75 + 1 * 0.25 = 0.625. BlendTables caps w at 1, while the fade variant
    // uses weight * fade uncapped: w = 2 takes Tint red to 1 * -1 + 0 * 2 = -1.
    const struct {
        const char* what;
        float weight;
        float fade;  // < 0: BlendTables without fade
        TColor tint, glow;
    } cases[] = {
        {"weight 1 copies", 1.0f, -1.0f, {0, 1, 0, 0}, {1, 1, 1, 1}},
        {"weight above 1 copies", 3.0f, -1.0f, {0, 1, 0, 0}, {1, 1, 1, 1}},
        {"weight 0.25 keeps 75 %", 0.25f, -1.0f, {0.75f, 0.25f, 0, 0.75f}, {0.625f, 0.625f, 0.625f, 0.625f}},
        {"weight 0.5 x fade 0.5 blends a quarter", 0.5f, 0.5f, {0.75f, 0.25f, 0, 0.75f},
         {0.625f, 0.625f, 0.625f, 0.625f}},
        {"weight 2 x fade 1 extrapolates", 2.0f, 1.0f, {-1, 2, 0, -1}, {1.5f, 1.5f, 1.5f, 1.5f}},
    };
    for (const auto& c : cases) {
        // Blending overwrites the destination in place, so every case needs fresh tables to start
        // from the known colours.
        Tables t;
        vdl::anm::TBindMixer binds[2] = {both[0], both[1]};
        binds[0].weight = binds[1].weight = c.weight;
        // A view of pointer, element count and stride in bytes. It does not own the bindings, so
        // `binds` has to outlive the call.
        const vdl::anm::TArray<const vdl::anm::TBindMixer> array{binds, 2, sizeof(vdl::anm::TBindMixer)};
        if (c.fade < 0.0f) {
            vdl::anm::BlendTables<TColor>(*t.out.GetTable(), *t.in.GetTable(), array);
        } else {
            vdl::anm::BlendTablesWithFade<TColor>(*t.out.GetTable(), *t.in.GetTable(), array, c.fade);
        }
        ExpectColor(t.Out(0), c.tint, c.what);
        // Reading `bound` itself, not the table entry, shows that the blend wrote to the
        // pointed-at colour and did not merely replace the entry.
        ExpectColor(t.bound, c.glow, std::string(c.what) + ": written through the pointer");
        EXPECT_TRUE(t.Modified(0) && t.Modified(1)) << c.what;
    }
}

TEST(ColorOps, FrameAndTableCopies) {
    Tables t;
    const TColor frame[3] = {{0.1f, 0.2f, 0.3f, 0.4f}, {0.9f, 0.8f, 0.7f, 0.6f}, {1, 1, 1, 1}};
    const vdl::anm::TArray<const void> view{frame, 3, sizeof(TColor)};
    // The count passed below is 0. The one element is a real binding, so code that ignored the
    // count would copy frame slot 0 into entry 0 and fail the checks.
    const vdl::anm::TBindAnim none[1] = {{0, 0}};
    vdl::anm::CopyFrame<TColor>(*t.out.GetTable(), view, vdl::anm::TArray<const vdl::anm::TBindAnim>{none, 0, 8});
    EXPECT_FALSE(t.Modified(0)) << "an empty binding array marks nothing";
    ExpectColor(t.Out(0), {1, 0, 0, 1}, "an empty binding array changes nothing");

    // Each pair is frame slot, then table entry. The bad pair {7, 0} follows the good {1, 0} on
    // the same entry, so a stray write from slot 7 would spoil the value checked for entry 0.
    const vdl::anm::TBindAnim binds[] = {{1, 0}, {2, 1}, {7, 0}, {0, 9}};
    const vdl::anm::TArray<const vdl::anm::TBindAnim> array{binds, 4, sizeof(vdl::anm::TBindAnim)};
    vdl::anm::CopyFrame<TColor>(*t.out.GetTable(), view, array);
    ExpectColor(t.Out(0), frame[1], "frame slot 1; slot 7 and entry 9 are outside and skipped");
    ExpectColor(t.bound, frame[2], "through the pointer");
    EXPECT_TRUE(t.Modified(0) && t.Modified(1));

    // Entry 0 already holds frame[1] from the CopyFrame above, so no weight may change it. The
    // weight itself is only proved on the fresh table `u` below.
    vdl::anm::CopyBlendFrame<TColor>(*t.out.GetTable(), view, array, 0.25f);
    ExpectColor(t.Out(0), frame[1] * 0.75f + frame[1] * 0.25f, "blending a value with itself keeps it");
    Tables u;
    const vdl::anm::TBindAnim first[] = {{0, 0}};
    vdl::anm::CopyBlendFrame<TColor>(*u.out.GetTable(), view, {first, 1, 8}, 0.25f);
    // Old and new colours differ here: red is 1 * 0.75 + 0.1 * 0.25 = 0.775 and alpha is 1 * 0.75
    // + 0.4 * 0.25 = 0.85.
    ExpectColor(u.Out(0), TColor(1, 0, 0, 1) * 0.75f + frame[0] * 0.25f, "CopyBlendFrame");

    // For table copies the first number is an entry of the source table. Glow's white lands in
    // Tint's entry, so entries are matched by index and not by property name.
    const vdl::anm::TBindAnim fromTable[] = {{1, 0}};
    vdl::anm::CopyTables<TColor>(*u.out.GetTable(), *u.in.GetTable(), {fromTable, 1, 8});
    ExpectColor(u.Out(0), {1, 1, 1, 1}, "CopyTables takes source entry 1");
}

// A channel dictionary: "Data" colours (16 bytes each), "Offset" slots.
std::unique_ptr<vdl::res::CUnmanagedRes> Channel(const std::vector<float>& data, const std::vector<int16_t>& slots,
                                                 size_t elemSize = 16) {
    // The result is null, with a test failure already recorded, when the text does not parse.
    return gfxtest::ResFromText(anmtest::Channel("RawFloatSample", anmtest::Bin(data, elemSize), slots));
}

// Frame f of the test channel: slot k holds (f, k, f + k, 1).
std::vector<float> Frames(int frames, int slots) {
    std::vector<float> out;
    for (int f = 0; f < frames; ++f) {
        // All slots of one frame lie together, so slot k of frame f is colour f * slots + k. Every
        // component is linear in f, so interpolation at time 3.25 must give exactly (3.25, k, 3.25
        // + k, 1).
        for (int k = 0; k < slots; ++k) out.insert(out.end(), {float(f), float(k), float(f + k), 1.0f});
    }
    return out;
}

TEST(ColorCodec, SampledAtAndOutsideTheFrames) {
    anmtest::World world;
    // The slot list is swapped on purpose: a codec that ignored it and wrote channel k to slot k
    // would fail.
    const auto channel = Channel(Frames(6, 2), {1, 0});
    vdl::anm::IAnimCodec* codec = vdl::anm::CRawCodec<TColor, TColor>::Create();
    EXPECT_EQ(codec, TColorCodec::Create()) << "one shared codec";
    // Six frames make 5 the last position. Times below 0 clamp to the first frame and 5.5 stays at
    // 5 instead of blending with a sixth that does not exist. 1e30 does not fit an integer, so the
    // clamp has to come before any conversion to a frame index.
    const struct {
        float time;
        float frame;  // expected frame position
    } cases[] = {{3.0f, 3.0f}, {3.25f, 3.25f}, {-1.0f, 0.0f}, {0.0f, 0.0f}, {4.5f, 4.5f},
                 {5.0f, 5.0f}, {5.5f, 5.0f},   {99.0f, 5.0f}, {1e30f, 5.0f}};
    for (const auto& c : cases) {
        TColor out[3] = {};
        vdl::anm::TArray<void> frame{out, 3, sizeof(TColor)};
        codec->GetFrame(frame, vdl::res::CResLock(channel.get()), c.time);
        const std::string what = "time " + std::to_string(c.time);
        // Slot 1 takes channel 0, slot 0 channel 1.
        ExpectColor(out[1], {c.frame, 0.0f, c.frame, 1.0f}, what + " channel 0", 1e-5f);
        // Values reach 6, where neighbouring floats are about 4.8e-7 apart, so the default
        // tolerance of 1e-6 would leave room for only two rounding steps.
        ExpectColor(out[0], {c.frame, 1.0f, c.frame + 1.0f, 1.0f}, what + " channel 1", 1e-5f);
        ExpectColor(out[2], {}, what + ": an unbound slot stays");
    }
}

std::vector<float> Truncated(std::vector<float> values, size_t drop) {
    // `drop` counts floats, not colours, and must not exceed the size, because the unsigned
    // subtraction would wrap to a huge length.
    values.resize(values.size() - drop);
    return values;
}

TEST(ColorCodec, MalformedChannelsStayInside) {
    anmtest::World world;
    // The number of slots sets how many colours make one frame. Frames(3, 2) less 4 floats leaves
    // 20 floats, or 5 colours: two whole frames and half a third, so frame 1 is the last usable.
    // One colour for two slots is no whole frame, and nothing is written, not even slot 0.
    const struct {
        const char* what;
        std::vector<float> data;
        std::vector<int16_t> slots;
        size_t elemSize;
        std::vector<TColor> want;  // the three frame slots afterwards
    } cases[] = {
        {"no slots", Frames(2, 1), {}, 16, {{}, {}, {}}},
        {"slots past the frame or negative are skipped", Frames(2, 3), {5, -1, 2}, 16, {{}, {}, {1, 2, 3, 1}}},
        {"data shorter than one frame", Frames(1, 1), {0, 1}, 16, {{}, {}, {}}},
        {"a partial last frame is not read", Truncated(Frames(3, 2), 4),
         {0, 1}, 16, {{1, 0, 1, 1}, {1, 1, 2, 1}, {}}},
        {"samples of another size", Frames(3, 1), {0}, 12, {{}, {}, {}}},
    };
    for (const auto& c : cases) {
        const auto channel = Channel(c.data, c.slots, c.elemSize);
        TColor out[3] = {};
        vdl::anm::TArray<void> frame{out, 3, sizeof(TColor)};
        // Time 2 lies past the end of the two-frame channels, so they also show the clamp to frame
        // 1: channel 2 of Frames(2, 3) gives (1, 2, 3, 1).
        vdl::anm::CRawCodec<TColor, TColor>::Create()->GetFrame(frame, vdl::res::CResLock(channel.get()), 2.0f);
        for (int i = 0; i < 3; ++i) ExpectColor(out[i], c.want[size_t(i)], std::string(c.what) + " slot " + std::to_string(i));
    }
}

TEST(ColorCodec, ConstantCodecCopiesTheOneFrame) {
    anmtest::World world;
    // The one frame holds three samples, and sample k goes to the slot at position k of the list.
    // The last, (0, 2, 2, 1), is aimed at slot 9 and must be dropped.
    const auto channel = Channel(Frames(1, 3), {2, 0, 9});
    TColor out[3] = {};
    vdl::anm::TArray<void> frame{out, 3, sizeof(TColor)};
    // Time 42 is far past the single frame and must have no influence on the result.
    vdl::anm::CRawStaticCodec<TColor, TColor>::Create()->GetFrame(frame, vdl::res::CResLock(channel.get()), 42.0f);
    ExpectColor(out[2], {0, 0, 0, 1}, "sample 0 to slot 2");
    ExpectColor(out[0], {0, 1, 1, 1}, "sample 1 to slot 0");
    ExpectColor(out[1], {}, "slot 9 is outside the frame");
}

TEST(ColorRegistration, TypeOnceAndTheNameOnEveryCall) {
    anmtest::World world;
    vdl::anm::CPropRegistry& registry = *vdl::anm::CAPI::sInstance->mPropRegistry;
    const vdl::CPropType* colour = vdl::CPropTypeBuilder<TColor>::Type();
    const uint32_t types = registry.TypeCount();
    // FindType answers an unknown type with the current count, which is also the index the new
    // record gets below.
    EXPECT_EQ(registry.FindType(colour), types) << "not known before";
    vdl::gfx::RegisterColorAnimation();
    // Fatal on purpose: without the new record, indexing `types` below would read past the end.
    ASSERT_EQ(registry.TypeCount(), types + 1);
    const auto& record = registry.types[types];
    EXPECT_EQ(record.type, colour);
    EXPECT_EQ(record.blendTablesWithFade, &vdl::anm::BlendTablesWithFade<TColor>);
    EXPECT_EQ(record.createCodec, &TColorCodec::Create);
    EXPECT_EQ(record.createStaticCodec, &TColorStaticCodec::Create);
    // Counted after the first registration, so the comparison below measures the second call
    // alone.
    const uint32_t names = registry.typeNames.size();
    vdl::gfx::RegisterColorAnimation();
    EXPECT_EQ(registry.TypeCount(), types + 1) << "a second start appends no second record";
    EXPECT_EQ(registry.typeNames.size(), names + 1) << "but maps the name again";
    EXPECT_TRUE(registry.Add(TStr("Tint"), TStr(vdl::gal::gid_Color))) << "\"Color\" names the colour type";
}

std::string ContentText(const std::string& path) {
    std::ifstream in(std::string(VDL_CONTENT_SOURCE_DIR) + "/" + path);
    std::stringstream text;
    // A file that cannot be opened yields an empty string here and no error, so a wrong path only
    // shows up in the caller's checks.
    text << in.rdbuf();
    return text.str();
}

// The generator's colour clip: Tint (t, 1 - t, 0.5, 1) and Glow
// (0.25, 0.25 + 0.5 t, 1, 0.5 + 0.5 t) over 8 samples, t = k / 7.
TEST(ColorCodec, GeneratedClipDecodes) {
    anmtest::World world;
    // Has to precede Make: the clip refers to its type by the name "Color", and the mValid check
    // relies on that name being registered.
    vdl::gfx::RegisterColorAnimation();
    const vdl::res::CResRef clip = world.Make("color.bin", ContentText("iphone/anim/color.txt"));
    ASSERT_NE(anmtest::World::Anim(clip), nullptr);
    EXPECT_TRUE(anmtest::World::Anim(clip)->mValid) << "\"Color\" names a registered type";
    const vdl::res::CResLock data = vdl::res::CResLock(clip)(TStr("AnmData"));
    // Times count samples, not seconds, and clamp to 0 and 7. At 3.25, t = 3.25 / 7 = 0.464, so
    // Tint is about (0.464, 0.536, 0.5, 1) and Glow green about 0.482.
    const struct {
        float time;
        float k;
    } cases[] = {{3.0f, 3.0f}, {3.25f, 3.25f}, {-0.5f, 0.0f}, {7.0f, 7.0f}, {12.0f, 7.0f}};
    for (const auto& c : cases) {
        TColor out[2] = {};
        vdl::anm::TArray<void> frame{out, 2, sizeof(TColor)};
        TColorCodec::Create()->GetFrame(frame, data(TStr("Tint")), c.time);
        // Both channels decode into the same frame, Tint to slot 0 and Glow to slot 1, so this
        // call must leave the slot written just before untouched.
        TColorCodec::Create()->GetFrame(frame, data(TStr("Glow")), c.time);
        const float t = c.k / 7.0f;
        const std::string what = "time " + std::to_string(c.time);
        ExpectColor(out[0], {t, 1.0f - t, 0.5f, 1.0f}, what + " Tint", 1e-6f);
        ExpectColor(out[1], {0.25f, 0.25f + 0.5f * t, 1.0f, 0.5f + 0.5f * t}, what + " Glow", 1e-6f);
    }
}

}  // namespace
