#pragma once

#include "host/MFnAttribute.h"
#include "host/MFnNumericData.h"

// Numeric attributes: bool, short, int, float, double, and the three-component
// forms (k3Float, k3Double, points), which are compounds with children named
// after the parent with "X", "Y" and "Z" appended.
class MFnNumericAttribute : public MFnAttribute {
public:
    MFnNumericAttribute() = default;
    explicit MFnNumericAttribute(const MObject& attribute, MStatus* status = nullptr) : MFnAttribute(attribute, status)
    {}

    MObject create(const MString& longName, const MString& shortName, MFnNumericData::Type type,
                   double defaultValue = 0.0, MStatus* status = nullptr);
    // A point of three floats.
    MObject createPoint(const MString& longName, const MString& shortName, MStatus* status = nullptr);

    MFnNumericData::Type unitType() const;
    MObject child(unsigned int i, MStatus* status = nullptr) const;

    MStatus setMin(double value);
    MStatus setMin(double x, double y, double z);
    MStatus setMax(double value);
    MStatus setMax(double x, double y, double z);
    MStatus setDefault(double value);
    MStatus setDefault(double x, double y, double z);
    bool hasMin() const;
    bool hasMax() const;
    MStatus getMin(double& value) const;
    MStatus getMax(double& value) const;
    MStatus getDefault(double& value) const;
};
