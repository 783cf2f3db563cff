// Particle visuals made through the manager's "visPS" factory from text
// resources, over the null GL table: the quads after many steps against
// fixtures/particle_sim.py (an independent simulation drawing the same rand
// sequence), the description's cases and limits, camera facing, the shared
// rotation table's rebuilds, the 16.16 frame counter and steady frames
// without allocation.
#include "gfx/CVisualPS.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "GfxSceneFixture.h"
#include "HeapCount.h"
#include "TestPaths.h"
#include "gal/CGeometry.h"
#include "gfx/gfxGID.h"
#include "krt/ptable/CPropTable.h"
#include "krt/ptable/PropValueTypes.h"
#include "numeric/GMat3x4.h"
#include "numeric/GVec4.h"

using namespace vdl;
using gfx::CVisualPS;

namespace {

// Thirty steps a second, so the 120-step runs below cover four seconds.
constexpr float kStep = 1.0f / 30.0f;

class VisualPS : public gfxtest::GfxScene {
protected:
    // A particle visual from the "properties" entries; "TEX" stands for a
    // written 1 x 1 white texture.
    gfxVisual Create(std::string properties) {
        // The texture is written on the first call only. Later calls in the same test reuse its
        // path, so two visuals can share one file.
        if (mTexture.empty()) {
            Write("white.qnt", gfxtest::Texture("ffffffff"));
            mTexture = "@\"" + mFolder + "white.qnt\"";
        }
        // Each search starts again at the front of the string, so the texture's path must not
        // contain TEX itself, or the replacement would be found again and the loop would not end.
        for (size_t at = properties.find("TEX"); at != std::string::npos; at = properties.find("TEX")) {
            properties.replace(at, 3, mTexture);
        }
        auto res = gfxtest::ResFromText("{ .properties { " + properties + " } }");
        // Text that does not parse gives an empty visual, just as a refused description does, so
        // callers check IsEmpty before they use the result.
        if (!res) return gfxVisual();
        // The fixture keeps the resource after this function returns, so the reference made from
        // it below does not outlive its data.
        mVisualResources.push_back(std::move(res));
        res::CUnmanagedRes& made = *mVisualResources.back();
        const res::CResRef ref(&made, made.GetOffset(res::CResLock(&made).GetCell()));
        return Manager()->CreateVisual(ref, gfx::Id(gfx::gid_visPS));
    }
    // An unchecked cast: it holds only for visuals made by Create, and callers rule out an empty
    // one first.
    static CVisualPS* PS(const gfxVisual& visual) { return static_cast<CVisualPS*>(visual.Get()); }
    // A camera whose right axis is `right` and up axis `up` in world space.
    void SetCamera(const GVec3<float>& right, const GVec3<float>& up, const GVec3<float>& at = GVec3<float>()) {
        GMat3x4<float> world2Cam = GMat3x4<float>::Identity();
        // This is right x up. With right (1, 0, 0) and up (0, 0, 1) it is (0, -1, 0), so the third
        // row below, its negative, makes the camera look along +Y. The second row is -up, which
        // means that camera space counts y downwards.
        const GVec3<float> back(right.y * up.z - right.z * up.y, right.z * up.x - right.x * up.z,
                                right.x * up.y - right.y * up.x);
        const GVec3<float> rows[3] = {right, -up, -back};
        for (unsigned r = 0; r < 3; ++r) {
            world2Cam(r, 0) = rows[r].x;
            world2Cam(r, 1) = rows[r].y;
            world2Cam(r, 2) = rows[r].z;
            // The translation is derived from at.x alone: (5, -2, 7) gives 5, 6 and 7 in the three
            // rows. The tests need it only to differ between cameras while the axes stay the same.
            world2Cam(r, 3) = at.x + r;
        }
        Target().SetWorld2Cam(world2Cam);
    }
    std::string mTexture;
};

// Returns the script's output as one string per line, newline included: first "live N", then one
// line per vertex. The result is empty when the process can't be started, which callers must check
// before they read the first line.
std::vector<std::string> RunSimulation(const std::string& args) {
    const std::string command =
        std::string(VDL_PYTHON3) + " " + VDL_TEST_SOURCE_DIR + "/tests/fixtures/particle_sim.py " + args;
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return lines;
    // A line of 512 characters or more would arrive as two entries and upset the callers' line
    // count, so the script's lines have to stay shorter.
    char buffer[512];
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) lines.emplace_back(buffer);
    // A failing script is reported here with its full command, so that it can be run by hand. The
    // lines read so far are still returned.
    EXPECT_EQ(0, pclose(pipe)) << command;
    return lines;
}


// The step written plainly, slot by slot in two passes (simulate, then one quad
// per live slot), over a copy of a visual's description and UV table, with the
// description's emission count and another visual's births. Draws rand in the
// visual's order, so from one seed both must agree to the bit.
class CPlainEmitter {
public:
    // `emitter` (a visual of the same description, not stepped) emits.
    CPlainEmitter(const gfx::TParticleDesc& desc, CVisualPS* emitter, const float* uvTable, size_t slots)
        : mDesc(desc), mEmitter(emitter), mUV(uvTable), mParticles(slots) {
        // Clamped to 1 .. kMaxSpriteGrid so that the cell arithmetic fits the borrowed UV table.
        // The values are taken once, here; a later change of the visual's description reaches
        // neither them nor the copied mDesc.
        mColumns = uint32_t(std::min(std::max(desc.mSpriteColumns, 1), gfx::TParticleDesc::kMaxSpriteGrid));
        mRows = uint32_t(std::min(std::max(desc.mSpriteRows, 1), gfx::TParticleDesc::kMaxSpriteGrid));
        for (CVisualPS::TParticle& p : mParticles) p = CVisualPS::TParticle{};
    }

