// Text resources for the animation tests, built from small parts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace anmtest {

inline std::string Hex(const void* data, size_t bytes, size_t elemSize) {
    std::string out = "[!" + std::to_string(elemSize);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < bytes; ++i) {
        if (i % elemSize == 0) out += ' ';
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", p[i]);
        out += pair;
    }
    return out + " ]";
}
template <class T>
std::string Bin(const std::vector<T>& values, size_t elemSize = sizeof(T)) {
    return Hex(values.data(), values.size() * sizeof(T), elemSize);
}
inline std::string Slots(const std::vector<int16_t>& slots) { return Bin(slots); }

// One header node: name, index, parent, subtree size and Offset entries.
inline std::string Node(const std::string& name, int index, int parent, int size, const std::string& offsets) {
    return name + " { .Type Node .NodeId " + std::to_string(index) + " .ParentId " +
           (parent < 0 ? std::string("-1") : "+" + std::to_string(parent)) + " .TreeSize " + std::to_string(size) +
           " .Offset { " + offsets + " } }\n";
}

inline std::string Props(int duration, int framerate = 30, int version = 7, const std::string& extra = "") {
    return ".Properties { .duration " + std::to_string(duration) + " .framerate " + std::to_string(framerate) +
           " .Version " + std::to_string(version) + " " + extra + " }\n";
}

inline std::string Channel(const std::string& type, const std::string& data, const std::vector<int16_t>& slots,
                           const std::string& extra = "") {
    return "{ .Type " + type + " .Data " + data + " .Offset " + Slots(slots) + " " + extra + " }";
}

// Header of a character: Root, Character (root tracks at slot 0), Skeleton
// and `bones` bones below the skeleton, bone i with BonePos/BoneRot slot i.
inline std::string CharacterHeader(int bones) {
    std::string text = "[\n" + Node("Root", 0, -1, 3 + bones, "") +
                       Node("Character", 2, 0, 2 + bones, ".Positions 0 .Rotations 0 .Scales 0") +
                       Node("Skeleton", 4, 2, 1 + bones, "");
    for (int i = 0; i < bones; ++i) {
        text += Node("Bone" + std::to_string(i), 6 + 2 * i, 4, 1,
                     ".BonePos " + std::to_string(i) + " .BoneRot " + std::to_string(i));
    }
    return text + "]";
}

}  // namespace anmtest
