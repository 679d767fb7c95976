#pragma once
// What the body nodes of this plug-in line (zykplug3) lay out their own way:
// the fields of the collision shape's "type", the texts of the collision
// shape's dependency declarations, which rigid-body parameters can be keyed
// and how "massCenter" is stored. The older line has a header of the same
// name in its own folder.

#include "src/bodies/ShapeTypeField.h"

namespace bodyline {

// Fields of the collision shape's "type", in order (there is no value 5).
inline constexpr ShapeTypeField kShapeTypeFields[] = {
    {"None", 0}, {"Capsule", 1}, {"Convex Hull", 2}, {"Mesh", 3}, {"Auto", 4}, {"Cracker", 6},
};

// Failure texts of the collision shape's ten dependency declarations, in
// declaration order.
inline constexpr const char* kShapeAffectsSteps[] = {
    "adding attributeAffects(ia_shape, oa_collisionShape)",
    "adding attributeAffects(ia_type, ca_collisionShape)",
    "adding attributeAffects(ia_type, oa_collisionShape)",
    "adding attributeAffects(ia_shape, oa_collisionShapeParam)",
    "adding attributeAffects(ia_type, oa_collisionShapeParam)",
    "adding attributeAffects(ia_animatedMesh, ca_collisionShapeParam)",
    "adding attributeAffects(ia_animatedMesh, oa_collisionShape)",
    "adding attributeAffects(ia_flipCollisionSide, ca_collisionShapeParam)",
    "adding attributeAffects(ia_flipCollisionSide, oa_collisionShape)",
    "adding attributeAffects(ia_flipCollisionSide, ca_collisionShape)",
};

// "passive", "mass", "bounciness", "friction", "linearDamping" and
// "angularDamping" can be keyed from the channel box.
inline constexpr bool kBodyParamsKeyable = false;

// "massCenter" is a point of three floats (else three doubles).
inline constexpr bool kMassCenterIsFloatPoint = false;

}  // namespace bodyline
