// Record lists. Visitors reach them only through TdfVectorBase. Lists of
// records own their elements and place them in one reserved block where they
// can, so decoding or copying n records costs one allocation.
#pragma once

#include "VexorSDK/debug.h"
#include "VexorSDK/shared/framework/tdf/tdflayout.h"
#include "VexorSDK/shared/framework/tdf/tdfmember.h"

namespace Vexor {

class TdfVectorBase {
public:
    virtual ~TdfVectorBase() {}
    virtual void initVector(uint32_t count) = 0;
    virtual void clearVector() = 0;
    virtual void visitMembers(TdfVisitor& visitor, Tdf& rootTdf, Tdf& parentTdf, uint32_t tag,
                              const TdfVectorBase& referenceValue) = 0;
    virtual uint32_t vectorSize() const = 0;
    TdfVectorBase& operator=(const TdfVectorBase&) { return *this; }
};

template <typename T, bool Unused = false, uint32_t InitialCount = 0, bool Create = false>
class TdfPrimitiveVector : public TdfVectorBase, public Vexor::vector<T> {
public:
    typedef Vexor::vector<T> VectorType;
    TdfPrimitiveVector(QX::Allocator::ICoreAllocator* allocator, const char* debugName)
        : VectorType(allocator, debugName, 0) {
        initialize(InitialCount, Create);
    }
    TdfPrimitiveVector(MemoryGroupId memGroupId, const char* debugName) : VectorType(memGroupId, debugName) {
        initialize(InitialCount, Create);
    }
    // A record member: the allocator serves the vector with the group's flag.
    TdfPrimitiveVector(QX::Allocator::ICoreAllocator* allocator, MemoryGroupId memGroupId, const char* debugName)
        : VectorType(allocator, debugName, static_cast<int32_t>(allocationFlags(memGroupId))) {
        initialize(InitialCount, Create);
    }
    TdfPrimitiveVector& operator=(const TdfPrimitiveVector& other) {
        VectorType::operator=(other);
        return *this;
    }

