// Base64 (RFC 4648 alphabet), the stable merge sort and user-name comparison.
#pragma once

#include <cstdint>

// Writes 4 x ceil(length / 3) characters and a terminating zero.
void LobbyBase64Encode(int32_t length, const char* input, char* output);
// With an output: 1 on success, 0 on failure. With null: the decoded length, 0 on failure.
int32_t LobbyBase64Decode(int32_t length, const char* input, char* output);

// compare(ref, a, b) > 0 when a must come after b. Stable. From 512 elements or
// for elements above 1024 bytes the work areas come from the memory hooks;
// when they cannot be had the array is left as it was.
using LobbySortCompareT = int32_t (*)(void* ref, const void* a, const void* b);
void LobbyMSort(void* ref, void* array, int32_t count, int32_t elementSize, LobbySortCompareT compare);

// Compare names ignoring letter case, controls, space and bytes above 126.
int32_t TavvyUsernameCompare(const char* a, const char* b);
int32_t TavvyUsernameSubstr(const char* text, const char* pattern);
