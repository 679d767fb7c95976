/*
 * Exercises a doubly linked list that starts at a sentinel node and keeps released nodes in a free
 * list for reuse. The forward chain ends in null, while the sentinel's prev names the last
 * element, or the sentinel itself when the list is empty. The helpers read these links directly,
 * so the tests check the node structure as well as the stored values.
 */
#include "geometry/math/NodeList.h"

#include <gtest/gtest.h>

#include <vector>

#include "geometry/math/MgcVector3.h"

using Mgc::MgcVector3;

namespace {

// Starts after the sentinel, whose own value is not an element, and returns the values front to
// back.
template <class T>
std::vector<T> elements(const NodeList<T>& list)
{
    std::vector<T> out;
    for (auto* n = list.sentinel->next; n; n = n->next)
        out.push_back(n->value);
    return out;
}

// Pooled nodes are chained through next, and they are not part of the list's count.
template <class T>
int poolSize(const NodeList<T>& list)
{
    int n = 0;
    for (auto* p = list.freeList; p; p = p->next)
        ++n;
    return n;
}

// Checks that each node's prev is the node visited before it, with the sentinel ahead of the
// first, and that count matches the walk. It does not look at the sentinel's own prev, so tests
// compare that separately.
template <class T>
void expectLinksConsistent(const NodeList<T>& list)
{
    int n = 0;
    auto* before = list.sentinel;
    for (auto* node = list.sentinel->next; node; node = node->next) {
        EXPECT_EQ(node->prev, before);
        before = node;
        ++n;
    }
    EXPECT_EQ(n, list.count);
    if (list.freeList) {
        EXPECT_EQ(list.freeList->prev, nullptr);
    }
}

}  // namespace

TEST(NodeList, PushInsertsAtFront)
{
    NodeList<int*> list;
    int a = 0, b = 0, c = 0;
    list.push(&a);
    list.push(&b);
    list.push(&c);
    EXPECT_EQ(list.count, 3);
    EXPECT_EQ(elements(list), (std::vector<int*>{&c, &b, &a}));
    EXPECT_EQ(list.sentinel->value, nullptr);
    expectLinksConsistent(list);
}

TEST(NodeList, ClearThenRefillReusesPooledNodesLastReleasedFirst)
{
    NodeList<MgcVector3> list;
    list.push(MgcVector3(1, 0, 0));  // a
    list.push(MgcVector3(2, 0, 0));  // b
    list.push(MgcVector3(3, 0, 0));  // c
    // The node addresses are kept here because clear() unlinks the nodes, and the refill below is
    // checked by identity, not by value.
    auto* nodeC = list.sentinel->next;
    auto* nodeB = nodeC->next;
    auto* nodeA = nodeB->next;

    list.clear();
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.sentinel->next, nullptr);
    EXPECT_EQ(poolSize(list), 3);

    // No new allocation: the refill takes exactly the three pooled nodes,
    // first the one that held a (released last).
    list.push(MgcVector3(4, 0, 0));
    EXPECT_EQ(list.sentinel->next, nodeA);
    list.push(MgcVector3(5, 0, 0));
    EXPECT_EQ(list.sentinel->next, nodeB);
    list.push(MgcVector3(6, 0, 0));
    EXPECT_EQ(list.sentinel->next, nodeC);
    EXPECT_EQ(list.freeList, nullptr);
    EXPECT_EQ(list.count, 3);
    EXPECT_EQ(list.sentinel->next->value.x, 6.0);
    expectLinksConsistent(list);
    // The sentinel of a vector list holds the zero vector.
    EXPECT_EQ(list.sentinel->value, MgcVector3::ZERO);
}

TEST(NodeList, InsertAfter)
{
    NodeList<int*> list;
    int a = 0, b = 0;
    list.insertAfter(&a, list.sentinel);
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(elements(list), (std::vector<int*>{&a}));
    EXPECT_EQ(list.sentinel->prev, list.sentinel->next);  // back link tracks the tail

    // A null position makes insertAfter do nothing, so the count stays at 1.
    NodeList<int*>::Node* none = nullptr;
    list.insertAfter(&b, none);
    EXPECT_EQ(list.count, 1);

    auto* first = list.sentinel->next;
    list.insertAfter(&b, first);
    EXPECT_EQ(elements(list), (std::vector<int*>{&a, &b}));
    EXPECT_EQ(list.sentinel->prev, first->next);
    expectLinksConsistent(list);
}

