// The world and collision manager the older line does differently, with the
// value the older line must give (the newer line runs the same table in its
// own tests).
#include "support/LineEngineTable.h"