    // The first pass moves time for each slot, the second rebuilds the quads and the box from the
    // slots left alive. Keeping them apart makes the order of effects easy to follow.
    void Step(float seconds) {
        const gfx::TParticleDesc& d = mDesc;
        // Negative, infinite and NaN steps count as 0. A step of 0 is still a full step: it
        // interpolates colour and size again without moving the particles.
        const float dt = std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f;
        // The number of births is settled before the slots are walked. InitParticle runs
        // afterwards, once per birth and in slot order, so the rand sequence is used up in a fixed
        // order.
        uint32_t due = d.DueEmissions(mEmissionTime, dt, mParticles.size());
        for (CVisualPS::TParticle& p : mParticles) {
            // A newborn goes straight to the next slot and is not moved until the following step.
            // A slot whose particle dies in this step is not refilled before the next one, because
            // the branch below skips births too.
            if (!p.mAlive) {
                if (due > 0) {
                    mEmitter->InitParticle(p);
                    --due;
                }
                continue;
            }
            // Tested before the subtraction, so a live particle keeps a life above 0. A step
            // exactly as long as the life left ends it.
            if (dt >= p.mLife) {
                p.mAlive = false;
                continue;
            }
            // The share of life left before this step: 1 on the first step after birth, so that
            // step shows the initial values unchanged. With 0.25 s left of 0.5 s it is 0.5,
            // halfway between initial and final.
            const float t = p.mLife / d.mLifeTime;
            p.mLife -= dt;
            // The form t * a + (1 - t) * b matters. The shorter b + t * (a - b) rounds differently
            // and would fail the comparison of bits.
            for (int k = 0; k < 4; ++k) p.mColor[k] = t * d.mInitialColor[k] + (1.0f - t) * d.mFinalColor[k];
            p.mSize = t * d.mInitialSize + (1.0f - t) * d.mFinalSize;
            p.mAngleSpeed = t * d.mInitialAngleSpeed + (1.0f - t) * d.mFinalAngleSpeed;
            // Position moves with the velocity from before this step's acceleration. Swapping
            // these two lines gives another path: speed 4 with acceleration -8 over 0.25 s rises
            // by 1 as written, and by 0.5 the other way round.
            p.mPosition += p.mVelocity * dt;
            p.mVelocity += d.mAcceleration * dt;
            if (p.mAngleSpeed != 0.0f) {
                p.mAngle += dt * p.mAngleSpeed;
                // Angles are in turns and are brought back to 0 .. 1. A tiny negative angle can
                // still round up to exactly 1 here, and a NaN passes through; the negated test on
                // the next line sends both to 0.
                p.mAngle -= std::floor(p.mAngle);
                if (!(p.mAngle >= 0.0f && p.mAngle < 1.0f)) p.mAngle = 0.0f;
            }
            // Frames are counted in 16.16, so 7.5 frames a second over 1/30 s adds a quarter
            // frame, about 16,384. The cap of 2^40 keeps the conversion to uint64_t within range,
            // and a NaN fails the comparison on the next line and adds nothing.
            const float advance = std::min(dt * (d.mSpriteFramerate * 65536.0f), 1099511627776.0f);
            const uint64_t frame = uint64_t(p.mFrame) + (advance > 0.0f ? uint64_t(advance) : 0u);
            // Passing the last frame restarts at 0 and drops the remainder, so this is no modulo.
            // The sum is compared in 64 bits and narrowed only after it is known to be below the
            // limit.
            p.mFrame = (frame >> 16) >= uint64_t(d.mTotalFrames) ? 0u : uint32_t(frame);
        }
        mQuads.clear();
        // An inside-out box, so the first live particle sets both corners. With nothing alive it
        // stays like this, and the comparison with the visual's box includes such steps.
        mLo = GVec3<float>(1000000.0f, 1000000.0f, 1000000.0f);
        mHi = GVec3<float>(-1000000.0f, -1000000.0f, -1000000.0f);
        for (const CVisualPS::TParticle& p : mParticles) {
            if (!p.mAlive) continue;
            uint32_t cell = p.mFrame >> 16;
            // The frame limit comes from mTotalFrames, which can exceed the grid. Such frames read
            // cell 0 and stay inside the UV table.
            if (cell >= mColumns * mRows) cell = 0;
            // The table holds grid points, one more per row than there are cells, hence the extra
            // cell / mColumns. On a 4 x 2 sheet cell 5 gives g = 6 and the entries 11, 12, 6 and
            // 7: the lower two corners first, then the upper two.
            const uint32_t g = cell + cell / mColumns;
            const uint32_t entries[4] = {g + mColumns + 1, g + mColumns + 2, g, g + 1};
            for (int v = 0; v < 4; ++v) {
                // Positions stay zero. They depend on the camera and are not part of this
                // comparison.
                gfx::CVisualDyn::TVertex vertex = {};
                vertex.mUV[0] = mUV[2 * entries[v]];
                vertex.mUV[1] = mUV[2 * entries[v] + 1];
                for (int k = 0; k < 4; ++k) vertex.mColor[k] = Byte(p.mColor[k]);
                mQuads.push_back(vertex);
            }
            // The box takes the particle's size along each world axis, whatever its angle and
            // wherever the camera looks.
            const GVec3<float> low = p.mPosition - GVec3<float>(p.mSize, p.mSize, p.mSize);
            const GVec3<float> high = p.mPosition + GVec3<float>(p.mSize, p.mSize, p.mSize);
            mLo = GVec3<float>(std::min(mLo.x, low.x), std::min(mLo.y, low.y), std::min(mLo.z, low.z));
            mHi = GVec3<float>(std::max(mHi.x, high.x), std::max(mHi.y, high.y), std::max(mHi.z, high.z));
        }
    }

    const std::vector<CVisualPS::TParticle>& Particles() const { return mParticles; }
    // Texture coordinates and colours of the live quads (positions are Commit's).
    const std::vector<gfx::CVisualDyn::TVertex>& Quads() const { return mQuads; }
    GVec3<float> Lo() const { return mLo; }
    GVec3<float> Hi() const { return mHi; }

private:
    // Truncates after clamping: 0.5 gives 127, 1.5 gives 255 instead of wrapping. The negated
    // comparison catches NaN together with zero and negative values.
    static uint8_t Byte(float component) {
        const float scaled = 255.0f * component;
        if (!(scaled > 0.0f)) return 0;
        return scaled >= 255.0f ? uint8_t(255) : uint8_t(scaled);
    }
    gfx::TParticleDesc mDesc;
    CVisualPS* mEmitter;
    // Borrowed from the visual under test, as the emitter is from its twin; both visuals must
    // outlive this object.
    const float* mUV;
    uint32_t mColumns = 1, mRows = 1;
    std::vector<CVisualPS::TParticle> mParticles;
    std::vector<gfx::CVisualDyn::TVertex> mQuads;
    GVec3<float> mLo, mHi;
    // Passed to DueEmissions at each step and touched nowhere else in this class, so it belongs to
    // one run from a fresh start.
    float mEmissionTime = 0.0f;
};

// Stricter than ==, which takes 0 and -0 as equal, and also usable for NaN, which == reports as
// different from itself.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

