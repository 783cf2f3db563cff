// The entity factory over small template tables written as resource text:
// the template search, what each section reader makes, and templates from a
// user's folder that must not harm (unknown names, bad kinds, non-finite
// numbers, references leaving the content, vehicles that make vehicles).
#include "TestProbes.h"
#include "factory/CEntityFactory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "EntityFakes.h"
#include "ai/CAILibrary.h"
#include "core/CSingleton.h"
#include "scene/CHUD.h"
#include "scene/CWeaponLibrary.h"
#include "scene/CFrameRotator.h"
#include "entity/TraceRay.h"
#include "entity/CEntityImpl.h"
#include "scene/controllers/CPlayerController.h"
#include "scene/controllers/CNetPlayerController.h"
#include "scene/puppeteers/CCharacterPuppeteer.h"
#include "scene/puppeteers/CModeAnimator.h"
#include "utils/DataReaders.h"
#include "scene/CVehicle.h"
#include "GuiResFixture.h"
#include "PackageResources.h"
#include "vdltest/NotifyCapture.h"

namespace {

using namespace vdl::GR4;
using gr4test::FakeEntityLevel;
using guitest::TextRes;
using vdl::GPosQuat;
using vdl::GVec3;

// The capacities return as expected values further down: a rifle is created with 30 rounds and a
// pistol with 12. The rifle's "secondary" fills the under-slung slot, and the two knives let a
// test tell the campaign's choice from the match's.
const char* const kWeapons = R"({ .weapons {
    .rifle { .class assault .cartridge_capacity 30 .max_cartridges 2 .secondary grenade_launcher }
    .grenade_launcher { .class grenade_launcher .cartridge_capacity 1 .max_cartridges 3 }
    .pistol { .class pistol .cartridge_capacity 12 .max_cartridges 1 }
    .handgrenade { .class grenade .cartridge_capacity 1 .max_cartridges 1 }
    .knife { .class knife }
    .knife_mp { .class knife }
} })";

// Several entries are built to go wrong or to be ambiguous: "shared" is in the vehicle table too,
// with another type and life; "loop_rider" carries itself; "stranger" names a behaviour that is
// not loaded; "lazy" has neither a behaviour nor a first weapon; "barrel" asks for a sphere and a
// box at once.
const char* const kEnemies = R"({
    .player { .type player .life 150 .weapon pistol .geometry { .radius 0.5 .height 1.0 } }
    .soldier { .type enemy .behaviour grunt .weapon rifle .weapon_2 pistol .speed 0.8
               .geometry { .radius 0.4 .height 1.2 } }
    .lazy { .type enemy .weapon_2 pistol }
    .friend { .type ally .behaviour follower }
    .pickup_weapon { .type pickup_item .collectible document .weapon pistol }
    .barrel { .type explosive .geometry { .sphere 1 .box 1 .radius 0.6 } }
    .crate { .type thing .geometry { .collision_box 1 .box 0 } }
    .shared { .type enemy .behaviour grunt .life 10 }
    .tank_rider { .type enemy .behaviour grunt .vehicle tank }
    .loop_rider { .type enemy .behaviour grunt .vehicle loop_rider }
    .stranger { .type enemy .behaviour nobody }
    .remote { .type network_player .weapon pistol .geometry { .radius 0.4 .height 1.0 } }
})";

// "heavy" and "base" inherit from each other, so any chain that reaches one of them would run for
// ever if repeated names did not end it. "tank" enters that cycle from outside.
const char* const kVehicles = R"({
    .shared { .type explosive .life 99 }
    .tank { .type enemy .behaviour grunt .vehicle { .inherits heavy .max_speed 2 } }
    .heavy { .type thing .vehicle { .inherits base .max_speed 1 } }
    .base { .type thing .vehicle { .inherits heavy .life 500 } }
})";

// The behaviours the templates name: a state that does nothing.
const char* const kIdleBehaviour = "{ .states { .wait { .type blank } } .initial_state wait }";

// Wires a factory to small in-memory tables, a fake level and a HUD. What a test creates through
// Keep, and what the factory hands to the level, ends up in one list that the destructor deletes,
// so a test that drops or deletes an entity itself must take it out of that list or never put it
// in.
class EntityFactory : public testing::Test {
protected:
    EntityFactory()
        : mWeaponsRes(kWeapons), mEnemies(kEnemies), mVehicles(kVehicles), mBehaviourRes(kIdleBehaviour) {
        // The AI library is a singleton shared with the other tests of the program. The behaviours
        // are added before any entity is made, since a template's behaviour is looked up while its
        // controller is created.
        CAILibrary& library = CSingleton<CAILibrary>::Get();
        library.AddBehaviour(TEntityName("grunt"), mBehaviourRes.Root());
        library.AddBehaviour(TEntityName("follower"), mBehaviourRes.Root());
        mWeapons.Load(mWeaponsRes.Root());
        mFactory.SetWeaponTable(&mWeapons);
        mFactory.SetLevel(&mLevel);
        mFactory.SetHud(&mHud);
        // The tables are set in the reverse of the order they are searched in. "shared" still
        // comes from the enemy table, which shows that the class decides the search order and not
        // the order of these calls.
        mFactory.SetTemplateTable(eEntityClassVehicle, mVehicles.Root());
        mFactory.SetTemplateTable(eEntityClassEnemy, mEnemies.Root());
    }
    // The entities are deleted here, while the level, HUD and weapons they were made with still
    // exist. The library is then cleared so that this fixture's behaviours do not reach the next
    // test.
    ~EntityFactory() override {
        for (CEntity& entity : mLevel.mEntities) {
            entity.Delete();
        }
        CAILibraryProbe::Clear(CSingleton<CAILibrary>::Get());
    }

    // The level keeps every entity the factory hands it.
    struct Level : FakeEntityLevel {
        // The entity is recorded even when the answer is no. A refused entity is dropped by the
        // factory, so a test that sets mAdopts to false has to remove the recorded handle before
        // the destructor runs over it.
        bool AdoptEntity(CEntity entity) override {
            mEntities.push_back(entity);
            return mAdopts;
        }
        CEntity GetPlayer() const override { return mPlayer; }
        void SetPlayer(CEntity entity) override { mPlayer = entity; }
        void AddAlly(CEntity entity) override { mAllies.push_back(entity); }
        vdl::gal::TColor GetEntityAmbientColor() const override { return mAmbient; }
        vdl::gal::TColor mAmbient{0.5f, 0.5f, 0.5f, 1.0f};
        CEntity mPlayer;
        std::vector<CEntity> mAllies;
        bool mAdopts = true;
    };

