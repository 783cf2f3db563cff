// The HUD's sprite registry (sharing, freed ids, at most 8 loaded unlocked
// textures, least recently drawn unloaded first) against a plain model under
// random sequences, the packaged HUD files' fixed sprites, portraits and
// layouts, and the resource-entry forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/CSingleton.h"
#include "GuiResFixture.h"
#include "HUDFixture.h"
#include "ResourcePatch.h"
#include "gui/CSettings.h"
#include "sal/display/ReferenceResolution.h"
#include "TestProbes.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;
using hudtest::HUDFixture;

class HUDRegistry : public HUDFixture {};

// The registry as the rules say, without textures.
class RegistryModel {
public:
    // One registry slot, whose index in mEntries is the sprite's id. A slot with no references is
    // free but stays in place, so the ids after it do not shift.
    struct TEntry {
        std::string file;
        bool locked = true;
        int references = 0;
        bool loaded = false;
        uint32_t lastDrawn = 0;
    };
    // The registry as the HUD built it.
    explicit RegistryModel(const CHUD& hud) : mLoadedUnlocked(hud.mRegistry.mLoadedUnlocked) {
        // The sprites the HUD registered while it was built are copied in order, so ids agree from
        // the first step. The free list is not copied; the model expects a HUD that has released
        // nothing yet.
        for (const CHUD::TSprite& sprite : hud.mRegistry.mSprites) {
            mEntries.push_back(TEntry{sprite.mFile.GetFullNameNoCopy(), sprite.mLocked, sprite.mReferences,
                                      bool(sprite.mDesc.mTexture), sprite.mLastDrawn});
        }
        mUnlocked.assign(hud.mRegistry.mUnlockedSprites.begin(), hud.mRegistry.mUnlockedSprites.end());
    }
    // Returns the id a registration should get, or -1 with nothing changed. A live entry with the
    // same file and the same lock flag is shared by raising its count, and that search comes
    // before the check that the file exists.
    int Register(const std::string& file, bool locked, bool exists) {
        for (size_t i = 0; i < mEntries.size(); ++i) {
            TEntry& entry = mEntries[i];
            if (entry.references > 0 && entry.file == file && entry.locked == locked) {
                ++entry.references;
                return int(i);
            }
        }
        if (!exists) {
            return -1;
        }
        int id;
        if (!mFree.empty()) {
            // The id freed last is reused first: after releasing 60 and then 62, the next new
            // sprites get 62 and then 60.
            id = mFree.back();
            mFree.pop_back();
        } else {
            id = int(mEntries.size());
            mEntries.emplace_back();
        }
        TEntry& entry = mEntries[size_t(id)];
        // A new entry is stamped with the current frame, so it counts as recently used even before
        // its first draw.
        entry = TEntry{file, locked, 1, true, mFrame};
        if (!locked) {
            mUnlocked.push_back(id);
            // Registering never unloads another sprite. With 8 loaded, the count goes to 9, the
            // newcomer itself is marked unloaded and the count returns to 8; it gets its texture
            // at its first draw.
            if (++mLoadedUnlocked > 8) {
                entry.loaded = false;
                --mLoadedUnlocked;
            }
        }
        return id;
    }
    // Loads the sprite if needed, making room first, and stamps it. The id must belong to a live
    // entry; there is no check here.
    void Draw(int id) {
        TEntry& entry = mEntries[size_t(id)];
        if (!entry.loaded) {
            // Below the cap nothing has to go; at 8 one sprite is unloaded, taking the count to 7
            // before the load brings it back to 8.
            if (mLoadedUnlocked >= 8) {
                int oldest = -1;
                for (const int unlocked : mUnlocked) {
                    const TEntry& candidate = mEntries[size_t(unlocked)];
                    // Only loaded sprites can make room. The strict comparison keeps the first one
                    // found on a tie, so among equal stamps the earliest in mUnlocked goes.
                    if (candidate.loaded && (oldest < 0 || candidate.lastDrawn < mEntries[size_t(oldest)].lastDrawn)) {
                        oldest = unlocked;
                    }
                }
                if (oldest >= 0) {
                    mEntries[size_t(oldest)].loaded = false;
                    --mLoadedUnlocked;
                }
            }
            entry.loaded = true;
            // Counting here without looking at the lock flag works because Register loads locked
            // entries at once and eviction scans only mUnlocked, so an entry that has to be loaded
            // here is an unlocked one.
            ++mLoadedUnlocked;
        }
        // Stamped on every draw, including those of sprites already loaded; this is what keeps a
        // sprite in use from being the oldest.
        entry.lastDrawn = mFrame;
    }
    void Unregister(int id) {
        TEntry& entry = mEntries[size_t(id)];
        // Releasing a free entry does nothing, and the short circuit keeps its count from dropping
        // below 0. While other registrations remain, only the count goes down.
        if (entry.references <= 0 || --entry.references > 0) {
            return;
        }
        if (!entry.locked) {
            // A sprite unloaded by the cap was already taken off the count, so it must not be
            // subtracted a second time.
            mLoadedUnlocked -= entry.loaded ? 1 : 0;
            // A live unlocked entry is listed exactly once, loaded or not, so the search succeeds;
            // erasing at end() would be undefined.
            mUnlocked.erase(std::find(mUnlocked.begin(), mUnlocked.end(), id));
        }
        entry.loaded = false;
        entry.file.clear();
        mFree.push_back(id);
    }