TEST_F(VisualPS, QuadsAfter120StepsMatchTheIndependentSimulation) {
    // Perpendicular unit vectors off the world axes, so that a swapped axis or a wrong sign
    // changes the numbers.
    const GVec3<float> right(0.6f, 0.8f, 0.0f), up(-0.48f, 0.36f, 0.8f);
    const struct {
        const char* what;
        std::string properties;
        // The same description again, kept equal to the properties by hand. In order: slots,
        // emission limit, two rates, two colours, two sizes, speed, two angle speeds in degrees,
        // the two dispersions, acceleration, life in milliseconds, columns, rows and frame rate.
        std::string args;  // after SEED STEPS DT, before RIGHT UP
    } cases[] = {
        {"dispersion, position dispersion, colours and acceleration",
         ".max_particles 40 .max_emitted_particles 0 .particles_second <20. 35.> .initial_color <1. 0.5 0.25 1.> "
         ".final_color <0. 1. 1. 0.> .initial_size 0.5 .final_size 2. .initial_speed 3. .dispersion 0.7 "
         ".position_dispersion 0.4 .acceleration <0. 0.5 -2.> .life_time 1500 .texture TEX",
         "40 0 20 35 1 0.5 0.25 1 0 1 1 0 0.5 2 3 0 0 0.7 0.4 0 0.5 -2 1500 1 1 0"},
        {"rotation between two angle speeds",
         ".max_particles 24 .max_emitted_particles 0 .particles_second <12. 12.> .initial_speed 1. "
         ".dispersion 0.3 .angle_speed <90. 400.> .life_time 1800 .texture TEX",
         "24 0 12 12 1 1 1 1 1 1 1 1 1 1 1 90 400 0.3 0 0 0 0 1800 1 1 0"},
        {"a 4 x 2 sprite sheet",
         ".max_particles 16 .max_emitted_particles 0 .particles_second <8. 8.> .initial_speed 2. .life_time 1900 "
         ".num_sprites <4. 2.> .sprites_framerate 7.5 .texture TEX",
         "16 0 8 8 1 1 1 1 1 1 1 1 1 1 2 0 0 0 0 0 0 0 1900 4 2 7.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const gfxVisual visual = Create(c.properties);
        ASSERT_FALSE(visual.IsEmpty());
        CVisualPS* ps = PS(visual);
        SetCamera(right, up);
        // Seeded after the visual is made and right before the first step, so nothing drawn during
        // creation shifts the sequence. The 1 and the 120 steps must match the first two arguments
        // below.
        std::srand(1);
        for (int step = 0; step < 120; ++step) {
            ps->Update(kStep);
            ps->Commit(&Target());
        }
        std::ostringstream args;
        // Nine significant digits carry a float through text exactly. With the default six, the
        // script would simulate with a slightly different step than kStep.
        args.precision(9);
        args << "1 120 " << kStep << " " << c.args << " " << right.x << " " << right.y << " " << right.z << " "
             << up.x << " " << up.y << " " << up.z;
        const std::vector<std::string> lines = RunSimulation(args.str());
        ASSERT_FALSE(lines.empty());
        unsigned live = 0;
        ASSERT_EQ(1, std::sscanf(lines[0].c_str(), "live %u", &live));
        ASSERT_EQ(live, ps->LiveCount()) << "live particles";
        // Guards against an empty comparison: with nothing alive the vertex loop would pass
        // without checking anything.
        ASSERT_GT(live, 2u) << "the case keeps particles alive";
        // One heading line and four vertices per live particle. Checked first, since the loop
        // below reads lines[1 + v] without a test of its own.
        ASSERT_EQ(1 + 4 * live, lines.size());
        for (unsigned v = 0; v < 4 * live; ++v) {
            float e[5];
            unsigned rgba[4];
            ASSERT_EQ(9, std::sscanf(lines[1 + v].c_str(), "%f %f %f %f %f %u %u %u %u", &e[0], &e[1], &e[2], &e[3],
                                     &e[4], &rgba[0], &rgba[1], &rgba[2], &rgba[3]));
            const gfx::CVisualDyn::TVertex& got = ps->Vertices()[v];
            // Positions and texture coordinates come back through printed text and another
            // program's arithmetic, so they get a tolerance. Colours are whole bytes and must
            // agree exactly.
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(e[k], got.mPosition[k], 1e-5) << "vertex " << v << " axis " << k;
            EXPECT_NEAR(e[3], got.mUV[0], 1e-5) << "vertex " << v;
            EXPECT_NEAR(e[4], got.mUV[1], 1e-5) << "vertex " << v;
            for (int k = 0; k < 4; ++k) EXPECT_EQ(rgba[k], got.mColor[k]) << "vertex " << v << " colour " << k;
        }
        EXPECT_EQ(6 * live, ps->GetGeometry()->GetInfo()->mIndexCount) << "one quad per live particle";
    }
}

TEST_F(VisualPS, DescriptionsAreReadCheckedAndBounded) {
    const struct {
        const char* what;
        std::string properties;
        // The expected state after parsing. A count above the quad limit doesn't stop at that
        // limit: 20,000 slots become 10,000, while 10,922 is kept.
        int32_t slots, minRate, maxRate, columns, rows;
        // In turns per second, where the text gives degrees: 720 and 360 become 2 and 1 and are
        // then ordered as 1 and 2.
        float angle0, angle1;
        bool rotation;
    } cases[] = {
        {"defaults", ".max_particles 8 .texture TEX", 8, 1, 1, 1, 1, 0, 0, false},
        {"rates swapped", ".max_particles 8 .particles_second <20. 10.> .texture TEX", 8, 10, 20, 1, 1, 0, 0, false},
        {"angle speeds in turns, swapped", ".max_particles 8 .angle_speed <720. 360.> .texture TEX", 8, 1, 1, 1, 1, 1,
         2, true},
        {"negative angle speeds are 0", ".max_particles 8 .angle_speed <-90. 0.> .texture TEX", 8, 1, 1, 1, 1, 0, 0,
         false},
        {"angle speeds are at most 180 turns", ".max_particles 8 .angle_speed <1000000000. 1000000000.> .texture TEX", 8, 1, 1, 1, 1,
         180, 180, true},
        {"too many slots are cut to 10,000", ".max_particles 20000 .texture TEX", 10000, 1, 1, 1, 1, 0, 0, false},
        {"the most quads are kept", ".max_particles 10922 .texture TEX", 10922, 1, 1, 1, 1, 0, 0, false},
        {"extreme rates lie in 0..10^6", ".max_particles 8 .particles_second <-3000000000. 3000000000.> .texture TEX", 8, 0, 1000000,
         1, 1, 0, 0, false},
        {"infinite rates read as the default",
         ".max_particles 8 .particles_second [! 4 0000807f 0000807f ] .texture TEX", 8, 1, 1, 1, 1, 0, 0, false},
        {"a huge sprite grid is cut to 64, an infinite one reads as 1",
         ".max_particles 8 .num_sprites [! 4 ffff7f7f 0000807f ] .texture TEX", 8, 1, 1, 64, 1, 0, 0, false},
        {"sprite grids below 1 are 1", ".max_particles 8 .num_sprites <0. -7.> .texture TEX", 8, 1, 1, 1, 1, 0, 0,
         false},
        {"NaN angle speeds read as 0", ".max_particles 8 .angle_speed [! 4 0000c07f 0000c07f ] .texture TEX", 8, 1, 1,
         1, 1, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const gfxVisual visual = Create(c.properties);
        ASSERT_FALSE(visual.IsEmpty());
        const CVisualPS* ps = PS(visual);
        const gfx::TParticleDesc& d = ps->Desc();
        EXPECT_EQ(size_t(c.slots), ps->Particles().size());
        // All storage follows the slot count that was kept, not the one asked for: 8 slots need 32
        // vertices and 48 indices.
        EXPECT_EQ(4u * c.slots, ps->VertexCapacity());
        EXPECT_EQ(6u * c.slots, ps->IndexCapacity());
        EXPECT_EQ(c.minRate, d.mMinParticlesPerSecond);
        EXPECT_EQ(c.maxRate, d.mMaxParticlesPerSecond);
        EXPECT_EQ(c.columns, d.mSpriteColumns);
        EXPECT_EQ(c.rows, d.mSpriteRows);
        // The table stores the corners of the cells, so 64 columns and 1 row need 65 x 2 = 130
        // entries.
        EXPECT_EQ(uint32_t((c.columns + 1) * (c.rows + 1)), ps->UVTableSize());
        EXPECT_EQ(c.angle0, d.mInitialAngleSpeed);
        EXPECT_EQ(c.angle1, d.mFinalAngleSpeed);
        EXPECT_EQ(c.rotation, d.ParticlesWithRotation());
        // An exact comparison, so an additional flag fails as well as a missing one.
        EXPECT_EQ(gfx::CVisual::kUpdateEveryFrame | gfx::CVisual::kCommitFirst, ps->mFlags);
        EXPECT_EQ(gfx::Id(gfx::gid_visPS), ps->GetType());
    }
}

// The cases fail for two reasons: no usable texture, whether unnamed or not found, and no usable
// slot count, whether zero, negative or left out.
TEST_F(VisualPS, CreationFailsWithoutTextureOrSlots) {
    const char* const cases[] = {
        ".max_particles 8",
        ".max_particles 8 .texture @\"/no/such/texture.qnt\"",
        ".max_particles 0 .texture TEX",
        ".max_particles -5 .texture TEX",
        ".texture TEX",
    };
    for (const char* properties : cases) {
        SCOPED_TRACE(properties);
        EXPECT_TRUE(Create(properties).IsEmpty());
        // Checked after each case, since a visual left behind by one failure would keep the pool
        // alive. It also requires that no other particle visual exists at this point.
        EXPECT_EQ(nullptr, CVisualPS::Factory().GetPool()) << "the failed visual went back and freed the pool";
    }
}

TEST_F(VisualPS, DefaultEmitterEmitsItsSlotsOnceThenStops) {
    const gfxVisual visual = Create(".max_particles 8 .texture TEX");
    ASSERT_FALSE(visual.IsEmpty());
    CVisualPS* ps = PS(visual);
    // One per second, living 1 ms: each dies in the step after its birth.
    for (int step = 0; step < 40; ++step) {
        ps->Update(0.5f);
        EXPECT_LE(ps->LiveCount(), 1u) << "step " << step;
    }
    EXPECT_EQ(8u, ps->EmittedCount()) << "max emitted defaults to the slot count";
    EXPECT_EQ(0u, ps->LiveCount());
}

TEST_F(VisualPS, ParticlesFollowLifeSizeAndSpeed) {
    const gfxVisual visual =
        Create(".max_particles 4 .particles_second <2. 2.> .life_time 500 .initial_size 2. .final_size 0. "
               ".initial_speed 4. .acceleration <0. 0. -8.> .texture TEX");
    ASSERT_FALSE(visual.IsEmpty());
    CVisualPS* ps = PS(visual);
    ps->Update(0.75f);  // 0.75 s at 2 per second: one emission due, into slot 0
    ASSERT_TRUE(ps->Particles()[0].mAlive);
    ASSERT_EQ(1u, ps->EmittedCount());
    // The particle is simulated for the first time here: life 0.5 - 0.25 = 0.25, while its size
    // still shows the full life it had before the step.
    ps->Update(0.25f);
    const CVisualPS::TParticle& p = ps->Particles()[0];
    ASSERT_TRUE(p.mAlive);
    EXPECT_FLOAT_EQ(0.25f, p.mLife);
    EXPECT_FLOAT_EQ(2.0f, p.mSize) << "interpolated with the life left before the step";
    // Advances no time but interpolates again with the 0.25 s left: t = 0.5 and the size is
    // halfway from 2 to 0. Position and velocity stay as the step before left them.
    ps->Update(0.0f);
    EXPECT_FLOAT_EQ(1.0f, ps->Particles()[0].mSize) << "halfway through its life";
    // 4 x 0.25 = 1 up, and a speed of 4 - 8 x 0.25 = 2 afterwards. A position of 0.5 would mean
    // that the acceleration was applied first.
    EXPECT_EQ(GVec3<float>(0, 0, 1), ps->Particles()[0].mPosition) << "straight up +Z at the initial speed";
    EXPECT_EQ(GVec3<float>(0, 0, 2), ps->Particles()[0].mVelocity) << "bent by the acceleration";
}

TEST_F(VisualPS, TheOnlyLiveParticleIsQuadZero) {
    const gfxVisual visual = Create(".max_particles 8 .life_time 100000 .texture TEX");
    ASSERT_FALSE(visual.IsEmpty());
    CVisualPS* ps = PS(visual);
    ps->Update(1.5f);  // slot 0 is born
    // The test writes into the slots directly, because births fill the lowest free slot and would
    // not leave a gap in front of the live particle.
    std::vector<CVisualPS::TParticle>& slots = const_cast<std::vector<CVisualPS::TParticle>&>(ps->Particles());
    ASSERT_TRUE(slots[0].mAlive);
    std::swap(slots[0], slots[5]);
    slots[5].mPosition = GVec3<float>(3, 4, 5);
    // Rebuilds the quads from the rearranged slots. With no time passing, slot 0 is not refilled.
    ps->Update(0.0f);
    ASSERT_EQ(1u, ps->LiveCount());
    EXPECT_EQ(6u, ps->GetGeometry()->GetInfo()->mIndexCount) << "exactly one quad";
    SetCamera(GVec3<float>(1, 0, 0), GVec3<float>(0, 0, 1));
    ps->Commit(&Target());
    // Corner 0 lies at the position plus up minus right, each times the size of 1: x = 3 - 1 and z
    // = 5 + 1. Quads are numbered by live particle, so slot 5 writes vertices 0 to 3.
    EXPECT_EQ(3.0f - 1.0f, ps->Vertices()[0].mPosition[0]) << "quad 0 is slot 5's, at its position";
    EXPECT_EQ(5.0f + 1.0f, ps->Vertices()[0].mPosition[2]);
}

TEST_F(VisualPS, StepsMatchThePlainTwoPassStepToTheBit) {
    // The cases come from a generator of their own with a fixed seed. The visuals draw from
    // std::rand, and using that here would disturb the sequence being compared.
    std::mt19937 pick(20270101);
    const auto real = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(pick); };
    const auto whole = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(pick); };
    for (int trial = 0; trial < 24; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        std::ostringstream p;
        p.precision(9);
        p << std::showpoint;  // numbers read as floats keep their point
        // Drawn up front because it is used twice: the upper rate is this value plus 0 to 40, so
        // the pair is already in order.
        const int minRate = whole(0, 40);
        p << ".max_particles " << whole(1, 48) << " .max_emitted_particles " << whole(0, 60) << " .particles_second <"
          << minRate << ". " << minRate + whole(0, 40) << ".> .initial_color <" << real(-0.2f, 1.2f) << " "
          << real(0.0f, 1.0f) << " " << real(0.0f, 1.0f) << " " << real(0.0f, 1.0f) << "> .final_color <"
          << real(0.0f, 1.0f) << " " << real(-0.5f, 1.5f) << " " << real(0.0f, 1.0f) << " " << real(0.0f, 1.0f)
          << "> .initial_size " << real(0.0f, 3.0f) << " .final_size " << real(0.0f, 3.0f) << " .initial_speed "
          << real(-2.0f, 5.0f) << " .dispersion " << real(0.0f, 1.0f) << " .position_dispersion "
          << (whole(0, 1) != 0 ? real(0.0f, 2.0f) : 0.0f) << " .acceleration <" << real(-3.0f, 3.0f) << " "
          << real(-3.0f, 3.0f) << " " << real(-9.0f, 3.0f) << "> .angle_speed <" << (whole(0, 1) != 0 ? 0.0f : real(0.0f, 400.0f))
          << " " << real(0.0f, 400.0f) << "> .life_time " << whole(100, 2500) << " .num_sprites <" << whole(1, 5)
          << ". " << whole(1, 3) << ".> .sprites_framerate " << (whole(0, 2) != 0 ? real(0.0f, 40.0f) : 0.0f)
          << " .texture TEX";
        // Prints the whole description on failure, enough to repeat a single trial on its own.
        SCOPED_TRACE(p.str());
        const gfxVisual visual = Create(p.str());
        ASSERT_FALSE(visual.IsEmpty());
        CVisualPS* ps = PS(visual);
        // A twin with the same description that is never stepped. It only supplies births to the
        // plain emitter, so the state of the visual under test is left alone.
        const gfxVisual births = Create(p.str());
        ASSERT_FALSE(births.IsEmpty());
        CPlainEmitter plain(ps->Desc(), PS(births), ps->UVTable(), ps->Particles().size());
        const unsigned seed = unsigned(pick());
        std::vector<float> steps;
        for (int s = 0; s < 90; ++s) {
            const int kind = whole(0, 19);
            // Of 20 equally likely kinds, one is a zero step, one a negative step and one a long
            // step of 0.5 to 3 s that can outlast a whole life of 0.1 to 2.5 s. The rest are
            // ordinary frames of up to 0.1 s.
            steps.push_back(kind == 0 ? 0.0f : kind == 1 ? -0.1f : kind == 2 ? real(0.5f, 3.0f) : real(0.0f, 0.1f));
        }
        // The two run one after the other on the same rand sequence.
        std::vector<std::vector<CVisualPS::TParticle>> slots;
        std::vector<std::vector<gfx::CVisualDyn::TVertex>> quads;
        std::vector<GVec3<float>> boxes;
        std::srand(seed);
        for (float dt : steps) {
            ps->Update(dt);
            slots.push_back(ps->Particles());
            // Only the live quads are copied, since vertices beyond them are not part of this
            // step's result. Commit is not called, so the positions in these copies are not
            // compared.
            quads.emplace_back(ps->Vertices(), ps->Vertices() + 4 * ps->LiveCount());
            // Two entries per step, low corner then high, which is why the comparison reads 2 * s
            // and 2 * s + 1.
            boxes.push_back(ps->GetBBox()[0]);
            boxes.push_back(ps->GetBBox()[1]);
        }
        // Rewinds rand to the start of the visual's run. One draw more or less on either side
        // would shift each birth after it, so a match also proves an equal number of draws.
        std::srand(seed);
        size_t everLive = 0;
        for (size_t s = 0; s < steps.size(); ++s) {
            plain.Step(steps[s]);
            const std::vector<CVisualPS::TParticle>& want = plain.Particles();
            ASSERT_EQ(want.size(), slots[s].size());
            for (size_t i = 0; i < want.size(); ++i) {
                const CVisualPS::TParticle& a = want[i];
                const CVisualPS::TParticle& b = slots[s][i];
                ASSERT_EQ(a.mAlive, b.mAlive) << "step " << s << " slot " << i;
                // A dead slot keeps whatever its last particle left there, so only the alive flag
                // is compared for it.
                if (!a.mAlive) continue;
                // The two arrays must list the fields in the same order; the field number in the
                // failure message is an index into them.
                const float fa[] = {a.mLife, a.mPosition.x, a.mPosition.y, a.mPosition.z, a.mVelocity.x,
                                    a.mVelocity.y, a.mVelocity.z, a.mColor[0], a.mColor[1], a.mColor[2],
                                    a.mColor[3], a.mSize, a.mAngle, a.mAngleSpeed};
                const float fb[] = {b.mLife, b.mPosition.x, b.mPosition.y, b.mPosition.z, b.mVelocity.x,
                                    b.mVelocity.y, b.mVelocity.z, b.mColor[0], b.mColor[1], b.mColor[2],
                                    b.mColor[3], b.mSize, b.mAngle, b.mAngleSpeed};
                for (size_t f = 0; f < sizeof fa / sizeof fa[0]; ++f) {
                    ASSERT_TRUE(SameBits(fa[f], fb[f])) << "step " << s << " slot " << i << " field " << f << ": "
                                                        << fa[f] << " vs " << fb[f];
                }
                ASSERT_EQ(a.mFrame, b.mFrame) << "step " << s << " slot " << i;
            }
            const std::vector<gfx::CVisualDyn::TVertex>& wantQuads = plain.Quads();
            ASSERT_EQ(wantQuads.size(), quads[s].size()) << "step " << s << ": live quads";
            everLive = std::max(everLive, wantQuads.size());
            for (size_t v = 0; v < wantQuads.size(); ++v) {
                ASSERT_TRUE(SameBits(wantQuads[v].mUV[0], quads[s][v].mUV[0]) &&
                            SameBits(wantQuads[v].mUV[1], quads[s][v].mUV[1]))
                    << "step " << s << " vertex " << v << " UV";
                ASSERT_EQ(0, std::memcmp(wantQuads[v].mColor, quads[s][v].mColor, 4)) << "step " << s << " vertex " << v;
            }
            // The margin that _update adds to the bounds. The plain emitter reports its box
            // without it.
            const GVec3<float> grow(0.1f, 0.1f, 0.1f);
            ASSERT_EQ(plain.Lo() - grow, boxes[2 * s]) << "step " << s << ": box";
            ASSERT_EQ(plain.Hi() + grow, boxes[2 * s + 1]) << "step " << s << ": box";
        }
        // A trial in which nothing was ever alive would pass without having compared a quad.
        EXPECT_GT(everLive, 0u) << "the trial drew particles";
    }
}

