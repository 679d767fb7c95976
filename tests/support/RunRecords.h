#pragma once
// Records of what a run of a world gave, step by step, for comparing runs
// bit for bit: the values read (doubles by their bits), the bodies numbered
// by the order in which the run first met them, and the first step at
// which two runs part.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "geometry/math/MgcVector3.h"

class HardBody;

namespace support {

// Values read after one step, as raw values: doubles by their bits, so that
// comparing two records compares every bit.
struct BitRecord {
    std::vector<uint64_t> values;

    void add(int64_t v) { values.push_back(uint64_t(v)); }
    void add(double v)
    {
        uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof v);
        values.push_back(bits);
    }
    void add(const Mgc::MgcVector3& v)
    {
        add(v.x);
        add(v.y);
        add(v.z);
    }
};

// Bodies by the order in which the run first met them (the scene's bodies
// first), so that runs with bodies at other addresses compare.
class BodyNumbers {
public:
    int64_t of(const HardBody* body)
    {
        const auto found = numbers.find(body);
        if (found != numbers.end())
            return found->second;
        const int64_t n = int64_t(numbers.size());
        numbers[body] = n;
        return n;
    }

private:
    std::map<const HardBody*, int64_t> numbers;
};

// The first step whose records differ, or -1.
template <class Record>
int firstDifference(const std::vector<Record>& x, const std::vector<Record>& y)
{
    if (x.size() != y.size())
        return int(std::min(x.size(), y.size()));
    for (size_t i = 0; i < x.size(); ++i) {
        if (x[i].values != y[i].values)
            return int(i);
    }
    return -1;
}

}  // namespace support
