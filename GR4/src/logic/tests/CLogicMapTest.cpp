/*
 * Checks the logic map by loading small made-up levels through AddArea and AddPath and comparing
 * its answers with hand-worked values or with a second, simpler way of computing them. The
 * distance map is held against Floyd-Warshall, the ally search against Dijkstra and a plain list
 * search, and the nearest queries against full scans. Random inputs come from fixed seeds, so a
 * failure repeats. Where a test needs links between records, NotifyParsingFinished has to come
 * after the last area and path.
 */
#include <gtest/gtest.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
#include <boost/graph/floyd_warshall_shortest.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "logic/CLogicMap.h"
#include "vdltest/RecordingDebugObj.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;
using TStr = TLogicStr;
using Vec = GVec3<float>;

// The quaternion (0, 0, 0, 1) is no rotation, so a box's faces stay parallel to the world axes and
// the point tests can use plain coordinates.
GPosQuat<float> At(float x, float y, float z = 0.0f) {
    return GPosQuat<float>(Vec(x, y, z), numeric::TQuaternion<float>(0.0f, 0.0f, 0.0f, 1.0f));
}

// half is half the edge: the default box at x = 5 spans 4.5 to 5.5.
TArea* Box(CLogicMap& map, EAreaType type, const char* name, float x, float y, float half = 0.5f) {
    return map.AddArea(type, TStr(name), At(x, y), Vec(half, half, half));
}

std::string Name(const char* prefix, size_t i) { return prefix + std::to_string(i); }

TEST(LogicMapPaths, KindComesFromTheNamePrefix) {
    struct {
        const char* name;
        EPathType kind;
        bool reverse;
    } const cases[] = {
        {"line_cover2cover_a", PATH_COVER_TO_COVER, true}, {"line_2cover_a", PATH_TO_COVER, false},
        {"line_patrol_a", PATH_PATROL, true},              {"line_vehicle_a", PATH_VEHICLE, true},
        {"LINE_ALLY_a", PATH_ALLY, true},                  {"line_rails_a", PATH_RAILS, false},
        {"corridor", PATH_PATROL, true},
    };
    // A new map per case keeps the path count to what this one name produced: 1 for a one-way
    // kind, 2 when a reverse copy is added.
    for (const auto& c : cases) {
        CLogicMap map;
        ASSERT_TRUE(map.AddPath(TStr(c.name), {Vec(0, 0, 0), Vec(3, 0, 0)})) << c.name;
        const TPath* path = map.FindPath(TStr(c.name), c.kind);
        ASSERT_NE(path, nullptr) << c.name;
        EXPECT_TRUE(path->isForward);
        EXPECT_EQ(map.FindPath(TStr(c.name), EPathType(0)), path) << "kind 0 finds the drawn copy first";
        EXPECT_EQ(map.Paths().size(), c.reverse ? 2u : 1u) << c.name;
        if (c.reverse) {
            const TPath* reverse = map.FindPath(TStr((std::string(c.name) + "_reverse").c_str()), c.kind);
            ASSERT_NE(reverse, nullptr) << c.name;
            EXPECT_FALSE(reverse->isForward);
            EXPECT_EQ(reverse->points.front(), path->points.back());
            EXPECT_EQ(reverse->points.back(), path->points.front());
        }
    }
    CLogicMap map;
    EXPECT_EQ(map.FindPath(TStr("x"), EPathType(3)), nullptr) << "kind 3 has no list";
}

// In the third case each segment is divided on its own: one step for 0.2 units, three for 3 units
// and the last point make 5.
TEST(LogicMapPaths, ResamplingKeepsEveryStepWithinOneUnit) {
    struct {
        std::vector<Vec> points;
        size_t expected;
    } const cases[] = {
        {{Vec(0, 0, 0), Vec(2.5f, 0, 0)}, 4},  // three steps and the last point
        {{Vec(0, 0, 0), Vec(1, 0, 0)}, 2},     // exactly one unit stays one step
        {{Vec(0, 0, 0), Vec(0.2f, 0, 0), Vec(0.2f, 3, 0)}, 5},
    };
    for (const auto& c : cases) {
        CLogicMap map;
        ASSERT_TRUE(map.AddPath(TStr("line_patrol"), c.points));
        EXPECT_EQ(map.Paths().front().points.size(), c.expected);
        EXPECT_EQ(map.Paths().front().points.back(), c.points.back()) << "the last input point is kept";
    }
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-40.0f, 40.0f);
    CLogicMap map;
    for (int p = 0; p < 50; ++p) {
        std::vector<Vec> points;
        for (int i = 0; i < 4; ++i) {
            points.emplace_back(coordinate(random), coordinate(random), coordinate(random));
        }
        ASSERT_TRUE(map.AddPath(TStr(Name("line_ally", size_t(p)).c_str()), points));
    }
    for (const TPath& path : map.Paths()) {
        for (size_t i = 1; i < path.points.size(); ++i) {
            const Vec d = path.points[i] - path.points[i - 1];
            // The squared length is compared, with a small allowance for float rounding.
            EXPECT_LE(Dot(d, d), 1.0f + 1e-4f) << path.name.GetText() << " step " << i;
        }
    }
}

