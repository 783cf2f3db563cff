// Stats provider registry: the documented cases, and random sequences of
// registrations and unregistrations checked against a vector model of the
// names it holds and the provider each name stores.
#include "VdlExt/gui/IStatsProvider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using vdl::gui::IStatsProvider;
using TStr = IStatsProvider::TStr;

// Stub provider with fixed answers; the tests compare the addresses of these objects, not what
// they return.
class Rows : public IStatsProvider {
public:
    uint32_t GetStatCount() override { return 0; }
    const char* GetStatText(uint32_t) override { return ""; }
    int32_t GetTimeStamp() override { return 0; }
};

const char* const kNames[] = {"achievements_sp", "achievements_mp", "objectives", "other"};

// The registry outlives a single test, so TearDown unregisters each name in kNames and then
// expects zero names. A test that registers a name outside kNames has to remove it itself.
class StatsProviders : public testing::Test {
protected:
    void TearDown() override {
        for (const char* name : kNames) vdl::gui::UnregisterStatsProvider(TStr(name));
        EXPECT_EQ(vdl::gui::StatsProviderNameCount(), 0u);
    }
};

}  // namespace

TEST_F(StatsProviders, ReplaceKeepsOldAndUnregisterHandsBack) {
    Rows a, b;
    vdl::gui::RegisterStatsProvider(TStr("objectives"), &a);
    vdl::gui::RegisterStatsProvider(TStr("objectives"), &b);
    EXPECT_EQ(vdl::gui::FindStatsProvider(TStr("objectives")), &b);
    EXPECT_EQ(vdl::gui::UnregisterStatsProvider(TStr("objectives")), &b);
    EXPECT_EQ(vdl::gui::StatsProviderNameCount(), 0u) << "no name holds a provider: registry freed";
    // A lookup of an unknown name enters it with no provider.
    EXPECT_EQ(vdl::gui::FindStatsProvider(TStr("other")), nullptr);
    EXPECT_EQ(vdl::gui::StatsProviderNameCount(), 1u);
    // Unregistering an unknown name returns null, and it also empties the registry when no
    // remaining name holds a provider. Here "other" was entered with null by the lookup, so the
    // count drops from 1 to 0.
    EXPECT_EQ(vdl::gui::UnregisterStatsProvider(TStr("missing")), nullptr);
    EXPECT_EQ(vdl::gui::StatsProviderNameCount(), 0u);
}

TEST_F(StatsProviders, RandomSequencesMatchVectorModel) {
    std::vector<Rows> providers(5);
    // The fixed seed repeats the same sequence on each run, so the step number printed on failure
    // can be reached again.
    std::mt19937 random(34);
    std::vector<std::pair<std::string, IStatsProvider*>> model;
    // Mirrors the registry's lookup: a missing name is entered with null. The returned reference
    // points into the vector, so it lasts until the next insertion or clear.
    auto slot = [&](const std::string& name) -> IStatsProvider*& {
        auto found = std::find_if(model.begin(), model.end(), [&](const auto& e) { return e.first == name; });
        if (found != model.end()) return found->second;
        model.emplace_back(name, nullptr);
        return model.back().second;
    };
    for (int step = 0; step < 4000; ++step) {
        const std::string name = kNames[random() % 4];
        switch (random() % 3) {
        case 0: {
            IStatsProvider* provider = &providers[random() % providers.size()];
            vdl::gui::RegisterStatsProvider(TStr(name.c_str()), provider);
            slot(name) = provider;
            break;
        }
        case 1: {
            IStatsProvider*& stored = slot(name);
            IStatsProvider* expected = stored;
            stored = nullptr;
            // The expected pointer was copied out above because clear() ends the life of what the
            // reference names. With {objectives: p, other: null}, unregistering objectives leaves
            // two nulls, so both entries go and the size becomes 0.
            if (std::none_of(model.begin(), model.end(), [](const auto& e) { return e.second != nullptr; })) model.clear();
            ASSERT_EQ(vdl::gui::UnregisterStatsProvider(TStr(name.c_str())), expected) << "step " << step;
            break;
        }
        default:
            ASSERT_EQ(vdl::gui::FindStatsProvider(TStr(name.c_str())), slot(name)) << "step " << step;
        }
        ASSERT_EQ(vdl::gui::StatsProviderNameCount(), model.size()) << "step " << step;
    }
}
