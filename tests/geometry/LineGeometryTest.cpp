// The geometry the older line does differently, with the value the newer
// line must give (the older line runs the same table in its own tests).
#include "support/LineGeometryTable.h"

LINE_GEOMETRY_TABLE_TEST(NewerLineGeometry, EachCaseGivesTheNewerLinesValue)
