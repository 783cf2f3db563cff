// Records allocation events of a heap as text lines and plays such recordings
// back against a chosen allocator. Recording lines:
//   m addr size [flags]            a addr size align [flags]
//   o addr size align offset [flags]   c addr count size [flags]
//   r newaddr oldaddr size [flags]  f addr            ; comment
// Addresses and flags are lowercase hexadecimal, the rest decimal.
#pragma once

#include "Heapster/GeneralAllocator.h"
#include "Heapster/GeneralAllocatorDebug.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace QX {
namespace Allocator {

class AllocationRecorder {
public:
    enum Mode { kModeIdle = 0, kModeRecord = 1, kModePlayback = 2 };
    enum PlaybackAllocatorType {
        kPlaybackAllocatorTypeNone = 0,
        kPlaybackAllocatorTypeMalloc = 1,
        kPlaybackAllocatorTypeNew = 2,
        kPlaybackAllocatorTypeGeneral = 3,
        kPlaybackAllocatorTypeGeneralDebug = 4,
        kPlaybackAllocatorTypeHook = 5
    };
    static constexpr size_t kPathCapacity = 512;
    static constexpr size_t kLineCapacity = 256;  // 255 characters and the terminator
    static constexpr uint32_t kEventCountUnknown = 0xFFFFFFFFu;
    // Sizes read from a recording above this are not allocated (the event counts as a failed allocation).
    static constexpr uint64_t kMaxPlaybackSize = uint64_t(1) << 30;

    struct HookInfo {
        int mOperation;  // 0 allocate, 1 aligned allocate, 2 zeroed allocate, 3 resize, 4 free
        size_t mnSizeTotal;
        void* mpDataInput;
        size_t mnCount;
        size_t mnSize;
        size_t mnAlignment;
        size_t mnAlignmentOffset;
        int mnAllocationFlags;
        void* mpDataOutput;
    };
    using PlaybackHook = void (*)(HookInfo* info, void* context);

    class HashTable {
    public:
        struct Node {
            const void* mpKey;
            void* mpValue;
            Node* mpNext;
        };
        HashTable();
        ~HashTable();
        HashTable(const HashTable&) = delete;
        HashTable& operator=(const HashTable&) = delete;
        bool Insert(const void* key, void* value);
        bool Remove(const void* key);
        bool Find(const void* key, void** value) const;
        void Clear(bool freeBuckets);
        bool ReHash(size_t bucketCount);
        void Nuke();
        size_t Size() const { return mnElementCount; }
        template <typename F>
        void ForEach(F f) const {
            for (size_t i = 0; i < mnBucketCount; ++i)
                for (Node* n = mpBuckets[i]; n; n = n->mpNext) f(n);
        }

        Node** mpBuckets;
        bool mbReHashing;
        size_t mnBucketCount;
        size_t mnMinBucketCount;
        size_t mnElementCount;
    };

    AllocationRecorder();
    ~AllocationRecorder();
    AllocationRecorder(const AllocationRecorder&) = delete;
    AllocationRecorder& operator=(const AllocationRecorder&) = delete;

    bool InitFile(Mode mode, const char* path, PlaybackAllocatorType type = kPlaybackAllocatorTypeGeneralDebug);
    bool InitData(Mode mode, const void* data, size_t size,
                  PlaybackAllocatorType type = kPlaybackAllocatorTypeGeneralDebug);
    // Reads a whole file into a new[] array the caller deletes; null on failure.
    static char* ReadFileIntoData(const char* path, size_t* size, size_t* lineCount);
    bool Shutdown();
    void RecordAllocator(GeneralAllocator* heap, bool record);
    void SetPlaybackHook(PlaybackHook hook, void* context);
    GeneralAllocator* GetPlaybackAllocator();
    uint32_t GetCurrentEventCount() const { return mnCurrentEventCount; }
    uint32_t GetTotalEventCount() const;
    size_t GetLiveBlockCount() const { return mMap.Size(); }

    // Each formats one line (into `output` when given, at least 128 bytes) and
    // writes it to the recording when one is open.
    void RecordMalloc(const void* address, size_t size, size_t alignment, size_t alignmentOffset, int flags,
                      char* output = nullptr);
    void RecordCalloc(const void* address, size_t count, size_t size, int flags, char* output = nullptr);
    void RecordRealloc(const void* newAddress, const void* oldAddress, size_t size, int flags,
                       char* output = nullptr);
    void RecordFree(const void* address, char* output = nullptr);
    static void HookFunction(const GeneralAllocator::HookInfo* info, void* context);

    bool PlaybackStep(const char* line, char* type);
    bool PlaybackStep();
    bool Playback(uint32_t count);

private:
    void Emit(const char* line, char* output);
    void* MakeBlock(char kind, size_t size, size_t alignment, size_t offset, size_t count, int flags, uint32_t event);
    void* ResizeBlock(void* old, size_t size, int flags, uint32_t event);
    void ReleaseBlock(void* block);
    void LockRecorder();
    void UnlockRecorder();

    Mode mMode;
    PlaybackAllocatorType mPlaybackType;
    char mPath[kPathCapacity];
    FILE* mpFile;
    const char* mpDataStart;
    size_t mnDataSize;
    const char* mpDataCurrent;
    const char* mpDataEnd;
    uint32_t mnCurrentEventCount;
    uint32_t mnTotalEventCount;
    PlaybackHook mpPlaybackHook;
    void* mpPlaybackHookContext;
    GeneralAllocator mGeneralAllocator;
    GeneralAllocatorDebug mGeneralAllocatorDebug;
    GeneralAllocator* mpRecordedHeap;
    GeneralAllocator* mpPlaybackHeap;
    GeneralAllocator* mpOwnedPlaybackHeap;  // made by GetPlaybackAllocator, deleted by Shutdown
    void* mpMutex;
    alignas(16) unsigned char mMutexData[64];
    HashTable mMap;
};

char* AR_PtrToString(const void* p, char* buffer, int base, char** end);
char* AR_SizeToString(uint64_t size, char* buffer, int base, char** end);
void AR_Assert(bool condition, const char* text);

}  // namespace Allocator
}  // namespace QX