    // Indexed by sprite id; it grows but never shrinks.
    std::vector<TEntry> mEntries;
    // Free ids used as a stack, with the most recently freed at the back.
    std::vector<int> mFree;
    // Live unlocked ids in order of registration, including those without a texture. The order
    // decides ties in Draw.
    std::vector<int> mUnlocked;
    // How many entries of mUnlocked have a texture, at most 8 between calls. Locked sprites are
    // not counted.
    int mLoadedUnlocked = 0;
    // Has to advance together with the HUD's own frame counter, since the stamps copied by the
    // constructor are compared with stamps taken from this one.
    uint32_t mFrame = 0;
};

// Compares the whole bookkeeping, not just the counts. A failed ASSERT leaves only this function,
// so the caller has to ask HasFailure itself.
void ExpectSame(const CHUD& hud, const RegistryModel& model) {
    // Must stop here on a mismatch, because the loop below indexes both lists with the model's
    // size.
    ASSERT_EQ(hud.mRegistry.mSprites.size(), model.mEntries.size());
    EXPECT_EQ(hud.mRegistry.mLoadedUnlocked, model.mLoadedUnlocked);
    EXPECT_LE(hud.mRegistry.mLoadedUnlocked, 8);
    // The order matters as well as the contents: it determines which id is handed out next.
    EXPECT_EQ(std::vector<uint32_t>(hud.mRegistry.mFreeSpriteIds.begin(), hud.mRegistry.mFreeSpriteIds.end()),
              std::vector<uint32_t>(model.mFree.begin(), model.mFree.end()));
    EXPECT_EQ(std::vector<uint32_t>(hud.mRegistry.mUnlockedSprites.begin(), hud.mRegistry.mUnlockedSprites.end()),
              std::vector<uint32_t>(model.mUnlocked.begin(), model.mUnlocked.end()));
    for (size_t i = 0; i < model.mEntries.size(); ++i) {
        const RegistryModel::TEntry& entry = model.mEntries[i];
        // What a freed slot still contains is of no interest until the id is reused.
        if (entry.references <= 0) {
            continue;
        }
        EXPECT_EQ(hud.mRegistry.mSprites[i].mReferences, entry.references) << "sprite " << i;
        EXPECT_EQ(bool(hud.mRegistry.mSprites[i].mDesc.mTexture), entry.loaded) << "sprite " << i;
    }
}

