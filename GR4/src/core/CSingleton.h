// Game singletons: each lives in a static buffer of its own class, is created
// on first use and registers itself (object, destroy function, class name) in
// one process-wide repository, which destroys them last created first. Main
// thread only; no locks.
#pragma once

#include <cstdint>
#include <new>

namespace vdl {
namespace GR4 {

class CSingletonRepository {
public:
    static constexpr int32_t kSlotCount = 64;
    using TDestroy = void (*)(void* object);

    // The process-wide repository, constructed on the first call and
    // destroyed at process exit (which destroys whatever is still registered).
    static CSingletonRepository& GetInstance();

    // Registers one singleton after the last. `name` is a static string, kept
    // for diagnostics only. With every slot in use the entry is refused with
    // a report and false.
    bool Add(void* object, TDestroy destroy, const char* name);
    // Destroys every registered singleton, last registered first.
    void DestroyAll();

    // The name of the slot (null past the count).
    const char* GetName(int32_t index) const;

    CSingletonRepository() = default;
    ~CSingletonRepository();
    CSingletonRepository(const CSingletonRepository&) = delete;
    CSingletonRepository& operator=(const CSingletonRepository&) = delete;

private:
    friend struct CSingletonRepositoryProbe;
    struct TSlot {
        void* mObject = nullptr;
        TDestroy mDestroy = nullptr;
        const char* mName = nullptr;
    };
    TSlot mSlots[kSlotCount];
    int32_t mCount = 0;
};

// The name a singleton class registers under (its class name without
// namespace): T::kSingletonName, or a specialisation for a class that does
// not carry one.
template <class T>
struct TSingletonName {
    static constexpr const char* kName = T::kSingletonName;
};

// T is default-constructible.
template <class T>
class CSingleton {
public:
    static T*& GetPointer() { return gInstance; }
    static void* GetBuffer() { return &gInstanceBuffer; }

    // Constructs T in the buffer and registers it, unless it exists. The
    // pointer is set before construction, so T's constructor already finds
    // the instance.
    static void Create() {
        if (gInstance != nullptr) {
            return;
        }
        gInstance = static_cast<T*>(GetBuffer());
        new (GetBuffer()) T();
        CSingletonRepository::GetInstance().Add(gInstance, &Destroy, TSingletonName<T>::kName);
    }
    // Created on first use.
    static T& Get() {
        Create();
        return *gInstance;
    }
    // Runs T's destructor in place; the storage stays.
    static void Destroy(void* object) {
        static_cast<T*>(object)->~T();
        gInstance = nullptr;
    }

private:
    static T* gInstance;
    alignas(T) static unsigned char gInstanceBuffer[sizeof(T)];
};

template <class T>
T* CSingleton<T>::gInstance = nullptr;
template <class T>
alignas(T) unsigned char CSingleton<T>::gInstanceBuffer[sizeof(T)];

}  // namespace GR4
}  // namespace vdl