// The refused cases include a NaN, an infinity and two finite lengths, 1e30 and 70000, while 65000
// is taken further down, so the limit lies between those last two.
TEST(LogicMapPaths, NonFiniteOrHugeSegmentsAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<Vec> cases[] = {
        {Vec(0, 0, 0), Vec(nan, 0, 0)},
        {Vec(inf, 0, 0), Vec(0, 0, 0)},
        {Vec(0, 0, 0), Vec(1e30f, 0, 0)},
        {Vec(0, 0, 0), Vec(70000.0f, 0, 0)},
    };
    for (const auto& points : cases) {
        CLogicMap map;
        EXPECT_FALSE(map.AddPath(TStr("line_patrol_x"), points)) << points[1].x;
        EXPECT_TRUE(map.Paths().empty()) << "nothing is added";
    }
    CLogicMap map;
    EXPECT_TRUE(map.AddPath(TStr("line_vehicle_x"), {Vec(0, 0, 0), Vec(1e30f, 0, 0)}))
        << "vehicle paths are not resampled";
    EXPECT_TRUE(map.AddPath(TStr("line_patrol_y"), {Vec(0, 0, 0), Vec(65000.0f, 0, 0)}));
}

TEST(LogicMapPaths, ProgressAtJointsAndAlongDistances) {
    // Segments of length 1, 2 and 4 show that progress is shared equally among segments and not by
    // length: joint k sits at k / 3 although the distances to the joints are 0, 1, 3 and 7.
    TPath path;
    path.points = {Vec(0, 0, 0), Vec(1, 0, 0), Vec(1, 2, 0), Vec(1, 2, 4)};
    for (size_t k = 0; k < path.points.size(); ++k) {
        const float delta = float(k) / 3.0f;
        const Vec at = path.GetDeltaPosition(delta);
        EXPECT_NEAR(at.x, path.points[k].x, 1e-5f) << k;
        EXPECT_NEAR(at.y, path.points[k].y, 1e-5f) << k;
        EXPECT_NEAR(at.z, path.points[k].z, 1e-5f) << k;
        EXPECT_NEAR(path.GetDelta(path.points[k]), delta, 1e-5f) << k;
    }
    EXPECT_FLOAT_EQ(path.Distance2Delta(0.0f), 0.0f);
    // Distance 2 uses up the first segment and half of the second, which is 2 long, giving 1/3 +
    // 0.5/3 = 0.5.
    EXPECT_NEAR(path.Distance2Delta(2.0f), 1.0f / 3.0f + 0.5f / 3.0f, 1e-6f);
    EXPECT_FLOAT_EQ(path.Distance2Delta(100.0f), 1.0f);
    // A negative distance counts back from the end. One longer than the path stops at 0, as 100
    // stops at 1 the other way.
    const float nearEnd = path.Distance2Delta(-0.01f);
    EXPECT_LT(nearEnd, 1.0f);
    EXPECT_GT(nearEnd, 0.99f);
    EXPECT_FLOAT_EQ(path.Distance2Delta(-100.0f), 0.0f);
    TPath two;
    two.points = {Vec(0, 0, 0), Vec(5, 0, 0)};
    EXPECT_EQ(two.GetDeltaPosition(0.0f), Vec(5, 0, 0)) << "a two-point path answers its second point";
}

// The path is drawn from the cover's centre to a point outside it, so linking turns it round: the
// cover becomes endArea and no area is left at the start.
TEST(LogicMapPaths, ToCoverPathDrawnOutOfACoverIsReversed) {
    CLogicMap map;
    TArea* cover = Box(map, AREA_COVER, "cover_a", 0, 0);
    ASSERT_TRUE(map.AddPath(TStr("line_2cover_a"), {Vec(0, 0, 0), Vec(3, 0, 0)}));
    map.NotifyParsingFinished();
    const TPath* path = map.FindPath(TStr("line_2cover_a"), PATH_TO_COVER);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->endArea, cover);
    EXPECT_EQ(path->startArea, nullptr);
    EXPECT_EQ(path->points.back(), Vec(0, 0, 0)) << "the path now ends in the cover";
}

// Two areas share the name "spot": without a type the patrol area, added first, is found, and the
// type picks the cover.
TEST(LogicMapAreas, LookupsAndPointTests) {
    CLogicMap map;
    Box(map, AREA_PATROL, "spot", 0, 0);
    TArea* cover = Box(map, AREA_COVER, "spot", 5, 0);
    Box(map, AREA_COLLISION_BOX, "crate", 9, 9);
    EXPECT_EQ(map.FindArea(TStr("SPOT"))->type, AREA_PATROL) << "names ignore case";
    EXPECT_EQ(map.FindArea(TStr("spot"), AREA_COVER), cover);
    EXPECT_EQ(map.FindArea(TStr("crate")), nullptr) << "collision boxes have their own list";
    EXPECT_NE(map.FindCollisionBox(TStr("crate")), nullptr);
    EXPECT_EQ(map.CheckPointInsideArea(Vec(5.5f, 0.5f, -0.5f), AREA_COVER), cover) << "faces are inside";
    EXPECT_EQ(map.CheckPointInsideArea(Vec(5.51f, 0, 0), AREA_COVER), nullptr);
    // Filled beforehand, so an empty list afterwards proves that the call removes areas the point
    // is not inside.
    std::vector<const TArea*> inside{cover};
    map.CheckPointInsideAreas(Vec(50, 0, 0), ~0u, inside);
    EXPECT_TRUE(inside.empty());
}

