#pragma once
// A processor hint for a busy wait: tells the core that the thread is
// watching a value another thread will change, so it yields execution
// resources for a few cycles.

inline void spinHint()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}
