/*
 * Creates, tracks, drives and destroys the manipulator containers shown for scene nodes. Showing a
 * node looks up its container type by name, builds the container and its record, and lists the
 * pair in m_shown once setup has succeeded. The record owns the container, and callers get raw
 * pointers that last until the entry is dropped. Entries leave by being moved out of m_shown first
 * and destroyed afterwards, so plug-in code run by a destructor does not find a half-destroyed
 * entry. Several lookups prune containers of dead nodes first, so even a query can delete
 * containers.
 */
#include "host/core/Manipulators.h"

#include "host/MGlobal.h"
#include "host/MPxManipContainer.h"
#include "host/MSelectionList.h"
#include "host/core/FreePointTriadManip.h"
#include "host/core/HostScene.h"

#include <algorithm>

namespace zykhost {

namespace {

// A container's record: it owns the container object.
class ContainerRecord : public NodeRecord {
public:
    // Deletes the container if destroy has not done so already; destroy clears user, which makes
    // this delete a no-op. The field is cleared first so that the container's destructor cannot
    // reach itself through the record.
    ~ContainerRecord() override
    {
        MPxNode* u = user;
        user = nullptr;
        delete u;
    }
};

MPxManipContainer* containerOf(const NodeRecord& record)
{
    return dynamic_cast<MPxManipContainer*>(record.user);
}

}  // namespace

// Allocated once and never deleted, so the containers still shown are not torn down during static
// destruction at program exit.
Manipulators& Manipulators::instance()
{
    static Manipulators* manipulators = new Manipulators();
    return *manipulators;
}

void Manipulators::addConnectable(const MTypeId& nodeTypeId)
{
    m_connectable.insert(nodeTypeId.id());
}

bool Manipulators::isConnectable(const MTypeId& nodeTypeId) const
{
    return m_connectable.count(nodeTypeId.id()) > 0;
}

// Expects an entry that is not, or no longer, in m_shown; an entry without a record is ignored.
// The local pointer keeps the record alive to the end. Handles are marked Destroyed and cut from
// their parents before the container is deleted, so a handle or record that someone else still
// holds reads as destroyed.
void Manipulators::destroy(Shown& shown)
{
    auto rec = shown.record;
    if (!rec)
        return;
    shown.record.reset();
    if (MPxManipContainer* c = containerOf(*rec))
        for (auto& m : c->m_manips) {
            m->state = NodeRecord::State::Destroyed;
            m->dagParents.clear();
        }
    rec->dagChildren.clear();
    rec->state = NodeRecord::State::Destroyed;
    MPxNode* user = rec->user;
    rec->user = nullptr;
    delete user;
}

void Manipulators::prune()
{
    for (auto it = m_shown.begin(); it != m_shown.end();) {
        auto node = it->node.as<NodeRecord>();
        if (node && node->isLive()) {
            ++it;
            continue;
        }
        Shown gone = std::move(*it);
        it = m_shown.erase(it);
        destroy(gone);
    }
}

// Checks everything that can be checked before it drops the old container, so a call for an
// unsuitable node leaves the present one in place. Once the old one is gone, a failure in the
// creator, createChildren or connectToDependNode leaves the node with no container.
MPxManipContainer* Manipulators::show(const MObject& node, MStatus* status)
{
    auto target = node.as<NodeRecord>();
    if (!target || !target->isLive() || !target->type) {
        setStatus(status, MStatus(MS::kInvalidParameter, "no node in the scene to show manipulators for"));
        return nullptr;
    }
    if (!isConnectable(target->type->id)) {
        setStatus(status, MStatus(MS::kNotFound, "node type " + target->type->name + " has no manipulators"));
        return nullptr;
    }
    // The link between the two types is by name alone: a node type "foo" needs a registered
    // manipulator container type called "fooManip".
    const MString containerTypeName = target->type->name + "Manip";
    auto type = HostScene::instance().types().find(containerTypeName);
    if (!type || type->kind != MPxNode::kManipContainer || !type->creator) {
        setStatus(status, MStatus(MS::kNotFound, "no manipulator container type " + containerTypeName));
        return nullptr;
    }
    prune();
    // One container per node: a new one replaces the old.
    for (auto it = m_shown.begin(); it != m_shown.end(); ++it)
        if (it->node == node) {
            Shown old = std::move(*it);
            m_shown.erase(it);
            destroy(old);
            break;
        }

    MPxNode* made = static_cast<MPxNode*>(type->creator());
    // A creator may return null or some other kind of node. No record owns the object yet, so it
    // is deleted here.
    auto* container = dynamic_cast<MPxManipContainer*>(made);
    if (!container) {
        delete made;
        setStatus(status,
                  MStatus(MS::kFailure, "the creator of " + containerTypeName + " made no manipulator container"));
        return nullptr;
    }
    auto record = std::make_shared<ContainerRecord>();
    record->type = type;
    record->user = container;
    record->name = containerTypeName + "1";
    // The container is given its record before createChildren runs, so that its own code can
    // already reach it.
    container->m_self = record;
    Shown shown{record, node};

    MStatus st = container->createChildren();
    // Connecting is skipped when the children could not be made, and the first failing status is
    // the one reported.
    if (st)
        st = container->connectToDependNode(node);
    if (!st) {
        destroy(shown);
        setStatus(status, st);
        return nullptr;
    }
    // Listed last, so while createChildren and connectToDependNode run, containerFor does not yet
    // find this container.
    m_shown.push_back(std::move(shown));
    setStatus(status, MS::kSuccess);
    return container;
}

// Selected items without a live node of a connectable type are skipped silently, and a failed show
// is just not counted. Containers already shown for nodes outside the selection stay.
unsigned int Manipulators::showForActiveSelection()
{
    MSelectionList list;
    MGlobal::getActiveSelectionList(list);
    unsigned int count = 0;
    for (const SelectionItem& item : list.items()) {
        auto rec = item.node.as<NodeRecord>();
        if (!rec || !rec->isLive() || !rec->type || !isConnectable(rec->type->id))
            continue;
        if (show(item.node))
            ++count;
    }
    return count;
}

// The pointer is compared and not dereferenced, so one to a container already dropped gives
// kInvalidParameter.
MStatus Manipulators::hide(MPxManipContainer* container)
{
    for (auto it = m_shown.begin(); it != m_shown.end(); ++it)
        if (containerOf(*it->record) == container) {
            Shown gone = std::move(*it);
            m_shown.erase(it);
            destroy(gone);
            return MS::kSuccess;
        }
    return MStatus(MS::kInvalidParameter, "the container is not shown");
}

// Drops the newest first, and looks at m_shown afresh each round because a destructor may change
// it.
void Manipulators::clear()
{
    while (!m_shown.empty()) {
        Shown gone = std::move(m_shown.back());
        m_shown.pop_back();
        destroy(gone);
    }
}

std::vector<MPxManipContainer*> Manipulators::shown()
{
    prune();
    std::vector<MPxManipContainer*> out;
    for (const Shown& s : m_shown)
        out.push_back(containerOf(*s.record));
    return out;
}

MPxManipContainer* Manipulators::containerFor(const MObject& node)
{
    prune();
    for (const Shown& s : m_shown)
        if (s.node == node)
            return containerOf(*s.record);
    return nullptr;
}

MStatus Manipulators::dragHandle(MPxManipContainer& container, unsigned int index, const MPoint& to)
{
    // Pruning comes first and may delete this very container, so its address must be found in the
    // list before its members are read.
    const auto all = shown();
    if (std::find(all.begin(), all.end(), &container) == all.end())
        return MStatus(MS::kInvalidParameter, "the container is not shown");
    if (index >= container.m_manips.size())
        return MStatus(MS::kFailure, "the container has no such handle");
    auto* triad = dynamic_cast<FreePointTriadManip*>(container.m_manips[index].get());
    if (!triad)
        return MStatus(MS::kFailure, "the handle cannot be dragged");
    if (!triad->visible)
        return MStatus(MS::kFailure, "the handle is hidden");
    // The steps run in order and a failing one ends the drag at once: if doPress fails the handle
    // does not move, and if moveTo fails neither doDrag nor doRelease is called.
    MStatus st = container.doPress();
    if (!st)
        return st;
    st = triad->moveTo(to);
    if (!st)
        return st;
    st = container.doDrag();
    if (!st)
        return st;
    return container.doRelease();
}

int Manipulators::draw(M3dView::DisplayStyle style)
{
    M3dView view = M3dView::active3dView();
    int drawn = 0;
    // A copy: a draw may change what is shown.
    for (MPxManipContainer* c : shown()) {
        // An earlier draw in this loop may have deleted c, so its address is looked up in the
        // current list before it is used. Containers skipped here are not counted.
        if (std::none_of(m_shown.begin(), m_shown.end(),
                         [&](const Shown& s) { return s.record && containerOf(*s.record) == c; }))
            continue;
        c->draw(view, c->containerPath(), style, M3dView::kActive);
        ++drawn;
    }
    return drawn;
}

MString Manipulators::shownOwnedBy(const void* owner)
{
    prune();
    for (const Shown& s : m_shown)
        if (s.record->type && s.record->type->owner == owner)
            return s.record->type->name;
    return MString();
}

// Goes by the owner of the container's type and not by the node's state, so containers of dead
// nodes are dropped as well. It has to run while the plug-in is still loaded, since destroy runs
// the container's destructor.
void Manipulators::dropOwnedBy(const void* owner)
{
    for (auto it = m_shown.begin(); it != m_shown.end();) {
        if (!(it->record->type && it->record->type->owner == owner)) {
            ++it;
            continue;
        }
        Shown gone = std::move(*it);
        it = m_shown.erase(it);
        destroy(gone);
    }
}

}  // namespace zykhost
