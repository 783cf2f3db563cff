// Cutscene sequences on a small test level: shots on a common timeline,
// fog and visibility per shot, loading and unloading, refused files,
// subtitles and the sound track the picture follows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestProbes.h"
#include "CutsceneFixture.h"
#include "core/CSingleton.h"
#include "sound/CSoundManager.h"
#include "gfx/CGuiSpriteBatchObj.h"
#include "gfx/CScnCam.h"
#include "sal/audio/CAudioOutIPhone.h"

namespace {

using cutscenetest::CutsceneFixture;
using vdl::GR4::CCutScenesMgrProbe;
using vdl::GR4::CSequence;
using vdl::GR4::CSequenceProbe;
using TStr = CSequence::TStr;

class Sequence : public CutsceneFixture {
protected:
    float Timeline() { return TheSequence().GetShotAbsoluteTime(CSequenceProbe(TheSequence()).GetCurrentShot()); }
    // The sprites the subtitle batch draws.
    const std::vector<vdl::dtl::CRefPtr<vdl::gfx::CGuiSprite>>& Drawn() {
        return CCutScenesMgrProbe(Cutscenes()).GetTextBatch().Get()->GetDrawList();
    }
};

// Frames of 300 ms over shots of 2 s and 3 s: the frame that passes the end
// of the first shot starts the second at the overshoot, so the timeline
// stays with the frames' clock; past the last shot the sequence stops.
TEST_F(Sequence, ShotsFollowOnTheTimelineWithTheOvershootCarriedOver) {
    ASSERT_TRUE(InitCutscenes(Seq(std::string(kShot2) + " " + kShot3)));
    ASSERT_EQ(CSequenceProbe(TheSequence()).GetShots().size(), 2u);
    EXPECT_FLOAT_EQ(CSequenceProbe(TheSequence()).GetShots()[0].duration, 2.0f);
    EXPECT_FLOAT_EQ(CSequenceProbe(TheSequence()).GetShots()[1].duration, 3.0f);
    Cutscenes().PlaySequence(TStr("s"), false);
    ASSERT_EQ(TheSequence().GetState(), CSequence::ePlaying);
    int frames = 0;
    bool sawSecond = false;
    while (TheSequence().GetState() == CSequence::ePlaying && frames < 100) {
        Frame(300);
        ++frames;
        if (TheSequence().GetState() != CSequence::ePlaying) {
            break;
        }
        // A shot's end holds until the next frame sees it.
        const float end = CSequenceProbe(TheSequence()).GetCurrentShot() == 0 ? 2.0f : 5.0f;
        EXPECT_NEAR(Timeline(), std::min(0.3f * float(frames), end), 0.01f) << "frame " << frames;
        sawSecond = sawSecond || CSequenceProbe(TheSequence()).GetCurrentShot() == 1;
    }
    EXPECT_TRUE(sawSecond);
    EXPECT_EQ(TheSequence().GetState(), CSequence::eStopped);
    // The last shot ends at 5.0 s; the frame after it is seen stops it.
    EXPECT_EQ(frames, 18);
    EXPECT_EQ(CSequenceProbe(TheSequence()).GetCurrentShot(), 1) << "the last shot stays current";
}

// The walk over shots of 2 s and 3 s; beyond the end, shot 0 at 0.
TEST_F(Sequence, ShotFromTheTimeline) {
    const struct {
        float t;
        uint32_t shot;
        float time;
    } cases[] = {{1.0f, 0, 1.0f}, {2.0f, 0, 2.0f}, {4.0f, 1, 2.0f}, {6.0f, 0, 0.0f}, {0.0f, 0, 0.0f}};
    for (const auto& c : cases) {
        const CSequence::TShotTime at = CSequence::ShotAtTime({2.0f, 3.0f}, c.t);
        EXPECT_EQ(at.shot, c.shot) << c.t;
        EXPECT_FLOAT_EQ(at.time, c.time) << c.t;
    }
    EXPECT_EQ(CSequence::ShotAtTime({}, 1.0f).shot, 0u);
    ASSERT_TRUE(InitCutscenes(Seq(std::string(kShot2) + " " + kShot3)));
    EXPECT_EQ(TheSequence().GetShotFromAbsoluteTime(4.0f).shot, 1u) << "the sequence's own shots";
}

// An empty list of shots loads; playing it ends at once.
TEST_F(Sequence, AnEmptySequenceEndsAtOnce) {
    ASSERT_TRUE(InitCutscenes(Seq("")));
    Cutscenes().PlaySequence(TStr("s"), false);
    EXPECT_EQ(TheSequence().GetState(), CSequence::eStopped);
    EXPECT_EQ(Cutscenes().GetState(), vdl::GR4::CCutScenesMgr::eStopped);
}

// Near and far planes: a shot's own, else 0.075 and 1024, also after a shot
// that used other values on the same camera.
TEST_F(Sequence, NearAndFarPlanesPerShot) {
    const std::string scene = "@\"levels/arena/arena_scene.bin\"";
    ASSERT_TRUE(InitCutscenes(Seq("{ .scene " + scene + " .near_plane 0.5 .far_plane 300. }")));
    vdl::gfx::CScnCam* camera = CSequenceProbe(TheSequence()).GetShots()[0].camera.Get();
    ASSERT_NE(camera, nullptr) << "a camera is made when the scene has none of that name";
    Cutscenes().PlaySequence(TStr("s"), false);
    EXPECT_FLOAT_EQ(camera->GetNear(), 0.5f);
    EXPECT_FLOAT_EQ(camera->GetFar(), 300.0f);
    Cutscenes().PlaySequence(TStr("s"), false);
    EXPECT_FLOAT_EQ(camera->GetNear(), 0.5f) << "the second play keeps it";
    ASSERT_TRUE(InitCutscenes(Seq("{ .scene " + scene + " .near_plane -3. .far_plane nan }")));
    Cutscenes().PlaySequence(TStr("s"), false);
    camera = CSequenceProbe(TheSequence()).GetShots()[0].camera.Get();
    ASSERT_NE(camera, nullptr);
    EXPECT_FLOAT_EQ(camera->GetNear(), 0.075f);
    EXPECT_FLOAT_EQ(camera->GetFar(), 1024.0f);
}

// The sequence's fog is "disabled": the first shot has none, the second
// the level's, the third its own linear fog (the defaults of an empty
// dictionary). When the sequence ends the level's fog is on the drawer
// again.
TEST_F(Sequence, TheFogIsSetPerShotAndTheLevelsComesBack) {
    const std::string shot = "{ .scene @\"levels/arena/arena_scene.bin\" .animation @\"tests/cutscenes/shot_2s.bin\" ";
    ASSERT_TRUE(InitCutscenes(Seq(shot + "} " + shot + ".fog level } " + shot + ".fog { } }", ".fog disabled")));
    vdl::gal::TFogParams fog;
    Cutscenes().PlaySequence(TStr("s"), false);
    EXPECT_FALSE(DrawerFog());
    TheSequence().PlayShot(1, 0.0f);
    ASSERT_TRUE(DrawerFog(&fog));
    EXPECT_FLOAT_EQ(fog.mStart, 8.0f) << "the level's";
    TheSequence().PlayShot(2, 0.0f);
    ASSERT_TRUE(DrawerFog(&fog));
    EXPECT_EQ(fog.mMode, 1u);
    EXPECT_FLOAT_EQ(fog.mStart, 0.6f);
    EXPECT_FLOAT_EQ(fog.mEnd, 1.0f);
    EXPECT_FLOAT_EQ(fog.mDensity, 0.03f);
    EXPECT_FLOAT_EQ(fog.mColor[0], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(fog.mColor[1], 1.0f);
    for (int i = 0; i < 200 && Cutscenes().IsHolding(); ++i) {
        Frame(100);
    }
    ASSERT_FALSE(Cutscenes().IsHolding());
    ASSERT_TRUE(DrawerFog(&fog)) << "the level's fog again";
    EXPECT_FLOAT_EQ(fog.mStart, 8.0f);
    EXPECT_FLOAT_EQ(fog.mEnd, 40.0f);
    EXPECT_FLOAT_EQ(fog.mColor[0], 51.0f / 255.0f);
}

// Sequences the manager refuses (its Init fails and keeps none), and what
// still loads.
TEST_F(Sequence, RefusesWhatItCannotPlay) {
    const std::string anim = ".animation @\"tests/cutscenes/shot_2s.bin\"";
    std::string many;
    for (int i = 0; i <= int(CSequence::kMaxShots); ++i) many += "{ } ";
    const struct {
        const char* what;
        std::string sequence;
        bool loads;
    } cases[] = {
        {"not a dictionary", "3", false},
        {"no name", "{ .shots [ ] }", false},
        {"an empty name", "{ .name '' .shots [ ] }", false},
        {"no shots", "{ .name s }", false},
        {"shots not an array", "{ .name s .shots 2 }", false},
        {"a shot that is not a dictionary", Seq("4"), false},
        {"a scene that is not there", Seq("{ .scene @\"levels/arena/no_scene.bin\" }"), false},
        {"a scene outside the content", Seq("{ .scene @\"../levels/arena/arena_scene.bin\" }"), false},
        {"an absolute animation", Seq("{ .animation @\"/tmp/shot_2s.bin\" }"), false},
        {"an animation that is not one", Seq("{ .animation @\"tests/cutscenes/subtitles.bin\" }"), false},
        {"too many shots", Seq(many), false},
        {"a shot without scene or animation", Seq("{ }"), true},
        {"not preloaded, a scene that is not there",
         Seq("{ .scene @\"levels/arena/no_scene.bin\" " + anim + " }", ".preloaded false"), true},
        {"subtitles outside the content", Seq("{ " + anim + " }", ".subtitles @\"../x.bin\""), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InitCutscenes(c.sequence), c.loads) << c.what;
        EXPECT_EQ(CCutScenesMgrProbe(Cutscenes()).GetSequences().size(), c.loads ? 1u : 0u) << c.what;
        EXPECT_EQ(Cutscenes().IsInitialised(), c.loads) << c.what;
    }
    InitCutscenes(Seq("{ " + anim + " }", ".subtitles @\"../x.bin\" .soundtrack @\"/etc/passwd\""));
    EXPECT_TRUE(CSequenceProbe(TheSequence()).GetSubtitles().empty());
    EXPECT_EQ(CSequenceProbe(TheSequence()).GetSoundTrack(), CSequence::kNone);
}

// Unload takes the shots' groups out of the level's scene; the next play
// makes them again. A first shot without a scene (which makes Play load
// every shot again) leaves no old group behind.
TEST_F(Sequence, UnloadFreesTheShotsAndPlayLoadsThemAgain) {
    vdl::gfxScene scene = mLevel->GetGfxScene();
    const unsigned before = scene.GetGroupCount();
    ASSERT_TRUE(InitCutscenes(Seq(std::string(kShot2) + " " + kShot3)));
    EXPECT_EQ(scene.GetGroupCount(), before + 2);
    Cutscenes().PlaySequence(TStr("s"), false);
    Cutscenes().Stop();
    Cutscenes().UnloadSequence(TStr("s"));
    EXPECT_EQ(scene.GetGroupCount(), before);
    EXPECT_TRUE(CSequenceProbe(TheSequence()).GetShots()[1].group.IsEmpty());
    EXPECT_TRUE(CSequenceProbe(TheSequence()).GetShots()[1].animation.IsNull());
    Cutscenes().PlaySequence(TStr("s"), false);
    EXPECT_EQ(scene.GetGroupCount(), before + 2);
    EXPECT_FLOAT_EQ(CSequenceProbe(TheSequence()).GetShots()[1].duration, 3.0f);

    ASSERT_TRUE(InitCutscenes(Seq(std::string("{ .animation @\"tests/cutscenes/shot_2s.bin\" } ") + kShot3)));
    EXPECT_EQ(scene.GetGroupCount(), before + 1);
    for (int play = 0; play < 3; ++play) {
        Cutscenes().PlaySequence(TStr("s"), false);
        EXPECT_EQ(scene.GetGroupCount(), before + 1) << "play " << play;
    }
    Cutscenes().End();
    EXPECT_EQ(scene.GetGroupCount(), before) << "End frees the sequences and their groups";
}

// Subtitles of 1-3 s and 3-5 s: at 2.999 s the first shows, at 3.000 s
// none, from 3.001 s the second, and the first one's text is released. A
// jump from 0.5 s to 2.5 s over 0-1 s and 2-4 s skips the first.
TEST_F(Sequence, SubtitlesShowOneAtATime) {
    ASSERT_TRUE(InitCutscenes(Seq(kShot2, ".subtitles @\"tests/cutscenes/subtitles.bin\"")));
    CSequence& s = TheSequence();
    ASSERT_EQ(CSequenceProbe(s).GetSubtitles().size(), 2u);
    EXPECT_EQ(CSequenceProbe(s).GetSubtitles()[0].start, 1000u);
    EXPECT_EQ(CSequenceProbe(s).GetSubtitles()[0].duration, 2000u);
    EXPECT_EQ(CSequenceProbe(s).GetSubtitles()[1].message, TStr("CUTSCENE_TEST_LINE2"));
    Cutscenes().PlaySequence(TStr("s"), false);
    s.UpdateSubtitles(0.5f);
    EXPECT_TRUE(Drawn().empty());
    s.UpdateSubtitles(2.999f);
    ASSERT_EQ(Drawn().size(), 1u);
    ASSERT_TRUE(bool(CSequenceProbe(s).GetSubtitles()[0].sprite.mTexture)) << "the text was made";
    const float h = CSequenceProbe(s).GetSubtitles()[0].sprite.mHeight;
    const float y = std::max(270.0f, 295.0f - 0.5f * h);
    EXPECT_FLOAT_EQ(Drawn()[0]->GetPosition().x, 30.0f);
    EXPECT_FLOAT_EQ(Drawn()[0]->GetPosition().y, y);
    s.UpdateSubtitles(3.0f);
    EXPECT_TRUE(Drawn().empty()) << "ended, and still current";
    EXPECT_EQ(CSequenceProbe(s).GetCurrentSubtitle(), 0);
    s.UpdateSubtitles(3.001f);
    EXPECT_EQ(Drawn().size(), 1u);
    EXPECT_EQ(CSequenceProbe(s).GetCurrentSubtitle(), 1);
    EXPECT_FALSE(bool(CSequenceProbe(s).GetSubtitles()[0].sprite.mTexture)) << "the first one's text is released";
    EXPECT_EQ(CSequenceProbe(s).GetSubtitles()[0].sprite.mHeight, 0.0f);
    EXPECT_TRUE(bool(CSequenceProbe(s).GetSubtitles()[1].sprite.mTexture));

    ASSERT_TRUE(InitCutscenes(Seq(kShot2, ".subtitles @\"tests/cutscenes/subtitles_gap.bin\"")));
    Cutscenes().PlaySequence(TStr("s"), false);
    TheSequence().UpdateSubtitles(0.5f);
    EXPECT_EQ(CSequenceProbe(TheSequence()).GetCurrentSubtitle(), 0);
    TheSequence().UpdateSubtitles(2.5f);
    EXPECT_EQ(CSequenceProbe(TheSequence()).GetCurrentSubtitle(), 1);
    EXPECT_EQ(Drawn().size(), 1u);
    EXPECT_FALSE(bool(CSequenceProbe(TheSequence()).GetSubtitles()[0].sprite.mTexture)) << "never shown, nothing made";
}

// Times a user file may hold: negative starts give 0, an end before the
// start a duration of 0, times past 2^32 ms saturate; the show test compares
// in 64 bits, so a start near the top does not wrap round to show early.
TEST_F(Sequence, SubtitleTimesOutOfRange) {
    ASSERT_TRUE(InitCutscenes(Seq(kShot2, ".subtitles @\"tests/cutscenes/subtitles_odd.bin\"")));
    const std::vector<CSequence::TSubtitle>& lines = CSequenceProbe(TheSequence()).GetSubtitles();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].start, 0u);
    EXPECT_EQ(lines[0].duration, 4000u);
    EXPECT_EQ(lines[1].start, 3000u);
    EXPECT_EQ(lines[1].duration, 0u);
    EXPECT_EQ(lines[2].start, 0xFFFFFFFFu);
    EXPECT_EQ(lines[2].duration, 0xFFFFFFFFu);
    EXPECT_EQ(lines[3].start, uint32_t(4294000.0f * 1000.0f)) << "single precision, as read";
    Cutscenes().PlaySequence(TStr("s"), false);
    TheSequence().UpdateSubtitles(4.5f);
    EXPECT_EQ(CSequenceProbe(TheSequence()).GetCurrentSubtitle(), 2) << "the ended ones are passed";
    EXPECT_TRUE(Drawn().empty()) << "the saturated one has not begun";
    TheSequence().UpdateSubtitles(1e30f);
    EXPECT_TRUE(Drawn().empty()) << "nor has it at the end of time";
}

