// One script update of 1,000 active waits of mixed kinds on a small level
// (the player, the ally, eight enemies in two stages, a trigger, a cover, a
// C4 area and a patrol area), none of which completes: every test runs in
// full each tick.
#include <benchmark/benchmark.h>

#include <string>

#include "level/CLevelImpl.h"
#include "logic/CLogicMap.h"
#include "scene/script/CScriptMgr.h"
#include "LevelBenchSupport.h"
#include "krt/streams/Streams.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"
#include "tests/TestProbes.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;

// The quaternion (0, 0, 0, 1) is the identity, so each stage and area placed through this helper
// is only moved, never turned.
GPosQuat<float> At(float x, float y, float z) {
    return GPosQuat<float>(GVec3<float>(x, y, z), numeric::TQuaternion<float>(0, 0, 0, 1));
}

// Builds one entity record in the level's text format. The z coordinate is fixed at 0, and
// std::to_string writes the others with six decimals, so 2.0f becomes "2.000000". The names given
// here are the ones the waits refer to (e0 to e7), so renaming an entity means changing kWaits as
// well.
std::string Character(const std::string& name, const char* type, float x, float y) {
    return "{ .name " + name + " .type " + type + " .position <" + std::to_string(x) + " " + std::to_string(y) +
           " 0.> .geometry { .radius 0.3 .height 1.8 } }";
}

// The waits, taken in turn; none holds on the bench level.
const char* const kWaits[] = {
    ".type wait_timer .time 1000",
    ".type wait_player_trigger .trigger gate",
    ".type wait_player_trigger .trigger gate .inside true",
    ".type wait_player_in_cover .name nook",
    ".type wait_stage_alerted .stages [ 1 2 ]",
    ".type wait_no_stage_alerted .stages [ 1 2 ]",
    ".type wait_entities_killed .entities [ e0 e1 e2 e3 ]",
    ".type wait_entities_killed .entities [ e4 e5 ] .weapon [ rocket ]",
    ".type wait_player_in_vehicle",
    ".type wait_player_weapon_fired .weapon rifle",
    ".type wait_control_used .control fire",
    ".type wait_control_used .control lookat .time 1000",
    ".type wait_c4_area_state .name charge .state exploded",
    ".type wait_near_entity .name e7 .distance 0.5",
    ".type wait_enemy_in_area .name yard .entity ANY",
    ".type wait_enemy_in_area .name yard .entity e3",
};

void BM_ScriptUpdate1000Waits(benchmark::State& state) {
    CLevelBench bench;
    std::string level = "{ .entities [ { .name me .type player .position <0. 0. 0.> } " +
                        Character("buddy", "ally", 2.0f, 0.0f);
    // e0 to e7 stand at x = 1 to 8 on the line y = 3. With the player at the origin, e7 is about
    // 8.5 away, far outside the 0.5 that its wait_near_entity asks for.
    for (int i = 0; i < 8; ++i) level += Character("e" + std::to_string(i), "enemy", 1.0f + float(i), 3.0f);
    level += " ] }";
    res::CUnmanagedRes levelRes;
    CLevelImpl world(CLevel::TStr("bench"));
    if (!bench.LoadLevel(state, level, levelRes, world)) return;
    // The stage numbers 1 and 2 are the ones listed in the .stages of the alert waits.
    world.GetStages().Map().AddStage(1, At(0, 0, 0), GVec3<float>(4.9f, 5.0f, 5.0f));
    world.GetStages().Map().AddStage(2, At(10, 0, 0), GVec3<float>(4.9f, 5.0f, 5.0f));
    CLogicMap& map = world.GetLogicMap();
    // The four area names must match the .trigger and .name values in kWaits. They are added
    // before the script starts, so the waits have their areas from the first update.
    map.AddArea(AREA_TRIGGER, TLogicStr("gate"), At(0, 8, 1), GVec3<float>(1, 1, 1));
    map.AddArea(AREA_COVER, TLogicStr("nook"), At(3, 0, 0.5f), GVec3<float>(0.5f, 0.5f, 0.5f));
    map.AddArea(AREA_C4, TLogicStr("charge"), At(-3, 0, 0.5f), GVec3<float>(0.5f, 0.5f, 0.5f));
    map.AddArea(AREA_PATROL, TLogicStr("yard"), At(0, 3, 1), GVec3<float>(2, 2, 1));

    std::string script = "{ .actions {";
    const size_t kinds = sizeof(kWaits) / sizeof(kWaits[0]);
    // The index makes each action name unique, while the modulo cycles through the 16 kinds. As
    // 1000 = 62 * 16 + 8, the first eight kinds appear 63 times and the other eight 62 times.
    for (size_t i = 0; i < 1000; ++i) script += " .w" + std::to_string(i) + " { " + kWaits[i % kinds] + " }";
    script += " } }";
    res::CUnmanagedRes scriptRes;
    krt::CMemInputStream stream(script.data(), unsigned(script.size()));
    if (!res::CTextParser::Load(&stream, scriptRes, nullptr)) {
        state.SkipWithError("the script text does not parse");
        // Once the level has loaded, each way out calls End() first. The resources are declared
        // around world, and scriptRes is destroyed before it, so the level is ended while both
        // still exist.
        world.End();
        return;
    }
    CScriptMgr& scripts = world.GetScriptMgr();
    // The script is looked up only after Init succeeds. The count then guards the workload: a wait
    // that was rejected, or that completed at once, would leave fewer than 1,000 and make the
    // timing mean something else.
    if (!scripts.Init(&CLevelImplProbe(world).GetScriptHost(), res::CResLock(&scriptRes)) ||
        scripts.GetScript(scripts.GetMainScript())->active.size() != 1000) {
        state.SkipWithError("the 1,000 waits are not all active");
        world.End();
        return;
    }
    for (auto _ : state) {
        scripts.Update();
    }
    // Read after the last update: a value below 1000 shows that some waits completed during the
    // run and that the later ticks were cheaper.
    state.counters["active"] = double(scripts.GetScript(scripts.GetMainScript())->active.size());
    world.End();
}
BENCHMARK(BM_ScriptUpdate1000Waits)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
