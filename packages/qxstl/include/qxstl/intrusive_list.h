// Doubly linked list threaded through nodes that the elements carry (derive
// from intrusive_list_node). The list owns nothing; an element sits in at
// most one list at a time.
#pragma once

namespace qxstl {

struct intrusive_list_node {
    intrusive_list_node* mpNext = nullptr;
    intrusive_list_node* mpPrev = nullptr;
};

template <typename T>
class intrusive_list {
public:
    intrusive_list() = default;
    intrusive_list(const intrusive_list&) = delete;
    intrusive_list& operator=(const intrusive_list&) = delete;

    bool empty() const { return mHead == nullptr; }
    T* front() const { return static_cast<T*>(mHead); }
    T* back() const { return static_cast<T*>(mTail); }
    static T* next(const T* element) { return static_cast<T*>(element->mpNext); }
    static T* prev(const T* element) { return static_cast<T*>(element->mpPrev); }

    void push_back(T* element) { insert(nullptr, element); }
    // Links element before `position`; a null position appends.
    void insert(T* position, T* element) {
        intrusive_list_node* node = element;
        node->mpNext = position;
        node->mpPrev = position ? position->mpPrev : mTail;
        if (node->mpPrev)
            node->mpPrev->mpNext = node;
        else
            mHead = node;
        if (position)
            position->mpPrev = node;
        else
            mTail = node;
    }
    // Unlinks element; gives the element that followed it.
    T* remove(T* element) {
        intrusive_list_node* node = element;
        intrusive_list_node* following = node->mpNext;
        if (node->mpPrev)
            node->mpPrev->mpNext = following;
        else
            mHead = following;
        if (following)
            following->mpPrev = node->mpPrev;
        else
            mTail = node->mpPrev;
        node->mpNext = node->mpPrev = nullptr;
        return static_cast<T*>(following);
    }
    T* pop_front() {
        T* first = front();
        if (first)
            remove(first);
        return first;
    }

private:
    intrusive_list_node* mHead = nullptr;
    intrusive_list_node* mTail = nullptr;
};

}  // namespace qxstl
