// The bodies and stress joints as the older line builds them, with the value
// the older line must give (the newer line runs the same table in its own
// tests).
#include "support/LineBodiesTable.h"

LINE_BODIES_TABLE_TEST(OlderLineBodies, EachCaseGivesTheOlderLinesValue)
