/*
 * Tags a capsule body with the cracker kind; CapsuleBody supplies everything else.
 */
#include "engine/bodies/ZykCrackerBody.h"

#if !ZYK_OLDER_LINE
ZykCrackerBody::ZykCrackerBody() : CapsuleBody(eHBodyType::ZykCrackerBody) {}
#endif
