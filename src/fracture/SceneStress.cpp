#include "src/fracture/SceneStress.h"

const MTypeId SceneStress::id(0x113A82);

void* SceneStress::creator() { return new SceneStress; }

MStatus SceneStress::initialize() { return MS::kSuccess; }
