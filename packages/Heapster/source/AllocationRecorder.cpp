/*
 * Records heap calls as one text line per call and replays such lines against a chosen allocator.
 * When recording, HookFunction passes a call to a Record method, which formats the line and hands
 * it to Emit. In playback, PlaybackStep takes the next line from the file or memory buffer, parses
 * it with RecorderParse and acts through MakeBlock, ResizeBlock or ReleaseBlock. mMap links
 * recorded addresses to the blocks playback made for them. InitFile or InitData starts a session,
 * one at a time, and Shutdown ends it.
 */
#include "Heapster/AllocationRecorder.h"

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <new>
#include <pthread.h>

namespace QX {
namespace Allocator {

namespace {
// The longest line is an 'o' line on a 64-bit target: a letter, 16 hex digits, three sizes of up
// to 20 digits, 8 flag digits, five spaces, a newline and the terminator make 92 bytes, so sizeof
// line - n stays positive while a line is built.
constexpr size_t kRecorderLineBuffer = 128;
constexpr int kRecorderMaxFields = 5;

// Out of line so that the compiler does not pair it with other playback types' allocations.
__attribute__((noinline)) void RecorderDeleteArray(void* p) { delete[] static_cast<char*>(p); }

// Drops the low three bits, which are zero in addresses aligned to 8 and would leave most buckets
// unused. Address 0x1008 with 4096 buckets gives 0x201, bucket 513. The count must not be zero.
size_t RecorderBucket(const void* key, size_t count) { return (reinterpret_cast<uintptr_t>(key) >> 3) % count; }

// One parsed recording line: up to five numeric fields and optional flags.
struct RecorderFields {
    uint64_t v[kRecorderMaxFields];
    int count;
    // Set when a number does not fit in 64 bits. strtoull then returns its maximum, so sizes must
    // not be used before this is tested.
    bool overflow;
};

// Parses `want` fields (addresses in hex where `hexMask` has the bit) and an optional
// hexadecimal flags field. Returns the number of fields parsed.
int RecorderParse(const char* s, int want, unsigned hexMask, RecorderFields* out, uint64_t* flags, bool* hasFlags) {
    out->count = 0;
    out->overflow = false;
    *hasFlags = false;
    // Runs once more than `want`; the extra pass reads the flags, which are hexadecimal whatever
    // hexMask says. With want 2 and hexMask 1, " 1000 64 3" gives v[0] = 0x1000, v[1] = 64 and
    // flags 3.
    for (int i = 0; i <= want; ++i) {
        while (*s == ' ' || *s == '\t') ++s;
        const bool hex = i == want || ((hexMask >> i) & 1);
        const bool digit = hex ? isxdigit(static_cast<unsigned char>(*s)) != 0 : (*s >= '0' && *s <= '9');
        // Testing the first character keeps strtoull from accepting a sign. A missing field ends
        // the parse, and the returned count shows how far it got.
        if (!digit) break;
        errno = 0;
        char* end = nullptr;
        const unsigned long long value = strtoull(s, &end, hex ? 16 : 10);
        if (errno == ERANGE) out->overflow = true;
        s = end;
        if (i == want) {
            *flags = value;
            *hasFlags = true;
        } else {
            out->v[i] = value;
            ++out->count;
        }
    }
    return out->count;
}
}  // namespace

// ---------------------------------------------------------------------------
// Free functions

char* AR_SizeToString(uint64_t size, char* buffer, int base, char** end) {
    // A base outside 2 to 16 gives an empty string and leaves *end unset. Otherwise the buffer
    // must have room for the digits and terminator, up to 65 bytes in base 2.
    if (base < 2 || base > 16) {
        buffer[0] = 0;
        return buffer;
    }
    char digits[70];
    int n = 0;
    // Digits come out lowest first and are reversed below: 26 in base 16 yields 'a', then '1', and
    // the buffer gets "1a". The do-while lets 0 print as "0".
    do {
        digits[n++] = "0123456789abcdef"[size % static_cast<unsigned>(base)];
        size /= static_cast<unsigned>(base);
    } while (size);
    for (int i = 0; i < n; ++i) buffer[i] = digits[n - 1 - i];
    buffer[n] = 0;
    if (end) *end = buffer + n;
    return buffer;
}

char* AR_PtrToString(const void* p, char* buffer, int base, char** end) {
    return AR_SizeToString(reinterpret_cast<uintptr_t>(p), buffer, base, end);
}

void AR_Assert(bool condition, const char* text) {
    if (!condition) printf("%s\n", text ? text : "");
}

// ---------------------------------------------------------------------------
// HashTable

AllocationRecorder::HashTable::HashTable()
    : mpBuckets(nullptr), mbReHashing(false), mnBucketCount(0), mnMinBucketCount(4096), mnElementCount(0) {}

AllocationRecorder::HashTable::~HashTable() { Clear(true); }

// Relinks the existing nodes into a new bucket array and switches over once all are placed. If
// calloc fails, the old table is untouched and the result is false. A count of zero is refused; a
// call while a rehash is running returns true and does nothing.
bool AllocationRecorder::HashTable::ReHash(size_t count) {
    if (mbReHashing || count == 0) return mbReHashing;
    mbReHashing = true;
    Node** buckets = static_cast<Node**>(calloc(count, sizeof(Node*)));
    if (!buckets) {
        mbReHashing = false;
        return false;
    }
    for (size_t i = 0; i < mnBucketCount; ++i) {
        Node* n = mpBuckets[i];
        while (n) {
            Node* next = n->mpNext;
            const size_t b = RecorderBucket(n->mpKey, count);
            n->mpNext = buckets[b];
            buckets[b] = n;
            n = next;
        }
    }
    free(mpBuckets);
    mpBuckets = buckets;
    mnBucketCount = count;
    mbReHashing = false;
    return true;
}

// Does not look for an equal key. A caller that wants one entry per key has to Remove the old one
// first.
bool AllocationRecorder::HashTable::Insert(const void* key, void* value) {
    // Keeps the table less than half full. The first insert finds no buckets and creates at least
    // mnMinBucketCount, initially 4096; the 2048th finds 4 * 2048 >= 2 * 4096 and grows the table
    // to 8193.
    if (4 * (mnElementCount + 1) >= 2 * mnBucketCount) {
        size_t grow = 2 * mnBucketCount + 1;
        if (grow < mnMinBucketCount) grow = mnMinBucketCount;
        // A failed growth is fatal only when there are no buckets at all. Otherwise the node goes
        // into the old array and the chains get longer.
        if (!ReHash(grow) && !mpBuckets) return false;
    }
    Node* n = static_cast<Node*>(malloc(sizeof(Node)));
    if (!n) return false;
    const size_t b = RecorderBucket(key, mnBucketCount);
    n->mpKey = key;
    n->mpValue = value;
    n->mpNext = mpBuckets[b];
    mpBuckets[b] = n;
    ++mnElementCount;
    return true;
}

bool AllocationRecorder::HashTable::Remove(const void* key) {
    if (!mpBuckets) return false;
    // `link` points at the pointer that leads to the node, a bucket head or a predecessor's
    // mpNext, so the first node needs no special case.
    for (Node** link = &mpBuckets[RecorderBucket(key, mnBucketCount)]; *link; link = &(*link)->mpNext) {
        if ((*link)->mpKey != key) continue;
        Node* n = *link;
        *link = n->mpNext;
        free(n);
        --mnElementCount;
        return true;
    }
    return false;
}

bool AllocationRecorder::HashTable::Find(const void* key, void** value) const {
    if (!mpBuckets) return false;
    for (Node* n = mpBuckets[RecorderBucket(key, mnBucketCount)]; n; n = n->mpNext) {
        if (n->mpKey == key) {
            if (value) *value = n->mpValue;
            return true;
        }
    }
    return false;
}

// Frees the nodes but not what their mpValue points to. With freeBuckets false the emptied array
// keeps its size for reuse; with true the next Insert builds a new one.
void AllocationRecorder::HashTable::Clear(bool freeBuckets) {
    for (size_t i = 0; i < mnBucketCount; ++i) {
        Node* n = mpBuckets[i];
        while (n) {
            Node* next = n->mpNext;
            free(n);
            n = next;
        }
        mpBuckets[i] = nullptr;
    }
    mnElementCount = 0;
    if (freeBuckets) {
        free(mpBuckets);
        mpBuckets = nullptr;
        mnBucketCount = 0;
    }
}

void AllocationRecorder::HashTable::Nuke() {
    mpBuckets = nullptr;
    mnBucketCount = 0;
    mnElementCount = 0;
}

// ---------------------------------------------------------------------------
// Recorder

AllocationRecorder::AllocationRecorder()
    : mMode(kModeIdle),
      mPlaybackType(kPlaybackAllocatorTypeGeneralDebug),
      mPath(),
      mpFile(nullptr),
      mpDataStart(nullptr),
      mnDataSize(0),
      mpDataCurrent(nullptr),
      mpDataEnd(nullptr),
      mnCurrentEventCount(0),
      mnTotalEventCount(0),
      mpPlaybackHook(nullptr),
      mpPlaybackHookContext(nullptr),
      mGeneralAllocator(nullptr, 0, true, false, nullptr, nullptr),
      mGeneralAllocatorDebug(nullptr, 0, true, false, nullptr, nullptr),
      mpRecordedHeap(nullptr),
      mpPlaybackHeap(nullptr),
      mpOwnedPlaybackHeap(nullptr),
      mpMutex(nullptr) {}

// Shutdown initialises the embedded heap it used again for a further session, so the heaps are
// shut down once more here.
AllocationRecorder::~AllocationRecorder() {
    Shutdown();
    mMap.Clear(true);
    mGeneralAllocator.Shutdown();
    mGeneralAllocatorDebug.Shutdown();
}

void AllocationRecorder::LockRecorder() {
    if (mpMutex) pthread_mutex_lock(static_cast<pthread_mutex_t*>(mpMutex));
}

void AllocationRecorder::UnlockRecorder() {
    if (mpMutex) pthread_mutex_unlock(static_cast<pthread_mutex_t*>(mpMutex));
}

bool AllocationRecorder::InitFile(Mode mode, const char* path, PlaybackAllocatorType type) {
    mPlaybackType = type;
    // mpMutex also tells whether mMutexData holds a live mutex; if pthread_mutex_init fails it
    // stays null and LockRecorder does nothing. The recursive type lets a thread that already
    // holds LockRecorder call Emit, which locks again.
    if (!mpMutex) {
        static_assert(sizeof(pthread_mutex_t) <= 64, "mutex storage");
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
        if (pthread_mutex_init(reinterpret_cast<pthread_mutex_t*>(mMutexData), &attr) == 0) mpMutex = mMutexData;
        pthread_mutexattr_destroy(&attr);
    }
    if (mMode != kModeIdle) return false;
    mMode = mode;
    mpDataStart = mpDataCurrent = mpDataEnd = nullptr;
    mnDataSize = 0;
    // A null path reuses the one stored in mPath. strncpy does not terminate a path that is cut,
    // hence the explicit zero.
    if (path) {
        strncpy(mPath, path, kPathCapacity - 1);
        mPath[kPathCapacity - 1] = 0;
    }
    mpFile = fopen(mPath, mode == kModeRecord ? "w" : "r");
    if (!mpFile) return false;
    mnTotalEventCount = kEventCountUnknown;
    // A heap already created through GetPlaybackAllocator is kept. Types other than the two
    // general ones get no heap here.
    if (mode == kModePlayback && !mpPlaybackHeap) {
        if (type == kPlaybackAllocatorTypeGeneral) mpPlaybackHeap = &mGeneralAllocator;
        if (type == kPlaybackAllocatorTypeGeneralDebug) mpPlaybackHeap = &mGeneralAllocatorDebug;
    }
    return true;
}

bool AllocationRecorder::InitData(Mode mode, const void* data, size_t size, PlaybackAllocatorType type) {
    mPlaybackType = type;
    if (mMode != kModeIdle) return false;
    mMode = mode;
    // The buffer is read in place, so it must outlive the session. With null data the first
    // PlaybackStep returns false.
    mpDataStart = mpDataCurrent = static_cast<const char*>(data);
    mnDataSize = data ? size : 0;
    mpDataEnd = mpDataStart ? mpDataStart + mnDataSize : nullptr;
    mPath[0] = 0;
    if (mode == kModePlayback) {
        mnTotalEventCount = kEventCountUnknown;
        if (!mpPlaybackHeap) {
            if (type == kPlaybackAllocatorTypeGeneral) mpPlaybackHeap = &mGeneralAllocator;
            if (type == kPlaybackAllocatorTypeGeneralDebug) mpPlaybackHeap = &mGeneralAllocatorDebug;
        }
    }
    return true;
}

// Returns a zero-terminated array that the caller releases with delete[], or null if any step
// fails. *size leaves out the terminator. *lineCount is added to rather than set, so the caller
// must initialise it.
char* AllocationRecorder::ReadFileIntoData(const char* path, size_t* size, size_t* lineCount) {
    FILE* f = path ? fopen(path, "r") : nullptr;
    if (!f) return nullptr;
    long length = -1;
    if (fseek(f, 0, SEEK_END) == 0) length = ftell(f);
    if (length < 0 || fseek(f, 0, SEEK_SET) != 0) {
        fclose(f);
        return nullptr;
    }
    char* data = new (std::nothrow) char[static_cast<size_t>(length) + 1];
    if (!data) {
        fclose(f);
        return nullptr;
    }
    const size_t read = fread(data, 1, static_cast<size_t>(length), f);
    fclose(f);
    if (read != static_cast<size_t>(length)) {
        delete[] data;
        return nullptr;
    }
    data[read] = 0;
    if (size) *size = read;
    if (lineCount && read) {
        for (size_t i = 0; i < read; ++i)
            if (data[i] == '\n') ++*lineCount;
    }
    return data;
}

bool AllocationRecorder::Shutdown() {
    mpRecordedHeap = nullptr;
    // Blocks never freed by the recording: listed, and given back so that playback leaks nothing.
    mMap.ForEach([this](const HashTable::Node* n) {
        printf("f %08" PRIxPTR "\n", reinterpret_cast<uintptr_t>(n->mpKey));
        // These three types have no heap whose shutdown would take the blocks along, so they are
        // given back singly. This has to come before mMap.Clear below, which drops the pointers to
        // them.
        if (mPlaybackType == kPlaybackAllocatorTypeMalloc || mPlaybackType == kPlaybackAllocatorTypeNew ||
            mPlaybackType == kPlaybackAllocatorTypeHook)
            ReleaseBlock(n->mpValue);
    });
    if (mpPlaybackHeap) {
        // Blocks still mapped go with the heap. The embedded heaps are made ready for the next session.
        if (mpPlaybackHeap == &mGeneralAllocatorDebug) {
            mGeneralAllocatorDebug.Shutdown();
            mGeneralAllocatorDebug.Init();
        } else {
            mpPlaybackHeap->Shutdown();
            if (mpPlaybackHeap == &mGeneralAllocator) mGeneralAllocator.Init();
        }
        mpPlaybackHeap = nullptr;
    }
    delete mpOwnedPlaybackHeap;
    mpOwnedPlaybackHeap = nullptr;
    if (mpMutex) {
        pthread_mutex_destroy(static_cast<pthread_mutex_t*>(mpMutex));
        mpMutex = nullptr;
    }
    if (mpFile) {
        fclose(mpFile);
        mpFile = nullptr;
    }
    mpDataStart = mpDataCurrent = mpDataEnd = nullptr;
    mnDataSize = 0;
    mnCurrentEventCount = mnTotalEventCount = 0;
    mMode = kModeIdle;
    mMap.Clear(true);
    return true;
}

void AllocationRecorder::RecordAllocator(GeneralAllocator* heap, bool record) {
    if (record) {
        if (heap && !mpRecordedHeap) mpRecordedHeap = heap;
    } else if (heap == mpRecordedHeap) {
        mpRecordedHeap = nullptr;
    }
}

void AllocationRecorder::SetPlaybackHook(PlaybackHook hook, void* context) {
    mpPlaybackHook = hook;
    mpPlaybackHookContext = context;
}

// Creates a heap on first use. When called before InitFile or InitData, it makes the general
// playback types use this heap instead of an embedded one.
GeneralAllocator* AllocationRecorder::GetPlaybackAllocator() {
    if (!mpPlaybackHeap) {
        mpOwnedPlaybackHeap = new (std::nothrow) GeneralAllocator(nullptr, 0, true, false, nullptr, nullptr);
        mpPlaybackHeap = mpOwnedPlaybackHeap;
    }
    return mpPlaybackHeap;
}

uint32_t AllocationRecorder::GetTotalEventCount() const {
    return mMode == kModePlayback ? mnTotalEventCount : mnCurrentEventCount;
}

// A line counts as an event if it goes to the file, to `output` or to both. `output` must have
// room for the whole line and its terminator.
void AllocationRecorder::Emit(const char* line, char* output) {
    if (!(mMode == kModeRecord && mpFile) && !output) return;
    if (output) strcpy(output, line);
    if (mMode == kModeRecord && mpFile) {
        LockRecorder();
        fputs(line, mpFile);
        UnlockRecorder();
    }
    ++mnCurrentEventCount;
}

void AllocationRecorder::RecordMalloc(const void* address, size_t size, size_t alignment, size_t offset, int flags,
                                      char* output) {
    char line[kRecorderLineBuffer];
    // The letter tells playback how many fields follow. Address 0x1000, size 64, alignment 16,
    // offset 8 and flags 1 give "o 1000 64 16 8 1". Without alignment, offset and flags the line
    // is "m 1000 64". Zero flags are left out, and playback reads their absence as 0.
    const char letter = alignment == 0 ? 'm' : (offset == 0 ? 'a' : 'o');
    int n = snprintf(line, sizeof line, "%c %" PRIxPTR " %zu", letter, reinterpret_cast<uintptr_t>(address), size);
    if (alignment) n += snprintf(line + n, sizeof line - n, " %zu", alignment);
    if (alignment && offset) n += snprintf(line + n, sizeof line - n, " %zu", offset);
    if (flags) n += snprintf(line + n, sizeof line - n, " %x", static_cast<unsigned>(flags));
    snprintf(line + n, sizeof line - n, "\n");
    Emit(line, output);
}

void AllocationRecorder::RecordCalloc(const void* address, size_t count, size_t size, int flags, char* output) {
    char line[kRecorderLineBuffer];
    int n = snprintf(line, sizeof line, "c %" PRIxPTR " %zu %zu", reinterpret_cast<uintptr_t>(address), count, size);
    if (flags) n += snprintf(line + n, sizeof line - n, " %x", static_cast<unsigned>(flags));
    snprintf(line + n, sizeof line - n, "\n");
    Emit(line, output);
}

void AllocationRecorder::RecordRealloc(const void* newAddress, const void* oldAddress, size_t size, int flags,
                                       char* output) {
    char line[kRecorderLineBuffer];
    // The new address comes first, so field 0 is the resulting block here as on the other
    // allocating lines.
    int n = snprintf(line, sizeof line, "r %" PRIxPTR " %" PRIxPTR " %zu", reinterpret_cast<uintptr_t>(newAddress),
                     reinterpret_cast<uintptr_t>(oldAddress), size);
    if (flags) n += snprintf(line + n, sizeof line - n, " %x", static_cast<unsigned>(flags));
    snprintf(line + n, sizeof line - n, "\n");
    Emit(line, output);
}

void AllocationRecorder::RecordFree(const void* address, char* output) {
    char line[kRecorderLineBuffer];
    snprintf(line, sizeof line, "f %" PRIxPTR "\n", reinterpret_cast<uintptr_t>(address));
    Emit(line, output);
}

void AllocationRecorder::HookFunction(const GeneralAllocator::HookInfo* info, void* context) {
    AllocationRecorder* self = static_cast<AllocationRecorder*>(context);
    // On entry the result does not exist yet, so only the call made on exit is recorded.
    if (!self || !info || info->mbEntry) return;
    if (info->mHookType == 0) {
        switch (info->mAllocationType) {
            case 0:
            case 5:
            case 6: break;
            case 2: self->RecordCalloc(info->mpDataOutput, info->mnCountInput, info->mnSizeInput, info->mnAllocationFlags); break;
            case 3: self->RecordRealloc(info->mpDataOutput, info->mpDataInput, info->mnSizeInputTotal, info->mnAllocationFlags); break;
            case 4:
                self->RecordMalloc(info->mpDataOutput, info->mnSizeInputTotal, info->mnAlignmentInput,
                                   info->mnAlignmentOffsetInput, info->mnAllocationFlags);
                break;
            default: self->RecordMalloc(info->mpDataOutput, info->mnSizeInputTotal, 0, 0, info->mnAllocationFlags); break;
        }
    } else if (info->mHookType == 1) {
        self->RecordFree(info->mpDataInput);
    }
}

// Returns null on failure. The caller must make sure that count * size does not overflow. The
// malloc and new types ignore alignment and offset.
void* AllocationRecorder::MakeBlock(char kind, size_t size, size_t alignment, size_t offset, size_t count, int flags,
                                    uint32_t event) {
    const size_t total = kind == 'c' ? count * size : size;
    switch (mPlaybackType) {
        case kPlaybackAllocatorTypeMalloc:
            return kind == 'c' ? calloc(count, size) : malloc(total);
        case kPlaybackAllocatorTypeNew:
            return new (std::nothrow) char[total ? total : 1];
        case kPlaybackAllocatorTypeGeneral:
        case kPlaybackAllocatorTypeGeneralDebug: {
            GeneralAllocator* heap = mpPlaybackHeap;
            if (!heap) return nullptr;
            if (kind == 'c') return heap->Calloc(count, size, flags);
            heap->Lock(true);
            void* p = (kind == 'm') ? heap->MallocInternal(size, flags)
                                    : heap->MallocAlignedInternal(size, alignment, offset, flags);
            heap->Lock(false);
            return p;
        }
        case kPlaybackAllocatorTypeHook: {
            if (!mpPlaybackHook) return nullptr;
            // The first value tells the hook the operation: 0 plain, 1 aligned and 2 calloc here,
            // 3 for a resize and 4 for a free below. The hook answers in mpDataOutput; leaving it
            // null means that the allocation failed.
            HookInfo info{kind == 'c' ? 2 : (kind == 'm' ? 0 : 1), total, nullptr, kind == 'c' ? count : 0,
                          size, alignment, offset, flags, nullptr};
            mpPlaybackHook(&info, mpPlaybackHookContext);
            return info.mpDataOutput;
        }
        default:
            // Nothing is allocated: the event number serves as the address, plus 1 so that event 0
            // does not look like a failure. Such a pointer must not be written through or freed.
            return reinterpret_cast<void*>(static_cast<uintptr_t>(event) + 1);
    }
}

void* AllocationRecorder::ResizeBlock(void* old, size_t size, int flags, uint32_t event) {
    switch (mPlaybackType) {
        case kPlaybackAllocatorTypeMalloc: {
            // realloc with size 0 may free the block and return null. PlaybackStep would take that
            // for a failure and release the old block a second time, so at least one byte is
            // requested.
            void* p = realloc(old, size ? size : 1);
            return p;
        }
        case kPlaybackAllocatorTypeNew: {
            // The contents are not copied, since no playback step reads them. The old block goes
            // only once the new one exists; on null the caller still owns it.
            char* p = new (std::nothrow) char[size ? size : 1];
            if (p) RecorderDeleteArray(old);
            return p;
        }
        case kPlaybackAllocatorTypeGeneral:
        case kPlaybackAllocatorTypeGeneralDebug: {
            GeneralAllocator* heap = mpPlaybackHeap;
            if (!heap) return nullptr;
            heap->Lock(true);
            void* p = heap->ReallocInternal(old, size, flags);
            heap->Lock(false);
            return p;
        }
        case kPlaybackAllocatorTypeHook: {
            if (!mpPlaybackHook) return nullptr;
            HookInfo info{3, size, old, 0, size, 0, 0, flags, nullptr};
            mpPlaybackHook(&info, mpPlaybackHookContext);
            return info.mpDataOutput;
        }
        default:
            return reinterpret_cast<void*>(static_cast<uintptr_t>(event) + 1);
    }
}

// mPlaybackType must be the one that made the block, because it picks the matching release call.
// The default case covers event numbers posing as addresses, which own no memory.
void AllocationRecorder::ReleaseBlock(void* block) {
    switch (mPlaybackType) {
        case kPlaybackAllocatorTypeMalloc: free(block); break;
        case kPlaybackAllocatorTypeNew: RecorderDeleteArray(block); break;
        case kPlaybackAllocatorTypeGeneral:
        case kPlaybackAllocatorTypeGeneralDebug:
            if (mpPlaybackHeap) {
                mpPlaybackHeap->Lock(true);
                mpPlaybackHeap->FreeInternal(block);
                mpPlaybackHeap->Lock(false);
            }
            break;
        case kPlaybackAllocatorTypeHook:
            if (mpPlaybackHook) {
                HookInfo info{4, 0, block, 0, 0, 0, 0, 0, nullptr};
                mpPlaybackHook(&info, mpPlaybackHookContext);
            }
            break;
        default: break;
    }
}

// *type receives the letter, or 0 for a line that is no event, which tells the reading loop to go
// on. False means a malformed line. A failed allocation or an unknown address still returns true,
// so that playback carries on.
bool AllocationRecorder::PlaybackStep(const char* line, char* type) {
    const char letter = line ? line[0] : 0;
    const bool known = letter == 'm' || letter == 'a' || letter == 'o' || letter == 'c' || letter == 'r' || letter == 'f';
    if (type) *type = known ? letter : 0;
    if (!line || letter == 0 || letter == ';') return true;
    if (!known) return false;
    // Fields per line type: count, which are hexadecimal addresses.
    int want = 0;
    unsigned hexMask = 0;
    switch (letter) {
        // Bit i of hexMask marks field i as an address: 1 covers the first field, 3 both addresses
        // of an 'r' line.
        case 'm': want = 2; hexMask = 1; break;
        case 'a': want = 3; hexMask = 1; break;
        case 'o': want = 4; hexMask = 1; break;
        case 'c': want = 3; hexMask = 1; break;
        case 'r': want = 3; hexMask = 3; break;
        default: want = 1; hexMask = 1; break;
    }
    RecorderFields f{};
    uint64_t flags64 = 0;
    bool hasFlags = false;
    const int parsed = RecorderParse(line + 1, want, hexMask, &f, &flags64, &hasFlags);
    if (parsed > 0) ++mnCurrentEventCount;
    if (parsed < want) return false;
    const uint32_t event = mnCurrentEventCount - 1;
    const int flags = hasFlags ? static_cast<int>(static_cast<uint32_t>(flags64)) : 0;
    const void* recorded = reinterpret_cast<const void*>(static_cast<uintptr_t>(f.v[0]));

    if (letter == 'f') {
        void* block = nullptr;
        // Freeing an untracked address is no error; the block may have been allocated before
        // recording began.
        if (!recorded || !mMap.Find(recorded, &block)) return true;
        mMap.Remove(recorded);
        ReleaseBlock(block);
        return true;
    }
    void* block = nullptr;
    size_t fillSize = 0;
    if (letter == 'r') {
        const void* oldRecorded = reinterpret_cast<const void*>(static_cast<uintptr_t>(f.v[1]));
        void* old = nullptr;
        if (oldRecorded) {
            if (!mMap.Find(oldRecorded, &old)) return true;
            // A resize in place records the same address as old and new, so the old entry must go
            // first or the map would hold two for one key.
            mMap.Remove(oldRecorded);
        }
        if (f.overflow || f.v[2] > kMaxPlaybackSize) {
            if (old) ReleaseBlock(old);  // the resize failed; the old block is no longer tracked
            return true;
        }
        fillSize = static_cast<size_t>(f.v[2]);
        block = old ? ResizeBlock(old, fillSize, flags, event) : MakeBlock('m', fillSize, 0, 0, 0, flags, event);
        if (!block && old) ReleaseBlock(old);  // a failed resize leaves the old block, now untracked
    } else {
        const uint64_t size = f.v[1];
        uint64_t alignment = 0, offset = 0, count = 0;
        if (letter == 'a') alignment = f.v[2];
        if (letter == 'o') {
            alignment = f.v[2];
            offset = f.v[3];
        }
        if (letter == 'c') {
            count = f.v[1];
            const uint64_t each = f.v[2];
            // Dividing keeps the test itself from overflowing, and once it passes, count * each
            // fits. The last condition bounds count when `each` is zero.
            if (f.overflow || (each && count > kMaxPlaybackSize / each) || count > kMaxPlaybackSize) return true;
            block = MakeBlock('c', static_cast<size_t>(each), 0, 0, static_cast<size_t>(count), flags, event);
            fillSize = static_cast<size_t>(count * each);
        } else {
            if (f.overflow || size > kMaxPlaybackSize || alignment > kMaxPlaybackSize || offset > kMaxPlaybackSize)
                return true;
            block = MakeBlock(letter, static_cast<size_t>(size), static_cast<size_t>(alignment),
                              static_cast<size_t>(offset), 0, flags, event);
            fillSize = static_cast<size_t>(size);
        }
    }
    if (!block) return true;
    // Event numbers posing as pointers must not be written to, so the fill is limited to a range
    // of types. The test depends on the order of the enumerators.
    if (mPlaybackType >= kPlaybackAllocatorTypeMalloc && mPlaybackType <= kPlaybackAllocatorTypeHook && fillSize)
        memset(block, 0xEE, fillSize);
    // Without a map entry no later line could find the block, so it is released at once.
    if (!mMap.Insert(recorded, block)) ReleaseBlock(block);
    return true;
}

bool AllocationRecorder::PlaybackStep() {
    if (mMode != kModePlayback) return false;
    char line[kLineCapacity];
    if (mpFile) {
        for (;;) {
            if (!fgets(line, sizeof line, mpFile)) return false;
            const size_t len = strlen(line);
            if (len == sizeof line - 1 && line[len - 1] != '\n') return false;  // longer than 255 characters
            char type = 0;
            const bool ok = PlaybackStep(line, &type);
            if (type || !ok) return ok;
        }
    }
    if (!mpDataCurrent || mpDataCurrent >= mpDataEnd) return false;
    for (;;) {
        // Only comments or separators were left. This call succeeds without an event, and the next
        // one returns false.
        if (mpDataCurrent >= mpDataEnd) return true;
        const char* start = mpDataCurrent;
        // A line ends at the first byte below 32, and the whole run of such bytes is skipped, so
        // "\r\n" is one break. In "m 1000 64\r\nf 1000" the first line has length 9 and the next
        // starts at 'f'. Bytes from 0x80 up are negative here and end a line too.
        const char* p = start;
        while (p < mpDataEnd && static_cast<signed char>(*p) >= 32) ++p;
        const size_t len = static_cast<size_t>(p - start);
        while (p < mpDataEnd && static_cast<signed char>(*p) < 32) ++p;
        mpDataCurrent = p;
        if (len >= sizeof line) return false;  // longer than 255 characters
        memcpy(line, start, len);
        line[len] = 0;
        char type = 0;
        const bool ok = PlaybackStep(line, &type);
        if (type || !ok) return ok;
    }
}

// Stops at the first failing step, so false can also mean that the input ended before `count`
// events. A count of 0 returns true.
bool AllocationRecorder::Playback(uint32_t count) {
    bool result = true;
    for (uint32_t i = 0; i < count; ++i) {
        result = PlaybackStep();
        if (!result) break;
    }
    return result;
}

}  // namespace Allocator
}  // namespace QX