TEST(LogicMapCovers, CodeTableAndCoverTypes) {
    using TMap = CLogicMap::TDistanceMap;
    // 15.9 rounds up to the first code of the next band and so reads as 16. 130 is halfway between
    // two steps of 4 and rounds up to 132. 1000 goes past the last code and is held at 255, which
    // reads as 752.
    struct {
        float distance;
        uint8_t code;
        float decoded;
    } const codes[] = {{0.1f, 0, 0.0f},    {1.0f, 4, 1.0f},       {15.9f, 64, 16.0f}, {16.0f, 64, 16.0f},
                       {20.0f, 72, 20.0f}, {40.0f, 104, 40.0f},   {130.0f, 193, 132.0f},
                       {300.0f, 227, 304.0f}, {1000.0f, 255, 752.0f}};
    for (const auto& c : codes) {
        EXPECT_EQ(TMap::Distance2Code(c.distance), c.code) << c.distance;
        EXPECT_FLOAT_EQ(TMap::Code2Distance(c.code), c.decoded) << c.distance;
    }
    // With a plain name the height decides, and 0.255 gives low while 0.51 gives middle. The
    // special names are tested with the tallest of these boxes, so the name and not the height
    // gives their type.
    struct {
        const char* name;
        float halfHeight;
        ECoverType type;
    } const types[] = {{"cover_a", 0.255f, COVER_LOW},         {"cover_a", 0.51f, COVER_MIDDLE},
                       {"cover_a", 0.75f, COVER_MIDDLE},       {"cover_a", 1.0f, COVER_MIDDLE},
                       {"COVERPOLERIGHT_1", 1.0f, COVER_POLE_RIGHT}, {"CoverPoleLeft_1", 1.0f, COVER_POLE_LEFT},
                       {"CoverLeft_1", 1.0f, COVER_CORNER_LEFT},     {"CoverRight_1", 1.0f, COVER_CORNER_RIGHT}};
    for (const auto& c : types) {
        CLogicMap map;
        TArea* area = map.AddArea(AREA_COVER, TStr(c.name), At(0, 0), Vec(1, 1, c.halfHeight));
        EXPECT_EQ(CLogicMap::GetCoverType(area), c.type) << c.name << " " << c.halfHeight;
    }
    EXPECT_EQ(CLogicMap::GetCoverTypeByName(TStr("Pole_Right")), COVER_POLE_RIGHT);
    EXPECT_EQ(CLogicMap::GetCoverTypeByName(TStr("tall")), COVER_UNKNOWN);
    EXPECT_STREQ(CLogicMap::GetCoverNameByType(ECoverType(9)), "unknown");
}

// The second call would hold the cover for 50 ticks if it replaced the first. Since it is ignored,
// "b" is shut out for 9 updates and let in on the 10th, while "a" may use its own cover all along.
TEST(LogicMapCovers, OccupationExpiresAndIsNotTakenOver) {
    CLogicMap map;
    TArea* cover = Box(map, AREA_COVER, "cover_a", 0, 0);
    map.MarkOccupiedArea(cover, 10, TStr("a"));
    map.MarkOccupiedArea(cover, 50, TStr("b"));
    for (int tick = 1; tick <= 9; ++tick) {
        map.Update(Vec(0, 0, 0));
        EXPECT_FALSE(map.IsCoverAreaAvailable(cover, TStr("b"))) << "tick " << tick;
        EXPECT_TRUE(map.IsCoverAreaAvailable(cover, TStr("a")));
    }
    map.Update(Vec(0, 0, 0));
    EXPECT_TRUE(map.IsCoverAreaAvailable(cover, TStr("b"))) << "freed in the 10th update";
}

// A random set of covers joined by cover-to-cover paths (straight lines).
struct TRandomCovers {
    CLogicMap map;
    // edges and lengths run in parallel: entry e joins two covers, given by creation number and
    // not by coverIndex, and has the length at e.
    std::vector<std::pair<size_t, size_t>> edges;
    std::vector<float> lengths;
};

// Covers sit on distinct cells of a square grid (no two boxes overlap, so
// every path end lies in exactly one cover), jittered inside their cell.
void MakeCovers(TRandomCovers& out, size_t count, size_t edges, float spacing, uint32_t seed, const char* kind) {
    std::mt19937 random(seed);
    // The shift is at most 0.15 of the spacing, so neighbouring centres stay at least 0.7 of it
    // apart. At a spacing of 1 that is 0.7, more than the 0.6 that two half extents of 0.3 take
    // up.
    std::uniform_real_distribution<float> jitter(-0.15f * spacing, 0.15f * spacing);
    // The smallest square with room for all covers: 24 need a side of 5, which leaves one of the
    // 25 cells empty.
    const size_t side = size_t(std::ceil(std::sqrt(double(count))));
    std::vector<size_t> cells(side * side);
    for (size_t c = 0; c < cells.size(); ++c) {
        cells[c] = c;
    }
    std::shuffle(cells.begin(), cells.end(), random);
    std::vector<Vec> centres;
    for (size_t i = 0; i < count; ++i) {
        centres.emplace_back(float(cells[i] % side) * spacing + jitter(random),
                             float(cells[i] / side) * spacing + jitter(random), 0.0f);
        const std::string name = i == 0 ? std::string("cover_ally_00") : Name("cover_", i);
        out.map.AddArea(AREA_COVER, TStr(name.c_str()), At(centres[i].x, centres[i].y), Vec(0.3f, 0.3f, 0.5f));
    }
    std::uniform_int_distribution<size_t> pick(0, count - 1);
    for (size_t e = 0; e < edges; ++e) {
        const size_t a = pick(random);
        const size_t b = pick(random);
        // A pair with itself is dropped, so fewer paths than asked for may result. The same pair
        // may be drawn twice; both paths then join the same two centres.
        if (a == b) {
            continue;
        }
        out.map.AddPath(TStr(Name(kind, e).c_str()), {centres[a], centres[b]});
        out.edges.emplace_back(a, b);
        // The length is measured on the path as the map holds it, so the reference graph works
        // with the same input as the map.
        out.lengths.push_back(CLogicMap::CalculatePathLength(*out.map.FindPath(TStr(Name(kind, e).c_str()),
                                                                               EPathType(0))));
    }
    out.map.NotifyParsingFinished();
}

