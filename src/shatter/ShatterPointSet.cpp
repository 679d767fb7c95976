/*
 * Resets a point set's name, matrix and points; style fields stay.
 */
#include "src/shatter/ShatterPointSet.h"

void destroyLocatorMembers(ShatterPointSet& set)
{
    set.cutMaterialName.clear();
    set.matrix.setToIdentity();
    set.previousPoints.clear();
    set.points.clear();
}
