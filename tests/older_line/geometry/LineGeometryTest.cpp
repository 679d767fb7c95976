// The geometry the older line does differently, with the value the older
// line must give (the newer line runs the same table in its own tests).
#include "support/LineGeometryTable.h"

LINE_GEOMETRY_TABLE_TEST(OlderLineGeometry, EachCaseGivesTheOlderLinesValue)