TEST_F(HUDRegistry, RandomRegistrationsDrawsAndReleasesFollowTheModel) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        CHUD& hud = NewHud();
        RegistryModel model(hud);
        // The standard fixes this generator's sequence, so a seed and step from a failure message
        // lead back to the same operations.
        std::mt19937 random(seed);
        std::vector<int> registered;
        for (int step = 0; step < 400; ++step) {
            // Both counters move one frame per operation, so sprites handled in different steps
            // get different stamps and the oldest is clear.
            ++hud.mRegistry.mFrame;
            ++model.mFrame;
            // Rolls 0 to 3 register, 4 to 7 draw and 8 to 9 release. With nothing registered,
            // every roll registers, so the picks below have something to choose from.
            const uint32_t roll = random() % 10;
            if (roll < 4 || registered.empty()) {
                // The range runs two past the real files; those two get names that do not exist,
                // and registering them has to give -1 on both sides.
                const int file = int(random() % (hudtest::kTextureFiles + 2));
                const bool exists = file < hudtest::kTextureFiles;
                const std::string name = exists ? hudtest::TextureFile(file) : "hud/tex/none_" + std::to_string(file) + ".bin";
                // About one registration in five is locked, so the same file also occurs under
                // both lock flags.
                const bool locked = random() % 5 == 0;
                const int id = hud.Sprites().Register(resFileId(name.c_str()), locked, false);
                ASSERT_EQ(id, model.Register(name, locked, exists)) << "step " << step;
                if (id >= 0) {
                    // Each successful registration adds its id, so a shared id is listed once per
                    // reference. Removing one occurrence per release keeps every listed id live.
                    registered.push_back(id);
                }
            } else if (roll < 8) {
                const int id = registered[random() % registered.size()];
                hud.Sprites().PrepareForDraw(id);
                model.Draw(id);
            } else {
                const size_t at = random() % registered.size();
                hud.Sprites().Unregister(registered[at]);
                model.Unregister(registered[at]);
                registered.erase(registered.begin() + std::ptrdiff_t(at));
            }
            ExpectSame(hud, model);
            // Once the two have diverged, later steps would only repeat the failure, so the
            // remaining steps and seeds are dropped.
            if (HasFailure()) {
                return;
            }
        }
    }
}

TEST_F(HUDRegistry, SharingFreeingAndTheCap) {
    CHUD& hud = NewHud();
    // The size before the test registers anything; at the end of the first part it may have grown
    // by the single slot that the first unlocked skull took.
    const size_t fixed = hud.mRegistry.mSprites.size();
    const resFileId skull("hud/tex/skull.bin");
    const int a = hud.Sprites().Register(skull, false, false);
    EXPECT_EQ(hud.Sprites().Register(skull, false, false), a) << "the same file and lock share the entry";
    EXPECT_EQ(hud.mRegistry.mSprites[size_t(a)].mReferences, 2);
    const int locked = hud.Sprites().Register(skull, true, false);
    EXPECT_NE(locked, a) << "another lock flag is another entry";
    EXPECT_EQ(locked, 41) << "the locked one is the HUD's own \"Skull\"";
    hud.Sprites().Unregister(a);
    EXPECT_TRUE(hud.mRegistry.mFreeSpriteIds.empty()) << "one registration remains";
    hud.Sprites().Unregister(a);
    EXPECT_EQ(hud.mRegistry.mFreeSpriteIds, std::vector<uint32_t>{uint32_t(a)});
    // A different file takes over the slot, so an id held after its last release would now mean
    // another picture.
    EXPECT_EQ(hud.Sprites().Register(resFileId("levels/arena/planks.bin"), false, false), a) << "the freed id is reused";
    EXPECT_EQ(hud.Sprites().Register(resFileId("hud/tex/no_such.bin"), false, false), -1);
    EXPECT_EQ(hud.Sprites().Register(resFileId("../hud/tex/skull.bin"), false, false), -1) << "outside the content";
    EXPECT_EQ(hud.mRegistry.mSprites.size(), fixed + 1) << "a failed registration writes nothing";
    // The HUD's own unlocked sprites (23 and 46) and six new ones fill the
    // cap of 8; the next three stay unloaded.
    hud.Sprites().Unregister(a);
    // Confirms the starting point of the arithmetic: 2 loaded, so registrations 0 to 5 reach 8 and
    // 6 to 8 find the cap full.
    ASSERT_EQ(hud.mRegistry.mLoadedUnlocked, 2);
    std::vector<int> ids;
    for (int i = 0; i < 9; ++i) {
        // A frame of its own for each registration makes ids[0] the oldest of the new ones, which
        // the eviction order below depends on.
        ++hud.mRegistry.mFrame;
        ids.push_back(hud.Sprites().Register(resFileId(hudtest::TextureFile(i)), false, false));
    }
    EXPECT_EQ(hud.mRegistry.mLoadedUnlocked, 8);
    for (int i = 6; i < 9; ++i) {
        EXPECT_FALSE(hud.mRegistry.mSprites[size_t(ids[size_t(i)])].mDesc.mTexture) << "registered but not loaded: " << i;
        EXPECT_GT(hud.mRegistry.mSprites[size_t(ids[size_t(i)])].mDesc.mWidth, 0.0f) << "it keeps its size";
    }
    // Each draw of an unloaded one unloads the least recently drawn.
    const int evicted[3] = {23, 46, ids[0]};
    for (int k = 0; k < 3; ++k) {
        // Stamps far above the earlier ones, so a sprite loaded by one of these draws is not the
        // one unloaded by the next.
        hud.mRegistry.mFrame = 100 + uint32_t(k);
        // The unloaded ones are drawn from the last to the first: ids[8], ids[7] and ids[6]. Each
        // gains a texture while one other sprite loses its own, so the total stays at 8.
        hud.Sprites().PrepareForDraw(ids[size_t(8 - k)]);
        EXPECT_TRUE(hud.mRegistry.mSprites[size_t(ids[size_t(8 - k)])].mDesc.mTexture);
        EXPECT_FALSE(hud.mRegistry.mSprites[size_t(evicted[k])].mDesc.mTexture) << "draw " << k;
        EXPECT_EQ(hud.mRegistry.mLoadedUnlocked, 8);
    }
}