    // As the level does: what the factory returns joins the level.
    CEntity Keep(CEntity entity) {
        // Null results are not stored, so the tests can compare the list's size before and after
        // to see whether something was made.
        if (entity) {
            mLevel.mEntities.push_back(entity);
        }
        return entity;
    }
    CEntity Create(const char* templateName, const char* name = "e", const GVec3<float>* size = nullptr) {
        return Keep(mFactory.CreateEntity(name, templateName, GPosQuat<float>(), size));
    }
    CEntity CreateInline(const std::string& text) {
        // The text is kept until the fixture goes, so nothing made from it can outlive its data.
        // Holding it by pointer keeps the resource at one address when the vector grows.
        mInline.push_back(std::make_unique<TextRes>(text));
        return Keep(mFactory.CreateEntity(mInline.back()->Root()));
    }
    // Looks for a piece of text in the reports gathered since the last clear, whatever entity they
    // are about. A test that checks several cases clears the reports between them, or an earlier
    // case could satisfy a later one.
    bool Reported(const char* part) const {
        for (const std::string& line : CEntityFactoryProbe(mFactory).GetReports()) {
            if (line.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // factory goes before the level, HUD and weapons it points to, and the resource texts go after
    // all of those. The HUD is likewise built after the resources it takes.
    TextRes mWeaponsRes;
    TextRes mEnemies;
    TextRes mVehicles;
    TextRes mBehaviourRes;
    std::vector<std::unique_ptr<TextRes>> mInline;
    CWeaponLibrary mWeapons{false};
    CHUDResources mHudResources;
    CHUD mHud{mHudResources};
    Level mLevel;
    CEntityFactory mFactory;
};

// Runs templates of both tables through creation and compares type, controller and puppeteer
// count. "SOLDIER" in capitals shows that the search ignores case, and "crate", with a type the
// factory does not know, is still made, as a plain entity with nothing to drive it.
TEST_F(EntityFactory, TemplateTable) {
    const struct {
        const char* templateName;
        bool made;
        EEntityType type;
        bool controller;
        uint32_t puppeteers;
    } cases[] = {
        {"player", true, eEntityPlayer, true, 2},
        {"SOLDIER", true, eEntityEnemy, true, 2},
        {"friend", true, eEntityAlly, true, 2},
        {"pickup_weapon", true, eEntityPickupItem, false, 1},
        {"barrel", true, eEntityExplosive, false, 1},
        {"crate", true, eEntityNone, false, 0},
        {"shared", true, eEntityEnemy, true, 2},  // the enemy table first
        {"tank", true, eEntityEnemy, true, 2},    // from the vehicle table
        {"stranger", true, eEntityEnemy, false, 2},  // a behaviour the AI table lacks
        {"ghost", false, eEntityNone, false, 0},
    };
    for (const auto& c : cases) {
        const size_t before = mLevel.mEntities.size();
        const CEntity entity = Create(c.templateName);
        ASSERT_EQ(bool(entity), c.made) << c.templateName;
        // The list grows by exactly one for a template that is made: Keep adds the result, and a
        // second entry would mean the factory had handed the level an extra entity.
        EXPECT_EQ(mLevel.mEntities.size(), before + (c.made ? 1 : 0)) << c.templateName;
        if (!c.made) {
            continue;
        }
        EXPECT_EQ(entity.GetType(), c.type) << c.templateName;
        EXPECT_EQ(entity.GetController() != nullptr, c.controller) << c.templateName;
        EXPECT_EQ(CEntityImplProbe(*entity.GetImpl()).GetPuppeteerCount(), c.puppeteers) << c.templateName;
        EXPECT_EQ(entity.GetTemplateName(), TEntityName(c.templateName));
    }
    // Life 10 is the enemy table's "shared"; the vehicle table's has 99.
    EXPECT_EQ(Create("shared").GetState().GetLife(), 10.0f);
    // This report comes from "stranger", which was made all the same, with its two puppeteers and
    // no controller.
    EXPECT_TRUE(Reported("its \"behaviour\" cannot be made"));
}

// Follows the weapon keys into their slots: "weapon" fills the first primary slot, its "secondary"
// the under-slung one, and "weapon_2" the second primary. The hand grenade comes along with
// "weapon", and the knife depends on the entity's type and on the level's mode.
TEST_F(EntityFactory, WeaponSlotsFollowTheTemplate) {
    const CEntity soldier = Create("soldier");
    CEntityState& state = soldier.GetState();
    // Stops the test here if the slot is empty, since the lines below read through the weapon
    // pointers.
    ASSERT_TRUE(state.GetWeapon(eWeaponPrimary0));
    EXPECT_EQ(state.GetWeapon(eWeaponPrimary0)->mName, TEntityName("rifle"));
    EXPECT_EQ(state.GetWeapon(eWeaponUnderslung0)->mName, TEntityName("grenade_launcher"));
    EXPECT_EQ(state.GetWeapon(eWeaponPrimary1)->mName, TEntityName("pistol"));
    EXPECT_EQ(state.GetWeapon(eWeaponHandGrenade)->mName, TEntityName("handgrenade"));
    EXPECT_FALSE(state.GetWeapon(eWeaponSecondary)) << "no knife for enemies";
    EXPECT_EQ(state.GetCurrentSlot(), eWeaponPrimary0);
    EXPECT_EQ(state.GetCurrentWeapon()->mLoadedBullets, 30u) << "loaded on creation";
    EXPECT_EQ(state.GetWeapon(eWeaponPrimary1)->mLoadedBullets, 12u);

    // With "weapon_2" alone the first slot stays empty and the pistol does not move up. The
    // current slot is still the first one, so code that reads the current weapon must allow for
    // there being none.
    const CEntity lazy = Create("lazy");
    EXPECT_FALSE(lazy.GetState().GetWeapon(eWeaponPrimary0));
    EXPECT_FALSE(lazy.GetState().GetWeapon(eWeaponHandGrenade)) << "no grenade without \"weapon\"";
    EXPECT_EQ(lazy.GetState().GetCurrentSlot(), eWeaponPrimary0);

    EXPECT_EQ(Create("player").GetState().GetWeapon(eWeaponSecondary)->mName, TEntityName("knife"));
    // The mode is read at creation, so the same template gives another knife from here on, and a
    // player made earlier keeps the one it has.
    mLevel.mMultiplayer = true;
    EXPECT_EQ(Create("player").GetState().GetWeapon(eWeaponSecondary)->mName, TEntityName("knife_mp"));
}

TEST_F(EntityFactory, ShapesGiveTheDistanceToTheFloor) {
    // The three sizes differ so that the result tells which one was used: 3.0 can come only from
    // half of z, 6 / 2, and not from x (1.0) or y (2.0).
    const GVec3<float> size(2.0f, 4.0f, 6.0f);
    const struct {
        CEntity entity;
        float toFloor;
        float height;
    } cases[] = {
        {Create("soldier"), 0.4f + 0.6f, 1.2f},   // capsule: r + h / 2
        {Create("barrel"), 0.6f, 0.6f},           // the sphere wins over the box
        {Create("crate", "c", &size), 3.0f, 3.0f},  // the caller's size, halved
        {Create("crate"), 0.0f, 0.0f},
    };
    // The soldier's capsule has radius 0.4 and height 1.2, so its centre stands 0.4 + 0.6 = 1.0
    // above the floor while its shape height stays 1.2. For the sphere and the box both values are
    // the same half extent. A box without a size from the caller gives zeros rather than a
    // failure.
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(c.entity.GetState().GetPhy2Floor(), c.toFloor) << c.entity.GetTemplateName().GetText();
        EXPECT_FLOAT_EQ(CEntityStateProbe(c.entity.GetState()).GetShapeHeight(), c.height)
            << c.entity.GetTemplateName().GetText();
    }
}

// Checks the actions and level registrations that creation leaves behind for each type. The
// actions are read straight from the intention, before any update has carried them out, so the
// payloads are exactly what the factory queued.
TEST_F(EntityFactory, PlayersAlliesPickupsAndExplosivesStartAsTheirTypeSays) {
    // The level remembers the first player, so making the second finds it and asks it to go. The
    // old one is not deleted on the spot, just given a destroy action; the level then points to
    // the new one.
    const CEntity first = Create("player", "p1");
    const CEntity second = Create("player", "p2");
    EXPECT_TRUE(first.GetIntention().HasAction(eActionDestroy)) << "a new player replaces the old";
    EXPECT_FALSE(second.GetIntention().HasAction(eActionDestroy));
    EXPECT_EQ(mLevel.mPlayer, second);

    const CEntity ally = Create("friend");
    // The list holds just this ally, so the two players made before were not registered as allies.
    EXPECT_EQ(mLevel.mAllies, std::vector<CEntity>{ally});
    const TAlertnessChange* alert = ally.GetIntention().GetAction(eActionSetAlertness).Get<TAlertnessChange>();
    // The payload is fetched by type and is null when another type was stored, so it is checked
    // before it is read.
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->mAlertness, eAlertnessAlerted);
    EXPECT_EQ(alert->mCause, eAlertCauseAllyCreated);

    const CEntity pickup = Create("pickup_weapon");
    EXPECT_EQ(*pickup.GetIntention().GetAction(eActionSetPhysicsMode).Get<uint32_t>(), 3u);
    EXPECT_EQ(pickup.GetState().GetCollectibleKind(), 2);
    // Indexes start at 0 and rise with each document made. A reset makes the next one 0 again,
    // which a level needs before it is loaded afresh.
    EXPECT_EQ(pickup.GetState().GetCollectibleIndex(), 0);
    EXPECT_EQ(Create("pickup_weapon").GetState().GetCollectibleIndex(), 1);
    mFactory.ResetCollectibleIndexes();
    EXPECT_EQ(Create("pickup_weapon").GetState().GetCollectibleIndex(), 0);
    // Each collectible of a kind keeps one bit of 32 in the statistics: the
    // 33rd is refused, with a report, and stays a plain pickup.
    for (int32_t index = 1; index < CEntityFactory::kMaxCollectibles; ++index) {
        ASSERT_EQ(Create("pickup_weapon").GetState().GetCollectibleIndex(), index);
    }
    {
        // The capture covers this one creation, so the notice found in it cannot come from the 32
        // accepted documents before it.
        vdltest::NotifyCapture notices;
        const CEntity extra = Create("pickup_weapon");
        EXPECT_EQ(extra.GetState().GetCollectibleKind(), 4) << "no collectible";
        EXPECT_EQ(extra.GetState().GetCollectibleIndex(), -1);
        EXPECT_TRUE(notices.Contains("past the 32 collectibles")) << "reported";
    }
    // Leaves the counters as a fresh level would find them, since the limit has just been reached.
    mFactory.ResetCollectibleIndexes();

    const CEntity barrel = Create("barrel");
    EXPECT_EQ(*barrel.GetIntention().GetAction(eActionSetPhysicsMode).Get<uint32_t>(), 2u);
    EXPECT_EQ(barrel.GetIntention().GetAction(eActionSetAlertness).Get<TAlertnessChange>()->mCause,
              eAlertCauseExplosiveCreated);
}

// Characters get a character puppeteer, then an animator on the level's
// frame rotator; the player's steps and blends are its own.
TEST_F(EntityFactory, CharacterPuppeteersTakeTheirTuning) {
    // A level that offers a frame rotator. The getter is const but gives out a pointer that can be
    // written through, so the member has to be mutable.
    struct RotatorLevel : Level {
        CFrameRotator* GetFrameRotator() const override { return &mRotator; }
        mutable CFrameRotator mRotator;
    } level;
    mFactory.SetLevel(&level);
    // The soldier's 0.8 is its template's "speed"; the player's template has none and gets 1.0.
    // The remaining columns are not in the templates: they are what the factory chooses for a
    // player and for other characters.
    const struct {
        const char* templateName;
        float speedFactor, maxStep, stoppingBlend, visualBlend;
    } cases[] = {{"soldier", 0.8f, 0.05f, 0.5f, 0.95f}, {"player", 1.0f, 100.0f, 0.2f, 0.7f}};
    for (const auto& c : cases) {
        const CEntity e = Keep(mFactory.CreateEntity("e", c.templateName, GPosQuat<float>(), nullptr));
        ASSERT_TRUE(e) << c.templateName;
        ASSERT_EQ(CEntityImplProbe(*e.GetImpl()).GetPuppeteerCount(), 2u) << c.templateName;
        const auto* character = static_cast<const CCharacterPuppeteer*>(e.GetImpl()->mPuppeteers[0].Get());
        // The cast above is unchecked, so the type has to be confirmed before a field is read
        // through it. The same goes for the animator, which is expected in second place.
        ASSERT_EQ(character->GetType(), ePuppeteerCharacter);
        EXPECT_FLOAT_EQ(character->mSpeedFactor, c.speedFactor) << c.templateName;
        EXPECT_FLOAT_EQ(e.GetState().GetSpeedFactor(), c.speedFactor) << c.templateName;
        EXPECT_FLOAT_EQ(character->mMaxStep, c.maxStep) << c.templateName;
        EXPECT_FLOAT_EQ(character->mStopBlend, c.stoppingBlend) << c.templateName;
        EXPECT_FLOAT_EQ(character->mRate, c.visualBlend) << c.templateName;
        const auto* animator = static_cast<const CModeAnimator*>(e.GetImpl()->mPuppeteers[1].Get());
        ASSERT_EQ(animator->GetType(), ePuppeteerAnimator);
        EXPECT_EQ(animator->mFrameRotator, &level.mRotator) << c.templateName;
    }
    // Gives the factory back the fixture's level before the local one goes out of scope; otherwise
    // it would be left with a pointer to a dead object.
    mFactory.SetLevel(&mLevel);
}

// A missing "behaviour" costs the entity its controller but not its body: it is made, keeps both
// puppeteers and simply has nobody to steer it. The report carries the entity's name so that a
// level's maker can find it.
TEST_F(EntityFactory, EnemyWithoutBehaviourHasNoControllerAndIsReported) {
    const CEntity lazy = Create("lazy", "Idler");
    ASSERT_TRUE(lazy);
    EXPECT_EQ(lazy.GetController(), nullptr);
    EXPECT_EQ(CEntityImplProbe(*lazy.GetImpl()).GetPuppeteerCount(), 2u);
    EXPECT_TRUE(Reported("entity Idler: an ally or enemy without \"behaviour\" has no controller"));
}

TEST_F(EntityFactory, LevelNodes) {
    // The three refused rows are a template that does not exist, a template key that is no name,
    // and a node that is no dictionary. The last row has no "template" at all, and the node's own
    // keys describe the entity.
    const struct {
        const char* text;
        bool made;
        const char* name;
        EEntityType type;
    } cases[] = {
        {"{ .template soldier .name Bob .position [ 1 2 3 ] }", true, "Bob", eEntityEnemy},
        {"{ .template ghost }", false, "", eEntityNone},
        {"{ .template 12 }", false, "", eEntityNone},
        {"[ 1 2 ]", false, "", eEntityNone},
        {"{ .name Box .type explosive .life 5 }", true, "Box", eEntityExplosive},
    };
    for (const auto& c : cases) {
        const CEntity entity = CreateInline(c.text);
        ASSERT_EQ(bool(entity), c.made) << c.text;
        if (c.made) {
            EXPECT_EQ(entity.GetName(), TEntityName(c.name)) << c.text;
            EXPECT_EQ(entity.GetType(), c.type) << c.text;
        }
    }
    // The node wrote "Bob" and the search asks for "bob", so entity names are matched without
    // regard to case as well.
    const CEntity bob = mLevel.GetEntities().Find("bob");
    ASSERT_TRUE(bob);
    // The node's position must reach both the physics pose and the initial pose.
    EXPECT_EQ(bob.GetState().GetPhyPosQuat().mPos, GVec3<float>(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(bob.GetImpl()->mInitialPosQuat.mPos, GVec3<float>(1.0f, 2.0f, 3.0f));
}

// A network player, from a template or a level node, is driven by a network
// player controller that starts where the entity stands.
TEST_F(EntityFactory, NetworkPlayersGetANetworkPlayerControllerWhereTheyStand) {
    const GPosQuat<float> at(GVec3<float>(4.0f, -2.0f, 0.0f), vdl::numeric::TQuaternion<float>(0, 0, 0, 1));
    // The same place is given in two ways, by the caller's pose and by the node's "position" key.
    // Both must be known by the time the controller is made, or it would start at the origin.
    const CEntity fromTemplate = Keep(mFactory.CreateEntity("r1", "remote", at, nullptr));
    const CEntity inlineNode = CreateInline(
        "{ .name r2 .type network_player .position [ 4 -2 0 ] .geometry { .radius 0.4 .height 1.0 } }");
    for (const CEntity& entity : {fromTemplate, inlineNode}) {
        ASSERT_TRUE(entity);
        SCOPED_TRACE(entity.GetName().GetText());
        ASSERT_NE(entity.GetController(), nullptr) << "a network player has a controller";
        // The type is checked first because the cast that follows does not check it.
        ASSERT_EQ(entity.GetController()->GetType(), eControllerNetPlayer);
        const auto* controller = static_cast<const CNetPlayerController*>(entity.GetController());
        EXPECT_EQ(controller->mLastPosition, GVec3<float>(4.0f, -2.0f, 0.0f)) << "it starts where the entity stands";
        // With the last and the target position equal, the entity has no distance to cover until
        // something gives it a new target.
        EXPECT_EQ(controller->mTargetPosition, GVec3<float>(4.0f, -2.0f, 0.0f));
    }
}

// Text cannot spell a non-finite number, a binary file can: the cell at
// `path` (keys, or "#i" for element i) gets the bits of `value`.
void Poison(const vdl::res::CResLock& root, const std::vector<std::string>& path, float value) {
    vdl::res::CResLock cell = root;
    for (const std::string& step : path) {
        cell = step[0] == '#' ? cell[std::stoi(step.substr(1))] : cell(TEntityName(step.c_str()));
    }
    // The cell must already hold a float, which is why the poisoned texts are written with 1.5: an
    // integer cell given these bits would be read as some other integer. A failure here ends this
    // helper, not the test that called it.
    ASSERT_EQ(cell.Type(), vdl::res::eFloat);
    std::memcpy(&const_cast<vdl::res::CResData*>(cell.GetCell())->mValue, &value, sizeof(value));
}

// Each row breaks one value and expects two things: a report about that value, and an entity that
// is made anyway with finite numbers in its state. The `value` column counts only when a path is
// given; rows with an empty path are bad as written, such as a life of -5.
TEST_F(EntityFactory, HostileValuesAreCheckedAndReported) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* text;
        std::vector<std::string> poisoned;
        float value;
        const char* report;
    } cases[] = {
        {"{ .name A .type enemy .behaviour grunt .life 1.5 }", {"life"}, nan, "\"life\" out of range"},
        {"{ .name B .type enemy .behaviour grunt .life -5 }", {}, 0, "\"life\" out of range"},
        {"{ .name C .type enemy .behaviour grunt .hearing_range 1.5 }", {"hearing_range"}, inf, "\"hearing_range\" out of range"},
        {"{ .name D .type enemy .behaviour grunt .speed 1.5 }", {"speed"}, -inf, "\"speed\" out of range"},
        {"{ .name E .type enemy .behaviour grunt .position [ 1.5 0 0 ] }", {"position", "#0"}, nan, "non-finite pose"},
        {"{ .name F .geometry 7 }", {}, 0, "\"geometry\" is not a dictionary"},
        {"{ .name G .geometry { .radius 1.5 } }", {"geometry", "radius"}, inf, "\"geometry\" has a bad size"},
        {"{ .name H .visuals { .mesh @\"../outside/mesh.obj\" } }", {}, 0, "\"mesh\" leaves the content folder"},
        {"{ .name I .visuals { .mesh_low @\"/etc/mesh.obj\" } }", {}, 0, "\"mesh_low\" leaves the content folder"},
        {"{ .name J .visuals { .mesh_shadow @\"a/../../b.obj\" } }", {}, 0, "\"mesh_shadow\" leaves the content folder"},
        {"{ .name K .visuals { .mesh 3 } }", {}, 0, "\"mesh\" is not a file reference"},
        {"{ .name L .visuals [ 1 ] }", {}, 0, "\"visuals\" is not a dictionary"},
    };
    for (const auto& c : cases) {
        // Without this a report from an earlier row could pass for the present one; two rows
        // expect the same "life" message.
        CEntityFactoryProbe::ClearReports(mFactory);
        mInline.push_back(std::make_unique<TextRes>(c.text));
        if (!c.poisoned.empty()) {
            Poison(mInline.back()->Root(), c.poisoned, c.value);
        }
        const CEntity entity = Keep(mFactory.CreateEntity(mInline.back()->Root()));
        // Bad values do not stop creation. The offending key is left out or replaced, and the rest
        // of the node still counts.
        ASSERT_TRUE(entity) << c.text;
        EXPECT_TRUE(Reported(c.report)) << c.text;
        // The same checks run for every row, also for those whose broken key is another one. NaN
        // fails every comparison, so a plain range check on life could let it through or not
        // depending on how it is written; finiteness is therefore asked for separately.
        const CEntityState& state = entity.GetState();
        EXPECT_TRUE(std::isfinite(state.GetLife()) && state.GetLife() >= 0.0f) << c.text;
        EXPECT_TRUE(std::isfinite(state.GetHearingRange())) << c.text;
        EXPECT_TRUE(std::isfinite(state.GetSpeedFactor())) << c.text;
        EXPECT_TRUE(std::isfinite(state.GetPhyPosQuat().mPos.x)) << c.text;
        EXPECT_TRUE(std::isfinite(state.GetPhy2Floor())) << c.text;
    }
    CEntityFactoryProbe::ClearReports(mFactory);
    // No file of that name is needed. The fixture sets no graphics manager, so loading stops
    // before the file is asked for and just the reference itself is judged.
    CreateInline("{ .name M .visuals { .mesh @\"models/soldier.obj\" } }");
    EXPECT_TRUE(CEntityFactoryProbe(mFactory).GetReports().empty()) << "a reference inside the content is fine";
}

// "cameraoffset" places the body's centre relative to the eye: the player's
// controller raises its eye by the negated offset; without one the eye
// stands 1.6 above the centre, and an offset that is not finite or reaches
// past 10 m is reported and the default used.
// The player's controller is made for the factory's HUD; without one the
// player is made, reported and given no controller.
TEST_F(EntityFactory, ThePlayersControllerIsMadeForTheFactorysHudAndNoneWithoutOne) {
    mInline.push_back(std::make_unique<TextRes>("{ .name A .type player }"));
    const CEntity player = Keep(mFactory.CreateEntity(mInline.back()->Root()));
    ASSERT_TRUE(player);
    // A checked cast: it gives null if the player was given a controller of another kind.
    auto* controller = dynamic_cast<CPlayerController*>(player.GetController());
    ASSERT_NE(controller, nullptr);
    // These compare addresses, not contents: the controller has to work on the parts of this very
    // HUD, not on copies that nobody would see drawn.
    EXPECT_EQ(&controller->Hud(), &mHud.PlayerFace());
    EXPECT_EQ(&mHud.PlayerState(), &controller->mHudState) << "it publishes its state there";
    EXPECT_EQ(mHud.GetPlayerInput(), &controller->mInput);

    // Taking the HUD away affects players made from now on; the one above keeps its controller.
    mFactory.SetHud(nullptr);
    CEntityFactoryProbe::ClearReports(mFactory);
    mInline.push_back(std::make_unique<TextRes>("{ .name B .type player }"));
    const CEntity alone = Keep(mFactory.CreateEntity(mInline.back()->Root()));
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone.GetController(), nullptr);
    // The first player's reports were cleared, so what is found here is about the one without a
    // HUD.
    EXPECT_FALSE(CEntityFactoryProbe(mFactory).GetReports().empty());
}

