#pragma once

#include "host/MFn.h"
#include "host/MObject.h"
#include "host/MSelectionList.h"
#include "host/MStatus.h"
#include "host/MString.h"

// Walks a selection list, optionally keeping only items of one kind
// (MFn::isKindOf on the node's type). The iterator works on a copy of the
// list taken at construction.
class MItSelectionList {
public:
    enum selItemType { kUnknownItem = -1, kDagSelectionItem = 0, kAnimSelectionItem = 1, kDNselectionItem = 2 };

    explicit MItSelectionList(const MSelectionList& list, MFn::Type filter = MFn::kInvalid,
                              MStatus* status = nullptr);

    bool isDone(MStatus* status = nullptr) const;
    MStatus next();
    MStatus reset();
    MStatus setFilter(MFn::Type filter);
    MStatus getDependNode(MObject& node) const;
    MStatus getDagPath(MDagPath& path) const;
    MStatus getStrings(MStringArray& out) const;
    selItemType itemType(MStatus* status = nullptr) const;
    bool hasComponents(MStatus* status = nullptr) const;

    // Host side: the current entry.
    const zykhost::SelectionItem* current() const;

protected:
    // Whether an item passes the filter; the DAG part of the host widens
    // this (a geometric filter on a transform yields its shapes).
    virtual bool accepts(const zykhost::SelectionItem& item) const;
    void skipRejected();

    MSelectionList m_list;
    MFn::Type m_filter;
    size_t m_index = 0;
};
