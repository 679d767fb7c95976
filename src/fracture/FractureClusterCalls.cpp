// The cluster node keeps no start state, joints or colours of its own yet:
// each call finds the cluster and does nothing with it.

#include "src/fracture/FractureClusterCalls.h"

void clusterStoreStartState(const MObject&, const MTime&) {}

void clusterResetToStartState(const MObject&) {}

void clusterBuildJoints(const MObject&) {}

void clusterRefreshStressColors(const MObject&) {}