TEST_F(EntityFactory, PlayerEyeStandsAboveTheBodyByTheNegatedCameraOffset) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Row B negates each axis: (0.1, -0.2, -0.75) becomes (-0.1, 0.2, 0.75). Row C shows that the
    // sign is not forced, as a positive z puts the eye below the centre. Row D's 12 is past the
    // limit and E's z is made NaN, so both fall back to 1.6 with a report, while A gets 1.6
    // without one because nothing was asked for.
    const struct {
        const char* text;
        float poison;
        GVec3<float> eye;
        bool reported;
    } cases[] = {
        {"{ .name A .type player }", 0.0f, GVec3<float>(0.0f, 0.0f, 1.6f), false},
        {"{ .name B .type player .cameraoffset [ 0.1 -0.2 -0.75 ] }", 0.0f, GVec3<float>(-0.1f, 0.2f, 0.75f), false},
        {"{ .name C .type player .cameraoffset [ 0. 0. 0.5 ] }", 0.0f, GVec3<float>(0.0f, 0.0f, -0.5f), false},
        {"{ .name D .type player .cameraoffset [ 0. 0. -12. ] }", 0.0f, GVec3<float>(0.0f, 0.0f, 1.6f), true},
        {"{ .name E .type player .cameraoffset [ 0. 0. -1. ] }", nan, GVec3<float>(0.0f, 0.0f, 1.6f), true},
    };
    for (const auto& c : cases) {
        CEntityFactoryProbe::ClearReports(mFactory);
        mInline.push_back(std::make_unique<TextRes>(c.text));
        // NaN marks the row to be poisoned; the zeros of the others mean that the text is used as
        // written. The offset's numbers carry a decimal point so that their cells are floats,
        // which the helper insists on.
        if (std::isnan(c.poison)) {
            Poison(mInline.back()->Root(), {"cameraoffset", "#2"}, c.poison);
        }
        const CEntity player = Keep(mFactory.CreateEntity(mInline.back()->Root()));
        ASSERT_TRUE(player) << c.text;
        const auto* controller = dynamic_cast<const CPlayerController*>(player.GetController());
        ASSERT_NE(controller, nullptr) << c.text;
        EXPECT_FLOAT_EQ(controller->mEyeOffset.x, c.eye.x) << c.text;
        EXPECT_FLOAT_EQ(controller->mEyeOffset.y, c.eye.y) << c.text;
        EXPECT_FLOAT_EQ(controller->mEyeOffset.z, c.eye.z) << c.text;
        EXPECT_EQ(Reported("\"cameraoffset\" out of range"), c.reported) << c.text;
    }
}

