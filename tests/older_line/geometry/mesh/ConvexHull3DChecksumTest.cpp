// Every hull of the fixed corpus comes out bit for bit as recorded for the
// older line.
#include "support/HullChecksumTable.h"

HULL_CHECKSUM_TABLE_TEST(OlderConvexHull3DChecksum, EveryCorpusHullIsBitIdentical)
