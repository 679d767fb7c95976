#pragma once

#include "host/MArrays.h"
#include "host/MDagPath.h"
#include "host/MObject.h"
#include "host/MStatus.h"
#include "host/MString.h"
#include "host/core/SelectionState.h"

#include <vector>

// An ordered list of selected things: nodes, or components and plugs of a
// node ("pCube1.f[2]"). A node appears at most once per component text.
class MSelectionList {
public:
    enum MergeStrategy { kMergeNormal = 0, kXORWithList = 1, kRemoveFromList = 2 };

    MSelectionList() = default;

    // Adds the node of that name. The name is taken whole first (names may
    // hold blanks, dots and semicolons); otherwise the text before the first
    // dot names the node and the rest is kept as its component. An unknown
    // name fails with kInvalidParameter and adds nothing.
    MStatus add(const MString& name, bool searchChildNamespacesToo = false);
    MStatus add(const MObject& node, bool mergeWithExisting = false);
    MStatus add(const MObject& node, const MString& component);
    MStatus merge(const MSelectionList& other, MergeStrategy strategy = kMergeNormal);
    MStatus remove(unsigned int index);
    MStatus clear()
    {
        m_items.clear();
        return MS::kSuccess;
    }

    unsigned int length(MStatus* status = nullptr) const;
    bool isEmpty(MStatus* status = nullptr) const { return length(status) == 0; }
    MStatus getDependNode(unsigned int index, MObject& node) const;
    // A path to the item's node (its first path); fails for a node outside
    // the DAG.
    MStatus getDagPath(unsigned int index, MDagPath& path) const;
    MStatus add(const MDagPath& path, bool mergeWithExisting = false);
    bool hasItem(const MObject& node) const;
    // Names of the items as the interpreter writes them ("node" or
    // "node.component").
    MStatus getSelectionStrings(MStringArray& out) const;
    MStatus getSelectionStrings(unsigned int index, MStringArray& out) const;

    // Host side.
    const std::vector<zykhost::SelectionItem>& items() const { return m_items; }
    void setItems(std::vector<zykhost::SelectionItem> items) { m_items = std::move(items); }
    static MString itemName(const zykhost::SelectionItem& item);

private:
    std::vector<zykhost::SelectionItem> m_items;
};