    void initialize(uint32_t count, bool create) {
        if (count == 0)
            return;
        if (create)
            initVector(count);
        else
            this->reserve(count);
    }
    // A list created with its elements (Create) keeps exactly InitialCount of
    // them: a decoder or copier asking for another count gets InitialCount
    // zeros to fill, and the elements beyond are dropped.
    static constexpr bool kFixedCount = Create && InitialCount != 0;
    void initVector(uint32_t count) override {
        this->clear();
        if (kFixedCount) {
            if (count > InitialCount)
                Debug::Logf("TdfPrimitiveVector: %u elements for a list of %u; the rest are dropped.\n", count,
                            InitialCount);
            count = InitialCount;
        }
        this->resize(count);
    }
    void clearVector() override {
        if (kFixedCount)
            initVector(InitialCount);
        else
            this->clear();
    }
    uint32_t vectorSize() const override { return this->size(); }
    void visitMembers(TdfVisitor& visitor, Tdf& rootTdf, Tdf& parentTdf, uint32_t tag,
                      const TdfVectorBase& referenceValue) override {
        const TdfPrimitiveVector& reference = static_cast<const TdfPrimitiveVector&>(referenceValue);
        uint32_t count = this->size() < reference.size() ? this->size() : reference.size();
        for (uint32_t i = 0; i < count; ++i)
            TdfMember::visitValue(visitor, rootTdf, parentTdf, tag, (*this)[i], reference[i]);
    }
    static uint32_t sizeOf(const TdfVectorBase& list) { return static_cast<const TdfPrimitiveVector&>(list).size(); }
    static const void* dataOf(const TdfVectorBase& list) { return static_cast<const TdfPrimitiveVector&>(list).data(); }
    static constexpr TdfMemberKind integerKind() {
        if (!std::is_integral<T>::value || std::is_same<T, bool>::value)
            return TDF_MEMBER_OTHER;
        if (sizeof(T) == 1)
            return std::is_signed<T>::value ? TDF_MEMBER_INT8 : TDF_MEMBER_UINT8;
        if (sizeof(T) == 2)
            return std::is_signed<T>::value ? TDF_MEMBER_INT16 : TDF_MEMBER_UINT16;
        if (sizeof(T) == 4)
            return std::is_signed<T>::value ? TDF_MEMBER_INT32 : TDF_MEMBER_UINT32;
        return std::is_signed<T>::value ? TDF_MEMBER_INT64 : TDF_MEMBER_UINT64;
    }
    // Lists of integers only.
    static constexpr TdfIntegerListAccess kIntegerAccess = {&TdfPrimitiveVector::sizeOf, &TdfPrimitiveVector::dataOf,
                                                            integerKind()};
    uint32_t getStringBufferSize(bool onlyNeeded) const {
        if (!std::is_base_of<TdfStringBase, T>::value)
            return 0;
        if (!onlyNeeded)
            return TdfMember::saturatedAdd<T>(0, uint64_t(this->size()) * TdfMember::elementEstimate<T>());
        uint32_t total = 0;
        for (uint32_t i = 0; i < this->size(); ++i)
            total = TdfMember::saturatedAdd<T>(total, TdfMember::stringBufferSize((*this)[i], true));
        return total;
    }
};

// Shared pool logic of the lists and maps of records: one block of reserved
// slots, of which the first `used` hold constructed elements.
template <typename T>
class TdfElementPool {
public:
    explicit TdfElementPool(MemoryGroupId memGroupId) : mMemGroupId(memGroupId) {}
    bool contains(const T* element) const { return mBlock && element >= mBlock && element < mBlock + mReserved; }
    // A block for count elements; false when it cannot be had (elements are
    // then allocated one by one).
    bool reserveBlock(uint32_t count) {
        uint64_t bytes = uint64_t(count) * sizeof(T);
        if (count == 0 || bytes > UINT32_MAX)
            return false;
        QX::Allocator::ICoreAllocator* allocator = Allocator::getAllocator(mMemGroupId);
        void* block = allocator ? allocator->Alloc(static_cast<uint32_t>(bytes), nullptr, allocationFlags(mMemGroupId))
                                : nullptr;
        if (!block)
            return false;
        mBlock = static_cast<T*>(block);
        mReserved = count;
        mUsed = 0;
        return true;
    }
    T* allocateElement() {
        if (mUsed < mReserved)
            return new (mBlock + mUsed++) T(mMemGroupId);
        return createInGroup<T>(mMemGroupId);
    }
    void destroySingle(T* element) {
        if (element && !contains(element))
            destroyInGroup(mMemGroupId, element);
    }
    // Destroys the elements made in the block from index `keep` on; the block stays for reuse.
    void destroyBlockElements(uint32_t keep = 0) {
        for (uint32_t i = keep; i < mUsed; ++i)
            mBlock[i].~T();
        if (keep < mUsed)
            mUsed = keep;
    }
    T* blockElement(uint32_t index) const { return index < mUsed ? mBlock + index : nullptr; }
    void releaseBlock() {
        destroyBlockElements();
        if (mBlock)
            Allocator::getAllocator(mMemGroupId)->Free(mBlock, 0);
        mBlock = nullptr;
        mUsed = mReserved = 0;
    }
    MemoryGroupId getMemGroupId() const { return mMemGroupId; }
    uint32_t used() const { return mUsed; }
    uint32_t reserved() const { return mReserved; }
    bool hasBlock() const { return mBlock != nullptr; }

private:
    T* mBlock = nullptr;
    uint32_t mUsed = 0;
    uint32_t mReserved = 0;
    MemoryGroupId mMemGroupId;
};

template <typename T, uint32_t InitialCount = 0, bool Create = false>
class TdfStructVector : public TdfVectorBase, public Vexor::vector<T*> {
public:
    typedef Vexor::vector<T*> VectorType;
    TdfStructVector(QX::Allocator::ICoreAllocator* allocator, const char* debugName)
        : VectorType(allocator, debugName, 0), mPool(Allocator::getMemGroupId(allocator)) {
        initialize(InitialCount, Create);
    }
    // A record member: elements are made in the record's group, temporary flag included.
    TdfStructVector(QX::Allocator::ICoreAllocator* allocator, MemoryGroupId memGroupId, const char* debugName)
        : VectorType(allocator, debugName, static_cast<int32_t>(allocationFlags(memGroupId))), mPool(memGroupId) {
        initialize(InitialCount, Create);
    }
    ~TdfStructVector() override { release(); }
    TdfStructVector(const TdfStructVector&) = delete;

    TdfStructVector& operator=(const TdfStructVector& other) {
        if (this == &other)
            return *this;
        reserve(other.size());
        for (uint32_t i = 0; i < other.size(); ++i) {
            if (T* element = pull_back())
                other[i]->copyInto(*element, true);
        }
        return *this;
    }