TEST(EntityFactoryReferences, OnlyRelativePathsWithoutParentStepsStayInside) {
    // The check works on whole path steps: "a..b/c.obj" passes because the dots are inside a name,
    // while ".." alone, at the start, in the middle or at the end is refused. Backslashes count as
    // separators too, and drive letters and share names are refused as absolute. An empty path is
    // not inside the content either.
    const struct {
        const char* path;
        bool safe;
    } cases[] = {{"models/a.obj", true}, {"a..b/c.obj", true}, {"..", false},         {"../a", false},
                 {"a/../b", false},      {"a/..", false},      {"/abs/a", false},     {"\\\\share\\a", false},
                 {"c:/a", false},        {"a\\..\\b", false},  {"", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(IsSafeContentPath(c.path), c.safe) << c.path;
    }
}

TEST_F(EntityFactory, CharacterVehiclesAreSeparateEntitiesAndDepthIsBounded) {
    // One call makes two entities. The rider is returned and joins the level through Keep; the
    // tank is handed over by the factory itself, under the rider's name with "pickup_" in front.
    const CEntity rider = Create("tank_rider", "Rider");
    ASSERT_TRUE(rider);
    const CEntity tank = mLevel.GetEntities().Find("pickup_Rider");
    ASSERT_TRUE(tank);
    EXPECT_EQ(*tank.GetIntention().GetAction(eActionSetPhysicsMode).Get<uint32_t>(), 0x80000003u);
    // The rider is told which vehicle to board by entity id, and the boarding waits in its
    // intention. So right after creation the vehicle belongs to the tank entity and the rider has
    // none.
    const TPickupVehicleInfo* boarding = rider.GetIntention().GetAction(eActionPickupVehicle).Get<TPickupVehicleInfo>();
    ASSERT_NE(boarding, nullptr);
    EXPECT_EQ(boarding->mVehicleId, tank.GetId());
    EXPECT_EQ(rider.GetState().GetVehicle(), nullptr) << "the rider boards later";
    const CVehicle* carried = SceneVehicle(tank.GetState().GetVehicle());
    ASSERT_NE(carried, nullptr);
    EXPECT_EQ(carried->mTemplateName, TEntityName("tank"));
    EXPECT_EQ(carried->mOwner, tank);
    EXPECT_EQ(carried->mName, TEntityName("pickup_Rider"));

    // A template whose vehicle is itself: creation stops at the bound.
    CEntityFactoryProbe::ClearReports(mFactory);
    EXPECT_TRUE(Create("loop_rider", "L"));
    // Rider and tank are the first two. The outermost "L" counts towards the depth, so with a
    // bound of 4 the chain is L and three carried entities, and the list holds 2 + 4 = 6. The
    // innermost is made without a vehicle of its own.
    EXPECT_EQ(mLevel.mEntities.size(), 2u + CEntityFactory::kMaxCreationDepth);
    EXPECT_TRUE(Reported("templates make vehicles too deep"));

    // A level that takes no extra entity: the vehicle is dropped, nobody boards.
    mLevel.mAdopts = false;
    const size_t before = mLevel.mEntities.size();
    const CEntity walker = Create("tank_rider", "Walker");
    EXPECT_FALSE(walker.GetIntention().HasAction(eActionPickupVehicle));
    // Two more although the level refused one: the fake level records what it is offered before it
    // answers, and Keep then adds the walker.
    EXPECT_EQ(mLevel.mEntities.size(), before + 2);
    // The refused vehicle was offered before the walker was returned, so it is second from the
    // end. The factory has already dropped it, and the fixture's destructor would otherwise delete
    // it a second time.
    mLevel.mEntities.erase(mLevel.mEntities.end() - 2);  // the dropped one
    EXPECT_TRUE(Reported("the level takes no entity made by a template"));
}

TEST_F(EntityFactory, DroppedWeaponsBecomeAPickup) {
    const TEntityName none;
    // Each row is a way of dropping and the slots the pick-up should have afterwards, in slot
    // order. In the second row the pistol, carried in the second primary slot, ends up in the
    // pick-up's first slot; the grenade launcher belongs to the other primary and does not come
    // along.
    const struct {
        const char* name;
        bool onDeath;
        bool knifeFirst;
        const char* expected[eWeaponCount];  // the pick-up's slots
    } cases[] = {
        {"death: the primary and its under-slung", true, false,
         {"rifle", "", "", "grenade_launcher", "", "", "", "", ""}},
        {"death with the knife last: the previous slot", true, true,
         {"pistol", "", "", "", "", "", "", "", ""}},
        {"alive: slots 0, 1, 3 and 8", false, false,
         {"rifle", "pistol", "", "grenade_launcher", "", "", "", "", ""}},
    };
    for (const auto& c : cases) {
        CEntity soldier = Create("soldier", "dropper");
        CEntityState& state = soldier.GetState();
        // Puts a knife in the first slot, then selects the second slot and goes back. The knife is
        // now the current weapon and the pistol's slot the previous one, which is what the drop
        // falls back to on death.
        if (c.knifeFirst) {
            state.SetWeapon(eWeaponPrimary0, mWeapons.CreateWeapon(TEntityName("knife")).Get());
            state.SelectWeapon(eWeaponPrimary1);
            state.SelectWeapon(eWeaponPrimary0);
        }
        // The pistol is emptied beforehand, so a full one in the pick-up can only come from the
        // reload. It shows in the last row, the one that checks the count.
        state.GetWeapon(eWeaponPrimary1)->mLoadedBullets = 0;
        const size_t before = mLevel.mEntities.size();
        const CEntity pickup = mFactory.DropWeapons(soldier, c.onDeath, 77);
        ASSERT_TRUE(pickup) << c.name;
        // The drop adds its pick-up to the level without Keep, so the result is not stored again
        // here; a second entry would have it deleted twice.
        EXPECT_EQ(mLevel.mEntities.size(), before + 1) << "the level adopts it: " << c.name;
        EXPECT_EQ(pickup.GetName(), TEntityName("enemy_pickup_weapon")) << c.name;
        EXPECT_EQ(pickup.GetId(), 77u) << c.name;
        EXPECT_EQ(pickup.GetState().GetAlertness(), eAlertnessAlerted) << c.name;
        EXPECT_TRUE(pickup.GetState().IsVisible()) << c.name;
        // The dropper loses even what the pick-up does not take: on death the pistol and the hand
        // grenade are in neither of the two afterwards.
        for (int32_t slot = 0; slot < eWeaponCount; ++slot) {
            const vdl::dtl::CRefPtr<CWeapon> weapon = SceneWeapon(pickup.GetState().GetWeapon(slot));
            EXPECT_EQ(weapon ? weapon->mName : none, TEntityName(c.expected[slot])) << c.name << " slot " << slot;
            EXPECT_FALSE(state.GetWeapon(slot)) << "the dropper keeps nothing: " << c.name;
        }
        if (!c.onDeath) {
            EXPECT_EQ(pickup.GetState().GetWeapon(eWeaponPrimary1)->mLoadedBullets, 12u) << "reloaded";
        }
    }
    const CEntity unarmed = Create("crate");
    EXPECT_FALSE(mFactory.DropWeapons(unarmed, true, -1)) << "nothing to drop";
    // From here the level records the pick-up but says no, so the factory drops it and returns
    // null.
    mLevel.mAdopts = false;
    const CEntity refused = Create("soldier");
    EXPECT_FALSE(mFactory.DropWeapons(refused, true, -1)) << "the level takes no pick-up";
    // The pick-up was recorded last, after the soldier that Keep added, so taking off the last
    // entry removes the handle of an entity that no longer exists.
    mLevel.mEntities.pop_back();  // the dropped pick-up the level refused
    // The weapons are gone from the soldier even though no pick-up came of it.
    EXPECT_FALSE(refused.GetState().GetWeapon(eWeaponPrimary0));
}

// A dropped weapon lies 0.1 above the floor found below it, its x axis
// along the floor normal; over a hole it keeps its height and turn; with the
// level removing dropped weapons the pick-up asks to go at once.
TEST_F(EntityFactory, DroppedWeaponLiesOnTheFloorOrGoesAtOnce) {
    // A level whose ray answers are made up. It stores the ray it is asked for, so that the test
    // can check the question as well as what is done with the answer.
    struct FloorLevel : Level {
        FloorLevel() {
            mStandInRays.mTrace = [this](const TTraceRayParameters& params, TTraceRayResults& out) {
                mOrigin = params.origin;
                mRay = params.ray;
                out.hit = mFloor;
                // The fraction and the point disagree on purpose of the check: with a ray of 100
                // the fraction would mean 50 below the origin, the point says 100 * 0.03 = 3. The
                // expected height uses 3, so the pose has to come from the point.
                out.fraction = 0.5f;
                out.point = params.origin + params.ray * 0.03f;
                out.normal = GVec3<float>(0.0f, 0.0f, 1.0f);
                return true;
            };
        }
        bool GetRemoveDroppedWeapons() const override { return mRemove; }
        bool mFloor = true;
        bool mRemove = false;
        mutable GVec3<float> mOrigin;
        mutable GVec3<float> mRay;
    } level;
    mFactory.SetLevel(&level);
    // On a floor with its normal along +z the pick-up's x axis ends up on the normal's line,
    // pointing down. Without a floor the dropper's turn is kept, so x stays (1, 0, 0). Removal
    // does not change the pose, it only adds the destroy action.
    const struct {
        const char* name;
        bool floor;
        bool remove;
        GVec3<float> xAxis;
    } cases[] = {
        {"on the floor, x along the normal", true, false, {0.0f, 0.0f, -1.0f}},
        {"over a hole", false, false, {1.0f, 0.0f, 0.0f}},
        {"removed at the end of the tick", true, true, {0.0f, 0.0f, -1.0f}},
    };
    for (const auto& c : cases) {
        level.mFloor = c.floor;
        level.mRemove = c.remove;
        CEntity soldier = Keep(mFactory.CreateEntity("dropper", "soldier",
                                                     GPosQuat<float>(GVec3<float>(1.0f, 2.0f, 5.0f),
                                                                     vdl::numeric::TQuaternion<float>::Identity()),
                                                     nullptr));
        ASSERT_TRUE(soldier) << c.name;
        // Sets the physics pose outright, so the drop point is exactly z = 5 whatever creation
        // added for the soldier's shape. The trace must then start at 5 + 1 = 6.
        soldier.GetState().SetPhyPosQuat(GPosQuat<float>(GVec3<float>(1.0f, 2.0f, 5.0f), vdl::numeric::TQuaternion<float>::Identity()));
        const CEntity pickup = mFactory.DropWeapons(soldier, true, -1);
        ASSERT_TRUE(pickup) << c.name;
        EXPECT_FLOAT_EQ(level.mOrigin.z, 6.0f) << "from 1 above the drop point: " << c.name;
        EXPECT_FLOAT_EQ(level.mRay.z, -100.0f) << c.name;
        // The trace's floor lies 3 below its origin.
        const GPosQuat<float>& pose = pickup.GetImpl()->mInitialPosQuat;
        // With a floor the height is 6 - 3 + 0.1 = 3.1; over a hole it stays at the drop point's
        // 5.
        EXPECT_NEAR(pose.mPos.z, c.floor ? 6.0f - 3.0f + 0.1f : 5.0f, 1e-5f) << c.name;
        const GVec3<float> x = pose.mQuat.Rotate(GVec3<float>(1.0f, 0.0f, 0.0f));
        EXPECT_NEAR(x.x, c.xAxis.x, 1e-5f) << c.name;
        EXPECT_NEAR(x.z, c.xAxis.z, 1e-5f) << c.name;
        EXPECT_EQ(pickup.GetIntention().HasAction(eActionDestroy), c.remove) << c.name;
    }
    // The pick-ups were adopted by this local level and the fixture does not know them, so they
    // are deleted here. The soldiers went through Keep into the fixture's list and are left to its
    // destructor.
    for (CEntity& entity : level.mEntities) {
        entity.Delete();
    }
    level.mEntities.clear();
    mFactory.SetLevel(&mLevel);
}

TEST_F(EntityFactory, VehiclesLoadTheirAncestorsFirstThenTheirOwnKeys) {
    // Ancestors are read before the node's own keys, so the nearest value wins. In the first row
    // base sets life to 500 and the node then sets 80, while the speed of 1 comes from heavy,
    // which base inherits from. The distance 30 is expected as 30 * 30 = 900, the default 5 as 25.
    // An unknown name, "nowhere", still gives a vehicle, with default values and the entity's
    // name.
    const struct {
        const char* text;
        bool vehicle;
        const char* name;
        float life;
        float maxSpeed;
        bool isStatic;
        const char* gunner;
        float lodDistance;
    } cases[] = {
        // base's life, heavy's speed, then the node's own keys.
        {"{ .name J .type thing .vehicle { .inherits base .life 80 .static true .gunner_node gun .mesh_low_distance 30 } }",
         true, "J", 80, 1, true, "gun", 900},
        // A named template: the vehicle takes its name and its definition;
        // Init squares the low-detail distance (default 5).
        {"{ .name T .type thing .vehicle heavy }", true, "heavy", 500, 1, false, "", 25},
        {"{ .name A .type thing .vehicle { .max_speed 3 } }", true, "A", 100, 3, false, "", 25},
        {"{ .name N .type thing .vehicle nowhere }", true, "N", 100, 0.25f, false, "", 25},
        {"{ .name P .type thing }", false, "", 0, 0, false, "", 0},
    };
    for (const auto& c : cases) {
        const CEntity entity = CreateInline(c.text);
        ASSERT_TRUE(entity) << c.text;
        const CVehicle* vehicle = SceneVehicle(entity.GetState().GetVehicle());
        // Expects a vehicle exactly when the node has a "vehicle" key; the row without one has
        // nothing more to compare.
        ASSERT_EQ(vehicle != nullptr, c.vehicle) << c.text;
        if (!c.vehicle) {
            continue;
        }
        EXPECT_TRUE(vehicle->mInitialised) << c.text;
        EXPECT_EQ(vehicle->mName, TEntityName(c.name)) << c.text;
        EXPECT_FLOAT_EQ(vehicle->mLife, c.life) << c.text;
        EXPECT_FLOAT_EQ(vehicle->mMaxSpeed, c.maxSpeed) << c.text;
        EXPECT_EQ(vehicle->mStatic, c.isStatic) << c.text;
        EXPECT_EQ(vehicle->mGunnerNode, TEntityName(c.gunner)) << c.text;
        EXPECT_FLOAT_EQ(vehicle->mLODDistance, c.lodDistance) << c.text;
    }
    // The vehicle must also learn where its entity was placed, so the node's position has to be
    // read before the vehicle is set up.
    const CEntity placed = CreateInline("{ .name Q .type thing .position [ 4 5 6 ] .vehicle { .life 1 } }");
    ASSERT_NE(placed.GetState().GetVehicle(), nullptr);
    EXPECT_EQ(SceneVehicle(placed.GetState().GetVehicle())->mInitialPose.mPos, GVec3<float>(4.0f, 5.0f, 6.0f));
}

TEST_F(EntityFactory, EntitiesTakeTheLevelsAmbientColour) {
    // The four values differ from the fixture's grey, so a colour left over from the default would
    // be noticed.
    mLevel.mAmbient = vdl::gal::TColor(0.25f, 0.5f, 0.75f, 1.0f);
    // One node has visuals and the other has none: the colour must be taken even when there is no
    // mesh section to read.
    for (const char* text : {"{ .name V .type thing .visuals { .mesh_low_range 3 } }", "{ .name W .type thing }"}) {
        const CEntity entity = CreateInline(text);
        ASSERT_TRUE(entity) << text;
        EXPECT_EQ(CEntityStateProbe(entity.GetState()).GetAmbientColor(), mLevel.mAmbient) << text;
    }
}

TEST_F(EntityFactory, VehicleInheritanceIsCollectedAndCyclesCut) {
    // tank inherits heavy, heavy base, base heavy again: the cycle ends there.
    Create("tank");
    // The farthest ancestor stands first, the order in which the definitions are read, so that
    // heavy's keys override base's. "heavy" appears once: its second appearance, through base,
    // ends the chain.
    const std::vector<TEntityName> expected = {"base", "heavy"};
    EXPECT_EQ(CEntityFactoryProbe(mFactory).GetLastVehicleChain(), expected);
}

}  // namespace