// The reference runs on unrounded lengths, so the difference left is the rounding of the byte
// codes. The graph is undirected because each cover-to-cover path also has a reverse copy.
TEST(LogicMapCovers, DistanceMapMatchesFloydWarshallWithinTheQuantisation) {
    using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, boost::no_property,
                                        boost::property<boost::edge_weight_t, double>>;
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        TRandomCovers covers;
        const size_t n = 24;
        MakeCovers(covers, n, 40, 1.0f, seed, "line_cover2cover_");
        const CLogicMap& map = covers.map;
        // Every cover with a path is indexed in creation order.
        std::vector<int32_t> index(n, -1);
        for (size_t i = 0; i < n; ++i) {
            // Distance lookups take coverIndex, not the creation number. It is -1 for a cover with
            // no outgoing path, and such covers are skipped below.
            index[i] = map.Areas()[i].coverIndex;
        }
        Graph graph(n);
        for (size_t e = 0; e < covers.edges.size(); ++e) {
            boost::add_edge(covers.edges[e].first, covers.edges[e].second, double(covers.lengths[e]), graph);
        }
        std::vector<std::vector<double>> all(n, std::vector<double>(n));
        ASSERT_TRUE(boost::floyd_warshall_all_pairs_shortest_paths(graph, all));
        for (size_t i = 0; i < n; ++i) {
            for (size_t j = 0; j < n; ++j) {
                if (i == j || index[i] < 0 || index[j] < 0) {
                    continue;
                }
                const float got = map.GetDistanceBetweenCovers(uint32_t(index[i]), uint32_t(index[j]));
                EXPECT_EQ(got, map.GetDistanceBetweenCovers(uint32_t(index[j]), uint32_t(index[i])))
                    << "symmetric";
                // Boost leaves the largest double for a pair it cannot connect.
                if (all[i][j] == std::numeric_limits<double>::max()) {
                    EXPECT_EQ(got, 0.0f) << "no route reads 0";
                    continue;
                }
                // Each hop is re-quantised: at most half a step of its band
                // (a quarter unit below 16, half a unit below 32).
                const double halfStep = all[i][j] < 16.0 ? 0.125 : 0.25;
                ASSERT_LT(all[i][j], 32.0) << "the fixture stays in the two finest bands";
                // A shortest route has at most n - 1 hops, so n half steps bound the summed
                // rounding: 0.125 * 24 = 3 below 16 and 0.25 * 24 = 6 above.
                EXPECT_NEAR(got, all[i][j], halfStep * double(n)) << seed << ": " << i << "-" << j;
            }
        }
    }
}

// 400 covers have 400 * 399 / 2 = 79800 pairs. With about one code in five zero, the packed rows
// stay long enough to need offsets wider than 16 bits.
TEST(LogicMapCovers, PackedRowsAgreeWithTheRawTableBeyond64KiB) {
    CLogicMap::TDistanceMap map;
    const uint32_t n = 400;
    map.Init(n);
    std::mt19937 random(3);
    std::vector<uint8_t> expected(map.rawSize);
    for (uint32_t j = 1; j < n; ++j) {
        for (uint32_t i = 0; i < j; ++i) {
            const uint8_t code = random() % 5 == 0 ? 0 : uint8_t(1 + random() % 255);
            map.SetCode(i, j, code);
            // The expected codes are kept apart from the map because Compress throws the raw table
            // away.
            expected[i + j * (j - 1) / 2] = code;
        }
    }
    map.Compress();
    // With raw gone the lookups below have to go through the packed rows.
    ASSERT_EQ(map.raw, nullptr);
    EXPECT_GT(map.rowOffsets[n - 1], 65535u) << "the fixture needs offsets past 16 bits";
    for (uint32_t j = 1; j < n; ++j) {
        for (uint32_t i = 0; i < j; ++i) {
            ASSERT_EQ(map.GetCode(i, j), expected[i + j * (j - 1) / 2]) << i << "," << j;
            ASSERT_EQ(map.GetCode(j, i), expected[i + j * (j - 1) / 2]) << i << "," << j;
        }
    }
}

