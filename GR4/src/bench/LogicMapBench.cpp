// The logic map's searches against Boost.Graph on the same graphs: the ally
// A* (linked open list over the anchor distances) against astar_search, the
// cover distance table for 340 covers against Floyd-Warshall, and one
// per-tick update of a map of 1,024 areas.
#include <benchmark/benchmark.h>

// Boost.Graph's edge iterators trip GCC's maybe-uninitialized analysis at
// -O2 (an optional inside the iterator); the anchors are Boost's own code.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>
#include <boost/graph/floyd_warshall_shortest.hpp>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "GR4/logic/CLogicMap.h"
#include "krt/strings/CHStrMgr.h"

namespace {

using vdl::GVec3;
using vdl::GR4::CLogicMap;
using vdl::GR4::TLogicStr;

using TWeighted = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                        boost::property<boost::edge_weight_t, float>>;

// Covers on a jittered grid, each joined by `kind` paths to `degree` random
// neighbours within two cells; cover 0 is the ally anchor.
std::unique_ptr<CLogicMap> GridMap(uint32_t covers, uint32_t degree, const char* kind, uint32_t seed) {
    // Names are shared strings: the string table must exist.
    static const bool kStrings = (vdl::krt::CHStrMgr::Holder().Init(), true);
    (void)kStrings;
    std::unique_ptr<CLogicMap> map(new CLogicMap());
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> jitter(-0.5f, 0.5f);
    const uint32_t side = uint32_t(std::ceil(std::sqrt(double(covers))));
    std::vector<GVec3<float>> centres;
    for (uint32_t i = 0; i < covers; ++i) {
        centres.emplace_back(float(i % side) * 4.0f + jitter(random), float(i / side) * 4.0f + jitter(random), 0.0f);
        const std::string name = i == 0 ? "cover_ally_00" : "cover_" + std::to_string(i);
        map->AddArea(vdl::GR4::AREA_COVER, TLogicStr(name.c_str()),
                     vdl::GPosQuat<float>(centres.back(), vdl::numeric::TQuaternion<float>(0.0f, 0.0f, 0.0f, 1.0f)),
                     GVec3<float>(0.5f, 0.5f, 0.5f));
    }
    std::uniform_int_distribution<int> step(-2, 2);
    uint32_t paths = 0;
    for (uint32_t i = 0; i < covers; ++i) {
        for (uint32_t d = 0; d < degree; ++d) {
            const int x = int(i % side) + step(random);
            const int y = int(i / side) + step(random);
            if (x < 0 || y < 0 || x >= int(side) || uint32_t(y) * side + uint32_t(x) >= covers) {
                continue;
            }
            const uint32_t j = uint32_t(y) * side + uint32_t(x);
            if (j != i) {
                const std::string name = std::string(kind) + std::to_string(paths++);
                map->AddPath(TLogicStr(name.c_str()), {centres[i], centres[j]});
            }
        }
    }
    map->NotifyParsingFinished();
    return map;
}

// The ally records' links as a weighted graph (|change of anchor distance|).
TWeighted AllyGraph(const CLogicMap& map) {
    const auto& allies = map.AllyAreas();
    TWeighted graph(allies.size());
    for (size_t a = 0; a < allies.size(); ++a) {
        for (const CLogicMap::TAllyArea* link : allies[a].links) {
            for (size_t b = 0; b < allies.size(); ++b) {
                if (&allies[b] == link) {
                    boost::add_edge(a, b, std::fabs(allies[a].distance - link->distance), graph);
                }
            }
        }
    }
    return graph;
}

// Start and goal pairs among the reached ally records.
std::vector<std::pair<size_t, size_t>> Queries(const CLogicMap& map, uint32_t count) {
    std::vector<size_t> reached;
    for (size_t i = 0; i < map.AllyAreas().size(); ++i) {
        if (map.AllyAreas()[i].distance >= 0.0f) {
            reached.push_back(i);
        }
    }
    std::mt19937 random(5);
    std::vector<std::pair<size_t, size_t>> queries;
    for (uint32_t q = 0; q < count && !reached.empty(); ++q) {
        queries.emplace_back(reached[random() % reached.size()], reached[random() % reached.size()]);
    }
    return queries;
}

constexpr uint32_t kAllyCovers = 64;

void BM_AllyAStar(benchmark::State& state) {
    const std::unique_ptr<CLogicMap> map = GridMap(kAllyCovers, 3, "line_ally_", 1);
    const auto queries = Queries(*map, 64);
    std::vector<const vdl::GR4::TArea*> route;
    for (auto _ : state) {
        for (const auto& query : queries) {
            route.clear();
            benchmark::DoNotOptimize(
                map->FindPathAllyAStar(&map->AllyAreas()[query.first], &map->AllyAreas()[query.second], &route));
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations() * queries.size()));
    state.counters["allies"] = double(map->AllyAreas().size());
}
BENCHMARK(BM_AllyAStar);

struct TFoundGoal {};

class GoalVisitor : public boost::default_astar_visitor {
public:
    explicit GoalVisitor(size_t goal) : mGoal(goal) {}
    template <class Graph>
    void examine_vertex(size_t vertex, const Graph&) {
        if (vertex == mGoal) {
            throw TFoundGoal();
        }
    }

private:
    size_t mGoal;
};

class DistanceHeuristic : public boost::astar_heuristic<TWeighted, float> {
public:
    DistanceHeuristic(const CLogicMap& map, size_t goal) : mMap(map), mGoal(map.AllyAreas()[goal].distance) {}
    float operator()(size_t vertex) const { return std::fabs(mMap.AllyAreas()[vertex].distance - mGoal); }

private:
    const CLogicMap& mMap;
    float mGoal;
};

void BM_BoostAStar(benchmark::State& state) {
    const std::unique_ptr<CLogicMap> map = GridMap(kAllyCovers, 3, "line_ally_", 1);
    const TWeighted graph = AllyGraph(*map);
    const auto queries = Queries(*map, 64);
    std::vector<size_t> predecessors(boost::num_vertices(graph));
    std::vector<float> distances(boost::num_vertices(graph));
    std::vector<size_t> route;
    for (auto _ : state) {
        for (const auto& query : queries) {
            route.clear();
            try {
                boost::astar_search(graph, query.first, DistanceHeuristic(*map, query.second),
                                    boost::predecessor_map(predecessors.data())
                                        .distance_map(distances.data())
                                        .visitor(GoalVisitor(query.second)));
            } catch (const TFoundGoal&) {
                for (size_t v = query.second; v != query.first; v = predecessors[v]) {
                    route.push_back(v);
                }
                route.push_back(query.first);
            }
            benchmark::DoNotOptimize(route.data());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations() * queries.size()));
}
BENCHMARK(BM_BoostAStar);

constexpr uint32_t kTableCovers = 340;

// The connections the map builds its table from (cover-to-cover paths).
std::vector<CLogicMap::TConnection> Connections(const CLogicMap& map) {
    std::vector<CLogicMap::TConnection> connections;
    for (const vdl::GR4::TArea& area : map.Areas()) {
        if (area.coverIndex < 0) {
            continue;
        }
        for (const vdl::GR4::TPath* path : area.outgoingPaths) {
            if (path->endArea != nullptr && path->endArea->coverIndex >= 0) {
                connections.push_back(CLogicMap::TConnection{uint32_t(area.coverIndex),
                                                             uint32_t(path->endArea->coverIndex),
                                                             CLogicMap::CalculatePathLength(*path)});
            }
        }
    }
    return connections;
}

void BM_DistanceMap340(benchmark::State& state) {
    const std::unique_ptr<CLogicMap> map = GridMap(kTableCovers, 2, "line_cover2cover_", 2);
    const auto connections = Connections(*map);
    for (auto _ : state) {
        CLogicMap::TDistanceMap table;
        table.Init(map->GetDistanceMap().count);
        CLogicMap::FillDistances(table, connections);
        benchmark::DoNotOptimize(table.packed.get());
    }
    state.counters["covers"] = double(map->GetDistanceMap().count);
    state.counters["connections"] = double(connections.size());
}
BENCHMARK(BM_DistanceMap340)->Unit(benchmark::kMillisecond);

void BM_FloydWarshall340(benchmark::State& state) {
    const std::unique_ptr<CLogicMap> map = GridMap(kTableCovers, 2, "line_cover2cover_", 2);
    const auto connections = Connections(*map);
    TWeighted graph(map->GetDistanceMap().count);
    for (const CLogicMap::TConnection& connection : connections) {
        boost::add_edge(connection.from, connection.to, connection.length, graph);
    }
    const size_t n = boost::num_vertices(graph);
    std::vector<std::vector<float>> all(n, std::vector<float>(n));
    for (auto _ : state) {
        benchmark::DoNotOptimize(boost::floyd_warshall_all_pairs_shortest_paths(graph, all));
    }
}
BENCHMARK(BM_FloydWarshall340)->Unit(benchmark::kMillisecond);

void BM_LogicMapUpdate1024(benchmark::State& state) {
    // 1,024 covers joined by ally paths: the update finds the player's ally
    // area and cover among them every tick.
    const std::unique_ptr<CLogicMap> map = GridMap(1024, 2, "line_ally_", 3);
    std::mt19937 random(9);
    std::uniform_real_distribution<float> coordinate(0.0f, 128.0f);
    std::vector<GVec3<float>> positions;
    for (int i = 0; i < 256; ++i) {
        positions.emplace_back(coordinate(random), coordinate(random), 0.0f);
    }
    size_t tick = 0;
    for (auto _ : state) {
        map->Update(positions[tick++ % positions.size()]);
        benchmark::DoNotOptimize(map->GetPlayerCover());
    }
    state.counters["areas"] = double(map->Areas().size());
}
BENCHMARK(BM_LogicMapUpdate1024)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
