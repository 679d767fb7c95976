#pragma once

// A time value in a unit. Frame units count frames at a fixed rate; the UI
// unit (the scene's frame rate) is film, 24 frames per second, unless set
// otherwise. Values keep their unit; mixed-unit arithmetic converts the right
// operand into the unit of the left one.
class MTime {
public:
    enum Unit {
        kInvalid = 0,
        kHours = 1,
        kMinutes = 2,
        kSeconds = 3,
        kMilliseconds = 4,
        kGames = 5,       // 15 frames per second
        kFilm = 6,        // 24
        kPALFrame = 7,    // 25
        kNTSCFrame = 8,   // 30
        kShowScan = 9,    // 48
        kPALField = 10,   // 50
        kNTSCField = 11,  // 60
        kLast = 12,
    };

    MTime();
    MTime(double value, Unit unit = uiUnit());

    double value() const { return m_value; }
    Unit unit() const { return m_unit; }
    double as(Unit unit) const;
    void setValue(double value) { m_value = value; }
    // Changes the unit, keeping the time (the value is converted).
    void setUnit(Unit unit);

    static Unit uiUnit();
    static void setUIUnit(Unit unit);
    // Seconds per unit; 0 for kInvalid or an unknown unit.
    static double secondsPerUnit(Unit unit);

    MTime operator+(const MTime& o) const { return MTime(m_value + o.as(m_unit), m_unit); }
    MTime operator-(const MTime& o) const { return MTime(m_value - o.as(m_unit), m_unit); }
    MTime operator+(double units) const { return MTime(m_value + units, m_unit); }
    MTime operator-(double units) const { return MTime(m_value - units, m_unit); }
    MTime operator*(double s) const { return MTime(m_value * s, m_unit); }
    MTime operator/(double s) const { return MTime(m_value / s, m_unit); }
    MTime& operator+=(const MTime& o) { return *this = *this + o; }
    MTime& operator-=(const MTime& o) { return *this = *this - o; }
    MTime& operator+=(double units)
    {
        m_value += units;
        return *this;
    }
    MTime& operator-=(double units)
    {
        m_value -= units;
        return *this;
    }

    bool operator==(const MTime& o) const { return compare(o) == 0; }
    bool operator!=(const MTime& o) const { return compare(o) != 0; }
    bool operator<(const MTime& o) const { return compare(o) < 0; }
    bool operator<=(const MTime& o) const { return compare(o) <= 0; }
    bool operator>(const MTime& o) const { return compare(o) > 0; }
    bool operator>=(const MTime& o) const { return compare(o) >= 0; }

private:
    int compare(const MTime& o) const;

    double m_value = 0.0;
    Unit m_unit = kFilm;
};