TEST(LogicMapAlly, AStarCostsEqualDijkstra) {
    using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                        boost::property<boost::edge_weight_t, double>>;
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        TRandomCovers covers;
        MakeCovers(covers, 30, 45, 4.0f, seed, "line_ally_");
        const CLogicMap& map = covers.map;
        const auto& allies = map.mAllyAreas;
        ASSERT_FALSE(allies.empty());
        const size_t n = allies.size();
        // Links are pointers to records, so a record is found by its address. Both returns must
        // have type size_t, or the lambda's return type could not be deduced.
        auto indexOf = [&](const CLogicMap::TAllyArea* ally) {
            for (size_t i = 0; i < n; ++i) {
                if (&allies[i] == ally) {
                    return i;
                }
            }
            ADD_FAILURE() << "a link outside the ally records";
            return size_t(0);
        };
        Graph graph(n);
        for (size_t a = 0; a < n; ++a) {
            for (const CLogicMap::TAllyArea* link : allies[a].links) {
                // Every link becomes a directed edge whose cost is the change of the distance
                // field between its ends, the cost the search is expected to use.
                boost::add_edge(a, indexOf(link), double(std::fabs(allies[a].distance - link->distance)), graph);
            }
        }
        for (size_t s = 0; s < n; ++s) {
            std::vector<double> distance(n);
            boost::dijkstra_shortest_paths(graph, s, boost::distance_map(distance.data()));
            for (size_t t = 0; t < n; ++t) {
                std::vector<const TArea*> route;
                const bool found = map.FindPathAllyAStar(&allies[s], &allies[t], &route);
                const bool reachable = distance[t] != std::numeric_limits<double>::max();
                ASSERT_EQ(found, reachable) << seed << ": " << s << " -> " << t;
                if (!found) {
                    EXPECT_TRUE(route.empty()) << "no route is written";
                    continue;
                }
                ASSERT_EQ(route.back(), allies[s].area) << "the route ends with the start";
                ASSERT_EQ(route.front(), allies[t].area) << "and begins with the goal";
                double cost = 0.0;
                // Costs are compared and not the routes, since several routes can be equally
                // cheap. From a record to itself the route has one entry and the cost is 0.
                for (size_t k = 1; k < route.size(); ++k) {
                    cost += std::fabs(map.FindAllyArea(route[k - 1])->distance - map.FindAllyArea(route[k])->distance);
                }
                // The allowance grows with the distance, as rounding does.
                EXPECT_NEAR(cost, distance[t], 1e-3 * (1.0 + distance[t])) << seed << ": " << s << " -> " << t;
            }
        }
    }
}

// The search's open-list rule written plainly: open nodes in a list in the
// order they were made, the node taken the first of the smallest estimate
// walking from the head (strictly smaller replaces); a lowered estimate
// keeps its node's place. The route as FindPathAllyAStar writes it.
bool ListAStar(const CLogicMap::TAllyArea* start, const CLogicMap::TAllyArea* goal, std::vector<const TArea*>& route) {
    // parent is an index into nodes, with -1 for the start; a pointer would dangle when the vector
    // grows. f is the estimate for the whole route, g the cost so far.
    struct TListNode {
        const CLogicMap::TAllyArea* ally;
        int parent;
        float f, g;
        bool open;
    };
    std::vector<TListNode> nodes{{start, -1, std::fabs(start->distance - goal->distance), 0.0f, true}};
    if (start == goal) {
        route.push_back(start->area);
        return true;
    }
    for (;;) {
        int best = -1;
        // Nodes lie in creation order and a strictly smaller estimate is required, so a tie goes
        // to the older node.
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (nodes[i].open && (best < 0 || nodes[i].f < nodes[size_t(best)].f)) best = int(i);
        }
        if (best < 0) return false;
        if (nodes[size_t(best)].ally == goal) {
            // Walks the parents from the goal to index 0, the start, which is added after the loop
            // because its index ends it.
            for (int i = best; i > 0; i = nodes[size_t(i)].parent) route.push_back(nodes[size_t(i)].ally->area);
            route.push_back(start->area);
            return true;
        }
        nodes[size_t(best)].open = false;
        // Copied, not referenced: the push_back below can move the vector's storage.
        const TListNode taken = nodes[size_t(best)];
        for (const CLogicMap::TAllyArea* link : taken.ally->links) {
            int found = -1;
            for (size_t i = 0; i < nodes.size(); ++i) {
                if (nodes[i].ally == link) found = int(i);
            }
            const float g = taken.g + std::fabs(taken.ally->distance - link->distance);
            // By the triangle inequality this estimate never exceeds the remaining cost and cannot
            // drop by more than a link costs, so a closed node has its final cost and need not be
            // opened again.
            const float h = std::fabs(link->distance - goal->distance);
            if (found < 0) {
                nodes.push_back({link, best, g + h, g, true});
            } else if (nodes[size_t(found)].open && g < nodes[size_t(found)].g) {
                // Pushing a new node instead would move it to the back and change who wins a tie.
                nodes[size_t(found)] = {link, best, g + h, g, true};
            }
        }
    }
}

// Estimates tie on most routes (the heuristic is the distance still to
// change): the search takes the same nodes as the plain list, so every route
// is the list's, not just as cheap.
TEST(LogicMapAlly, AStarTakesTheRoutesOfTheOpenListRule) {
    size_t routes = 0;
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        TRandomCovers covers;
        MakeCovers(covers, 40, 70, 4.0f, seed, "line_ally_");
        const auto& allies = covers.map.mAllyAreas;
        for (const CLogicMap::TAllyArea& s : allies) {
            for (const CLogicMap::TAllyArea& t : allies) {
                std::vector<const TArea*> expected, route;
                const bool listed = ListAStar(&s, &t, expected);
                ASSERT_EQ(covers.map.FindPathAllyAStar(&s, &t, &route), listed)
                    << seed << ": " << s.area->name.GetText() << " -> " << t.area->name.GetText();
                ASSERT_EQ(route, expected) << seed << ": " << s.area->name.GetText() << " -> " << t.area->name.GetText();
                // Routes of one or two areas say little about ties, so they do not count towards
                // the total checked below.
                routes += listed && route.size() > 2 ? 1 : 0;
            }
        }
    }
    EXPECT_GT(routes, 1000u) << "the fixture needs routes of three covers or more";
}

