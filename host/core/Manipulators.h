#pragma once

#include "host/M3dView.h"
#include "host/MObject.h"
#include "host/MPoint.h"
#include "host/MStatus.h"
#include "host/MString.h"
#include "host/MTypeId.h"

#include <memory>
#include <set>
#include <vector>

class MPxManipContainer;

namespace zykhost {

class NodeRecord;

// The host's manipulator tool: which node types have manipulator
// containers (MPxManipContainer::addToManipConnectTable), the containers
// shown, and what the user does with their handles.
class Manipulators {
public:
    static Manipulators& instance();

    void addConnectable(const MTypeId& nodeTypeId);
    bool isConnectable(const MTypeId& nodeTypeId) const;

    // Shows the container for a node: a node of a type in the connect table
    // gets a container of the type named "<node type>Manip" (a registered
    // container type), made with its creator, then createChildren, then
    // connectToDependNode(node). A container already shown for the node is
    // replaced (its handles follow the node's plugs as they are now). Fails
    // with kInvalidParameter for a null or removed node, kNotFound when the
    // node's type has no container, or with the container's own status
    // (the container is then dropped).
    MPxManipContainer* show(const MObject& node, MStatus* status = nullptr);
    // Shows containers for the nodes of the active selection that have one
    // (the manipulator tool picked with a selection); returns how many.
    unsigned int showForActiveSelection();
    // Drops a container (destroyed: its handles' paths become invalid).
    MStatus hide(MPxManipContainer* container);
    // Drops every container.
    void clear();

    // Containers shown, in the order they were made. Containers whose node
    // has left the scene are dropped first.
    std::vector<MPxManipContainer*> shown();
    MPxManipContainer* containerFor(const MObject& node);

    // The user drags handle `index` of a container to `to`: doPress, the
    // handle moves (writing the plug it is bound to), doDrag, doRelease.
    // Returns the first failing status (a hidden or unknown handle fails
    // with kFailure before anything is called).
    MStatus dragHandle(MPxManipContainer& container, unsigned int index, const MPoint& to);

    // Draws every container (its draw with its own path, the style and
    // kActive); returns how many were drawn.
    int draw(M3dView::DisplayStyle style);

    // Containers whose type a plug-in registered: the name of one of them
    // (empty when none), and dropping them before the plug-in goes.
    MString shownOwnedBy(const void* owner);
    void dropOwnedBy(const void* owner);

private:
    struct Shown {
        std::shared_ptr<NodeRecord> record;  // the container's record; its user is the container
        MObject node;
    };
    void prune();
    void destroy(Shown& shown);

    std::set<unsigned int> m_connectable;
    std::vector<Shown> m_shown;
};

}  // namespace zykhost