namespace {

// Shapes in real physics worlds: made disabled, placed with the distance to
// the floor, carrying the entity, and gone with it.
TEST_F(EntityFactory, ShapesAreMadeInTheLevelsWorldsAndGoWithTheEntity) {
    // Declared before the level and the entities, so the physics worlds are still there when
    // everything that refers to them has gone.
    gr4test::ScopedPhysics physics;
    struct WorldLevel : Level {
        explicit WorldLevel(const gr4test::ScopedPhysics& p) : mPhysics(p.mPhysics), mLogic(p.mLogic) {}
        vdl::phyUniverse GetEntityPhyWorld() const override { return mPhysics; }
        vdl::phyUniverse GetEntityLogicWorld() const override { return mLogic; }
        vdl::phyUniverse mPhysics;
        vdl::phyUniverse mLogic;
    } level(physics);
    ASSERT_TRUE(level.mPhysics.IsOk() && level.mLogic.IsOk());
    mFactory.SetLevel(&level);
    GPosQuat<float> pose;
    pose.mPos = GVec3<float>(1.0f, 2.0f, 0.0f);
    // A quarter turn about z, (0, 0, sin 45°, cos 45°), so that the heading expected below is half
    // of pi. It is not the identity, which would hide whether the facing reaches the shape.
    pose.mQuat = vdl::numeric::TQuaternion<float>(0.0f, 0.0f, 0.70710677f, 0.70710677f);  // facing turned
    // These two do not go through Keep, because the test deletes them itself to see the worlds
    // emptied; the fixture's destructor would delete them again.
    CEntity soldier = mFactory.CreateEntity("s", "soldier", pose, nullptr);
    CEntity player = mFactory.CreateEntity("p", "player", pose, nullptr);
    ASSERT_TRUE(soldier && player);
    const CEntityState& state = soldier.GetState();
    vdl::phy::CGeom* geom = state.GetPhyGeom();
    vdl::phy::CGeom* target = state.GetTargetVolume();
    ASSERT_NE(geom, nullptr);
    ASSERT_NE(target, nullptr);
    // Both shapes start switched off, so a fresh entity neither collides nor can be hit until its
    // physics mode has been carried out.
    EXPECT_FALSE(geom->IsEnabled());
    EXPECT_FALSE(target->IsEnabled());
    EXPECT_EQ(geom->mCOP.mIntersectionClass, 0u);
    EXPECT_EQ(target->mCOP.mIntersectionClass, 64u);
    EXPECT_EQ(geom->mCOP.mIntersectionReportType, 0xFFFFFFFFu);
    const auto* user = static_cast<const TPhyUserData*>(geom->mUserData);
    // The shape leads back to its entity through this data: the kind says what the pointer refers
    // to and has to match before the pointer is used.
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->mKind, TPhyUserData::eEntity);
    EXPECT_EQ(user->mObject, soldier.GetImpl());
    EXPECT_FLOAT_EQ(geom->mPose.mPos.z, 0.4f + 0.6f) << "raised by the distance to the floor";
    // The shape's rotation is a quarter turn about x, the same for any entity with a capsule. None
    // of the facing is in it, hence z = 0; the facing would be lost if it were not kept apart as
    // the heading.
    EXPECT_FLOAT_EQ(geom->mPose.mQuat.x, 0.70710677f) << "the capsule stands upright whatever the facing";
    EXPECT_FLOAT_EQ(geom->mPose.mQuat.z, 0.0f);
    EXPECT_NEAR(state.GetHeading(), 1.5707964f, 1e-5f) << "the facing is kept as the heading";
    // The bit is set on the player's shape and clear on the soldier's.
    EXPECT_EQ(player.GetState().GetPhyGeom()->mFlags & 4, 4);
    EXPECT_EQ(geom->mFlags & 4, 0);