// Each round builds 12 patrol paths and 12 patrol areas and puts 30 queries to them, with the
// scans below keeping the first of equal candidates.
TEST(LogicMapQueries, NearestPathAndAreaMatchABruteForceScan) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> coordinate(-30.0f, 30.0f);
    for (int round = 0; round < 20; ++round) {
        CLogicMap map;
        for (int p = 0; p < 12; ++p) {
            std::vector<Vec> points;
            for (int i = 0; i < 3; ++i) {
                // Whole coordinates so that ties happen.
                points.emplace_back(std::round(coordinate(random) / 4), std::round(coordinate(random) / 4), 0.0f);
            }
            map.AddPath(TStr(Name("line_patrol_", size_t(p)).c_str()), points);
            map.AddArea(AREA_PATROL, TStr(Name("patrol_", size_t(p)).c_str()),
                        At(std::round(coordinate(random) / 4), std::round(coordinate(random) / 4)), Vec(1, 1, 1));
        }
        const std::vector<TPath*>& paths = map.mPatrolPaths;
        for (int q = 0; q < 30; ++q) {
            const Vec position(std::round(coordinate(random) / 4), std::round(coordinate(random) / 4), 0.0f);
            // true looks at all points of a path, false at its first and last alone.
            for (bool allPoints : {true, false}) {
                const TPath* bestPath = nullptr;
                int32_t bestIndex = -1;
                float best = 0.0f;
                for (TPath* path : paths) {
                    for (size_t i = 0; i < path->points.size(); ++i) {
                        if (!allPoints && i != 0 && i + 1 != path->points.size()) {
                            continue;
                        }
                        const Vec d = path->points[i] - position;
                        // The strict comparison keeps the first path on a tie. Ties are certain
                        // with the ends alone, as a path and its reverse copy share them.
                        if (bestPath == nullptr || Dot(d, d) < best) {
                            bestPath = path;
                            bestIndex = int32_t(i);
                            best = Dot(d, d);
                        }
                    }
                }
                TFindPathResult result;
                ASSERT_TRUE(map.FindNearestPath(paths, position, result, allPoints, false));
                EXPECT_EQ(result.distanceSq, best);
                EXPECT_EQ(result.path, bestPath) << "the earliest path wins a tie";
                EXPECT_EQ(result.pointIndex, bestIndex);
            }
            const TArea* bestArea = nullptr;
            float bestArea2 = 0.0f;
            for (const TArea& area : map.Areas()) {
                const Vec d = area.pose.mPos - position;
                if (bestArea == nullptr || Dot(d, d) < bestArea2) {
                    bestArea = &area;
                    bestArea2 = Dot(d, d);
                }
            }
            EXPECT_EQ(map.FindNearestArea(position, AREA_PATROL, 0), bestArea);
        }
    }
}

TEST(LogicMapSpecialAreas, DetonatorsFireTheChargesOfTheirBase) {
    CLogicMap map;
    Box(map, AREA_DETONATOR, "C4_BridgeDetonator", 0, 0);
    // The names cover the base alone, one and two digits, a digit followed by a letter, a name one
    // letter short of the base, and a repeat. The repeat gives records 1 and 5 the same name.
    for (const char* name : {"C4_Bridge", "C4_Bridge1", "C4_Bridge22", "C4_Bridge1a", "C4_Bridg", "C4_Bridge1"}) {
        Box(map, AREA_C4, name, 5, 0);
    }
    // Exactly the nine characters of the suffix, so no base is left.
    Box(map, AREA_DETONATOR, "Detonator", 9, 0);
    map.NotifyParsingFinished();
    std::vector<TStr> charges;
    map.GetC4DetonationAreas(TStr("c4_bridgedetonator"), charges);
    std::vector<std::string> names;
    for (const TStr& charge : charges) {
        names.push_back(charge.GetText());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"C4_Bridge", "C4_Bridge1", "C4_Bridge22", "C4_Bridge1"}))
        << "the base and digits only, in list order";
    // charges still holds the four names from before; as the call appends, a size of 4 shows that
    // it added none.
    map.GetC4DetonationAreas(TStr("Detonator"), charges);
    EXPECT_EQ(charges.size(), 4u) << "a name no longer than the suffix links nothing";

    // Two charges of one name: the state setter reaches both, the others the first.
    map.SetC4AreaState(TStr("C4_Bridge1"), CLogicMap::eC4Planted);
    EXPECT_EQ(map.mC4Areas[1].state, uint32_t(CLogicMap::eC4Planted));
    EXPECT_EQ(map.mC4Areas[5].state, uint32_t(CLogicMap::eC4Planted));
    map.SetC4AreaEnabled(TStr("C4_Bridge1"), false);
    EXPECT_FALSE(map.mC4Areas[1].enabled);
    EXPECT_TRUE(map.mC4Areas[5].enabled);
    EXPECT_FALSE(map.IsC4AreaEnabled(TStr("C4_Bridge1")));
    EXPECT_TRUE(map.IsC4AreaEnabled(TStr("C4_Bridge22")));

    EXPECT_FALSE(map.IsDetonatorFired(TStr("C4_BridgeDetonator")));
    map.DetonateC4(TStr("C4_BridgeDetonator"));
    EXPECT_TRUE(map.IsDetonatorFired(TStr("C4_BridgeDetonator")));
    for (const char* name : {"C4_Bridge", "C4_Bridge22"}) {
        EXPECT_EQ(map.GetC4AreaState(TStr(name)), uint32_t(CLogicMap::eC4Detonated)) << name;
    }
    EXPECT_EQ(map.GetC4AreaState(TStr("C4_Bridge1a")), uint32_t(CLogicMap::eC4Empty));
    EXPECT_EQ(map.GetC4AreaState(TStr("C4_nowhere")), uint32_t(CLogicMap::eC4Unknown));
    map.SetDetonatorAreaEnabled(TStr("C4_BridgeDetonator"), false);
    EXPECT_FALSE(map.IsDetonatorAreaEnabled(TStr("C4_BridgeDetonator")));
    EXPECT_FALSE(map.IsDetonatorAreaEnabled(TStr("C4_nowhere")));
    map.DetonateC4(TStr("C4_nowhere"));
}

