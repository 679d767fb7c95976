/*
 * Builds and draws the handles of a manipulator container. createChildren adds handles through
 * addFreePointTriadManip, finishAddingManips closes the set, and connectToDependNode then records
 * the node being edited. Each handle is linked below the container's own record, m_self, from
 * which all the returned DAG paths start.
 */
#include "host/MPxManipContainer.h"

#include "host/core/FreePointTriadManip.h"
#include "host/core/Manipulators.h"

using zykhost::FreePointTriadManip;
using zykhost::Manipulators;

MPxManipContainer::MPxManipContainer() = default;
MPxManipContainer::~MPxManipContainer() = default;

MStatus MPxManipContainer::initialize()
{
    return MS::kSuccess;
}

MStatus MPxManipContainer::addToManipConnectTable(const MTypeId& nodeTypeId)
{
    // Keyed by the id of the node type served, not that of the container.
    Manipulators::instance().addConnectable(nodeTypeId);
    return MS::kSuccess;
}

MStatus MPxManipContainer::createChildren()
{
    return MS::kSuccess;
}

MStatus MPxManipContainer::connectToDependNode(const MObject& node)
{
    // A null node is refused before the assignment, so an earlier connection is kept.
    if (node.isNull())
        return MStatus(MS::kInvalidParameter, "no node to connect the manipulators to");
    m_connected = node;
    return MS::kSuccess;
}

void MPxManipContainer::draw(M3dView&, const MDagPath&, M3dView::DisplayStyle, M3dView::DisplayStatus)
{
    // Skips handles that are no longer live or are hidden, and draws only free-point triads;
    // another kind of handle is passed over silently.
    for (const auto& m : m_manips)
        if (m->isLive() && m->visible)
            if (auto* triad = dynamic_cast<const FreePointTriadManip*>(m.get()))
                triad->draw();
}

MStatus MPxManipContainer::doPress()
{
    return MS::kSuccess;
}
MStatus MPxManipContainer::doDrag()
{
    return MS::kSuccess;
}
MStatus MPxManipContainer::doRelease()
{
    return MS::kSuccess;
}

MDagPath MPxManipContainer::addFreePointTriadManip(const MString& manipName, const MString& pointName, MStatus* status)
{
    // A weak reference, so it may be empty or expired. A container made directly, without the
    // host's tool, has no record and cannot take handles.
    auto self = m_self.lock();
    if (!self || !self->isLive()) {
        setStatus(status, MStatus(MS::kFailure, "handles are added by the host's manipulator tool (createChildren)"));
        return MDagPath();
    }
    if (m_finished) {
        setStatus(status, MStatus(MS::kFailure, "handles cannot be added after finishAddingManips"));
        return MDagPath();
    }
    auto triad = std::make_shared<FreePointTriadManip>();
    triad->type = FreePointTriadManip::nodeType();
    triad->name = manipName;
    triad->pointName = pointName;
    // The links go both ways between container and handle. m_manips lists the handles in the order
    // added, which is the index manipPath uses.
    self->dagChildren.push_back(triad);
    triad->dagParents.push_back(self);
    m_manips.push_back(triad);
    setStatus(status, MS::kSuccess);
    return MDagPath::fromNodes({self, triad});
}

MStatus MPxManipContainer::finishAddingManips()
{
    // Nothing here sets this back, so the set of handles stays closed for the container's life.
    m_finished = true;
    return MS::kSuccess;
}

MDagPath MPxManipContainer::manipPath(unsigned int index) const
{
    // A missing record or an index past the end gives a default MDagPath rather than an error.
    auto self = m_self.lock();
    if (!self || index >= m_manips.size())
        return MDagPath();
    return MDagPath::fromNodes({self, m_manips[index]});
}

MDagPath MPxManipContainer::containerPath() const
{
    auto self = m_self.lock();
    return self ? MDagPath::fromNodes({self}) : MDagPath();
}
