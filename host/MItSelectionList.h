#pragma once

#include "host/MFn.h"
#include "host/MObject.h"
#include "host/MSelectionList.h"
#include "host/MStatus.h"
#include "host/MString.h"

#include <vector>

// Walks a selection list, optionally keeping only items of one kind
// (MFn::isKindOf on the node's type). The iterator works on a copy of the
// list taken at construction.
//
// A geometric filter (MFn::kGeometric or a kind of it: kMesh, kNurbsCurve,
// kNurbsSurface) looks through a selected transform: the transform itself does not pass, but each
// of its shape children that passes is yielded in child order (intermediate
// objects included), with the transform's path extended by the shape and the
// item's component kept. Other filters (locators, fields) do not look
// below a transform.
class MItSelectionList {
public:
    enum selItemType { kUnknownItem = -1, kDagSelectionItem = 0, kAnimSelectionItem = 1, kDNselectionItem = 2 };

    explicit MItSelectionList(const MSelectionList& list, MFn::Type filter = MFn::kInvalid, MStatus* status = nullptr);

    bool isDone(MStatus* status = nullptr) const;
    MStatus next();
    MStatus reset();
    MStatus setFilter(MFn::Type filter);
    MStatus getDependNode(MObject& node) const;
    MStatus getDagPath(MDagPath& path) const;
    MStatus getStrings(MStringArray& out) const;
    selItemType itemType(MStatus* status = nullptr) const;
    bool hasComponents(MStatus* status = nullptr) const;

    // Host side: the current entry (for a shape found below a selected
    // transform: the shape, with the transform's component).
    const zykhost::SelectionItem* current() const;

private:
    // One yielded entry: the list item it comes from, and the entry itself.
    struct Entry {
        size_t item;
        zykhost::SelectionItem entry;
        bool belowTransform;
    };
    void collect();

    MSelectionList m_list;
    MFn::Type m_filter;
    std::vector<Entry> m_entries;
    size_t m_index = 0;
};