TEST_F(VisualPS, ColoursAreClampedToBytes) {
    const gfxVisual visual =
        Create(".max_particles 2 .life_time 100000 .initial_color <1.5 -0.5 0.5 1.> .texture TEX");
    ASSERT_FALSE(visual.IsEmpty());
    CVisualPS* ps = PS(visual);
    // One emission per second is the default, so 1.5 s brings exactly one birth.
    ps->Update(1.5f);
    ASSERT_EQ(1u, ps->LiveCount());
    // 1.5 is held at 255, -0.5 at 0, and 0.5 becomes 127.5, cut to 127.
    const uint8_t expected[4] = {255, 0, 127, 255};
    for (int v = 0; v < 4; ++v) {
        for (int k = 0; k < 4; ++k) EXPECT_EQ(expected[k], ps->Vertices()[v].mColor[k]) << "1.5 must not wrap";
    }
    // An inspector's zero life time makes the interpolation inf - inf.
    ps->Desc().mLifeTime = 0.0f;
    // A step of 0 does not end the particle, as its remaining life is above 0, but it computes the
    // colour again with the new life time.
    ps->Update(0.0f);
    ASSERT_EQ(1u, ps->LiveCount());
    ASSERT_TRUE(std::isnan(ps->Particles()[0].mColor[0])) << "the case makes NaN colours";
    for (int v = 0; v < 4; ++v) {
        for (int k = 0; k < 4; ++k) EXPECT_EQ(0, ps->Vertices()[v].mColor[k]) << "a NaN component reads 0";
    }
}

