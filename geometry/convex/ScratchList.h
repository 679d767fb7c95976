#pragma once
// A list of plain records in storage that is kept from use to use: the
// scratch lists of contact generation, emptied at the start of every query
// and filled again. The storage is made with the room asked for when the
// list is made and only grows when a query needs more (doubling); emptying
// keeps it. Appending is a store and a count, laid in the caller: the lists
// are appended to in the innermost loops of the expansion.

#include <cstddef>
#include <memory>
#include <type_traits>

template <class T>
class ScratchList {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "records are moved by plain copies");

public:
    explicit ScratchList(std::size_t room) : storage_(new T[room > 0 ? room : 1]), room_(room > 0 ? room : 1) {}
    ScratchList(const ScratchList&) = delete;
    ScratchList& operator=(const ScratchList&) = delete;

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    std::size_t room() const { return room_; }
    void clear() { count_ = 0; }
    // Makes room for at least n records, keeping those held.
    void reserve(std::size_t n)
    {
        while (room_ < n)
            grow();
    }
    // Holds the first n records of the storage (n at most room()): fewer
    // than size() drops the rest, more takes the records written past the
    // end through data().
    void resize(std::size_t n) { count_ = n; }

    T* data() { return storage_.get(); }
    const T* data() const { return storage_.get(); }
    T& operator[](std::size_t i) { return storage_[i]; }
    const T& operator[](std::size_t i) const { return storage_[i]; }
    const T& front() const { return storage_[0]; }
    const T& back() const { return storage_[count_ - 1]; }

    // Adds a record as the storage holds it (what an earlier use left
    // there), for a caller that writes every member of it.
    T& appendUnwritten()
    {
        if (count_ == room_) [[unlikely]]
            grow();
        return storage_[count_++];
    }

    void push_back(const T& value)
    {
        if (count_ == room_) [[unlikely]] {
            // The value may be one of the list's own records.
            const T copy = value;
            grow();
            storage_[count_++] = copy;
            return;
        }
        storage_[count_++] = value;
    }

private:
    // Doubles the room, keeping the records.
    [[gnu::noinline]] void grow()
    {
        const std::size_t room = 2 * room_;
        std::unique_ptr<T[]> storage(new T[room]);
        for (std::size_t i = 0; i < count_; ++i)
            storage[i] = storage_[i];
        storage_ = std::move(storage);
        room_ = room;
    }

    std::unique_ptr<T[]> storage_;
    std::size_t room_;
    std::size_t count_ = 0;
};
