// The logic map's searches against plain code and Boost.Graph on the same
// graphs: the ally A* (linked open list over the anchor distances) against a
// plain binary-heap A* and against astar_search, the cover distance table for
// 340 covers against Floyd-Warshall, and one per-tick update of a map of
// 1,024 areas.
//
// The ally A*'s anchor was astar_search alone, stopped at the goal by a
// visitor that throws (the library's own idiom, which unwinds the search
// through an exception each query) and filling maps it allocates each call.
// The anchor is now a plain A*: a binary heap over arrays made once, stopped
// by a comparison when the goal comes off the heap, as a game's path search
// is written. The linked open list is the map's own design and stays, so
// that row reports its ratio; the Boost row stays beside it.
#include <benchmark/benchmark.h>

// Boost.Graph's edge iterators trip GCC's maybe-uninitialized analysis at
// -O2 (an optional inside the iterator); the anchors are Boost's own code.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>
#include <boost/graph/floyd_warshall_shortest.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "logic/CLogicMap.h"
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
    const auto& allies = map.mAllyAreas;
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
    for (size_t i = 0; i < map.mAllyAreas.size(); ++i) {
        if (map.mAllyAreas[i].distance >= 0.0f) {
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
                map->FindPathAllyAStar(&map->mAllyAreas[query.first], &map->mAllyAreas[query.second], &route));
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations() * queries.size()));
    state.counters["allies"] = double(map->mAllyAreas.size());
}
BENCHMARK(BM_AllyAStar);

// The ally links as arrays (each record's links from first[a] to first[a + 1]).
struct TAllyArrays {
    std::vector<uint32_t> first;
    std::vector<uint32_t> to;
    std::vector<float> cost;
    std::vector<float> distance;
};

TAllyArrays AllyArrays(const CLogicMap& map) {
    const auto& allies = map.mAllyAreas;
    std::map<const CLogicMap::TAllyArea*, uint32_t> index;
    for (size_t a = 0; a < allies.size(); ++a) {
        index[&allies[a]] = uint32_t(a);
    }
    TAllyArrays arrays;
    for (size_t a = 0; a < allies.size(); ++a) {
        arrays.first.push_back(uint32_t(arrays.to.size()));
        arrays.distance.push_back(allies[a].distance);
        for (const CLogicMap::TAllyArea* link : allies[a].links) {
            arrays.to.push_back(index.at(link));
            arrays.cost.push_back(std::fabs(allies[a].distance - link->distance));
        }
    }
    arrays.first.push_back(uint32_t(arrays.to.size()));
    return arrays;
}

// A* over the arrays: a binary heap of (estimate, record) with stale entries
// skipped, the route appended goal first. The work arrays are the caller's
// and keep their room from one query to the next.
struct TPlainAStar {
    const TAllyArrays& graph;
    std::vector<float> cost;
    std::vector<uint32_t> parent;
    std::vector<uint8_t> closed;
    std::vector<std::pair<float, uint32_t>> heap;

    explicit TPlainAStar(const TAllyArrays& arrays)
        : graph(arrays), cost(arrays.distance.size()), parent(arrays.distance.size()),
          closed(arrays.distance.size()) {
        heap.reserve(arrays.to.size() + 1);
    }
    bool Find(uint32_t start, uint32_t goal, std::vector<uint32_t>& route) {
        std::fill(cost.begin(), cost.end(), std::numeric_limits<float>::infinity());
        std::fill(closed.begin(), closed.end(), uint8_t(0));
        heap.clear();
        const float target = graph.distance[goal];
        const auto later = [](const std::pair<float, uint32_t>& a, const std::pair<float, uint32_t>& b) {
            return a.first > b.first;
        };
        cost[start] = 0.0f;
        parent[start] = start;
        heap.emplace_back(std::fabs(graph.distance[start] - target), start);
        while (!heap.empty()) {
            std::pop_heap(heap.begin(), heap.end(), later);
            const uint32_t at = heap.back().second;
            heap.pop_back();
            if (closed[at] != 0) {
                continue;
            }
            if (at == goal) {
                for (uint32_t v = goal; v != start; v = parent[v]) {
                    route.push_back(v);
                }
                route.push_back(start);
                return true;
            }
            closed[at] = 1;
            for (uint32_t e = graph.first[at]; e < graph.first[at + 1]; ++e) {
                const uint32_t next = graph.to[e];
                const float reached = cost[at] + graph.cost[e];
                if (closed[next] == 0 && reached < cost[next]) {
                    cost[next] = reached;
                    parent[next] = at;
                    heap.emplace_back(reached + std::fabs(graph.distance[next] - target), next);
                    std::push_heap(heap.begin(), heap.end(), later);
                }
            }
        }
        return false;
    }
};

void BM_PlainHeapAStar(benchmark::State& state) {
    const std::unique_ptr<CLogicMap> map = GridMap(kAllyCovers, 3, "line_ally_", 1);
    const TAllyArrays arrays = AllyArrays(*map);
    const auto queries = Queries(*map, 64);
    TPlainAStar search(arrays);
    std::vector<uint32_t> route;
    // The same questions get the same answers as the map's search.
    std::vector<const vdl::GR4::TArea*> mapRoute;
    size_t found = 0, agreed = 0;
    for (const auto& query : queries) {
        route.clear();
        mapRoute.clear();
        const bool plain = search.Find(uint32_t(query.first), uint32_t(query.second), route);
        const bool own =
            map->FindPathAllyAStar(&map->mAllyAreas[query.first], &map->mAllyAreas[query.second], &mapRoute);
        found += plain ? 1 : 0;
        agreed += plain == own ? 1 : 0;
    }
    if (agreed != queries.size()) {
        state.SkipWithError("the plain search and the map's disagree on a route");
        return;
    }
    state.counters["found"] = double(found);
    for (auto _ : state) {
        for (const auto& query : queries) {
            route.clear();
            benchmark::DoNotOptimize(search.Find(uint32_t(query.first), uint32_t(query.second), route));
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations() * queries.size()));
}
BENCHMARK(BM_PlainHeapAStar);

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
    DistanceHeuristic(const CLogicMap& map, size_t goal) : mMap(map), mGoal(map.mAllyAreas[goal].distance) {}
    float operator()(size_t vertex) const { return std::fabs(mMap.mAllyAreas[vertex].distance - mGoal); }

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
        table.Init(map->mDistanceMap.count);
        CLogicMap::FillDistances(table, connections);
        benchmark::DoNotOptimize(table.packed.get());
    }
    state.counters["covers"] = double(map->mDistanceMap.count);
    state.counters["connections"] = double(connections.size());
}
BENCHMARK(BM_DistanceMap340)->Unit(benchmark::kMillisecond);

void BM_FloydWarshall340(benchmark::State& state) {
    const std::unique_ptr<CLogicMap> map = GridMap(kTableCovers, 2, "line_cover2cover_", 2);
    const auto connections = Connections(*map);
    TWeighted graph(map->mDistanceMap.count);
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
