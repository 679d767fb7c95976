#pragma once

#include "host/MObject.h"
#include "host/MString.h"

#include <functional>
#include <vector>

namespace zykhost {

// One entry of a selection: a node, optionally narrowed to components or a
// plug written after the node's name ("f[3]", "translateX").
struct SelectionItem {
    MObject node;
    MString component;
    bool operator==(const SelectionItem& o) const { return node == o.node && component == o.component; }
};

// The host's selection: the active list, the selection mode and masks, and
// the picker that answers screen selections (the stand-in has no viewport;
// tests install a picker that says which nodes lie in a rectangle).
struct SelectionState {
    using Picker = std::function<std::vector<MObject>(short x1, short y1, short x2, short y2)>;

    std::vector<SelectionItem> active;
    int mode = 0;  // MGlobal::kSelectObjectMode
    // Masks as the selection types they were built from; the host's defaults.
    int objectMask = kDefaultObjectMask;
    int componentMask = kDefaultComponentMask;
    Picker picker;
    // Rectangles asked for, in order (x1, y1, x2, y2), for tests.
    std::vector<std::vector<short>> screenSelections;

    static constexpr int kDefaultObjectMask = 29;
    static constexpr int kDefaultComponentMask = 31;

    // Active items whose node still exists.
    std::vector<SelectionItem> liveActive() const;
};

}  // namespace zykhost