TEST_F(VisualPS, SpriteSheetFramesCycleAndTheCounterWrapsIn64Bits) {
    const gfxVisual visual =
        Create(".max_particles 1 .particles_second <30. 30.> .life_time 100000 .num_sprites <4. 2.> "
               ".sprites_framerate 8. .texture TEX");
    ASSERT_FALSE(visual.IsEmpty());
    CVisualPS* ps = PS(visual);
    // Five grid points across by three down for the 4 x 2 cells.
    EXPECT_EQ(15u, ps->UVTableSize());
    ps->Update(kStep);
    // One step at 30 per second brings the emission count right to 1, where rounding decides. The
    // second step makes sure of the birth and moves the counter by little more than a quarter
    // frame at most.
    ps->Update(kStep);
    ASSERT_TRUE(ps->Particles()[0].mAlive);
    std::vector<uint32_t> shown;
    for (int step = 0; step < 45; ++step) {
        ps->Update(kStep);
        const uint32_t frame = ps->Particles()[0].mFrame >> 16;
        // At 8 frames a second a frame lasts almost four steps, so repeats are dropped and only
        // changes are listed. The 45 steps run through 12 frames, enough to see the restart after
        // frame 7.
        if (shown.empty() || shown.back() != frame) shown.push_back(frame);
        // Frame 5 is column 1 of row 1, so its upper left corner is at (0.25, 0.5) and its lower
        // right corner at (0.5, 1). Vertices 2 and 1 are these two corners.
        const uint32_t column = frame % 4, row = frame / 4;
        EXPECT_FLOAT_EQ(column / 4.0f, ps->Vertices()[2].mUV[0]) << "top-left of cell " << frame;
        EXPECT_FLOAT_EQ(row / 2.0f, ps->Vertices()[2].mUV[1]);
        EXPECT_FLOAT_EQ((column + 1) / 4.0f, ps->Vertices()[1].mUV[0]);
        EXPECT_FLOAT_EQ((row + 1) / 2.0f, ps->Vertices()[1].mUV[1]);
    }
    const std::vector<uint32_t> expected = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1};
    // The minimum keeps the range valid if fewer than ten changes were seen; the comparison then
    // fails instead of reading past the end.
    EXPECT_EQ(expected, std::vector<uint32_t>(shown.begin(), shown.begin() + std::min<size_t>(shown.size(), 10)));

    // 65,539 frames in one step: past 2^32 in 16.16. Wrapped in 32 bits this
    // would read frame 3; advanced in 64 bits it passes the last frame.
    ps->Desc().mSpriteFramerate = 65539.0f;
    ps->Update(1.0f);
    EXPECT_EQ(0u, ps->Particles()[0].mFrame);

    // A sheet grown after the table was built: frames past it read cell 0.
    ps->Desc().mSpriteFramerate = 20.0f;
    // The limit of 64 frames now exceeds the 8 cells of the table. From the counter's 0, one
    // second at 20 frames leads to frame 20, which is allowed but has no cell.
    ps->Desc().mTotalFrames = 64;
    ps->Update(1.0f);
    EXPECT_EQ(20u, ps->Particles()[0].mFrame >> 16);
    EXPECT_EQ(0.0f, ps->Vertices()[2].mUV[0]);
    EXPECT_EQ(0.0f, ps->Vertices()[2].mUV[1]);
}

