/*
 * Stores a time as a number with its unit and converts it between units. One shared UI unit is the
 * default for new times and replaces an unknown unit given to the constructor. Two tables hold the
 * unit sizes, and 0 from either marks an unknown unit, so both must list the same units. setUnit
 * and compare convert through as().
 */
#include "host/MTime.h"

namespace {
MTime::Unit g_uiUnit = MTime::kFilm;
}

MTime::MTime() : m_unit(uiUnit()) {}

// An unknown unit is replaced, but the value is kept as given, not converted.
MTime::MTime(double value, Unit unit) : m_value(value), m_unit(secondsPerUnit(unit) > 0.0 ? unit : uiUnit()) {}

MTime::Unit MTime::uiUnit()
{
    return g_uiUnit;
}

void MTime::setUIUnit(Unit unit)
{
    if (secondsPerUnit(unit) > 0.0)
        g_uiUnit = unit;
}

double MTime::secondsPerUnit(Unit unit)
{
    switch (unit) {
    case kHours: return 3600.0;
    case kMinutes: return 60.0;
    case kSeconds: return 1.0;
    case kMilliseconds: return 0.001;
    case kGames: return 1.0 / 15.0;
    case kFilm: return 1.0 / 24.0;
    case kPALFrame: return 1.0 / 25.0;
    case kNTSCFrame: return 1.0 / 30.0;
    case kShowScan: return 1.0 / 48.0;
    case kPALField: return 1.0 / 50.0;
    case kNTSCField: return 1.0 / 60.0;
    default: return 0.0;
    }
}

namespace {
// Units per second, exact for every frame rate.
double unitsPerSecond(MTime::Unit unit)
{
    switch (unit) {
    case MTime::kHours: return 1.0 / 3600.0;
    case MTime::kMinutes: return 1.0 / 60.0;
    case MTime::kSeconds: return 1.0;
    case MTime::kMilliseconds: return 1000.0;
    case MTime::kGames: return 15.0;
    case MTime::kFilm: return 24.0;
    case MTime::kPALFrame: return 25.0;
    case MTime::kNTSCFrame: return 30.0;
    case MTime::kShowScan: return 48.0;
    case MTime::kPALField: return 50.0;
    case MTime::kNTSCField: return 60.0;
    default: return 0.0;
    }
}
}  // namespace

double MTime::as(Unit unit) const
{
    if (unit == m_unit)
        return m_value;
    // 48 kFilm frames as kNTSCFrame give 48 * 30 / 24 = 60. An unknown target unit gives 0.
    const double target = unitsPerSecond(unit);
    if (target == 0.0)
        return 0.0;
    // value / (units per second of ours) * (units per second of theirs),
    // ordered so that whole frames convert exactly between frame rates.
    return m_value * target / unitsPerSecond(m_unit);
}

void MTime::setUnit(Unit unit)
{
    if (unitsPerSecond(unit) == 0.0)
        return;
    // The value must be converted first, because as() reads the old m_unit.
    m_value = as(unit);
    m_unit = unit;
}

int MTime::compare(const MTime& o) const
{
    // Compared in this object's unit without tolerance: 24 kFilm against 1 kSeconds compares 24
    // with 1 * 24 / 1, giving 0.
    const double other = o.as(m_unit);
    if (m_value < other)
        return -1;
    if (m_value > other)
        return 1;
    return 0;
}
