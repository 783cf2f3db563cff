// One logic tick of the weapons of 100 armed entities: each weapon's
// cool-down (firing counters and heat), with a third of them firing every
// eighth tick so that heat rises, waits its delay and cools again.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "scene/CWeapon.h"
#include "dtl/CRefPtr.h"

namespace {

constexpr uint32_t kArmed = 100;

void BM_WeaponCoolDown100Armed(benchmark::State& state) {
    std::vector<vdl::GR4::CWeapon> weapons(kArmed);
    for (uint32_t i = 0; i < kArmed; ++i) {
        vdl::GR4::CWeapon& weapon = weapons[i];
        weapon.mFireInterval = 3;
        if (i % 2 == 0) {
            weapon.mHeatIncrement = 12;
            weapon.mHeatLimit = 100;
            weapon.mHeatDecrement = 1;
        }
    }
    uint32_t tick = 0;
    for (auto _ : state) {
        ++tick;
        for (uint32_t i = 0; i < kArmed; ++i) {
            vdl::GR4::CWeapon& weapon = weapons[i];
            if (i % 3 == tick % 3 && tick % 8 == 0 && weapon.CanFire()) weapon.Shoot();
            weapon.CoolDown(false);
        }
        benchmark::DoNotOptimize(weapons.data());
    }
}
BENCHMARK(BM_WeaponCoolDown100Armed);

}  // namespace

BENCHMARK_MAIN();
