#pragma once
// What the body nodes of the older plug-in line (zykplug2) lay out their own
// way: no cracker shape type, the older texts of the collision shape's
// dependency declarations, keyable mass and material parameters, and a
// "massCenter" of three floats.

#include "src/bodies/ShapeTypeField.h"

namespace bodyline {

// Fields of the collision shape's "type", in order.
inline constexpr ShapeTypeField kShapeTypeFields[] = {
    {"None", 0}, {"Capsule", 1}, {"Convex Hull", 2}, {"Mesh", 3}, {"Auto", 4},
};

// Failure texts of the collision shape's ten dependency declarations, in
// declaration order, as the older line words them.
inline constexpr const char* kShapeAffectsSteps[] = {
    "adding attributeAffects(ia_shape, oa_collisionShape)",
    "adding attributeAffects(ia_shape, ca_collisionShape)",
    "adding attributeAffects(ca_collisionShape, oa_collisionShape)",
    "adding attributeAffects(ia_shape, oa_collisionShapeParam)",
    "adding attributeAffects(ia_type, oa_collisionShapeParam)",
    "adding attributeAffects(ia_animatedMesh, ca_collisionShapeParam)",
    "adding attributeAffects(ia_animatedMesh, ca_collisionShapeParam)",
    "adding attributeAffects(ia_flipCollisionSide, ca_collisionShapeParam)",
    "adding attributeAffects(ia_flipCollisionSide, ca_collisionShapeParam)",
    "adding attributeAffects(ia_flipCollisionSide, ca_collisionShapeParam)",
};

// "passive", "mass", "bounciness", "friction", "linearDamping" and
// "angularDamping" can be keyed from the channel box.
inline constexpr bool kBodyParamsKeyable = true;

// "massCenter" is a point of three floats (else three doubles).
inline constexpr bool kMassCenterIsFloatPoint = true;

}  // namespace bodyline
