#include "TavvySDK/util/lobbyutil.h"

#include <cstring>

#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvymem.h"

namespace {

constexpr int32_t kSortFixedCount = 512;
constexpr int32_t kSortFixedElement = 1024;
constexpr int32_t kSortTag = TavvyFourCC("lsor");

// Merges the runs listed in `runs` (ended by two zeros) from `source` into
// `dest`, rewriting `runs` with the merged lengths; gives the run count.
int32_t MergePass(void* ref, LobbySortCompareT compare, char** source, char** dest, int32_t* runs) {
    int32_t readRun = 0;
    int32_t writeRun = 0;
    int32_t position = 0;
    while (runs[readRun] != 0) {
        int32_t leftLength = runs[readRun];
        int32_t rightLength = runs[readRun + 1];
        char** left = source + position;
        char** right = left + leftLength;
        char** out = dest + position;
        int32_t leftIndex = 0;
        int32_t rightIndex = 0;
        while (leftIndex < leftLength && rightIndex < rightLength) {
            if (compare(ref, left[leftIndex], right[rightIndex]) > 0)
                *out++ = right[rightIndex++];
            else
                *out++ = left[leftIndex++];
        }
        while (leftIndex < leftLength)
            *out++ = left[leftIndex++];
        while (rightIndex < rightLength)
            *out++ = right[rightIndex++];
        position += leftLength + rightLength;
        runs[writeRun++] = leftLength + rightLength;
        readRun += rightLength != 0 ? 2 : 1;
    }
    runs[writeRun] = 0;
    runs[writeRun + 1] = 0;
    return writeRun;
}

}  // namespace

void LobbyMSort(void* ref, void* array, int32_t count, int32_t elementSize, LobbySortCompareT compare) {
    if (count < 2 || elementSize <= 0)
        return;
    char* base = static_cast<char*>(array);
    int32_t group;
    void* groupData;
    TavvyMemGroupQuery(&group, &groupData);

    char* fixedPointers[2][kSortFixedCount];
    int32_t fixedRuns[kSortFixedCount + 2];
    char fixedElement[kSortFixedElement];

    char** tables[2] = {fixedPointers[0], fixedPointers[1]};
    int32_t* runs = fixedRuns;
    char* element = fixedElement;
    void* workBlock = nullptr;
    void* elementBlock = nullptr;
    if (count >= kSortFixedCount) {
        int64_t bytes = static_cast<int64_t>(count) * 2 * static_cast<int64_t>(sizeof(char*)) +
                        (static_cast<int64_t>(count) + 2) * static_cast<int64_t>(sizeof(int32_t));
        if (bytes > INT32_MAX)
            return;
        workBlock = TavvyMemAlloc(static_cast<int32_t>(bytes), kSortTag, group, groupData);
        if (workBlock == nullptr)
            return;
        tables[0] = static_cast<char**>(workBlock);
        tables[1] = tables[0] + count;
        runs = reinterpret_cast<int32_t*>(tables[1] + count);
    }
    if (elementSize > kSortFixedElement) {
        elementBlock = TavvyMemAlloc(elementSize, kSortTag, group, groupData);
        if (elementBlock == nullptr) {
            if (workBlock != nullptr)
                TavvyMemFree(workBlock, kSortTag, group, groupData);
            return;
        }
        element = static_cast<char*>(elementBlock);
    }

    int32_t runCount = 0;
    runs[0] = 1;
    tables[0][0] = base;
    for (int32_t index = 1; index < count; ++index) {
        char* current = base + static_cast<size_t>(index) * static_cast<size_t>(elementSize);
        tables[0][index] = current;
        if (compare(ref, tables[0][index - 1], current) > 0)
            runs[++runCount] = 1;
        else
            ++runs[runCount];
    }
    ++runCount;
    runs[runCount] = 0;
    runs[runCount + 1] = 0;

    int32_t from = 0;
    while (runCount > 1) {
        runCount = MergePass(ref, compare, tables[from], tables[1 - from], runs);
        from = 1 - from;
    }

    // Position j of the result holds the element that sorted[j] points at.
    char** sorted = tables[from];
    for (int32_t start = 0; start < count; ++start) {
        if (sorted[start] == nullptr)
            continue;
        char* startSlot = base + static_cast<size_t>(start) * static_cast<size_t>(elementSize);
        if (sorted[start] == startSlot) {
            sorted[start] = nullptr;
            continue;
        }
        std::memcpy(element, startSlot, static_cast<size_t>(elementSize));
        int32_t position = start;
        for (;;) {
            char* wanted = sorted[position];
            sorted[position] = nullptr;
            int32_t next = static_cast<int32_t>((wanted - base) / elementSize);
            char* slot = base + static_cast<size_t>(position) * static_cast<size_t>(elementSize);
            if (next == start) {
                std::memcpy(slot, element, static_cast<size_t>(elementSize));
                break;
            }
            std::memcpy(slot, wanted, static_cast<size_t>(elementSize));
            position = next;
        }
    }

    if (elementBlock != nullptr)
        TavvyMemFree(elementBlock, kSortTag, group, groupData);
    if (workBlock != nullptr)
        TavvyMemFree(workBlock, kSortTag, group, groupData);
}