TEST_F(VisualPS, QuadsFaceTheCameraAndTheTableFollowsItsTurns) {
    const gfxVisual visual =
        Create(".max_particles 16 .particles_second <30. 30.> .life_time 100000 .initial_speed 1. .dispersion 1. "
               ".angle_speed <100. 300.> .texture TEX");
    ASSERT_FALSE(visual.IsEmpty());
    CVisualPS* ps = PS(visual);
    // Two thirds of a second at 30 per second asks for about 20 particles, more than the 16 slots,
    // so the loops below have many quads to check.
    for (int step = 0; step < 20; ++step) ps->Update(kStep);
    ASSERT_GT(ps->LiveCount(), 4u);

    // The rows depend on their order, as each camera is compared with the one before it. The last
    // two share the right axis and differ only in the up axis, so a check of the right axis alone
    // would miss the roll.
    const struct {
        const char* what;
        GVec3<float> right, up, at;
        bool rebuilt;
    } cameras[] = {
        {"first use builds the table", {1, 0, 0}, {0, 0, 1}, {0, 0, 0}, true},
        {"the same camera does not", {1, 0, 0}, {0, 0, 1}, {0, 0, 0}, false},
        {"a moved camera does not", {1, 0, 0}, {0, 0, 1}, {5, -2, 7}, false},
        {"a turned camera does", {0.6f, 0.8f, 0}, {0, 0, 1}, {0, 0, 0}, true},
        {"a rolled camera does", {0.6f, 0.8f, 0}, {-0.48f, 0.36f, 0.8f}, {0, 0, 0}, true},
    };
    for (const auto& c : cameras) {
        SCOPED_TRACE(c.what);
        SetCamera(c.right, c.up, c.at);
        // The build counter belongs to the class and not to this visual, so only its difference
        // across one Commit says anything.
        const uint32_t before = CVisualPS::RotationTableBuilds();
        ps->Commit(&Target());
        EXPECT_EQ(c.rebuilt ? before + 1 : before, CVisualPS::RotationTableBuilds());
        // The normal of the view plane, right x up. Its sign is irrelevant, since the products
        // below have to be 0.
        const GVec3<float> forward(c.right.y * c.up.z - c.right.z * c.up.y, c.right.z * c.up.x - c.right.x * c.up.z,
                                   c.right.x * c.up.y - c.right.y * c.up.x);
        for (uint32_t m = 0; m < ps->LiveCount(); ++m) {
            const gfx::CVisualDyn::TVertex* q = ps->Vertices() + 4 * m;
            auto corner = [&](int v) { return GVec3<float>(q[v].mPosition[0], q[v].mPosition[1], q[v].mPosition[2]); };
            // The two edges that meet at corner 0. When both are perpendicular to the normal, the
            // quad lies in the view plane whatever its rotation.
            const GVec3<float> across = corner(1) - corner(0), down = corner(2) - corner(0);
            const float dotAcross = across.x * forward.x + across.y * forward.y + across.z * forward.z;
            const float dotDown = down.x * forward.x + down.y * forward.y + down.z * forward.z;
            EXPECT_NEAR(0.0f, dotAcross, 1e-5) << "quad " << m << " lies in the view plane";
            EXPECT_NEAR(0.0f, dotDown, 1e-5) << "quad " << m;
            const float side = std::sqrt(across.x * across.x + across.y * across.y + across.z * across.z);
            // Slot 0 can speak for each quad here because the description sets no sizes, and the
            // default initial and final size are equal.
            EXPECT_NEAR(2.0f * ps->Particles()[0].mSize, side, 1e-4) << "a square of twice the size";
        }
    }
}

// The corners Commit writes against the plain vector sums, bit for bit:
// (p + y) - x, (p + x) + y, (p - x) - y and (p + x) - y, with x and y the
// camera's axes (or the rotation table's steps) times the size.
TEST_F(VisualPS, CornersMatchThePlainVectorSumsToTheBit) {
    // The two runs take different paths through Commit: without angle speeds the corners use the
    // camera's axes, with them the rotation table.
    for (const char* spin : {".angle_speed <0. 0.>", ".angle_speed <100. 300.>"}) {
        SCOPED_TRACE(spin);
        const gfxVisual visual = Create(std::string(".max_particles 24 .particles_second <40. 40.> .life_time 900 "
                                                    ".initial_speed 1.7 .dispersion 0.8 .position_dispersion 0.3 "
                                                    ".initial_size 0.37 .final_size 1.3 .acceleration <0.1 -0.2 -3.> ") +
                                        spin + " .texture TEX");
        ASSERT_FALSE(visual.IsEmpty());
        CVisualPS* ps = PS(visual);
        const GVec3<float> right(0.6f, 0.8f, 0.0f), up(-0.48f, 0.36f, 0.8f);
        SetCamera(right, up, GVec3<float>(3.0f, -1.0f, 2.0f));
        const bool rotate = ps->Desc().ParticlesWithRotation();
        for (int step = 0; step < 30; ++step) {
            ps->Update(kStep);
            ps->Commit(&Target());
            // Counts live particles in slot order, which is the order of the quads. It serves as
            // the quad's number and does not advance for dead slots.
            uint32_t m = 0;
            for (const CVisualPS::TParticle& p : ps->Particles()) {
                if (!p.mAlive || m >= ps->LiveCount()) continue;
                // The axes are scaled first and added to the position afterwards. Another grouping
                // can round differently, which this test would report.
                GVec3<float> x = right * p.mSize, y = up * p.mSize;
                if (rotate) {
                    // The table divides a turn into 128 steps and the angle is cut to the step
                    // below: 0.3 turns is 38.4 and uses entry 38. The mask keeps the index inside
                    // the table.
                    const uint32_t j = uint32_t(p.mAngle * 128.0f) & 127u;
                    x = CVisualPS::mRotationTableX[j] * p.mSize;
                    // The second axis is a quarter turn further on, 32 of 128 entries, so one
                    // table serves both. The mask wraps it: from entry 100 it reads entry 4.
                    y = CVisualPS::mRotationTableX[(j + 32) & 127u] * p.mSize;
                }
                const GVec3<float> want[4] = {p.mPosition + y - x, p.mPosition + x + y, p.mPosition - x - y,
                                              p.mPosition + x - y};
                // Advances to the next quad here, which is why the message below names quad m - 1.
                const gfx::CVisualDyn::TVertex* quad = ps->Vertices() + 4 * m++;
                for (int v = 0; v < 4; ++v) {
                    const float* got = quad[v].mPosition;
                    ASSERT_TRUE(SameBits(want[v].x, got[0]) && SameBits(want[v].y, got[1]) &&
                                SameBits(want[v].z, got[2]))
                        << "step " << step << " quad " << m - 1 << " corner " << v;
                }
            }
            // Holds from the first step on, since 40 per second over 1/30 s already brings one
            // birth.
            ASSERT_GT(m, 0u) << "step " << step << ": particles were drawn";
        }
    }
}

