/*
 * Translates between the host's own type numbers and those that plug-ins see, in both directions.
 */
#include "host/MObject.h"

#include "host/core/ApiNumbering.h"

const MObject MObject::kNullObj;

MFn::Type MObject::apiType() const
{
    return static_cast<MFn::Type>(zykhost::ApiNumbering::typeToApi(hostType()));
}

bool MObject::hasFn(MFn::Type type) const
{
    return isHostKind(zykhost::ApiNumbering::typeFromApi(type));
}
