#pragma once
// Allocator for the small linked lists a cut makes and drops (the cap loops'
// edge lists): single nodes come from a free list kept per thread and per
// node size, so a cut reuses the nodes of the one before instead of going
// to the heap for each. Stateless: every instance is equal, so lists may
// splice nodes into each other; a node freed on another thread joins that
// thread's list. Arrays of more than one element go to the heap as usual.

#include <cstddef>
#include <memory>
#include <new>

namespace node_pool {

// Free nodes of one size and alignment on the calling thread, released when
// the thread ends.
template <std::size_t Size, std::size_t Align>
class FreeList {
public:
    FreeList() = default;
    FreeList(const FreeList&) = delete;
    FreeList& operator=(const FreeList&) = delete;
    ~FreeList()
    {
        while (head_ != nullptr) {
            Link* next = head_->next;
            ::operator delete (static_cast<void*>(head_), std::align_val_t{kAlign});
            head_ = next;
        }
    }
    void* take()
    {
        if (head_ == nullptr)
            return ::operator new (kSize, std::align_val_t{kAlign});
        Link* node = head_;
        head_ = node->next;
        return node;
    }
    void give(void* p) noexcept
    {
        Link* node = static_cast<Link*>(p);
        node->next = head_;
        head_ = node;
    }

private:
    struct Link {
        Link* next;
    };
    static constexpr std::size_t kSize = Size < sizeof(Link) ? sizeof(Link) : Size;
    static constexpr std::size_t kAlign = Align < alignof(Link) ? alignof(Link) : Align;
    Link* head_ = nullptr;
};

template <std::size_t Size, std::size_t Align>
FreeList<Size, Align>& freeList()
{
    thread_local FreeList<Size, Align> list;
    return list;
}

}  // namespace node_pool

template <class T>
struct NodePoolAllocator {
    using value_type = T;

    NodePoolAllocator() noexcept = default;
    template <class U>
    NodePoolAllocator(const NodePoolAllocator<U>&) noexcept
    {}

    T* allocate(std::size_t n)
    {
        if (n == 1)
            return static_cast<T*>(node_pool::freeList<sizeof(T), alignof(T)>().take());
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        if (n == 1)
            node_pool::freeList<sizeof(T), alignof(T)>().give(p);
        else
            std::allocator<T>().deallocate(p, n);
    }

    template <class U>
    bool operator==(const NodePoolAllocator<U>&) const noexcept
    {
        return true;
    }
};