TEST_F(VisualPS, SteadyFramesAllocateNothing) {
    const gfxVisual visual =
        Create(".max_particles 64 .max_emitted_particles 0 .particles_second <40. 60.> .initial_speed 1. "
               ".dispersion 0.5 .angle_speed <30. 90.> .num_sprites <4. 2.> .sprites_framerate 8. .texture TEX");
    ASSERT_FALSE(visual.IsEmpty());
    CVisualPS* ps = PS(visual);
    SetCamera(GVec3<float>(1, 0, 0), GVec3<float>(0, 0, 1));
    // A warm-up before counting, so that whatever is set up once, such as the rotation table for
    // this camera, is not charged to the steady frames.
    for (int step = 0; step < 10; ++step) {
        ps->Update(kStep);
        ps->Commit(&Target());
    }
    const long before = gfxtest::HeapAllocations();
    // Four seconds with births, deaths, rotation and sprite frames in play, so the zero covers
    // more than idle updates.
    for (int step = 0; step < 120; ++step) {
        ps->Update(kStep);
        ps->Commit(&Target());
    }
    EXPECT_EQ(before, gfxtest::HeapAllocations()) << "update and commit allocate nothing";
    EXPECT_GT(ps->LiveCount(), 0u);
}

namespace {

using TName = krt::HashString<krt::CHStrMgrNS>;

template <class T>
T Shown(const CPropTable& table, const char* name) {
    // An entry must match in name and in type. If none does, the failure is recorded and a default
    // value returned, so the test goes on to its remaining checks.
    const uint32_t at = table.Find(TName(name), CPropTypeBuilder<T>::Type());
    EXPECT_NE(CPropTable::INVALID_PROPERTY, at) << name;
    return at == CPropTable::INVALID_PROPERTY ? T() : table.GetValue<T>(at);
}

template <class T>
void Change(CPropTable& table, const char* name, const T& value) {
    const uint32_t at = table.Find(TName(name), CPropTypeBuilder<T>::Type());
    // A failed ASSERT leaves only this helper, not the test that called it. The change is then
    // missing and the caller's own checks run all the same.
    ASSERT_NE(CPropTable::INVALID_PROPERTY, at) << name;
    table.SetValue(at, value);  // marks it changed
}

// A new table holding the visual's inspector entries.
CPropTable Exported(CVisualPS& ps) {
    CPropTable table;
    table.EnsureTable();
    ps.ExportDbgInfo(table);
    return table;
}

// The inspector tests take their expected numbers from this text. Rates and angle speeds are given
// in falling order, so that the exported values show whether they were put in order.
const char* const kEmitter =
    ".max_particles 12 .max_emitted_particles 30 .particles_second <20. 10.> .initial_color <1. 0.5 0.25 1.> "
    ".final_color <0. 1. 1. 0.> .initial_size 0.5 .final_size 2. .initial_speed 3. .angle_speed <720. 360.> "
    ".angle_bidirectional 0 .dispersion 0.7 .position_dispersion 0.4 .acceleration <0. 0.5 -2.> .life_time 1500 "
    ".additive_blend 1 .num_sprites <4. 2.> .sprites_framerate 7.5 .texture TEX";

}  // namespace

TEST_F(VisualPS, InspectorExportsTheMaterialsThenTheDescriptionAsStored) {
    const gfxVisual visual = Create(kEmitter);
    ASSERT_FALSE(visual.IsEmpty());
    CPropTable materials;
    materials.EnsureTable();
    // The qualified name bypasses the override and exports only the base class's entries. Their
    // number tells where the particle entries begin, whatever the material contributes.
    visual.Get()->CVisual::ExportDbgInfo(materials);
    CPropTable table;
    table.EnsureTable();
    visual.Get()->ExportDbgInfo(table);
    ASSERT_EQ(materials.GetSize() + 20u, table.GetSize());
    for (uint32_t i = 0; i < materials.GetSize(); ++i) EXPECT_EQ(materials.GetDef(i), table.GetDef(i)) << i;

    // In the order of export, which the test checks as well: entry i must be found at position
    // first + i.
    const char* const names[20] = {"MaxParticles", "MaxEmittedParticles", "MinParticlesPerSecond",
                                   "MaxParticlesPerSecond", "InitialColor", "FinalColor", "InitialSize", "FinalSize",
                                   "InitialSpeed", "InitialAngleSpeed", "FinalAngleSpeed", "AngleMirrored",
                                   "Dispersion", "PositionDispersion", "Acceleration", "LifeTime", "AdditiveBlend",
                                   "NumSprites", "TotalFrames", "SpriteFramerate"};
    const uint32_t first = materials.GetSize();
    char text[20][64];
    for (uint32_t i = 0; i < 20; ++i) {
        EXPECT_EQ(first + i, table.Find(TName(names[i]), table.GetType(first + i))) << names[i];
        // A fresh export must be unmarked, because SyncDbgInfo takes a marked entry for an edit
        // and would write it back.
        EXPECT_FALSE(table.IsModified(first + i)) << names[i];
        table.GetType(first + i)->ToStr(text[i], sizeof text[i], table.GetValuePtr(first + i));
    }
    // Shown as stored: rates swapped, life in seconds, angle speeds in turns
    // per second (swapped after the conversion), the grid as one pair.
    const std::string expected[20] = {"12", "30", "10", "20", "(1.000, 0.500, 0.250, 1.000)",
                                      "(0.000, 1.000, 1.000, 0.000)", "0.500", "2.000", "3.000", "1.000", "2.000",
                                      "false", "0.700", "0.400", "(0.000, 0.500, -2.000)", "1.500", "true", "(4, 2)",
                                      "8", "7.500"};
    for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(expected[i], std::string(text[i])) << names[i];
}