    // The physics mode turns the shapes on.
    soldier.GetIntention().AddAction(eActionSetPhysicsMode).mPayload = 1u;
    soldier.GetImpl()->UpdatePhysics();
    EXPECT_TRUE(geom->IsEnabled());
    EXPECT_TRUE(target->IsEnabled());

    soldier.Delete();
    player.Delete();
    // The soldier's and the player's shapes were the only ones in these worlds, so a first shape
    // found now would be one that deletion left behind, with a pointer to a deleted entity.
    EXPECT_FALSE(level.mPhysics.GetFirstGeom().IsOk()) << "no shape outlives its entity";
    EXPECT_FALSE(level.mLogic.GetFirstGeom().IsOk());
    mFactory.SetLevel(&mLevel);
}

// A soldier on foot whose behaviour walks from area to area (follow_path) or
// fights and reloads from the cover he stands in (shoot, reload) learns his
// areas from a logic volume: every packaged ally and enemy template with
// such a behaviour has "logic", but those who ride from the start, whose
// volume stays where they boarded.
TEST(EntityFactoryPackage, EverySoldierWhoseBehaviourReadsItsAreasKnowsThem) {
    // Works on the packaged tables as data and makes no entity, so it needs neither a level nor
    // the AI library.
    gr4test::PackageResources package;
    ASSERT_TRUE(package.Mounted());
    const vdl::res::CResLock behaviours = package.Root("data/ai_table.bin");
    const vdl::res::CResLock templates = package.Root("data/enemy_table.bin");
    ASSERT_TRUE(behaviours.IsOk() && templates.IsOk());
    // Follows a behaviour name through the AI table to its file and looks for a state of one of
    // the three types. One such state is enough.
    auto readsAreas = [&](const vdl::res::CResLock& name) {
        // A template may lack the key, most of all "behaviour_2"; a cell that is no name simply
        // means that no areas are read.
        if (name.Type() != vdl::res::eId) return false;
        const vdl::res::CResLock file = behaviours(name.AsStrId(TEntityName()));
        const std::string path = file.Type() == vdl::res::eFile ? file.AsFile(vdl::resFileId()).GetFullNameNoCopy() : "";
        const vdl::res::CResLock states = package.Root(path.c_str())(TEntityName("states"));
        for (uint32_t i = 0; i < states.Size(); ++i) {
            const TEntityName type = states.DictVal(i)(TEntityName("type")).AsStrId(TEntityName());
            if (type == TEntityName("follow_path") || type == TEntityName("shoot") || type == TEntityName("reload")) {
                return true;
            }
        }
        return false;
    };
    uint32_t soldiers = 0;
    for (uint32_t i = 0; i < templates.Size(); ++i) {
        const vdl::res::CResLock entry = templates.DictVal(i);
        const std::string name = templates.DictKey(i).AsStrId(TEntityName()).GetText();
        // Those who ride from the start are left out by their "vehicle" key before their behaviour
        // is looked at.
        if (entry(TEntityName("vehicle")).IsOk()) continue;
        if (!readsAreas(entry(TEntityName("behaviour"))) && !readsAreas(entry(TEntityName("behaviour_2")))) continue;
        ++soldiers;
        EXPECT_TRUE(entry(TEntityName("logic")).IsOk()) << name << ": its behaviour reads its areas, it has no \"logic\"";
    }
    // Guards against a test that passes because it looked at nothing: if the names, files or state
    // types stopped matching, the loop would skip every template and complain about none.
    EXPECT_GE(soldiers, 10u) << "the arena's soldier and the campaign's";
}

