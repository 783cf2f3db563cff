/*
 * Exercises a doubly linked list whose links live inside the records themselves, so inserting,
 * moving and sorting relink records without copying them. The tests own the records, on the stack
 * or in a vector, and either side may be destroyed first. ListContents turns a list into record
 * addresses, and ExpectConsistent repeats the walk backwards to catch a link repaired in one
 * direction only.
 */
#include "dtl/dlList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

struct ListRecord {
    vdl::dtl::dlNode mNode;
    int mKey;
    char mTag;
};

using RecordList = vdl::dtl::dlList<ListRecord>;

// The limit of 100000 ends the walk if broken links form a cycle; the longest list here has 1000
// records, so an intact one is never cut short.
std::vector<ListRecord*> ListContents(const RecordList& list) {
    std::vector<ListRecord*> out;
    for (ListRecord* r = list.front(); r != nullptr && out.size() < 100000; r = list.next(r)) {
        out.push_back(r);
    }
    return out;
}

// Both directions agree and every link is mutual.
void ExpectConsistent(const RecordList& list) {
    std::vector<ListRecord*> forward = ListContents(list);
    std::vector<ListRecord*> backward;
    for (ListRecord* r = list.back(); r != nullptr && backward.size() < 100000; r = list.prev(r)) {
        backward.push_back(r);
    }
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(forward, backward) << "forward and backward walks differ";
    EXPECT_EQ(list.size(), forward.size());
}

// Subtraction is enough for the small keys used here; keys far apart in the int range would
// overflow it.
int CompareByKey(const ListRecord& a, const ListRecord& b) { return a.mKey - b.mKey; }

TEST(dlList, InsertRemoveAndOrder) {
    ListRecord r[4] = {{{}, 1, 'a'}, {{}, 2, 'b'}, {{}, 3, 'c'}, {{}, 4, 'd'}};
    RecordList list;
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.front(), nullptr);
    list.push_back(&r[1]);
    list.push_back(&r[2]);
    list.push_front(&r[0]);
    list.push_back(&r[3]);
    EXPECT_EQ(ListContents(list), (std::vector<ListRecord*>{&r[0], &r[1], &r[2], &r[3]}));
    // Called without a list: the node's own links are enough to take it out.
    RecordList::remove(&r[2]);
    EXPECT_FALSE(r[2].mNode.is_linked()) << "a removed node links to itself";
    EXPECT_EQ(ListContents(list), (std::vector<ListRecord*>{&r[0], &r[1], &r[3]}));
    EXPECT_EQ(list.pop_front(), &r[0]);
    ExpectConsistent(list);
}

TEST(dlList, NodeMovesBetweenListsWithoutCorruptingEither) {
    ListRecord r[3] = {{{}, 1, 'a'}, {{}, 2, 'b'}, {{}, 3, 'c'}};
    RecordList first, second;
    for (ListRecord& x : r) first.push_back(&x);
    // The record is still linked in `first`; inserting it here has to unlink it there, leaving
    // records 0 and 2 joined to each other.
    second.push_back(&r[1]);
    EXPECT_EQ(ListContents(first), (std::vector<ListRecord*>{&r[0], &r[2]}));
    EXPECT_EQ(ListContents(second), (std::vector<ListRecord*>{&r[1]}));
    ExpectConsistent(first);
    ExpectConsistent(second);

    // Re-inserting a node at the place it already holds changes nothing.
    first.push_back(&r[2]);
    first.push_front(&r[0]);
    EXPECT_EQ(ListContents(first), (std::vector<ListRecord*>{&r[0], &r[2]}));
    // Unlike the two calls before, this one moves the record, from the front to the back.
    first.push_back(&r[0]);
    EXPECT_EQ(ListContents(first), (std::vector<ListRecord*>{&r[2], &r[0]}));
    ExpectConsistent(first);
}

TEST(dlList, DestroyedListDetachesItsNodesAndDestroyedNodeLeavesItsList) {
    ListRecord r[2] = {{{}, 1, 'a'}, {{}, 2, 'b'}};
    {
        RecordList list;
        list.push_back(&r[0]);
        list.push_back(&r[1]);
    }
    EXPECT_FALSE(r[0].mNode.is_linked());
    EXPECT_FALSE(r[1].mNode.is_linked());

    RecordList list;
    list.push_back(&r[0]);
    {
        // Destroyed at the end of the block while it sits between the two records, so its node has
        // to join its neighbours on the way out.
        ListRecord temporary{{}, 9, 'z'};
        list.push_back(&temporary);
        list.push_back(&r[1]);
    }
    EXPECT_EQ(ListContents(list), (std::vector<ListRecord*>{&r[0], &r[1]}));
    ExpectConsistent(list);
}

TEST(dlList, SortIsStable) {
    ListRecord r[4] = {{{}, 2, 'a'}, {{}, 1, 'b'}, {{}, 2, 'c'}, {{}, 1, 'd'}};
    RecordList list;
    for (ListRecord& x : r) list.push_back(&x);
    list.sort(CompareByKey);
    // Collects the tags in list order. Key 1 belongs to b and d, key 2 to a and c, and equal keys
    // keep their insertion order, giving "bdac".
    std::string order;
    for (ListRecord& x : list) order += x.mTag;
    EXPECT_EQ(order, "bdac");
    ExpectConsistent(list);
}

TEST(dlList, SortEmptyAndSingle) {
    RecordList list;
    list.sort(CompareByKey);
    EXPECT_TRUE(list.empty());
    ListRecord one{{}, 5, 'x'};
    list.push_back(&one);
    list.sort(CompareByKey);
    EXPECT_EQ(list.front(), &one);
    EXPECT_EQ(list.back(), &one);
}

// Random lists of many lengths against std::stable_sort.
TEST(dlList, SortMatchesStableSort) {
    std::mt19937 rng(12345);
    // Lengths at, just below and just above powers of two, among others, so that uneven splits or
    // leftover runs are met as well.
    for (int length : {2, 3, 5, 7, 8, 9, 16, 17, 31, 64, 100, 257, 1000}) {
        // Sized once before any record is linked; growing the vector later would move nodes that
        // their neighbours point to.
        std::vector<ListRecord> records(length);
        RecordList list;
        for (int i = 0; i < length; ++i) {
            // Only ten distinct keys, so each length above 10 has ties and stability is put to the
            // test.
            records[i].mKey = static_cast<int>(rng() % 10);
            records[i].mTag = static_cast<char>(i);
            list.push_back(&records[i]);
        }
        std::vector<ListRecord*> expected;
        for (ListRecord& x : records) expected.push_back(&x);
        std::stable_sort(expected.begin(), expected.end(),
                         [](const ListRecord* a, const ListRecord* b) { return a->mKey < b->mKey; });
        list.sort(CompareByKey);
        // Compares record addresses, so the sort has to relink the nodes; exchanging the contents
        // of records would fail.
        EXPECT_EQ(ListContents(list), expected) << "length " << length;
        ExpectConsistent(list);
        // Unlinks the records one by one until pop_front reports an empty list with null.
        while (list.pop_front() != nullptr) {
        }
    }
}

}  // namespace
