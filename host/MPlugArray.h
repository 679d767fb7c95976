/*
 * An array of MPlug that takes all its behaviour, constructors included, from HostArray.
 */
#pragma once

#include "host/HostArray.h"
#include "host/MPlug.h"

class MPlugArray : public zykhost::HostArray<MPlug> {
public:
    using HostArray::HostArray;
};
