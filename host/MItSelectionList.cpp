/*
 * Turns a selection list and a filter into a flat list of entries, then steps through it. collect
 * does all the matching, so the later queries never look at the filter, and setFilter starts the
 * walk over. Each entry remembers the index of its selection item and whether it was reached
 * through a selected transform, which getDagPath needs. Queries on the current item go through
 * current, which gives null once the walk is done.
 */
#include "host/MItSelectionList.h"

#include "host/core/ApiNumbering.h"
#include "host/core/NodeRecord.h"

using zykhost::NodeRecord;
using zykhost::SelectionItem;

MItSelectionList::MItSelectionList(const MSelectionList& list, MFn::Type filter, MStatus* status)
    : m_list(list), m_filter(filter)
{
    setStatus(status, MS::kSuccess);
    collect();
}

void MItSelectionList::collect()
{
    m_entries.clear();
    m_index = 0;
    const int filter = zykhost::ApiNumbering::typeFromApi(m_filter);
    // With a filter of a geometric kind, a selected transform that does not match itself stands
    // for its matching children. A transform with two such children gives two entries with the
    // same item index.
    const bool throughTransforms = filter != MFn::kInvalid && MFn::isKindOf(filter, MFn::kGeometric);
    const auto& items = m_list.items();
    for (size_t i = 0; i < items.size(); ++i) {
        const SelectionItem& item = items[i];
        if (item.node.isNull())
            continue;
        if (filter == MFn::kInvalid || item.node.isHostKind(filter)) {
            m_entries.push_back({i, item, false});
            continue;
        }
        if (!throughTransforms || !item.node.isHostKind(MFn::kTransform))
            continue;
        auto xf = item.node.as<NodeRecord>();
        if (!xf)
            continue;
        // Only direct children are looked at, and each entry takes over the components of the
        // selected item.
        for (const auto& weak : xf->dagChildren) {
            auto child = weak.lock();
            if (!child || !child->isLive() || !MFn::isKindOf(child->apiType(), filter))
                continue;
            m_entries.push_back({i, SelectionItem{child->handle(), item.component}, true});
        }
    }
}

bool MItSelectionList::isDone(MStatus* status) const
{
    setStatus(status, MS::kSuccess);
    return m_index >= m_entries.size();
}

MStatus MItSelectionList::next()
{
    if (m_index >= m_entries.size())
        return MStatus(MS::kFailure, "selection iterator is done");
    ++m_index;
    return MS::kSuccess;
}

MStatus MItSelectionList::reset()
{
    // Goes back to the first entry without collecting again.
    m_index = 0;
    return MS::kSuccess;
}

MStatus MItSelectionList::setFilter(MFn::Type filter)
{
    m_filter = filter;
    collect();
    return MS::kSuccess;
}

const SelectionItem* MItSelectionList::current() const
{
    // The pointer leads into m_entries, so it must not be kept across setFilter, which refills
    // that list.
    return m_index < m_entries.size() ? &m_entries[m_index].entry : nullptr;
}

MStatus MItSelectionList::getDependNode(MObject& node) const
{
    const SelectionItem* item = current();
    if (!item)
        return MStatus(MS::kFailure, "selection iterator is done");
    node = item->node;
    return MS::kSuccess;
}

MStatus MItSelectionList::getStrings(MStringArray& out) const
{
    out.clear();
    const SelectionItem* item = current();
    if (!item)
        return MStatus(MS::kFailure, "selection iterator is done");
    out.append(MSelectionList::itemName(*item));
    return MS::kSuccess;
}

MItSelectionList::selItemType MItSelectionList::itemType(MStatus* status) const
{
    const SelectionItem* item = current();
    setStatus(status, item ? MStatus(MS::kSuccess) : MStatus(MS::kFailure, "selection iterator is done"));
    if (!item)
        return kUnknownItem;
    return item->node.isHostKind(MFn::kDagNode) ? kDagSelectionItem : kDNselectionItem;
}

bool MItSelectionList::hasComponents(MStatus* status) const
{
    const SelectionItem* item = current();
    // A finished walk still reports success here, with the answer false.
    setStatus(status, MS::kSuccess);
    return item && !item->component.isEmpty();
}

MStatus MItSelectionList::getDagPath(MDagPath& path) const
{
    const SelectionItem* item = current();
    if (!item)
        return MStatus(MS::kFailure, "selection iterator is done");
    if (!item->node.isHostKind(MFn::kDagNode))
        return MStatus(MS::kInvalidParameter, "the item is not in the DAG");
    // An item that matched directly is looked up by itself. For a shape found through transform B
    // but also instanced under A, asking for the shape alone could give the path through A, so
    // that case starts from the selected item.
    if (!m_entries[m_index].belowTransform)
        return MDagPath::getAPathTo(item->node, path);
    // A shape found below a selected transform: the transform's path, then the shape.
    const MStatus st = MDagPath::getAPathTo(m_list.items()[m_entries[m_index].item].node, path);
    if (!st)
        return st;
    return path.push(item->node);
}
