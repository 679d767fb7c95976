/*
 * Finds solver nodes by name or by a walk over the scene, and resets them all on request. A lookup
 * that fails returns a null object, which callers must test for before using the result.
 */
#include "src/solver/SolverLookup.h"

#include "host/MFnDependencyNode.h"
#include "host/MItDependencyNodes.h"
#include "host/MPlugArray.h"
#include "host/MSelectionList.h"
#include "src/plugin/UserNode.h"
#include "src/solver/zykSolverNode.h"

MObject solverNamedFirst()
{
    MSelectionList named;
    MObject node;
    if (!named.add(kFirstSolverName) || !named.getDependNode(0, node) || node.isNull())
        return MObject();
    return MFnDependencyNode(node).typeId() == zykSolverNode::id ? node : MObject();
}

MObject lastSolverInScene()
{
    MObject solver;
    // The walk does not stop at a match, so a later solver replaces an earlier one.
    for (MItDependencyNodes it(MFn::kPluginDependNode); !it.isDone(); it.next())
        if (MFnDependencyNode(it.item()).typeId() == zykSolverNode::id)
            solver = it.item();
    return solver;
}

bool resetEverySolver()
{
    bool found = false;
    for (MItDependencyNodes it(MFn::kPluginDependNode); !it.isDone(); it.next()) {
        zykSolverNode* solver = userNodeOf<zykSolverNode>(it.item());
        if (!solver)
            continue;
        found = true;
        // Fresh arrays for each solver keep one solver's connections out of the next one's reset.
        MPlugArray rb, cr, fb;
        solver->gatherConnections(rb, cr, fb);
        solver->resetSimulation(rb, cr, fb);
    }
    return found;
}
