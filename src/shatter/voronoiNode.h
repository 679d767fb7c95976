#pragma once
// The shatter history locator ("voronoiNode"): every shatter of a mesh leaves
// one behind. Its "index" numbers the shatter group that one shatter made;
// the numbers come from one process-wide counter, so they are unique while
// the library is loaded. This build holds the index and its counter; the
// seed points and the rest of the history are not part of it yet.

#include "host/MObject.h"
#include "host/MPxLocatorNode.h"
#include "host/MTypeId.h"

#include <cstdint>

class voronoiNode : public MPxLocatorNode {
public:
    static void* creator();
    static MStatus initialize();
    static const MTypeId id;

    // "index" (int, -1 until the node is given one).
    static MObject index;

    // The value of "index".
    int getIndex() const;
    // Raises the counter by one and stores the new value in "index".
    void assignNextIndex();
    // Sets the counter: the next index given is one more than `value`.
    static void setIndexCounter(int value);

private:
    static int32_t indexCounter; // 0 when the library loads
};
