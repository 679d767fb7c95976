#include "host/MItSelectionList.h"

using zykhost::SelectionItem;

MItSelectionList::MItSelectionList(const MSelectionList& list, MFn::Type filter, MStatus* status)
    : m_list(list), m_filter(filter)
{
    setStatus(status, MS::kSuccess);
    skipRejected();
}

bool MItSelectionList::accepts(const SelectionItem& item) const
{
    if (item.node.isNull()) return false;
    return m_filter == MFn::kInvalid || item.node.hasFn(m_filter);
}

void MItSelectionList::skipRejected()
{
    while (m_index < m_list.items().size() && !accepts(m_list.items()[m_index])) ++m_index;
}

bool MItSelectionList::isDone(MStatus* status) const
{
    setStatus(status, MS::kSuccess);
    return m_index >= m_list.items().size();
}

MStatus MItSelectionList::next()
{
    if (m_index >= m_list.items().size()) return MStatus(MS::kFailure, "selection iterator is done");
    ++m_index;
    skipRejected();
    return MS::kSuccess;
}

MStatus MItSelectionList::reset()
{
    m_index = 0;
    skipRejected();
    return MS::kSuccess;
}

MStatus MItSelectionList::setFilter(MFn::Type filter)
{
    m_filter = filter;
    return reset();
}

const SelectionItem* MItSelectionList::current() const
{
    return m_index < m_list.items().size() ? &m_list.items()[m_index] : nullptr;
}

MStatus MItSelectionList::getDependNode(MObject& node) const
{
    const SelectionItem* item = current();
    if (!item) return MStatus(MS::kFailure, "selection iterator is done");
    node = item->node;
    return MS::kSuccess;
}

MStatus MItSelectionList::getStrings(MStringArray& out) const
{
    out.clear();
    const SelectionItem* item = current();
    if (!item) return MStatus(MS::kFailure, "selection iterator is done");
    out.append(MSelectionList::itemName(*item));
    return MS::kSuccess;
}

MItSelectionList::selItemType MItSelectionList::itemType(MStatus* status) const
{
    const SelectionItem* item = current();
    setStatus(status, item ? MStatus(MS::kSuccess) : MStatus(MS::kFailure, "selection iterator is done"));
    if (!item) return kUnknownItem;
    return item->node.hasFn(MFn::kDagNode) ? kDagSelectionItem : kDNselectionItem;
}

bool MItSelectionList::hasComponents(MStatus* status) const
{
    const SelectionItem* item = current();
    setStatus(status, MS::kSuccess);
    return item && !item->component.isEmpty();
}

MStatus MItSelectionList::getDagPath(MDagPath& path) const
{
    const SelectionItem* item = current();
    if (!item) return MStatus(MS::kFailure, "selection iterator is done");
    if (!item->node.hasFn(MFn::kDagNode)) return MStatus(MS::kInvalidParameter, "the item is not in the DAG");
    return MDagPath::getAPathTo(item->node, path);
}
