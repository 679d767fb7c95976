/*
 * Creates an attribute through makeAttribute and marks its definition as a message, provided a
 * definition was made.
 */
#include "host/MFnMessageAttribute.h"

#include "host/core/AttributeDef.h"

MObject MFnMessageAttribute::create(const MString& longName, const MString& shortName, MStatus* status)
{
    std::shared_ptr<zykhost::AttributeDef> a;
    MObject obj = makeAttribute(longName, shortName, status, a);
    if (a)
        a->kind = zykhost::AttrKind::Message;
    return obj;
}
