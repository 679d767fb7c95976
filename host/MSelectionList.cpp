/*
 * Keeps an ordered list of node-and-component pairs and turns its entries into names, nodes and
 * DAG paths. The add overloads for a name, a node or a path all end in add(node, component), which
 * refuses null nodes and repeated pairs. Names are first looked up in the host scene's graph.
 * merge edits the same list directly, and the calls taking an index check it before reading the
 * entry.
 */
#include "host/MSelectionList.h"

#include "host/core/HostScene.h"

#include <algorithm>

using zykhost::HostScene;
using zykhost::NodeRecord;
using zykhost::SelectionItem;

namespace {
MString nodeName(const MObject& node)
{
    // A handle that yields no record gives an empty name, so callers get text rather than a
    // failure.
    auto rec = node.as<NodeRecord>();
    return rec ? rec->name : MString();
}
}  // namespace

MStatus MSelectionList::add(const MString& name, bool)
{
    auto& graph = HostScene::instance().graph();
    if (auto node = graph.findNode(name))
        return add(node->handle(), MString());
    const int dot = name.index('.');
    // "pCube1.f[2]" has its dot at 6: characters 0 to 5 name the node and 7 to 10 give "f[2]". A
    // dot at 0 leaves no node name, so it is not tried.
    if (dot > 0) {
        if (auto node = graph.findNode(name.substring(0, dot - 1)))
            return add(node->handle(), name.substring(dot + 1, static_cast<int>(name.length()) - 1));
    }
    return MStatus(MS::kInvalidParameter, "No object matches name: " + name);
}

MStatus MSelectionList::add(const MObject& node, bool)
{
    return add(node, MString());
}

MStatus MSelectionList::add(const MObject& node, const MString& component)
{
    if (node.isNull())
        return MStatus(MS::kInvalidParameter, "cannot select a null object");
    SelectionItem item{node, component};
    // A repeated pair keeps its old position and still counts as success.
    if (std::find(m_items.begin(), m_items.end(), item) == m_items.end())
        m_items.push_back(item);
    return MS::kSuccess;
}

MStatus MSelectionList::merge(const MSelectionList& other, MergeStrategy strategy)
{
    for (const SelectionItem& item : other.m_items) {
        // Searched again for each item, because push_back and erase invalidate earlier iterators.
        // With {a, b} here and {b, c} in other, kXORWithList erases b and appends c, leaving {a,
        // c}.
        const auto it = std::find(m_items.begin(), m_items.end(), item);
        switch (strategy) {
        case kMergeNormal:
            if (it == m_items.end())
                m_items.push_back(item);
            break;
        case kXORWithList:
            if (it == m_items.end())
                m_items.push_back(item);
            else
                m_items.erase(it);
            break;
        case kRemoveFromList:
            if (it != m_items.end())
                m_items.erase(it);
            break;
        }
    }
    return MS::kSuccess;
}

MStatus MSelectionList::remove(unsigned int index)
{
    if (index >= m_items.size())
        return MStatus(MS::kInvalidParameter, "selection index out of range");
    // Later items move down by one, so removing several indices must go from the highest to the
    // lowest.
    m_items.erase(m_items.begin() + index);
    return MS::kSuccess;
}

unsigned int MSelectionList::length(MStatus* status) const
{
    setStatus(status, MS::kSuccess);
    return static_cast<unsigned int>(m_items.size());
}

MStatus MSelectionList::getDependNode(unsigned int index, MObject& node) const
{
    if (index >= m_items.size())
        return MStatus(MS::kInvalidParameter, "selection index out of range");
    // add refuses null nodes, but setItems does not check, so the entry is tested again here. On
    // failure the caller's node is left unchanged.
    if (m_items[index].node.isNull())
        return MStatus(MS::kInvalidParameter, "the selected node no longer exists");
    node = m_items[index].node;
    return MS::kSuccess;
}

bool MSelectionList::hasItem(const MObject& node) const
{
    // The component is ignored: a node of which only "f[2]" is listed also counts.
    return std::any_of(m_items.begin(), m_items.end(), [&](const SelectionItem& i) { return i.node == node; });
}

MString MSelectionList::itemName(const SelectionItem& item)
{
    MString name = nodeName(item.node);
    if (!item.component.isEmpty())
        name += "." + item.component;
    return name;
}

MStatus MSelectionList::getSelectionStrings(MStringArray& out) const
{
    out.clear();
    for (const SelectionItem& item : m_items)
        out.append(itemName(item));
    return MS::kSuccess;
}

MStatus MSelectionList::getSelectionStrings(unsigned int index, MStringArray& out) const
{
    // Cleared before the index check, so a bad index leaves out empty.
    out.clear();
    if (index >= m_items.size())
        return MStatus(MS::kInvalidParameter, "selection index out of range");
    out.append(itemName(m_items[index]));
    return MS::kSuccess;
}

MStatus MSelectionList::getDagPath(unsigned int index, MDagPath& path) const
{
    MObject node;
    const MStatus st = getDependNode(index, node);
    if (!st)
        return st;
    if (!node.isHostKind(MFn::kDagNode))
        return MStatus(MS::kInvalidParameter, "the selected node is not in the DAG");
    return MDagPath::getAPathTo(node, path);
}

MStatus MSelectionList::add(const MDagPath& path, bool)
{
    // Only the node is stored, not the path, so getDagPath may later return a different path to
    // the same node.
    return add(path.node(), MString());
}
