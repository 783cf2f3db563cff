// Text of small mesh files for tests and benchmarks: positions, optional
// per-vertex colours, index-range subsets and the bounds the mesh visual
// reads.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "numeric/GVec3.h"

namespace gfxtest {

// Hex of `size` little-endian bytes at `data`.
inline std::string Hex(const void* data, size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        const unsigned byte = static_cast<const unsigned char*>(data)[i];
        out += kDigits[byte >> 4];
        out += kDigits[byte & 15];
    }
    return out;
}

// A float in the resource text's float form (always with a point), exact.
inline std::string Float(float value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", double(value));
    std::string out = text;
    if (out.find_first_of(".en") == std::string::npos) out += ".";
    return out;
}

struct TMeshSubset {
    std::string mMaterial;  // the subset's material name
    uint32_t mBegin, mEnd;  // index range
};

// Text of a float mesh file: positions, then an RGBA colour per vertex when
// `colours` is not empty (bytes in memory order) and a (u, v) pair per vertex
// when `uvs` is not empty, each list repeated as needed; index-range subsets
// over every vertex; "Properties"/"BV" bounds from lo and hi.
inline std::string MeshText(const std::vector<vdl::GVec3<float>>& positions, const std::vector<uint16_t>& indices,
                            const std::vector<TMeshSubset>& subsets, const vdl::GVec3<float>& lo,
                            const vdl::GVec3<float>& hi, const std::vector<uint32_t>& colours = {},
                            const std::vector<float>& uvs = {}) {
    const bool coloured = !colours.empty(), mapped = !uvs.empty();
    const uint32_t stride = 12 + (coloured ? 4 : 0) + (mapped ? 8 : 0);
    const uint32_t format = 0x2 | (coloured ? 0x20 : 0) | (mapped ? 0x40 : 0);
    std::string text = "{ .Format Float .VertexFormat " + std::to_string(format) + " .Indices [! 2 " +
                       Hex(indices.data(), indices.size() * 2) + " ] .Vertices [! " + std::to_string(stride);
    for (size_t v = 0; v < positions.size(); ++v) {
        text += " " + Hex(&positions[v], 12);
        if (coloured) text += Hex(&colours[v % colours.size()], 4);
        if (mapped) text += Hex(&uvs[(2 * v) % uvs.size()], 8);
    }
    text += " ] .Subsets [";
    const uint32_t vertices[2] = {0, uint32_t(positions.size())};
    for (const TMeshSubset& subset : subsets) {
        const uint32_t range[2] = {subset.mBegin, subset.mEnd};
        text += " { .MtlID " + subset.mMaterial + " .RangeIdx [! 4 " + Hex(range, 8) + " ] .RangeVtx [! 4 " +
                Hex(vertices, 8) + " ] }";
    }
    const vdl::GVec3<float> c = (lo + hi) * 0.5f;
    const float r = vdl::Length(hi - lo) * 0.5f;
    const std::string bv = ".Min <" + Float(lo.x) + " " + Float(lo.y) + " " + Float(lo.z) + "> .Max <" +
                           Float(hi.x) + " " + Float(hi.y) + " " + Float(hi.z) + "> .Sphere <" + Float(c.x) + " " +
                           Float(c.y) + " " + Float(c.z) + " " + Float(r) + ">";
    return text + " ] .Properties { .BV { " + bv + " } } }";
}

}  // namespace gfxtest