// An entry unloaded by the cap still gives back its id and its registration.
TEST_F(HUDRegistry, UnregisteringAnUnloadedSpriteFreesIt) {
    CHUD& hud = NewHud();
    std::vector<int> ids;
    // With the HUD's own two loaded, the first six of these fill the cap and the last four, ids[6]
    // to ids[9], are registered without a texture.
    for (int i = 0; i < 10; ++i) {
        ids.push_back(hud.Sprites().Register(resFileId(hudtest::TextureFile(i)), false, false));
    }
    ASSERT_FALSE(hud.mRegistry.mSprites[size_t(ids[9])].mDesc.mTexture);
    hud.Sprites().Unregister(ids[9]);
    EXPECT_EQ(hud.mRegistry.mFreeSpriteIds, std::vector<uint32_t>{uint32_t(ids[9])});
    EXPECT_EQ(hud.mRegistry.mSprites[size_t(ids[9])].mReferences, 0);
    EXPECT_EQ(std::count(hud.mRegistry.mUnlockedSprites.begin(), hud.mRegistry.mUnlockedSprites.end(), uint32_t(ids[9])), 0);
    EXPECT_EQ(hud.mRegistry.mLoadedUnlocked, 8) << "it was not counted as loaded";
    // A different file, so that the id can only come from the free list and not from sharing a
    // live entry.
    EXPECT_EQ(hud.Sprites().Register(resFileId(hudtest::TextureFile(11)), false, false), ids[9]);
}

