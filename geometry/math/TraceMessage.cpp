/*
 * Swallows trace calls; the caller still evaluates each argument.
 */
#include "geometry/math/TraceMessage.h"

void traceMessage(const void* /*context*/, const char* /*format*/, ...) {}
