#include "src/solver/deleteUserNodeCmd.h"

#include "host/MArgDatabase.h"
#include "host/MFnDependencyNode.h"
#include "host/MGlobal.h"

#include <vector>

void* deleteUserNodeCmd::creator()
{
    return new deleteUserNodeCmd;
}

MStatus deleteUserNodeCmd::doIt(const MArgList& args)
{
    MStatus parsed;
    const MArgDatabase db(syntax(), args, &parsed);
    if (!parsed)
        return parsed;
    m_list.clear();
    db.getObjects(m_list);
    if (m_list.length() == 0) {
        displayError("invalid selection");
        return MS::kFailure;
    }
    std::vector<MObject> nodes;
    for (unsigned i = 0; i < m_list.length(); ++i) {
        MObject node;
        m_list.getDependNode(i, node);
        nodes.push_back(node);
    }
    // A node the host refuses to delete (a locked fragment of a fracture
    // body) is named, and the command fails once the others are gone.
    bool refused = false;
    for (const MObject& node : nodes) {
        if (node.isNull())
            continue;
        const MString name = MFnDependencyNode(node).name();
        if (!MGlobal::deleteNode(node)) {
            displayError("cannot delete " + name);
            refused = true;
        }
    }
    return refused ? MStatus(MS::kFailure) : parsed;
}