    void initialize(uint32_t count, bool create) {
        if (count == 0)
            return;
        if (create)
            initVector(count);
        else
            reserve(count);
    }
    // Removes every element, then reserves a block for count elements.
    void reserve(uint32_t count) {
        release();
        if (count == 0)
            return;
        mPool.reserveBlock(count);
        VectorType::reserve(count);
    }
    T* allocate_element() { return mPool.allocateElement(); }
    // A new element appended to the list, or null when none can be had.
    T* pull_back() {
        T* element = allocate_element();
        if (element && !this->push_back(element)) {
            mPool.destroySingle(element);
            return nullptr;
        }
        return element;
    }
    void release() {
        for (uint32_t i = 0; i < this->size(); ++i)
            mPool.destroySingle((*this)[i]);
        VectorType::clear();
        mPool.releaseBlock();
    }
    // Unlike the system it follows, clear always destroys the elements: the list owns them.
    void clear() { release(); }

    // Fills the list with count elements for a decoder to set. A block that
    // holds them already is kept, and so are the elements made in it when
    // decoding sets every member of their record: they end as new ones would,
    // and their own lists keep their blocks (decoding again into the same
    // record allocates nothing). Other elements are made new.
    void initVector(uint32_t count) override {
        if (count != 0 && count <= mPool.reserved()) {
            uint32_t keep = 0;
            if (this->size() != 0) {
                const TdfRecordLayout* layout = (*this)[0]->getMemberLayout();
                if (layout && layout->decodeSetsAll) {
                    while (keep < count && keep < this->size() && (*this)[keep] == mPool.blockElement(keep))
                        ++keep;
                }
            }
            for (uint32_t i = keep; i < this->size(); ++i)
                mPool.destroySingle((*this)[i]);
            VectorType::resize(keep);
            mPool.destroyBlockElements(keep);
            VectorType::reserve(count);
        } else {
            reserve(count);
        }
        for (uint32_t i = static_cast<uint32_t>(this->size()); i < count; ++i) {
            if (!pull_back())
                break;
        }
    }
    void clearVector() override { release(); }
    uint32_t vectorSize() const override { return this->size(); }
    void visitMembers(TdfVisitor& visitor, Tdf& rootTdf, Tdf& parentTdf, uint32_t tag,
                      const TdfVectorBase& referenceValue) override {
        const TdfStructVector& reference = static_cast<const TdfStructVector&>(referenceValue);
        uint32_t count = this->size() < reference.size() ? this->size() : reference.size();
        for (uint32_t i = 0; i < count; ++i)
            TdfMember::visitValue(visitor, rootTdf, parentTdf, tag, *(*this)[i], *reference[i]);
    }
    uint32_t getStringBufferSize(bool onlyNeeded) const {
        if (!onlyNeeded)
            return TdfMember::saturatedAdd<T>(0, uint64_t(this->size()) * TdfMember::elementEstimate<T>());
        uint32_t total = 0;
        for (uint32_t i = 0; i < this->size(); ++i)
            total = TdfMember::saturatedAdd<T>(total, (*this)[i]->getRequiredStringBufferSize(true));
        return total;
    }
    // The elements' own needs in both modes, so that what they hold (their
    // lists and maps too) is counted also by capacity.
    uint32_t getHeldStringBufferSize(bool onlyNeeded) const {
        uint32_t total = 0;
        for (uint32_t i = 0; i < this->size(); ++i)
            total = TdfMember::saturatedAdd<T>(total, (*this)[i]->getRequiredStringBufferSize(onlyNeeded));
        return total;
    }
    MemoryGroupId getMemGroupId() const { return mPool.getMemGroupId(); }
    bool isInBlock(const T* element) const { return mPool.contains(element); }

    // Element access for record member tables (T a generated record).
    static uint32_t sizeOf(const TdfVectorBase& list) { return static_cast<const TdfStructVector&>(list).size(); }
    static Tdf& elementAt(TdfVectorBase& list, uint32_t index) {
        return *static_cast<TdfStructVector&>(list)[index];
    }
    static constexpr TdfRecordListAccess kListAccess = {&TdfStructVector::sizeOf, &TdfStructVector::elementAt};

private:
    TdfElementPool<T> mPool;
};

}  // namespace Vexor