TEST_F(HUDRegistry, ThePackagedHudHoldsTheFixedSpritesAndThePortraits) {
    CHUD& hud = NewHud();
    ASSERT_EQ(hud.mRegistry.mSprites.size(), 56u) << "54 fixed sprites and the two allies' portraits";
    for (int id = 0; id < CHUD::kFixedSprites; ++id) {
        EXPECT_TRUE(hud.mRegistry.mSprites[size_t(id)].mDesc.mTexture) << "fixed sprite " << id;
        EXPECT_EQ(hud.mRegistry.mSprites[size_t(id)].mReferences, 1) << "each fixed sprite has an entry of its own";
    }
    const CHUD::TSprite& info = hud.mRegistry.mSprites[38];
    EXPECT_EQ(info.mFile, resFileId("hud/tex/badge.bin")) << "id 38 is \"Info\"";
    EXPECT_EQ(hud.mRegistry.mSprites[41].mFile, resFileId("hud/tex/skull.bin")) << "id 41 is \"Skull\"";
    EXPECT_EQ(IPlayerHud::LadderSprite(true), 42);
    EXPECT_EQ(hud.mRegistry.mSprites[1].mDesc.mPivotX, 32.0f) << "\"Aimx2\" is centred on its 64 pixels";
    EXPECT_EQ(hud.mRegistry.mSprites[0].mDesc.mPivotX, 0.0f) << "a bare entry keeps the texture's own centre";
    EXPECT_FALSE(hud.mRegistry.mSprites[23].mLocked) << "\"AirStrikeTargeting\" is unlocked";
    ASSERT_EQ(hud.mAllyInfos.size(), 2u);
    EXPECT_EQ(hud.mAllyInfos[0].mTags.size(), 2u);
    // Comparing texture pointers shows that the ally's own loaded picture is handed out, not
    // another one that looks alike.
    EXPECT_EQ(hud.GetAllyIcon(TName("radio_brannock_cover")).mTexture.GetConst(), hud.mAllyInfos[0].mIcon.mTexture.GetConst());
    EXPECT_EQ(hud.GetAllyIcon(TName("radio_corvin_fort_keep")).mTexture.GetConst(),
              hud.mAllyInfos[1].mIcon.mTexture.GetConst())
        << "a line names its speaker";
    EXPECT_NE(hud.mAllyInfos[0].mIcon.mTexture.GetConst(), hud.mAllyInfos[1].mIcon.mTexture.GetConst());
    EXPECT_EQ(CHUD::GetIconByName(TName("Ally_Health_Skarn")), CHUDIcons::eIconAllySkarn) << "names ignore case";
    EXPECT_EQ(CHUD::GetIconByName(TName("no_icon")), CHUDIcons::eIconNone);
}

// A fixed sprite that cannot be read keeps its id, so the later ones keep
// theirs; entries that share a file keep their own ids too.
TEST_F(HUDRegistry, FixedSpritesKeepTheirIds) {
    CHUD& hud = NewHud();
    guitest::TextRes file(
        "{ .sprites { .Aim @\"hud/tex/button_aim.bin\" .Aimx2 @\"hud/tex/button_aim.bin\" .ExitCover @\"hud/tex/missing.bin\""
        "  .Crouch @\"hud/tex/button_crouch.bin\" } }");
    // Loading a new set starts the table over: afterwards it has exactly the fixed sprites,
    // without the portraits, and names absent from the text still occupy their slots.
    mResources->LoadSprites(file.Root());
    ASSERT_EQ(hud.mRegistry.mSprites.size(), size_t(CHUD::kFixedSprites));
    EXPECT_TRUE(hud.mRegistry.mSprites[1].mDesc.mTexture) << "Aimx2 shares Aim's file under an id of its own";
    EXPECT_FALSE(hud.mRegistry.mSprites[2].mDesc.mTexture) << "ExitCover is empty";
    EXPECT_EQ(hud.mRegistry.mSprites[3].mFile, resFileId("hud/tex/button_crouch.bin")) << "Crouch is still 3";
    // Ids 0 and 1 hold the same locked file; the search runs from the lowest id, so 0 is the one
    // shared.
    EXPECT_EQ(hud.Sprites().Register(resFileId("hud/tex/button_aim.bin"), true, false), 0)
        << "a later registration of the file shares the first entry";
}

