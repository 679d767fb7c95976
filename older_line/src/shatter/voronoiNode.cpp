/*
 * Starts a history node with empty settings and stores the seeds of a shatter relative to the
 * node's own placement.
 */
#include "src/shatter/voronoiNode.h"

#include "host/MDagPath.h"
#include "host/MMatrix.h"

voronoiNode::voronoiNode() : numRings(0), noise(0.0)
{
    points.clear();
    cutMaterialName = "";
    style = 0;
}

voronoiNode::~voronoiNode()
{
    points.clear();
}

void* voronoiNode::creator()
{
    return new voronoiNode;
}

MStatus voronoiNode::initialize()
{
    return addJaggyAndIndexAttributes();
}

void voronoiNode::setWorldPoints(const Mgc::MgcVector3* world, unsigned int count)
{
    if (world == nullptr)
        return;
    MDagPath path;
    MDagPath::getAPathTo(thisMObject(), path);
    // With the node moved by (5, 0, 0), the world point (7, 0, 0) is stored as (2, 0, 0).
    const MMatrix toLocal = path.exclusiveMatrix().inverse();
    for (unsigned int i = 0; i < count; ++i) {
        MPoint p = MPoint(world[i].x, world[i].y, world[i].z) * toLocal;
        p.w = 1.0;
        points.append(p);
    }
}
