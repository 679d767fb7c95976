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

#include "engine/bodies/HardBody.h"
#include "engine/collision/CollisionManager.h"
#include "engine/collision/ContactPair.h"
#include "engine/world/PrivateWorld.h"
#include "engine/world/PublicWorld.h"
#include "geometry/math/MgcVector3.h"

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

// One pair in contact as the host reads it: its bodies, its state, its
// contact normals and depths as the host's query gives them, and its contact
// points on bodyA.
inline void addContactPair(BitRecord& record, PublicWorld& world, CollisionManager& manager, const ContactPair& pair,
                           BodyNumbers& numbers)
{
    HardBody* a = pair.bodyA;
    HardBody* b = pair.bodyB;
    record.add(numbers.of(a));
    record.add(numbers.of(b));
    record.add(int64_t(pair.state));
    Mgc::MgcVector3* normals = nullptr;
    double* depths = nullptr;
    world.getContactNormals(a, b, &normals, &depths);
    const int contacts = manager.countContactNormals(a, b);
    record.add(int64_t(contacts));
    for (int i = 0; i < contacts; ++i) {
        record.add(normals[i]);
        record.add(depths[i]);
    }
    for (uint32_t i = 0; i < pair.count; ++i)
        record.add(pair.localPointA[i]);
}

// What a host reads after a collision pass: the counters, then each pair in
// contact in order.
inline void addCollisionPass(BitRecord& record, PublicWorld& world, CollisionManager& manager, BodyNumbers& numbers)
{
    const WorldCounters& counters = world.getCounters();
    record.add(counters.pairsTested);
    record.add(int64_t(counters.contactPairs));
    record.add(int64_t(counters.contacts));
    record.add(int64_t(counters.awakeBodies));
    record.add(int64_t(counters.sleepingBodies));
    for (auto* node = manager.contactPairs.sentinel->next; node; node = node->next)
        addContactPair(record, world, manager, *node->value, numbers);
}

// After the step: the world's lists in order, with every listed body's
// flags, and with `dynamics` its position, orientation, velocity and
// angular velocity and its contact stage.
inline void addLists(BitRecord& record, const PrivateWorld& lists, BodyNumbers& numbers, bool dynamics)
{
    for (const PrivateWorld::BodyList* list : {&lists.getDynamicBodies(), &lists.getStaticBodies(),
                                               &lists.getInactiveBodies(), &lists.getSleepingBodies()}) {
        record.add(int64_t(list->count));
        for (auto* node = list->sentinel->next; node; node = node->next) {
            const HardBody* body = node->value;
            record.add(numbers.of(body));
            record.add(int64_t(body->getFlags()));
            if (!dynamics)
                continue;
            const RBDynamics& d = body->getDyn();
            record.add(d.position);
            record.add(d.orientation.W());
            record.add(d.orientation.X());
            record.add(d.orientation.Y());
            record.add(d.orientation.Z());
            record.add(d.velocity);
            record.add(d.angularVelocity);
            record.add(int64_t(body->getContactStage()));
        }
    }
}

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