TEST_F(HUDRegistry, ResourceEntryForms) {
    CHUD& hud = NewHud();
    guitest::TextRes entries(
        "{ .bare @\"hud/tex/target.bin\""
        "  .centred { .file @\"hud/tex/target.bin\" .CenterX center .CenterY bottom .locked false }"
        "  .odd { .file @\"levels/arena/stone.bin\" .CenterX middle .CenterY 7. .width 4. }"
        "  .missing { .file @\"hud/tex/nothing.bin\" }"
        "  .big { .file @\"hud/tex/crosshair.bin\" .file2x @\"hud/tex/crosshair_2x.bin\" .CenterX center .width 40. } }");
    // The flag passed here applies to entries that say nothing about locking; the "centred" entry
    // below overrides it with its own value.
    const int bare = hud.Sprites().Register(entries.Root()(TName("bare")), true);
    EXPECT_EQ(hud.mRegistry.mSprites[size_t(bare)].mDesc.mWidth, 64.0f);
    EXPECT_TRUE(hud.mRegistry.mSprites[size_t(bare)].mLocked);
    const int centred = hud.Sprites().Register(entries.Root()(TName("centred")), true);
    EXPECT_NE(centred, bare) << "\"locked\" false makes another entry";
    // The picture is 64 by 64, so "center" gives 32 across and "bottom" gives the full 64 down.
    EXPECT_EQ(hud.mRegistry.mSprites[size_t(centred)].mDesc.mPivotX, 32.0f);
    EXPECT_EQ(hud.mRegistry.mSprites[size_t(centred)].mDesc.mPivotY, 64.0f);
    const int odd = hud.Sprites().Register(entries.Root()(TName("odd")), true);
    EXPECT_EQ(hud.mRegistry.mSprites[size_t(odd)].mDesc.mPivotX, 0.0f) << "an unknown word keeps the texture's centre";
    EXPECT_EQ(hud.mRegistry.mSprites[size_t(odd)].mDesc.mPivotY, 7.0f);
    EXPECT_EQ(hud.mRegistry.mSprites[size_t(odd)].mDesc.mWidth, 4.0f);
    EXPECT_FLOAT_EQ(hud.mRegistry.mSprites[size_t(odd)].mDesc.mU1, 0.5f) << "the top-left 4 pixels of 8";
    EXPECT_EQ(hud.Sprites().Register(entries.Root()(TName("missing")), true), -1);
    // The flag is a global, raised for this one registration and lowered before the ASSERT, which
    // would otherwise leave the test with it still set.
    sal::ReferenceResolution::mDoubleResolutionSprites = true;
    const int big = hud.Sprites().Register(entries.Root()(TName("big")), true);
    sal::ReferenceResolution::mDoubleResolutionSprites = false;
    ASSERT_GE(big, 0);
    const CHUD::TSprite& doubled = hud.mRegistry.mSprites[size_t(big)];
    EXPECT_TRUE(doubled.mDoubleResolution);
    EXPECT_EQ(doubled.mDesc.mPivotX, 16.0f) << "the centre of the halved width of the 64-pixel picture";
    EXPECT_EQ(doubled.mDesc.mWidth, 80.0f) << "\"width\" doubled; the centre stays";
}

// The packaged HUD's portraits are 32 frame units on every device (the
// radio and ally panels scale them by the frame's scale): the phone's
// picture, or where sprites are doubled and on the tablet the doubled
// picture at half its pixels (a picture of 32 there drew at half the size).
TEST_F(HUDRegistry, PackagedPortraitsAre32FrameUnitsFromTheirOwnPictures) {
    const struct {
        bool ipad, doubledSprites;
        const char* corvin;
    } cases[] = {{false, false, "hud/tex/portrait_corvin.bin"},
                 {false, true, "hud/tex/portrait_corvin_2x.bin"},
                 {true, false, "hud/tex/portrait_corvin_2x.bin"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.ipad) + std::to_string(c.doubledSprites));
        // The flag only has to be set while the HUD is built, because that is when the portraits
        // are chosen and loaded; it is cleared before an assertion can end the test.
        sal::ReferenceResolution::mDoubleResolutionSprites = c.doubledSprites;
        CHUD& hud = NewHud(c.ipad);
        sal::ReferenceResolution::mDoubleResolutionSprites = false;
        ASSERT_EQ(hud.mAllyInfos.size(), 2u);
        for (const CHUD::TAllyInfo& ally : hud.mAllyInfos) {
            EXPECT_TRUE(ally.mIcon.mTexture);
            EXPECT_EQ(ally.mIcon.mWidth, 32.0f);
            EXPECT_EQ(ally.mIcon.mHeight, 32.0f);
        }
        // The ally holds only a sprite description without a file name, so its registry entry is
        // found through the shared texture to learn which picture was loaded.
        const auto corvin = std::find_if(hud.mRegistry.mSprites.begin(), hud.mRegistry.mSprites.end(), [&](const CHUD::TSprite& s) {
            return s.mDesc.mTexture.GetConst() == hud.mAllyInfos[1].mIcon.mTexture.GetConst();
        });
        // Must be an ASSERT, since the next line dereferences the iterator.
        ASSERT_NE(corvin, hud.mRegistry.mSprites.end());
        EXPECT_EQ(corvin->mFile, resFileId(c.corvin));
    }
}

