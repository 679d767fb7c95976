// Every hull of the fixed corpus comes out bit for bit as recorded.
#include "support/HullChecksumTable.h"

HULL_CHECKSUM_TABLE_TEST(ConvexHull3DChecksum, EveryCorpusHullIsBitIdentical)
