// Intrusive circular doubly linked lists. An element embeds a dlNode as its
// first member (or derives from dlNode); the list owns nothing and never
// allocates. Insertion and removal are constant time.
#pragma once

#include <cstdint>
#include <type_traits>

namespace vdl {
namespace dtl {

// List link. A detached node links to itself. Copies start detached; a node
// that is destroyed while linked unlinks itself first.
class dlNode {
public:
    dlNode() : mNext(this), mPrev(this) {}
    dlNode(const dlNode&) : mNext(this), mPrev(this) {}
    dlNode& operator=(const dlNode&) { return *this; }
    ~dlNode() { unlink(); }

    bool is_linked() const { return mNext != this; }

    // Takes the node out of its list (no effect when detached).
    void unlink() {
        mPrev->mNext = mNext;
        mNext->mPrev = mPrev;
        mNext = this;
        mPrev = this;
    }

    // Links this node directly behind `position`, leaving any list it was in.
    void link_after(dlNode* position) {
        if (position == this) return;
        unlink();
        mPrev = position;
        mNext = position->mNext;
        position->mNext->mPrev = this;
        position->mNext = this;
    }

    // Links this node directly in front of `position`, leaving any list it was in.
    void link_before(dlNode* position) {
        if (position == this) return;
        unlink();  // so that position->mPrev is read after this node left
        link_after(position->mPrev);
    }

    dlNode* mNext;
    dlNode* mPrev;
};

// Untyped list: one sentinel node; the list is circular through it.
class dlList_base {
public:
    // Compares two nodes: negative, zero or positive as with strcmp.
    using TCompare = int (*)(void* context, const dlNode* a, const dlNode* b);

    dlList_base() = default;
    dlList_base(const dlList_base&) = delete;
    dlList_base& operator=(const dlList_base&) = delete;
    // Detaches every node still in the list.
    ~dlList_base() { _clear(); }

    bool empty() const { return !mRoot.is_linked(); }
    // Counts the nodes (linear).
    uint32_t size() const;

    // Nodes that are in another list leave it first.
    void _push_front(dlNode* node) { node->link_after(&mRoot); }
    void _push_back(dlNode* node) { node->link_before(&mRoot); }
    // Unlinks a node of this list.
    static void _remove(dlNode* node) { node->unlink(); }
    // First and last node, null when empty.
    dlNode* _front() const { return empty() ? nullptr : mRoot.mNext; }
    dlNode* _back() const { return empty() ? nullptr : mRoot.mPrev; }
    // The node after / before `node`, null at the ends.
    dlNode* _next(const dlNode* node) const { return node->mNext == &mRoot ? nullptr : node->mNext; }
    dlNode* _prev(const dlNode* node) const { return node->mPrev == &mRoot ? nullptr : node->mPrev; }
    const dlNode* _sentinel() const { return &mRoot; }
    // Detaches every node; each becomes self-linked.
    void _clear();

    // Stable bottom-up merge sort in place by relinking; allocates nothing.
    void _sort(void* context, TCompare compare);

protected:
    // mutable: const lists hand out their nodes, and the sentinel is never
    // written through a const list.
    mutable dlNode mRoot;
};

// Typed list of T, where T derives from dlNode or is a standard-layout type
// whose first member is a dlNode.
template <class T>
class dlList : public dlList_base {
    static_assert(std::is_base_of<dlNode, T>::value || std::is_standard_layout<T>::value,
                  "T must embed a dlNode as its first member");

public:
    class iterator {
    public:
        iterator(dlNode* node) : mNode(node) {}
        T& operator*() const { return *ToElement(mNode); }
        T* operator->() const { return ToElement(mNode); }
        // The next node is read before the caller may unlink the current one.
        iterator& operator++() {
            mNode = mNode->mNext;
            return *this;
        }
        bool operator==(const iterator& other) const { return mNode == other.mNode; }
        bool operator!=(const iterator& other) const { return mNode != other.mNode; }

    private:
        dlNode* mNode;
    };

    void push_front(T* element) { _push_front(ToNode(element)); }
    void push_back(T* element) { _push_back(ToNode(element)); }
    static void remove(T* element) { _remove(ToNode(element)); }
    T* front() const { return ToElement(_front()); }
    T* back() const { return ToElement(_back()); }
    // Unlinks and returns the first element, null when empty.
    T* pop_front() {
        dlNode* node = _front();
        if (node) node->unlink();
        return ToElement(node);
    }
    T* next(const T* element) const { return ToElement(_next(ToNode(element))); }
    T* prev(const T* element) const { return ToElement(_prev(ToNode(element))); }

    iterator begin() const { return iterator(mRoot.mNext); }
    iterator end() const { return iterator(&mRoot); }

    // Stable sort; `compare(const T&, const T&)` returns <0, 0 or >0.
    template <class Compare>
    void sort(Compare compare) {
        _sort(&compare, &CompareThunk<Compare>);
    }

    static dlNode* ToNode(T* element) { return element ? NodeOf(element) : nullptr; }
    static const dlNode* ToNode(const T* element) {
        return element ? NodeOf(const_cast<T*>(element)) : nullptr;
    }
    static T* ToElement(dlNode* node) { return node ? ElementOf(node) : nullptr; }

private:
    template <class U = T>
    static typename std::enable_if<std::is_base_of<dlNode, U>::value, dlNode*>::type NodeOf(U* e) {
        return static_cast<dlNode*>(e);
    }
    template <class U = T>
    static typename std::enable_if<!std::is_base_of<dlNode, U>::value, dlNode*>::type NodeOf(U* e) {
        return reinterpret_cast<dlNode*>(e);
    }
    template <class U = T>
    static typename std::enable_if<std::is_base_of<dlNode, U>::value, U*>::type ElementOf(
        dlNode* n) {
        return static_cast<U*>(n);
    }
    template <class U = T>
    static typename std::enable_if<!std::is_base_of<dlNode, U>::value, U*>::type ElementOf(
        dlNode* n) {
        return reinterpret_cast<U*>(n);
    }

    template <class Compare>
    static int CompareThunk(void* context, const dlNode* a, const dlNode* b) {
        const Compare& compare = *static_cast<const Compare*>(context);
        return compare(*ElementOf(const_cast<dlNode*>(a)), *ElementOf(const_cast<dlNode*>(b)));
    }
};

}  // namespace dtl
}  // namespace vdl