TEST_F(HUDRegistry, AllyPortraitsByTheWordsOfAText) {
    CHUD& hud = NewHud();
    const galTexture portrait = hud.mAllyInfos.at(0).mIcon.mTexture;
    const galTexture info = hud.mRegistry.mSprites[38].mDesc.mTexture;
    // A tag has to equal a whole word between underscores, in any case of letters: "brannockx" is
    // no match. An empty word before the name prevents a match as well, as in "_brannock" and
    // "radio__brannock". Texts without a match get the "Info" picture, sprite 38.
    const struct {
        const char* text;
        bool portrait;
    } cases[] = {
        {"brannock_move_up", true}, {"radio_line_SERGEANT", true}, {"move_brannock", true},
        {"", false}, {"_brannock", false}, {"radio__brannock", false}, {"brannockx", false},
    };
    for (const auto& c : cases) {
        const galTexture got = hud.GetAllyIcon(TName(c.text)).mTexture;
        EXPECT_EQ(got.GetConst(), (c.portrait ? portrait : info).GetConst()) << c.text;
    }
}

TEST_F(HUDRegistry, LayoutSetsFollowTheSettings) {
    gui::CSettings& settings = Settings();
    // Each row gives the settings and the numbers expected from them. On the phone, left-handed
    // moves the first control from x 8 to 440 and leaves the weapon row alone, while docking moves
    // "GetWeapon" from y 240 to 256 and "RoundsAmmo" from 38 to 8.
    const struct {
        bool ipad;
        float left, bottom, docked;
        int pauseX, getWeaponY, roundsY;
        float fireScale;
    } cases[] = {
        {false, 0, 0, 0, 8, 240, 38, 1.2f},
        {false, 1, 0, 0, 440, 240, 38, 1.2f},
        {false, 0, 0, 1, 8, 256, 8, 1.2f},
        {true, 0, 1, 0, 17, 576, 49, 1.8f},
        {true, 1, 0, 1, 975, 704, 19, 1.8f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.ipad) + std::to_string(c.left) + std::to_string(c.bottom) +
                     std::to_string(c.docked));
        SetReal("left_handed", c.left);
        SetReal("controls_at_bottom", c.bottom);
        SetReal("docked_weapon_icons", c.docked);
        // A fraction is cut off, not rounded: 2.7 has to become method 2.
        SetReal("control_method", 2.7f);
        CHUD& hud = NewHud(c.ipad);
        EXPECT_EQ(hud.mControls.mLayoutScale[10], 1.0f) << "every control at its own size before the settings are applied";
        // Applying the settings depends on the global device flag, so it is set to match this HUD
        // for the one call and lowered again for the checks.
        gIpadVersion = c.ipad;
        hud.UpdateFromSettings(&settings);
        gIpadVersion = false;
        EXPECT_EQ(hud.mControls.mControlMethod, 2);
        EXPECT_EQ(hud.mControls.mLayoutPos[0].x, c.pauseX);
        EXPECT_EQ(hud.mControls.mLayoutPos[12].y, c.getWeaponY) << "\"GetWeapon\" docked or not";
        EXPECT_EQ(hud.mControls.mLayoutPos[16].y, c.roundsY) << "\"RoundsAmmo\"";
        EXPECT_FLOAT_EQ(hud.mControls.mLayoutScale[10], c.fireScale) << "\"Fire\" is a Position/Scale entry";
        EXPECT_EQ(hud.mControls.mLayoutScale[24], 1.0f) << "\"Knife\", a bare position, at its own size";
        EXPECT_EQ(hud.mControls.mLayoutScale[22], 1.0f) << "\"CheckPoint\" too";
        // The button animations take their end points from the layout, so applying the settings
        // has to refresh them too; otherwise a button would slide from its place in the previous
        // layout.
        EXPECT_EQ(hud.Icons().mCrouchAnim.mFrom.x, float(hud.mControls.mLayoutPos[1].x));
        EXPECT_EQ(hud.Icons().mAimAnim.mTo.x, CHUDProbe(hud).ScreenCenter().x - 32.0f);
    }
}