// The packaged tables make the arena's entities.
TEST(EntityFactoryPackage, PackagedTablesMakeTheArenaEntities) {
    gr4test::PackageResources package;
    ASSERT_TRUE(package.Mounted());
    CAILibrary& library = CSingleton<CAILibrary>::Get();
    // Comes before the entities, because an AI controller needs its behaviour loaded when it is
    // made.
    ASSERT_TRUE(library.Load(package.Root("data/ai_table.bin"), package.Resources()));
    CWeaponLibrary weapons(false);
    weapons.Load(package.Root("data/weapons_table.bin"), nullptr, package.Resources());
    // 2 + 11 + 10 + 2 = 25. The count and the indexes below pin the table's order.
    ASSERT_EQ(weapons.GetTemplateCount(), 25u) << "the included file's two, then the table's own eleven, the "
                                                  "campaign's ten and the match's two appended";
    // A match names its chosen weapons by these indexes, so a template put in the middle of the
    // table would shift the later ones and hand players other weapons. New templates belong at the
    // end.
    EXPECT_EQ(weapons.GetWeaponTemplateIndex(TEntityName("pistol")), 0);
    EXPECT_EQ(weapons.GetWeaponTemplateIndex(TEntityName("touch")), 2);
    EXPECT_EQ(weapons.GetWeaponTemplateIndex(TEntityName("KNIFE")), 6);
    EXPECT_EQ(weapons.GetWeaponTemplateIndex(TEntityName("grenade_launcher")), 7) << "appended after the knife";
    EXPECT_EQ(weapons.GetWeaponTemplateIndex(TEntityName("rocket_launcher")), 8);
    EXPECT_EQ(weapons.GetWeaponTemplateIndex(TEntityName("sniper_rifle")), 9) << "appended after the launchers";
    EXPECT_EQ(weapons.GetWeaponTemplateIndex(TEntityName("grenade_shell_blast")), 10) << "the launchers' blasts after it";
    EXPECT_EQ(weapons.GetWeaponTemplateIndex(TEntityName("rocket_blast")), 11);
    EXPECT_EQ(weapons.GetWeaponTemplateIndex(TEntityName("tank_cannon")), 13) << "the campaign's after the arena's";
    EXPECT_EQ(weapons.GetWeaponTemplateIndex(TEntityName("air_strike")), 22);
    EXPECT_EQ(weapons.GetWeaponTemplateIndex(TEntityName("handgrenade_mp")), 23);
    EXPECT_EQ(weapons.GetWeaponTemplateIndex(TEntityName("knife_mp")), 24);
    EXPECT_TRUE(weapons.IsAMultiplayerWeapon(0));
    FakeEntityLevel level;
    CHUDResources resources;
    CHUD hud(resources);
    {
        // The factory lives in a block of its own and goes before the level, the HUD and the
        // weapons it points to.
        CEntityFactory factory;
        factory.SetWeaponTable(&weapons);
        factory.SetLevel(&level);
        factory.SetHud(&hud);
        factory.SetTemplateTable(eEntityClassEnemy, package.Root("data/enemy_table.bin"));
        factory.SetTemplateTable(eEntityClassVehicle, package.Root("data/vehicle_table.bin"));
        CEntity player = factory.CreateEntity("hero", "player", GPosQuat<float>(), nullptr);
        CEntity soldier = factory.CreateEntity("grunt1", "soldier", GPosQuat<float>(), nullptr);
        CEntity pickup = factory.CreateEntity("gun", "pickup_weapon", GPosQuat<float>(), nullptr);
        CEntity barrel = factory.CreateEntity("barrel1", "barrel", GPosQuat<float>(), nullptr);
        CEntity grenades = factory.CreateEntity("nades", "pickup_grenade", GPosQuat<float>(), nullptr);
        ASSERT_TRUE(player && soldier && pickup && barrel && grenades);
        // The packaged vehicle is called "tank_01", so the bare name finds nothing and gives null.
        EXPECT_FALSE(factory.CreateEntity("x", "tank", GPosQuat<float>(), nullptr));
        EXPECT_EQ(player.GetType(), eEntityPlayer);
        EXPECT_EQ(player.GetState().GetWeapon(eWeaponSecondary)->mName, TEntityName("knife"));
        // The players' eyes stand at a soldier's eyes, 1.65 above the floor
        // (the body's centre above it plus the controller's eye offset), the
        // 1.8 m soldiers' heads level with them and the 2 m walls above.
        CEntity matchPlayer = factory.CreateEntity("me", "player_mp", GPosQuat<float>(), nullptr);
        ASSERT_TRUE(matchPlayer);
        for (const CEntity* e : {&player, &matchPlayer}) {
            const auto* controller = dynamic_cast<const CPlayerController*>(e->GetController());
            ASSERT_NE(controller, nullptr) << e->GetTemplateName().GetText();
            // The centre's distance to the floor and the eye offset are tied together: a change to
            // the player's radius or height in the table needs the opposite change in its camera
            // offset, or the eye leaves 1.65.
            EXPECT_NEAR(e->GetState().GetPhy2Floor() + controller->mEyeOffset.z, 1.65f, 1e-5f)
                << e->GetTemplateName().GetText();
            EXPECT_EQ(controller->mEyeOffset.x, 0.0f);
            EXPECT_EQ(controller->mEyeOffset.y, 0.0f);
        }
        matchPlayer.Delete();
        // In a match the player holds the match's own knife and hand grenades.
        level.mMultiplayer = true;
        // Default weapons hold -1 for both choices, so the primaries stay the template's. The
        // match's hand grenade is given all the same, and the knife follows from the level's mode
        // set just before.
        CEntity inMatch = factory.CreatePlayerEntity("me", "player_mp", GPosQuat<float>(), TPlayerWeapons());
        ASSERT_TRUE(inMatch);
        for (const auto& held : {std::make_pair(eWeaponSecondary, "knife_mp"),
                                 std::make_pair(eWeaponHandGrenade, "handgrenade_mp")}) {
            const vdl::dtl::CRefPtr<CWeapon> weapon = SceneWeapon(inMatch.GetState().GetWeapon(held.first));
            ASSERT_TRUE(weapon) << held.second;
            EXPECT_EQ(weapon->mName, TEntityName(held.second));
        }
        inMatch.Delete();
        // Back to the campaign's mode, so that nothing made further down is affected by the match.
        level.mMultiplayer = false;
        EXPECT_EQ(soldier.GetType(), eEntityEnemy);
        ASSERT_NE(soldier.GetController(), nullptr);
        EXPECT_EQ(soldier.GetController()->GetType(), eControllerAI);
        const CWeapon* rifle = SceneWeapon(soldier.GetState().GetCurrentWeapon());
        ASSERT_NE(rifle, nullptr);
        EXPECT_EQ(rifle->mClass, eWeaponClassAssault);
        EXPECT_EQ(rifle->mLoadedBullets, 30u);
        EXPECT_EQ(rifle->mSpareBullets, 90u);
        EXPECT_EQ(soldier.GetState().GetWeapon(eWeaponHandGrenade)->mClass, eWeaponClassGrenade);
        // Radius plus half the height, as for the capsule in the small table, with a packaged
        // height of 1.0.
        EXPECT_FLOAT_EQ(soldier.GetState().GetPhy2Floor(), 0.4f + 0.5f);
        EXPECT_EQ(pickup.GetType(), eEntityPickupItem);
        ASSERT_EQ(CEntityImplProbe(*pickup.GetImpl()).GetPuppeteerCount(), 1u);
        EXPECT_EQ(pickup.GetImpl()->mPuppeteers[0]->GetType(), ePuppeteerItem);
        EXPECT_EQ(barrel.GetType(), eEntityExplosive);
        ASSERT_EQ(CEntityImplProbe(*barrel.GetImpl()).GetPuppeteerCount(), 1u);
        EXPECT_EQ(barrel.GetImpl()->mPuppeteers[0]->GetType(), ePuppeteerExplosive);
        ASSERT_NE(barrel.GetState().GetWeapon(eWeaponPrimary0), nullptr) << "the barrel's charge";
        EXPECT_EQ(barrel.GetState().GetWeapon(eWeaponPrimary0)->mClass, eWeaponClassExplosion);
        ASSERT_NE(grenades.GetState().GetWeapon(eWeaponPrimary0), nullptr);
        EXPECT_FLOAT_EQ(SceneWeapon(grenades.GetState().GetWeapon(eWeaponPrimary0))->mFuseTime, 3.0f);
        // The fuse left equals the full fuse time: a grenade lying in a pick-up has not begun to
        // burn.
        EXPECT_FLOAT_EQ(SceneWeapon(grenades.GetState().GetWeapon(eWeaponPrimary0))->mFuseLeft, 3.0f);
        // The vehicle table's templates make vehicle entities: pick-up items
        // that carry their vehicle.
        CEntity tank = factory.CreateEntity("tank", "tank_01", GPosQuat<float>(), nullptr);
        CEntity gun = factory.CreateEntity("vehicle_static_gun", "static_gun", GPosQuat<float>(), nullptr);
        ASSERT_TRUE(tank && gun);
        for (const CEntity* e : {&tank, &gun}) {
            EXPECT_EQ(e->GetType(), eEntityPickupItem) << e->GetTemplateName().GetText();
            const CVehicle* vehicle = SceneVehicle(e->GetState().GetVehicle());
            ASSERT_NE(vehicle, nullptr) << e->GetTemplateName().GetText();
            // The vehicle's owner is the very entity that carries it, compared by the object
            // behind the handles.
            EXPECT_EQ(vehicle->mOwner.GetImpl(), e->GetImpl()) << "the entity stands for its vehicle";
        }
        const CVehicle& tankVehicle = *SceneVehicle(tank.GetState().GetVehicle());
        EXPECT_FALSE(tankVehicle.mStatic);
        EXPECT_TRUE(tankVehicle.mShield);
        EXPECT_FLOAT_EQ(tankVehicle.mLife, 400.0f);
        EXPECT_TRUE(SceneVehicle(gun.GetState().GetVehicle())->mStatic);
        // Nothing in the packaged tables is refused or corrected. The list also covers the failed
        // request for "tank", so asking for an unknown template returns null without a report
        // here.
        EXPECT_TRUE(CEntityFactoryProbe(factory).GetReports().empty());
        // These entities were returned to the test and never given to the level, so the test
        // deletes them, while the factory's surroundings still exist.
        tank.Delete();
        gun.Delete();
        for (CEntity* e : {&player, &soldier, &pickup, &barrel, &grenades}) {
            e->Delete();
        }
    }
    // The library is a singleton, and the packaged behaviours would otherwise still be in it for
    // the next test.
    CAILibraryProbe::Clear(library);
}

}  // namespace
