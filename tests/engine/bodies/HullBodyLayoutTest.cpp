#include "engine/bodies/HullBody.h"
#include "engine/bodies/TriMeshBody.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Where a hull body's members lie in its record decides how many cache lines
// a pass over many bodies reads of each. These checks hold the grouping that
// the pair tests and the per-step body passes rely on; a member moved out of
// its group fails here rather than as a slower run.

namespace {

constexpr std::size_t kLine = 64;

struct Member {
    std::string name;
    std::size_t offset;
    std::size_t size;
};

template <class T>
Member memberOf(const HullBody& body, const char* name, const T& member)
{
    const auto* base = reinterpret_cast<const unsigned char*>(&body);
    const auto* at = reinterpret_cast<const unsigned char*>(&member);
    return {name, static_cast<std::size_t>(at - base), sizeof(T)};
}

std::size_t firstLine(const Member& m) { return m.offset / kLine; }
std::size_t lastLine(const Member& m) { return (m.offset + m.size - 1) / kLine; }
std::size_t linesOf(const Member& m) { return lastLine(m) - firstLine(m) + 1; }

}  // namespace

// Records come from the body arena on whole lines; a candidate pair test
// that the bounding spheres decide reads one line of each body: its flags,
// kind and sphere.
TEST(HullBodyLayoutTest, PairTestHeaderSharesTheRecordsFirstLine)
{
    auto body = std::make_unique<HullBody>();
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(body.get()) % kLine, 0u);
    const std::vector<Member> header = {
        memberOf(*body, "flags", body->flags),
        memberOf(*body, "type", body->type),
        memberOf(*body, "contactStage", body->contactStage),
        memberOf(*body, "collisionState", body->collisionState),
        memberOf(*body, "info.radius", body->info.radius),
        memberOf(*body, "info.worldCentre", body->info.worldCentre),
    };
    for (const Member& m : header) {
        SCOPED_TRACE(m.name);
        EXPECT_EQ(firstLine(m), 0u);
        EXPECT_EQ(lastLine(m), 0u);
    }
}

// Members that a hot path reads whole lie on no more lines than their size
// needs.
TEST(HullBodyLayoutTest, HotMembersTakeTheFewestLines)
{
    auto body = std::make_unique<HullBody>();
    struct Case {
        Member member;
        std::size_t lines;
    };
    const std::vector<Case> cases = {
        {memberOf(*body, "bbox", body->bbox), 2},
        {memberOf(*body, "capsule", body->capsule), 1},
        {memberOf(*body, "lastDyn", body->lastDyn), 8},
        {memberOf(*body, "dyn", body->dyn), 8},
        {memberOf(*body, "centreLine", body->centreLine), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member.name);
        EXPECT_EQ(linesOf(c.member), c.lines);
    }
}

// A placement of the mesh reads the mesh pointer and the record of the last
// placement, which follows it: the pointer opens a line so that both share
// it. The hull's description for the centre-line test comes before the
// per-thread state copies, not after them.
TEST(HullBodyLayoutTest, PlacementDataComesBeforeThePerThreadCopies)
{
    auto body = std::make_unique<HullBody>();
    const Member mesh = memberOf(*body, "mesh", body->mesh);
    const Member described = memberOf(*body, "centreLine", body->centreLine);
    const Member copies = memberOf(*body, "threadDyn", body->threadDyn);
    EXPECT_EQ(mesh.offset % kLine, 0u);
    EXPECT_LT(mesh.offset, described.offset);
    EXPECT_LT(described.offset, copies.offset);
}

// The centre-line test of two hulls reads each hull's mesh wrapper and the
// mesh its description names; both lie on one line, before the per-thread
// copies, in both kinds that collide through a wrapper.
TEST(HullBodyLayoutTest, WrapperSharesTheLineOfTheDescribedMesh)
{
    auto hull = std::make_unique<HullBody>();
    const Member wrapper = memberOf(*hull, "bvMesh", hull->bvMesh);
    const Member described = memberOf(*hull, "centreLine.mesh", hull->centreLine.mesh);
    const Member copies = memberOf(*hull, "threadDyn", hull->threadDyn);
    EXPECT_EQ(linesOf(wrapper), 1u);
    EXPECT_EQ(firstLine(wrapper), firstLine(described));
    EXPECT_LT(wrapper.offset, copies.offset);

    auto triangles = std::make_unique<TriMeshBody>();
    PrivateHardBody& base = *triangles;
    EXPECT_EQ(&triangles->bvMesh, &base.bvMesh);
    EXPECT_EQ(triangles->bvMesh, nullptr);
}