TEST(NodeList, RemoveTakesOnlyTheFirstMatch)
{
    NodeList<int*> list;
    int a = 0, b = 0, c = 0;
    // Front to back the list is a, b, a. Removing a takes the front one, which leaves b, a and
    // puts one node in the pool.
    list.push(&a);
    list.push(&b);
    list.push(&a);
    list.remove(&a);
    EXPECT_EQ(elements(list), (std::vector<int*>{&b, &a}));
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(poolSize(list), 1);
    // Removing a value that is not present changes nothing.
    list.remove(&c);
    EXPECT_EQ(list.count, 2);
    expectLinksConsistent(list);

    NodeList<int*> empty;
    empty.remove(&a);
    EXPECT_EQ(empty.count, 0);
}

TEST(NodeList, AssignmentAndCopyKeepOrder)
{
    NodeList<int*> three, five;
    int v[5] = {};
    // Counting down makes v[0] the front element, since push inserts at the front.
    for (int i = 2; i >= 0; --i)
        three.push(&v[i]);
    for (int i = 0; i < 5; ++i)
        five.push(&v[i]);

    // The five nodes already owned cover the three copied values, so two remain in the pool.
    five = three;
    EXPECT_EQ(elements(five), (std::vector<int*>{&v[0], &v[1], &v[2]}));
    EXPECT_EQ(five.count, 3);
    EXPECT_EQ(poolSize(five), 2);
    expectLinksConsistent(five);

    NodeList<int*>& self = three;
    three = self;
    EXPECT_EQ(elements(three), (std::vector<int*>{&v[0], &v[1], &v[2]}));

    // A copy starts without nodes and gets one per element, leaving its pool empty.
    NodeList<int*> copy(three);
    EXPECT_EQ(elements(copy), elements(three));
    EXPECT_EQ(copy.count, 3);
    EXPECT_EQ(poolSize(copy), 0);
    expectLinksConsistent(copy);
}

TEST(NodeList, SentinelBackLinkNamesTheLastElement)
{
    NodeList<int*> list;
    int a = 0, b = 0, c = 0;
    EXPECT_EQ(list.sentinel->prev, list.sentinel);
    list.push(&a);
    auto* nodeA = list.sentinel->next;
    EXPECT_EQ(list.sentinel->prev, nodeA);
    list.push(&b);
    // Pushing at the front moves the tail only when the list was empty.
    EXPECT_EQ(list.sentinel->prev, nodeA);  // a stays last
    list.insertAfter(&c, nodeA);
    EXPECT_EQ(list.sentinel->prev->value, &c);
    // c is the last element, so removing it must move the back link to the node before it.
    list.remove(&c);
    EXPECT_EQ(list.sentinel->prev, nodeA);
    list.clear();
    EXPECT_EQ(list.sentinel->prev, list.sentinel);
}

TEST(NodeList, InsertAfterAcceptsThePositionFirst)
{
    NodeList<int*> list;
    int a = 0, b = 0;
    EXPECT_TRUE(list.insertAfter(list.sentinel, &a));
    EXPECT_TRUE(list.insertAfter(list.sentinel->next, &b));
    EXPECT_EQ(elements(list), (std::vector<int*>{&a, &b}));
    NodeList<int*>::Node* none = nullptr;
    // A null position is reported by returning false, and nothing is inserted.
    EXPECT_FALSE(list.insertAfter(none, &a));
    EXPECT_EQ(list.count, 2);
}

TEST(NodeList, VectorListCopiesValues)
{
    NodeList<MgcVector3> a;
    a.push(MgcVector3(1, 2, 3));
    a.push(MgcVector3(4, 5, 6));
    NodeList<MgcVector3> b;
    b = a;
    // Clearing the source shows that b holds nodes of its own.
    a.clear();
    // A fatal check, because the next lines dereference two nodes.
    ASSERT_EQ(b.count, 2);
    EXPECT_EQ(b.sentinel->next->value, MgcVector3(4, 5, 6));
    EXPECT_EQ(b.sentinel->next->next->value, MgcVector3(1, 2, 3));
}
