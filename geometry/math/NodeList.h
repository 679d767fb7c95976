#pragma once

#include <new>
#include <type_traits>

// The engine's list container: a doubly linked list with a sentinel node, an
// element count and a pool of recycled nodes. Push inserts at the front, so
// elements come out in the reverse order of their pushes. Nodes are never
// freed before the list is destroyed: clear moves them to the pool (last
// released, first reused), so a list that is cleared and refilled every step
// allocates nothing once it has reached its largest size.
//
// Callers walk the elements themselves: sentinel->next, then next until null.
// The sentinel's prev is a back link to the last element (the sentinel itself
// when the list is empty). A failed node allocation leaves the list unchanged
// and is reported by the false result of push and insertAfter.
template <class T>
class NodeList {
public:
    struct Node {
        T value;
        Node* next;
        Node* prev;
    };

    int count;
    Node* sentinel;
    Node* freeList;

    NodeList() : count(0), sentinel(newSentinel()), freeList(nullptr) {}

    NodeList(const NodeList& other) : count(0), sentinel(newSentinel()), freeList(nullptr) { copyFrom(other); }

    NodeList& operator=(const NodeList& other)
    {
        if (&other != this)
            copyFrom(other);
        return *this;
    }

    ~NodeList()
    {
        clear();
        while (freeList) {
            Node* node = freeList;
            freeList = node->next;
            delete node;
        }
        delete sentinel;
        sentinel = nullptr;
    }

    // Whether some element equals value (a walk from the front).
    bool contains(const T& value) const
    {
        for (const Node* node = sentinel->next; node; node = node->next)
            if (node->value == value)
                return true;
        return false;
    }

    // Inserts a copy of value as the new first element.
    bool push(const T& value)
    {
        Node* node = takeNode(value);
        if (!node)
            return false;
        Node* first = sentinel->next;
        node->next = first;
        node->prev = sentinel;
        if (first)
            first->prev = node;
        else
            sentinel->prev = node;  // the only element is also the last
        sentinel->next = node;
        ++count;
        return true;
    }

    // Inserts a copy of value right after the node that position designates;
    // does nothing when that pointer is null. The sentinel's back link follows
    // the node inserted after it, so it keeps naming the last element.
    bool insertAfter(const T& value, Node*& position)
    {
        Node* p = position;
        if (!p)
            return false;
        Node* node = takeNode(value);
        if (!node)
            return false;
        Node* after = p->next;
        node->prev = p;
        node->next = after;
        if (after)
            after->prev = node;
        p->next = node;
        if (sentinel->prev == p)
            sentinel->prev = node;
        ++count;
        return true;
    }

    // The same with the node first, as some callers write it.
    bool insertAfter(Node*& position, const T& value) requires(!std::is_same_v<T, Node*>)
    {
        return insertAfter(value, position);
    }

    // Moves every element's node to the front of the pool; values are kept.
    void clear()
    {
        while (Node* q = sentinel->next) {
            sentinel->next = q->next;
            if (q->next)
                q->next->prev = sentinel;
            q->next = freeList;
            q->prev = nullptr;
            if (freeList)
                freeList->prev = q;
            freeList = q;
            --count;
        }
        count = 0;
        sentinel->prev = sentinel;
    }

    // Removes the first element equal to value (pointer lists only).
    void remove(T value) requires std::is_pointer_v<T>
    {
        for (Node* node = sentinel->next; node; node = node->next) {
            if (node->value != value)
                continue;
            Node* before = node->prev;
            before->next = node->next;
            if (node->next)
                node->next->prev = before;
            else
                sentinel->prev = before;  // removed the last element
            node->next = freeList;
            node->prev = nullptr;
            if (freeList)
                freeList->prev = node;
            freeList = node;
            --count;
            return;
        }
    }

private:
    static Node* newSentinel()
    {
        Node* node = new Node{T{}, nullptr, nullptr};
        node->prev = node;
        return node;
    }

    // Reuses the front node of the pool, or allocates one when the pool is
    // empty; null when that allocation fails.
    Node* takeNode(const T& value)
    {
        if (freeList) {
            Node* node = freeList;
            freeList = node->next;
            if (freeList)
                freeList->prev = nullptr;
            node->value = value;
            return node;
        }
        return new (std::nothrow) Node{value, nullptr, nullptr};
    }

    // Clears, then appends other's values in order, reusing pooled nodes
    // first. Stops early (keeping the elements copied so far) when a node
    // cannot be allocated.
    void copyFrom(const NodeList& other)
    {
        clear();
        Node* cursor = sentinel;
        for (const Node* node = other.sentinel->next; node; node = node->next) {
            if (!insertAfter(node->value, cursor))
                return;
            cursor = cursor->next;
        }
    }
};