TEST_F(HUDRegistry, ControlEntryForms) {
    CHUD& hud = NewHud();
    guitest::TextRes set(
        "{ .array [ 10.9 -4. ] .docked { .Docked [ 1 2 ] .UnDocked { .Position [ 3 4 ] .Scale 2. } }"
        "  .half { .Docked [ 5 6 ] .Position [ 7 8 ] } .scaled { .Position [ 9 10 ] .Scale 3. } .nested "
        "  { .Docked { .Docked [ 11 12 ] .UnDocked [ 13 14 ] } .UnDocked [ 15 16 ] } .bad { .Position [ 7777.5 1. ] .Scale 7777.5 } }");
    // Turns both 7777.5 values of the "bad" entry, the position's x and the scale, into infinity.
    // The count of 2 confirms that neither was missed, since the checks on that entry depend on
    // it.
    ASSERT_EQ(gr4test::ReplaceReal(set, 7777.5f, INFINITY), 2);
    const res::CResLock root = set.Root();
    EXPECT_EQ(hud.mControls.mLayoutScale[0], 1.0f) << "a control starts at its own size";
    // A value unlike the default, so that the check below can tell a scale left alone from one
    // reset to 1.
    hud.mControls.mLayoutScale[0] = 2.5f;
    hud.mControls.Add(0, root(TName("array")));
    EXPECT_EQ(hud.mControls.mLayoutPos[0], GVec2<int>(10, 0)) << "truncated; a negative position is 0";
    EXPECT_EQ(hud.mControls.mLayoutScale[0], 2.5f) << "a two-number entry leaves the scale";
    // Icons are not docked yet, so the "UnDocked" branch is taken, and it brings a scale of its
    // own.
    hud.mControls.Add(1, root(TName("docked")));
    EXPECT_EQ(hud.mControls.mLayoutPos[1], GVec2<int>(3, 4));
    EXPECT_EQ(hud.mControls.mLayoutScale[1], 2.0f);
    // Stays set for the rest of the test, so the entries below and GetLayoutInfo all see the
    // docked case.
    hud.mControls.mDockedWeaponIcons = true;
    hud.mControls.Add(1, root(TName("docked")));
    EXPECT_EQ(hud.mControls.mLayoutPos[1], GVec2<int>(1, 2));
    // Even with docking on, the "Docked" pair 5, 6 is ignored: the choice is made only where both
    // branches exist.
    hud.mControls.Add(2, root(TName("half")));
    EXPECT_EQ(hud.mControls.mLayoutPos[2], GVec2<int>(7, 8)) << "without UnDocked it is a Position/Scale entry";
    EXPECT_EQ(hud.mControls.mLayoutScale[2], 1.0f);
    // The chosen branch may itself be a docked pair, and the choice is then made again inside it:
    // "Docked" of "Docked" gives 11, 12.
    hud.mControls.Add(3, root(TName("nested")));
    EXPECT_EQ(hud.mControls.mLayoutPos[3], GVec2<int>(11, 12));
    hud.mControls.Add(4, root(TName("bad")));
    EXPECT_EQ(hud.mControls.mLayoutPos[4], GVec2<int>(0, 1)) << "an infinite position is 0";
    EXPECT_EQ(hud.mControls.mLayoutScale[4], 1.0f) << "an infinite scale is 1";
    // An index past the last control. Nothing is checked afterwards; the call only has to come
    // back without harm.
    hud.mControls.Add(99, root(TName("array")));
    hud.mControls.mLayout = root;
    EXPECT_TRUE(hud.GetLayoutInfo(3)(TName("Position")).IsOk()) << "the fourth entry in stored order: scaled";
    // The flag is still set, so the bare array 1, 2 is returned; the undocked form would be a
    // table with a position and a scale.
    EXPECT_EQ(hud.GetLayoutInfo(1).Type(), res::eArray) << "the docked form of the second entry";
    // The text has six entries, so index 40 is past the end and gives an invalid resource.
    EXPECT_FALSE(hud.GetLayoutInfo(40).IsOk());
    hud.mControls.mLayout = res::CResLock();  // the text goes before the fixture's HUD
}

}  // namespace
