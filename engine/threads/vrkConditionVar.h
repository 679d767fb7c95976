#pragma once

class vrkCriticalSection;

// Abstract condition variable of the worker layer. wait leaves the caller's
// lock once, sleeps until a signal or a broadcast, and enters the lock again
// before it returns. signal wakes one current waiter, broadcast every current
// waiter; with nobody waiting both do nothing (nothing is remembered for a
// later waiter).
class vrkConditionVar {
public:
    virtual ~vrkConditionVar() = default;
    virtual int wait(vrkCriticalSection* lock) = 0;
    virtual void signal() = 0;
    virtual void broadcast() = 0;
};
