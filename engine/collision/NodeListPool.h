#pragma once

#include <new>

#include "geometry/math/NodeList.h"

// Pool handling of NodeList used by the collision records: warming a list's
// pool of free nodes up front so that a frame allocates nothing, giving the
// free nodes back, and removing the node a scan stands on.

// Number of nodes in the list's pool.
template <class T>
int countFreeNodes(const NodeList<T>& list)
{
    int n = 0;
    for (const typename NodeList<T>::Node* node = list.freeList; node; node = node->next)
        ++n;
    return n;
}

// Allocates fresh nodes until the pool holds `size`; stops quietly when an
// allocation fails (the nodes are then made on demand).
template <class T>
void prefillNodePool(NodeList<T>& list, int size)
{
    for (int n = countFreeNodes(list); n < size; ++n) {
        auto* node = new (std::nothrow) typename NodeList<T>::Node{T{}, list.freeList, nullptr};
        if (!node)
            return;
        if (list.freeList)
            list.freeList->prev = node;
        list.freeList = node;
    }
}

// Deletes every node of the list's pool (the elements stay listed).
template <class T>
void deleteFreeNodes(NodeList<T>& list)
{
    while (typename NodeList<T>::Node* node = list.freeList) {
        list.freeList = node->next;
        delete node;
    }
}

// Unlinks `node` (an element node of `list`) into the list's pool and
// returns the node that followed it, so that a scan can go on from there.
template <class T>
typename NodeList<T>::Node* removeNode(NodeList<T>& list, typename NodeList<T>::Node* node)
{
    typename NodeList<T>::Node* next = node->next;
    typename NodeList<T>::Node* before = node->prev;
    before->next = next;
    if (next)
        next->prev = before;
    else
        list.sentinel->prev = before;  // removed the last element
    node->next = list.freeList;
    node->prev = nullptr;
    if (list.freeList)
        list.freeList->prev = node;
    list.freeList = node;
    --list.count;
    return next;
}

// Moves up to `n` elements from the front of `from` to the front of `to`
// (the nodes stay with their lists); stops when `to` has no node for one.
// Returns the number moved.
template <class T>
int moveFrontElements(NodeList<T>& from, NodeList<T>& to, int n)
{
    int moved = 0;
    while (moved < n && from.sentinel->next) {
        typename NodeList<T>::Node* first = from.sentinel->next;
        if (!to.push(first->value))
            break;
        removeNode(from, first);
        ++moved;
    }
    return moved;
}
