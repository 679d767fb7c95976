// Each call finds the cluster node behind the object and hands the work to
// it; an object that is no cluster node is left alone.

#include "src/fracture/FractureClusterCalls.h"

#include "src/fracture/clusterFractureNode.h"
#include "src/plugin/UserNode.h"

void clusterStoreStartState(const MObject& cluster, const MTime& t)
{
    if (clusterFractureNode* node = userNodeOf<clusterFractureNode>(cluster))
        node->storeStartState(t);
}

void clusterResetToStartState(const MObject& cluster)
{
    if (clusterFractureNode* node = userNodeOf<clusterFractureNode>(cluster))
        node->resetToStartState();
}

void clusterBuildJoints(const MObject& cluster)
{
    if (clusterFractureNode* node = userNodeOf<clusterFractureNode>(cluster))
        node->buildClusterJoints();
}

void clusterRefreshStressColors(const MObject& cluster)
{
    if (clusterFractureNode* node = userNodeOf<clusterFractureNode>(cluster))
        node->refreshStressColors();
}
