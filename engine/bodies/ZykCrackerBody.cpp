#include "engine/bodies/ZykCrackerBody.h"

ZykCrackerBody::ZykCrackerBody() : CapsuleBody(eHBodyType::ZykCrackerBody) {}