TEST(LogicMapSpecialAreas, BullseyesRedirectByShooterAndWeaponUntilShotsOrTicksRunOut) {
    CLogicMap map;
    const TArea* shots = Box(map, AREA_BULLSEYE, "bullseye_shots", 0, 0);
    const TArea* timed = Box(map, AREA_BULLSEYE, "bullseye_timed", 5, 0);
    const TArea* rockets = Box(map, AREA_BULLSEYE, "bullseye_rockets", 9, 0);
    Box(map, AREA_COVER, "cover_not", 12, 0);
    map.SetBullseyeActive(TStr("cover_not"), {}, {}, 0, 0);
    EXPECT_TRUE(map.mBullseyeAreas.empty()) << "only bullseye areas are activated";

    map.SetBullseyeActive(TStr("bullseye_rockets"), {eWeaponClassRocket}, {}, 0, 0);
    EXPECT_EQ(map.GetAffectingBullseye(TStr("anyone"), eWeaponClassAssault), nullptr) << "rifles are not redirected";
    EXPECT_EQ(map.GetAffectingBullseye(TStr("anyone"), eWeaponClassRocket), rockets);
    map.SetBullseyeActive(TStr("bullseye_shots"), {eWeaponClassRocket}, {TStr("gunner")}, 0, 3);
    // The rocket record, activated first, does not apply to an assault weapon, so this lookup goes
    // on to the second record.
    EXPECT_EQ(map.GetAffectingBullseye(TStr("Gunner"), eWeaponClassAssault), shots)
        << "a listed shooter is redirected whatever its weapon";
    // Takes out the rocket record, which has no shooter list and would otherwise redirect "other"
    // as well.
    map.mBullseyeAreas.erase(map.mBullseyeAreas.begin());
    EXPECT_EQ(map.GetAffectingBullseye(TStr("other"), eWeaponClassRocket), nullptr) << "an unlisted shooter is not";
    // The record is active before each of its three shots, so neither the first nor the second may
    // remove it.
    for (int shot = 1; shot <= 3; ++shot) {
        EXPECT_TRUE(map.IsBullseyeActive(TStr("bullseye_shots"))) << shot;
        map.AddShotToBullseye(shots);
    }
    EXPECT_FALSE(map.IsBullseyeActive(TStr("bullseye_shots"))) << "the third shot ends it";

    map.SetBullseyeActive(TStr("bullseye_timed"), {}, {}, 90, -1);
    EXPECT_EQ(map.GetAffectingBullseye(TStr("anyone"), eWeaponClassPistol), timed) << "empty lists redirect all";
    // Each round counts one update and one shot. The shot count starts at -1 and falls to -90, so
    // it never equals the 1 that ends a record.
    for (int tick = 1; tick <= 89; ++tick) {
        map.Update(Vec(0, 0, 0));
        map.AddShotToBullseye(timed);
    }
    EXPECT_TRUE(map.IsBullseyeActive(TStr("bullseye_timed"))) << "shots never end a record made with -1";
    map.Update(Vec(0, 0, 0));
    EXPECT_FALSE(map.IsBullseyeActive(TStr("bullseye_timed"))) << "gone after 90 updates";
}

