#include "host/MObject.h"

const MObject MObject::kNullObj;