TEST_F(VisualPS, InspectorChangesGoIntoTheDescriptionAndTheRestIsRefreshed) {
    const gfxVisual visual = Create(kEmitter);
    ASSERT_FALSE(visual.IsEmpty());
    CVisualPS* ps = PS(visual);
    CPropTable table = Exported(*ps);
    // Taken before the edits, to show later that neither a new particle limit nor a new grid
    // reallocates the slots or the UV table.
    const size_t slots = ps->Particles().size();
    const uint32_t uvPairs = ps->UVTableSize();

    Change(table, "MaxParticles", 500);
    Change(table, "InitialColor", GVec4<float>(0.25f, 0.5f, 0.75f, 1.0f));
    Change(table, "LifeTime", 0.25f);
    Change(table, "AngleMirrored", true);
    Change(table, "Acceleration", GVec3<float>(1, 2, 3));
    // The grid alone would mean 64 frames. Setting the frame count separately shows that the sync
    // takes the edited number and does not derive it.
    Change(table, "NumSprites", krt::TIntPair(8, 8));
    Change(table, "TotalFrames", 5u);
    // Meanwhile the description changes where the table was not touched.
    ps->Desc().mFinalSize = 9.0f;
    // Works in both directions by entry: a marked one is written to the description and loses its
    // mark, an unmarked one is overwritten with the description's value.
    ps->SyncDbgInfo(table);

    const gfx::TParticleDesc& d = ps->Desc();
    EXPECT_EQ(500, d.mMaxParticles);
    EXPECT_EQ(0.25f, d.mInitialColor[0]);
    EXPECT_EQ(0.75f, d.mInitialColor[2]);
    EXPECT_EQ(0.25f, d.mLifeTime) << "seconds, as shown";
    EXPECT_TRUE(d.mAngleBidirectional);
    EXPECT_EQ(GVec3<float>(1, 2, 3), d.mAcceleration);
    EXPECT_EQ(8, d.mSpriteColumns);
    EXPECT_EQ(8, d.mSpriteRows);
    EXPECT_EQ(5u, d.mTotalFrames) << "not recomputed from the grid";
    EXPECT_EQ(9.0f, Shown<float>(table, "FinalSize")) << "an untouched entry shows the description";
    EXPECT_EQ(9.0f, d.mFinalSize) << "and does not overwrite it";
    for (const uint32_t at : {table.Find(TName("MaxParticles"), CPropTypeBuilder<int>::Type()),
                              table.Find(TName("LifeTime"), CPropTypeBuilder<float>::Type()),
                              table.Find(TName("NumSprites"), CPropTypeBuilder<krt::TIntPair>::Type())}) {
        ASSERT_NE(CPropTable::INVALID_PROPERTY, at);
        EXPECT_FALSE(table.IsModified(at)) << at << ": the mark is cleared once taken";
    }
    const uint32_t finalSize = table.Find(TName("FinalSize"), CPropTypeBuilder<float>::Type());
    // Being marked, the entry is taken for an edit by the next sync. That is harmless only because
    // it carries the description's own value, which the second sync below confirms.
    EXPECT_TRUE(table.IsModified(finalSize)) << "a refreshed entry is marked";
    EXPECT_EQ(slots, ps->Particles().size()) << "nothing is rebuilt";
    EXPECT_EQ(uvPairs, ps->UVTableSize());

    // A second round trip: the refreshed entries carry the description's values.
    ps->SyncDbgInfo(table);
    EXPECT_EQ(500, Shown<int>(table, "MaxParticles"));
    EXPECT_EQ(9.0f, d.mFinalSize);

    // The sheet as parsed is 4 x 2: frames of the 8 x 8 grid past it read cell 0.
    SetCamera(GVec3<float>(1, 0, 0), GVec3<float>(0, 0, 1));
    // Runs the edited description on the storage from creation: a limit of 500 over 12 slots, and
    // an 8 x 8 grid over the table of a 4 x 2 sheet.
    for (int step = 0; step < 200; ++step) {
        ps->Update(kStep);
        ps->Commit(&Target());
    }
    EXPECT_GT(ps->EmittedCount(), 0u);
}

TEST_F(VisualPS, InspectorValuesKeepTheParseLimits) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        // Edits a freshly exported table; check then looks at the description after one sync.
        // Edits are made through the table because the limits under test belong to the sync.
        std::function<void(CPropTable&)> change;
        std::function<void(const gfx::TParticleDesc&)> check;
    } cases[] = {
        {"min above max is ordered again (a zero rate span would divide by zero)",
         [](CPropTable& t) {
             // Each value is in range by itself and only the pair is out of order, so the ordering
             // has to look at both after they are taken.
             Change(t, "MinParticlesPerSecond", 5);
             Change(t, "MaxParticlesPerSecond", 4);
         },
         [](const gfx::TParticleDesc& d) {
             EXPECT_EQ(4, d.mMinParticlesPerSecond);
             EXPECT_EQ(5, d.mMaxParticlesPerSecond);
         }},
        {"extreme rates are clamped to 0 .. 10^6",
         [](CPropTable& t) {
             Change(t, "MinParticlesPerSecond", std::numeric_limits<int>::min());
             Change(t, "MaxParticlesPerSecond", std::numeric_limits<int>::max());
         },
         [](const gfx::TParticleDesc& d) {
             EXPECT_EQ(0, d.mMinParticlesPerSecond);
             EXPECT_EQ(1000000, d.mMaxParticlesPerSecond);
         }},
        {"the sprite grid stays within 1 .. 64",
         [](CPropTable& t) { Change(t, "NumSprites", krt::TIntPair(0, 100000)); },
         [](const gfx::TParticleDesc& d) {
             // The two sides are clamped separately: 0 rises to 1 and 100,000 falls to 64.
             EXPECT_EQ(1, d.mSpriteColumns);
             EXPECT_EQ(64, d.mSpriteRows);
         }},
        {"non-finite numbers are ignored",
         [&](CPropTable& t) {
             Change(t, "LifeTime", nan);
             Change(t, "InitialSize", inf);
             Change(t, "FinalColor", GVec4<float>(0, nan, 0, 0));
             Change(t, "Acceleration", GVec3<float>(0, 0, -inf));
         },
         [](const gfx::TParticleDesc& d) {
             // A refused number leaves the value the description had from kEmitter; it is not
             // replaced by zero or a default.
             EXPECT_EQ(1.5f, d.mLifeTime);
             EXPECT_EQ(0.5f, d.mInitialSize);
             EXPECT_EQ(1.0f, d.mFinalColor[1]);
             EXPECT_EQ(GVec3<float>(0, 0.5f, -2), d.mAcceleration);
         }},
        {"angle speeds within 0 .. 180 turns, frame rate and position dispersion not negative",
         [](CPropTable& t) {
             Change(t, "InitialAngleSpeed", -3.0f);
             Change(t, "FinalAngleSpeed", 1.0e9f);
             Change(t, "SpriteFramerate", -7.0f);
             Change(t, "PositionDispersion", -1.0f);
         },
         [](const gfx::TParticleDesc& d) {
             EXPECT_EQ(0.0f, d.mInitialAngleSpeed);
             EXPECT_EQ(180.0f, d.mFinalAngleSpeed);
             EXPECT_EQ(0.0f, d.mSpriteFramerate);
             EXPECT_EQ(0.0f, d.mPositionDispersion);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new visual for each case, so that no case starts from values clamped by the one
        // before.
        const gfxVisual visual = Create(kEmitter);
        ASSERT_FALSE(visual.IsEmpty());
        CVisualPS* ps = PS(visual);
        CPropTable table = Exported(*ps);
        c.change(table);
        ps->SyncDbgInfo(table);
        c.check(ps->Desc());
        SetCamera(GVec3<float>(1, 0, 0), GVec3<float>(0, 0, 1));
        // Runs the emitter on the limited values too, as the limits are there for the arithmetic
        // of these steps.
        for (int step = 0; step < 64; ++step) {
            ps->Update(kStep);
            ps->Commit(&Target());
        }
    }
}

TEST_F(VisualPS, InspectorSyncLeavesATableWithoutTheDescriptionAlone) {
    const gfxVisual visual = Create(kEmitter);
    ASSERT_FALSE(visual.IsEmpty());
    CPropTable table;
    table.EnsureTable();
    // LifeTime alone, without the MaxParticles entry that opens the exported group. A matching
    // name and type is not enough: the value is neither read into the description nor refreshed
    // from it.
    table.Add(PropDefOf<float>(TName("LifeTime")), 9.0f);
    // Called on the description itself, so the result does not depend on what the visual's own
    // sync does around it.
    PS(visual)->Desc().SyncDbgInfo(table);
    EXPECT_EQ(1.5f, PS(visual)->Desc().mLifeTime);
    EXPECT_EQ(9.0f, table.GetValue<float>(0));
    // Entries of another type where the description expects its own are skipped.
    CPropTable other;
    other.EnsureTable();
    other.Add(PropDefOf<int>(TName("MaxParticles")), 3);
    other.Add(PropDefOf<float>(TName("MaxEmittedParticles")), 4.0f);
    // Both are marked as edited. The second is thus passed over for its type, a float where an int
    // belongs, and not because it looks untouched.
    other.SetModified(0, true);
    other.SetModified(1, true);
    PS(visual)->Desc().SyncDbgInfo(other);
    EXPECT_EQ(3, PS(visual)->Desc().mMaxParticles);
    // The skipped entry stays as it is on both sides, 30 in the description and 4 in the table,
    // while the valid entry before it is still taken.
    EXPECT_EQ(30, PS(visual)->Desc().mMaxEmittedParticles);
    EXPECT_EQ(4.0f, other.GetValue<float>(1));
}