// The sound track starts at its delay at the matching position; 0.6 s of
// sound ahead of the picture moves the picture to the sound's shot and
// time, 0.4 s does not, and the picture never jumps back to an earlier
// shot.
TEST_F(Sequence, ThePictureFollowsTheSoundTrack) {
    vdl::sal::CAudioOutIPhone* output = vdl::sal::CAudioOutIPhone::Current();
    if (output == nullptr) {
        GTEST_SKIP() << "no audio output";
    }
    const unsigned rate = output->GetParams().mSampleRate;
    ASSERT_GT(rate, 0u);
    auto pull = [&](float seconds) {
        // In pieces, as frames pull it.
        for (unsigned left = unsigned(seconds * float(rate)); left > 0;) {
            const unsigned n = std::min(left, 512u);
            output->Pull(n);
            left -= n;
        }
    };
    vdl::GR4::CSoundManager& sound = vdl::GR4::CSingleton<vdl::GR4::CSoundManager>::Get();
    ASSERT_TRUE(InitCutscenes(
        Seq(std::string(kShot2) + " " + kShot3,
            ".soundtrack { .file @\"sounds/music/Stats_16kHz.wav\" .time_delay 0.5 }")));
    CSequence& s = TheSequence();
    ASSERT_NE(CSequenceProbe(s).GetSoundTrack(), CSequence::kNone);
    EXPECT_FLOAT_EQ(CSequenceProbe(s).GetTimeDelay(), 0.5f);
    Cutscenes().PlaySequence(TStr("s"), false);
    for (int i = 0; i < 4; ++i) {
        Frame(100);
        EXPECT_EQ(CSequenceProbe(s).GetPlayingSound(), CSequence::kNone) << "before the delay, frame " << i;
    }
    Frame(100);
    Frame(100);
    ASSERT_NE(CSequenceProbe(s).GetPlayingSound(), CSequence::kNone) << "started once the timeline reached 0.5 s";
    pull(0.01f);
    EXPECT_TRUE(sound.IsSoundPlaying(CSequenceProbe(s).GetPlayingSound()));
    const float started = sound.GetSoundCurrentTime(CSequenceProbe(s).GetPlayingSound());
    EXPECT_NEAR(started, Timeline() - 0.1f - 0.5f, 0.03f) << "at the matching position";

    // 0.4 s ahead: left alone.
    pull(Timeline() - 0.5f - sound.GetSoundCurrentTime(CSequenceProbe(s).GetPlayingSound()) + 0.4f);
    const float before = Timeline();
    Frame(0);
    EXPECT_NEAR(Timeline(), before, 0.01f);
    // 0.6 s ahead: the picture jumps to the sound.
    pull(Timeline() - 0.5f - sound.GetSoundCurrentTime(CSequenceProbe(s).GetPlayingSound()) + 0.6f);
    const float heard = sound.GetSoundCurrentTime(CSequenceProbe(s).GetPlayingSound());
    Frame(0);
    Frame(0);  // the scene takes the new start
    EXPECT_NEAR(Timeline(), heard + 0.5f, 0.02f);

    // The picture ahead, in the second shot, the sound in the first: no
    // jump back.
    s.PlayShot(1, 1.0f);
    Frame(0);
    const float ahead = Timeline();
    ASSERT_NEAR(ahead, 3.0f, 0.01f);
    ASSERT_LT(sound.GetSoundCurrentTime(CSequenceProbe(s).GetPlayingSound()) + 0.5f, 2.0f);
    Frame(0);
    Frame(0);
    EXPECT_EQ(CSequenceProbe(s).GetCurrentShot(), 1);
    EXPECT_NEAR(Timeline(), ahead, 0.01f);
}

}  // namespace
