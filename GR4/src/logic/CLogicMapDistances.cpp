// The logic map's distance map: the covers' pairwise distances along their
// connections, each coded in a byte and stored packed (CompressZeros).
#include "logic/CLogicMap.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "utils/CompressZeros.h"

namespace vdl {
namespace GR4 {

// Five bands with steps of 0.25, 0.5, 1, 4 and 16 keep short distances the most exact. A value
// near the end of a band can round into the next: 15.9 gives q(63.6) = 64, which decodes as 16.
// Longer distances never get lower codes, so RelaxRoutes can compare codes directly.
uint8_t CLogicMap::TDistanceMap::Distance2Code(float x) {
    auto q = [](double v) { return uint32_t(v + 0.5); };
    // Written as a negation so that NaN lands here along with negatives.
    if (!(x >= 0.0f)) {
        return 0;
    }
    uint32_t code = 0;
    if (x < 16.0f) {
        code = q(4.0 * x);
    } else if (x < 32.0f) {
        code = 64 + q(2.0 * (double(x) - 16.0));
    } else if (x < 128.0f) {
        code = 96 + q(double(x) - 32.0);
    } else if (x < 256.0f) {
        code = 192 + q((double(x) - 128.0) / 4.0);
    } else {
        // The cap at 1e6 keeps the conversion to uint32_t in range for huge finite values. 300
        // gives 224 + 3 = 227, while 1000 gives 224 + 47 = 271, which is cut to 255.
        code = std::isfinite(x) ? std::min<uint32_t>(255u, 224u + uint32_t(std::min(double(x) - 256.0, 1e6) / 16.0 + 0.5))
                                : 255u;
    }
    return uint8_t(std::min<uint32_t>(code, 255u));
}

// The band starts 64, 96, 192 and 224 must match those of Distance2Code. Code 255 reads as 256 +
// 16 * 31 = 752.
float CLogicMap::TDistanceMap::Code2Distance(uint8_t c) {
    if (c < 64) {
        return float(c) / 4.0f;
    }
    if (c < 96) {
        return 16.0f + float(c - 64) / 2.0f;
    }
    if (c < 192) {
        return 32.0f + float(c - 96);
    }
    if (c < 224) {
        return 128.0f + 4.0f * float(c - 192);
    }
    return 256.0f + 16.0f * float(c - 224);
}

// Fewer than two covers leave no table and a count of 0, so GetDistanceBetweenCovers then answers
// 0 for any index.
void CLogicMap::TDistanceMap::Init(uint32_t coverCount) {
    raw.reset();
    packed.reset();
    rowOffsets.reset();
    count = 0;
    rawSize = 0;
    if (coverCount >= 2) {
        const uint64_t size = uint64_t(coverCount) * (coverCount - 1) / 2;
        // The trailing parentheses zero the table, and code 0 marks a pair with no known route.
        raw.reset(new uint8_t[size]());
        count = coverCount;
        rawSize = uint32_t(size);
    }
}

// Stores nothing once Compress has dropped the raw table. Both indexes must be below count. Pair
// (1, 3) in either order lands at 1 + 3 * 2 / 2 = 4.
void CLogicMap::TDistanceMap::SetCode(uint32_t i, uint32_t j, uint8_t code) {
    if (i == j || !raw) {
        return;
    }
    const uint32_t lo = std::min(i, j);
    const uint32_t hi = std::max(i, j);
    raw[lo + uint64_t(hi) * (hi - 1) / 2] = code;
}

uint8_t CLogicMap::TDistanceMap::GetCode(uint32_t i, uint32_t j) const {
    if (i == j) {
        return 0;
    }
    const uint32_t lo = std::min(i, j);
    const uint32_t hi = std::max(i, j);
    if (raw) {
        return raw[lo + uint64_t(hi) * (hi - 1) / 2];
    }
    if (!packed || hi >= count) {
        return 0;
    }
    return CompressZeros::GetByte(packed.get() + rowOffsets[hi], lo);
}

// Measures all rows first to size the buffer, then packs them one by one so that GetCode can look
// into a single row. Call it once per Init: without a raw table it just drops the packed one, and
// lookups then read 0.
void CLogicMap::TDistanceMap::Compress() {
    packed.reset();
    rowOffsets.reset();
    if (count >= 1 && raw) {
        uint64_t size = 0;
        for (uint32_t j = 1; j < count; ++j) {
            size += CompressZeros::Measure(raw.get() + uint64_t(j) * (j - 1) / 2, j);
        }
        packed.reset(new uint8_t[size]);
        rowOffsets.reset(new uint32_t[count]);
        rowOffsets[0] = 0;
        uint8_t* out = packed.get();
        for (uint32_t j = 1; j < count; ++j) {
            rowOffsets[j] = uint32_t(out - packed.get());
            out = CompressZeros::Compress(out, raw.get() + uint64_t(j) * (j - 1) / 2, j);
        }
    }
    raw.reset();
    rawSize = 0;
}

// An answer of 0 has several meanings: the same cover, an index out of range, or a pair with no
// route.
float CLogicMap::GetDistanceBetweenCovers(uint32_t i, uint32_t j) const {
    if (i >= mDistanceMap.count || j >= mDistanceMap.count) {
        return 0.0f;
    }
    return TDistanceMap::Code2Distance(mDistanceMap.GetCode(i, j));
}

namespace {

// Decoded distances of every code.
struct TCodeDistances {
    float value[256];
    TCodeDistances() {
        for (uint32_t c = 0; c < 256; ++c) {
            value[c] = CLogicMap::TDistanceMap::Code2Distance(uint8_t(c));
        }
    }
};

// Relaxes the routes that start with the connection a -> b; every change
// bumps the versions of the two covers of the pair when versions are kept.
// Reads the raw table directly: the pair (lo, hi) sits at lo + hi(hi-1)/2.
bool RelaxRoutes(CLogicMap::TDistanceMap& map, uint32_t a, uint32_t b, float length, uint32_t* version) {
    static const TCodeDistances kDecoded;
    uint8_t* raw = map.raw.get();
    if (raw == nullptr || a >= map.count || b >= map.count) {
        return false;
    }
    auto at = [raw](uint32_t i, uint32_t j) -> uint8_t& {
        return i < j ? raw[i + size_t(j) * (j - 1) / 2] : raw[j + size_t(i) * (i - 1) / 2];
    };
    bool changed = false;
    for (uint32_t i = 0; i < map.count; ++i) {
        if (i == a || i == b) {
            continue;
        }
        const uint8_t c = at(b, i);
        if (c == 0) {
            continue;
        }
        const float d = length + kDecoded.value[c];
        uint8_t& e = at(a, i);
        if (e != 0 && kDecoded.value[e] < d) {
            continue;
        }
        const uint8_t f = CLogicMap::TDistanceMap::Distance2Code(d);
        // A code is written when the pair had none or when it falls, which is what lets the passes
        // in FillDistances end. With length 5 and code 12 (3.0) for b to i, d is 8 and f is 32,
        // which replaces a stored 40 (10.0).
        if (e == 0 || f < e) {
            e = f;
            changed = true;
            if (version != nullptr) {
                ++version[a];
                ++version[i];
            }
        }
    }
    return changed;
}

}  // namespace

void CLogicMap::FillDistances(TDistanceMap& map, const std::vector<TConnection>& connections) {
    for (const TConnection& connection : connections) {
        if (connection.from != connection.to) {
            map.SetCode(connection.from, connection.to, TDistanceMap::Distance2Code(connection.length));
        }
    }
    if (!connections.empty() && map.count >= 2) {
        // Passes until nothing changes. A connection a -> b only reads the
        // pairs of b, and codes only fall, so it can change something only
        // when a pair of b changed since it last ran: the others are skipped
        // (same table as running every one).
        std::vector<uint32_t> version(map.count, 1u);
        // Starts below every version, so each connection with valid ends runs in the first pass.
        std::vector<uint32_t> seen(connections.size(), 0u);
        bool changed = true;
        while (changed) {
            changed = false;
            for (size_t c = 0; c < connections.size(); ++c) {
                const TConnection& connection = connections[c];
                if (connection.from >= map.count || connection.to >= map.count ||
                    seen[c] == version[connection.to]) {
                    continue;
                }
                seen[c] = version[connection.to];
                if (RelaxRoutes(map, connection.from, connection.to, connection.length, version.data())) {
                    changed = true;
                }
            }
        }
    }
    map.Compress();
}

// Two stages are needed: a path can end in a cover that comes later in mAreas, so all indexes must
// be set before the connections are gathered. The outgoingPaths and endArea links must exist
// beforehand.
void CLogicMap::BuildDistanceMap() {
    std::vector<TArea*> covers;
    for (TArea& area : mAreas) {
        if (area.type == AREA_COVER && !area.outgoingPaths.empty()) {
            area.coverIndex = int32_t(covers.size());
            covers.push_back(&area);
        } else {
            area.coverIndex = -1;
        }
    }
    std::vector<TConnection> connections;
    for (TArea* cover : covers) {
        for (const TPath* path : cover->outgoingPaths) {
            if (path->endArea != nullptr && path->endArea->coverIndex >= 0) {
                connections.push_back(TConnection{uint32_t(cover->coverIndex), uint32_t(path->endArea->coverIndex),
                                                  CalculatePathLength(*path)});
            }
        }
    }
    mDistanceMap.Init(uint32_t(covers.size()));
    FillDistances(mDistanceMap, connections);
}

}  // namespace GR4
}  // namespace vdl
