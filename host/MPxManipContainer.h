#pragma once

#include "host/M3dView.h"
#include "host/MDagPath.h"
#include "host/MObject.h"
#include "host/MPxNode.h"
#include "host/MStatus.h"
#include "host/MString.h"
#include "host/MTypeId.h"

#include <memory>
#include <vector>

namespace zykhost {
class Manipulators;
class NodeRecord;
class ManipRecord;
}  // namespace zykhost

// Base class of manipulator containers: a set of handles (free-point
// triads) that edit the plugs of one node in the viewport.
//
// A container type is registered like a node type (kind kManipContainer,
// usually with MPxManipContainer::initialize as its initializer) and named
// after the node type it serves followed by "Manip". A node type whose
// initializer called addToManipConnectTable gets, from the host's
// manipulator tool, a container of that type: the host makes it with the
// type's creator, calls createChildren, then connectToDependNode with the
// node, and owns it until the tool lets go of it (the node goes away, the
// manipulators are hidden, the scene is reset).
//
// Containers and their handles are not scene nodes: they are in no node
// list and never saved, and thisMObject() is null for them.
class MPxManipContainer : public MPxNode {
public:
    MPxManipContainer();
    ~MPxManipContainer() override;

    Type type() const override { return kManipContainer; }

    // The host's initializer for container types (they have no attributes).
    static MStatus initialize();
    // Nodes of this type get a container from the manipulator tool.
    static MStatus addToManipConnectTable(const MTypeId& nodeTypeId);

    // Adds the handles; the host's default adds none.
    virtual MStatus createChildren();
    // Binds the handles to the node's plugs. The host's default keeps the
    // node; call it last from an override. A null node fails.
    virtual MStatus connectToDependNode(const MObject& node);
    // The host's default draws every visible handle (recorded GL).
    virtual void draw(M3dView& view, const MDagPath& path, M3dView::DisplayStyle style, M3dView::DisplayStatus status);
    // A drag of one of the handles: press, drag (the handle's plug is
    // written), release. The host's defaults do nothing else.
    virtual MStatus doPress();
    virtual MStatus doDrag();
    virtual MStatus doRelease();

    // Inside createChildren: adds a free-point triad handle and returns its
    // DAG path (below the container). Fails (invalid path) after
    // finishAddingManips.
    MDagPath addFreePointTriadManip(const MString& manipName, const MString& pointName, MStatus* status = nullptr);
    // Ends the adding of handles.
    MStatus finishAddingManips();

    // Host side.
    unsigned int manipCount() const { return static_cast<unsigned int>(m_manips.size()); }
    MDagPath manipPath(unsigned int index) const;
    // The container's own DAG path (a path of length one).
    MDagPath containerPath() const;
    const MObject& connectedNode() const { return m_connected; }
    bool finishedAddingManips() const { return m_finished; }

private:
    friend class zykhost::Manipulators;
    std::weak_ptr<zykhost::NodeRecord> m_self;
    std::vector<std::shared_ptr<zykhost::ManipRecord>> m_manips;
    MObject m_connected;
    bool m_finished = false;
};
