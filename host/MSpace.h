#pragma once

// Coordinate spaces for transform and mesh queries.
class MSpace {
public:
    enum Space {
        kInvalid = 0,
        kTransform = 1,  // the transform's own parent space
        kPreTransform = 2,
        kPostTransform = 3,
        kWorld = 4,
        kObject = kPreTransform,
    };
};
