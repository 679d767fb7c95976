#pragma once
// What the processor this program runs on offers beyond the instructions
// the program is built for.

#if defined(__x86_64__) || defined(__i386__)
// Whether this processor (and its operating system) runs AVX instructions;
// asked once.
inline bool processorRunsAvx()
{
    static const bool supported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }();
    return supported;
}
#endif
