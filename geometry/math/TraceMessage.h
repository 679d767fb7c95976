#pragma once

// The engine's printf-style trace hook. The context is the caller's trace
// channel. Prints nothing and has no effect: trace texts are not behaviour.
void traceMessage(const void* context, const char* format, ...);
