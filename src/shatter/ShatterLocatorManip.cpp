#include "src/shatter/ShatterLocatorManip.h"

const MTypeId ShatterLocatorManip::id(0x113A88);

void* ShatterLocatorManip::creator() { return new ShatterLocatorManip; }
