// The bodies and stress joints as the newer line builds them, with the value
// the newer line must give (the older line runs the same table in its own
// tests).
#include "support/LineBodiesTable.h"

LINE_BODIES_TABLE_TEST(NewerLineBodies, EachCaseGivesTheNewerLinesValue)