TEST(LogicMapSpecialAreas, EffectNamesGroupsAndDeathAnimations) {
    // With several brackets the last opening one counts, so "FX_(x)[y]" gives "y", and the final
    // character is dropped, which leaves "b)c" from "FX_a(b)c)".
    const struct {
        const char* name;
        const char* effect;
    } names[] = {{"FX_Bridge_01(fire_big)", "fire_big"}, {"FX_Door[smoke]", "smoke"}, {"FX_Fire", ""},
                 {"FX_Fire(", ""}, {"(", ""}, {"FX_a(b)c)", "b)c"}, {"FX_(x)[y]", "y"}};
    for (const auto& c : names) {
        EXPECT_STREQ(CLogicMap::GetFXName(c.name).GetText(), c.effect) << c.name;
    }
    CLogicMap map;
    // Their groups are FX_Bridge, FX_Bridges, FX_bridge and FX_Tower_(a_b). Whole groups are
    // compared, so "Bridges" must not match a trigger for "Bridge".
    for (const char* name : {"FX_Bridge_01(fire_big)", "FX_Bridges_01(smoke)", "FX_bridge_02(smoke)",
                             "FX_Tower_(a_b)_3(smoke)"}) {
        Box(map, AREA_FX, name, 0, 0);
    }
    Box(map, AREA_FX_TRIGGER, "FX_Trigger_Bridge_A", 0, 0);
    Box(map, AREA_FX_TRIGGER, "FX_Trigger_", 0, 0);
    Box(map, AREA_FX_LOGIC_TRIGGER, "FX_LogicTrigger_Tower_(a_b)_x", 0, 0);
    TArea* death = Box(map, AREA_DEATH_ANIMATION, "DeathAnimation_fall_over_rail", 20, 0);
    map.NotifyParsingFinished();
    ASSERT_EQ(map.mFXAreas.size(), 4u);
    EXPECT_STREQ(map.mFXAreas[0].effectName.GetText(), "fire_big");
    const auto& bridge = map.mFXTriggerAreas[0].effects;
    ASSERT_EQ(bridge.size(), 2u);
    EXPECT_EQ(bridge[0], &map.mFXAreas[0]);
    EXPECT_EQ(bridge[1], &map.mFXAreas[2]) << "groups compare without regard to case";
    EXPECT_TRUE(map.mFXTriggerAreas[1].effects.empty()) << "a name no longer than the prefix drives nothing";
    ASSERT_EQ(map.mFXLogicTriggerAreas[0].effects.size(), 1u);
    EXPECT_EQ(map.mFXLogicTriggerAreas[0].effects[0], &map.mFXAreas[3]) << "underscores in parentheses are kept";
    // x = 20.5 lies on the face of the box, which counts as inside; 21.5 is a full unit further
    // out.
    const CLogicMap::TDeathAnimationArea* record = map.GetDeathArea(Vec(20.5f, 0, 0), nullptr);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->area, death);
    EXPECT_STREQ(record->animationName.GetText(), "fall_over_rail") << "everything after the first '_'";
    EXPECT_EQ(map.GetDeathArea(Vec(21.5f, 0, 0), nullptr), nullptr);
}

TEST(LogicMapDebug, DrawsAreasPathsAndUnconnectedPathsInBlack) {
    vdltest::RecordingDebugObj debug;
    CLogicMap map;
    Box(map, AREA_PATROL, "patrol_a", 0, 0);
    Box(map, AREA_PATROL, "patrol_b", 6, 0);
    Box(map, AREA_COVER, "cover_a", 0, 9);
    // The first ends in both patrol areas; the second in none (it gets the
    // nearest ones and loses endsInAreas).
    ASSERT_TRUE(map.AddPath(TStr("line_patrol_ab"), {Vec(0, 0, 0), Vec(6, 0, 0)}));
    ASSERT_TRUE(map.AddPath(TStr("line_patrol_far"), {Vec(0, 20, 0), Vec(4, 20, 0)}));
    map.NotifyParsingFinished();

    // A global switch, set back to 0 at the end for the tests that follow.
    gDrawCollisions = 0;
    map.DrawDebug(Vec(0, 0, 0));
    EXPECT_TRUE(debug.mCalls.empty()) << "switched off draws nothing";

    map.DrawDebug(1 << 3, Vec(0, 0, 0));
    EXPECT_EQ(debug.Of("DrawBox").size(), 2u) << "the two patrol areas only (bit 3), not the cover (bit 0)";
    EXPECT_TRUE(debug.Of("DrawLine3").empty()) << "no path bit";
    // Calls pile up in mCalls, so it is emptied to let the next counts start from zero.
    debug.mCalls.clear();

    map.DrawDebug(1 << 18, Vec(0, 0, 0));
    // 7 and 5 resampled points: 6 and 4 segments, each path twice, and an
    // arrow head of two strokes on each forward copy.
    EXPECT_EQ(debug.Of("DrawLine3").size(), (6u + 4u) * 2u + 4u);
    const auto texts = debug.Of("DrawText3");
    ASSERT_EQ(texts.size(), 1u) << "only the forward path that ends in no area is flagged";
    EXPECT_EQ(texts[0].mText, "ERROR\nline_patrol_far");
    // Position (3), centred and facing (2), then the colour.
    EXPECT_EQ(texts[0].mValues[5], 0.0f) << "drawn in black";
    EXPECT_EQ(texts[0].mValues[8], 1.0f);
    debug.mCalls.clear();

    // Shoot positions: the base point until the rays ran, then every one found.
    TArea* cover = map.FindArea(TStr("cover_a"));
    map.DrawDebugCoverShootPos(*cover);
    EXPECT_EQ(debug.Of("DrawSphere").size(), 1u);
    // Set by hand in place of tracing rays. mCalls is not cleared in between, so the 4 spheres are
    // the 1 from before and 3 new ones, one for each flag.
    cover->shootPosFlags = SHOOT_POS_CROUCH_CENTER | SHOOT_POS_CROUCH_LEFT | SHOOT_POS_STAND_LEFT;
    map.DrawDebugCoverShootPos(*cover);
    EXPECT_EQ(debug.Of("DrawSphere").size(), 4u);
    gDrawCollisions = 0;
}

}  // namespace
