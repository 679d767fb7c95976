// The world and collision manager the older line does differently, with the
// value the newer line must give (the older line runs the same table in its
// own tests).
#include "support/LineEngineTable.h"
