#pragma once
// What a fracture-body node asks of each cluster node fed by its `clusters`
// plug: the cluster's start state and rewind, its joints after a scene is
// opened, and its stress colours. A fracture body without clusters never
// calls these.

#include "host/MObject.h"
#include "host/MTime.h"

void clusterStoreStartState(const MObject& cluster, const MTime& t);
void clusterResetToStartState(const MObject& cluster);
void clusterBuildJoints(const MObject& cluster);
void clusterRefreshStressColors(const MObject& cluster);
