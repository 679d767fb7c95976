#pragma once

// Abstract lock of the worker layer. Recursive: the thread that holds it may
// enter again and must leave as often as it entered. Results are 0 on
// success; tryEnter gives -1 when another thread holds the lock, and leave
// gives -1 when the calling thread does not hold it.
class vrkCriticalSection {
public:
    virtual ~vrkCriticalSection() = default;
    virtual int enter() = 0;
    virtual int tryEnter() = 0;
    virtual int leave() = 0;
};
