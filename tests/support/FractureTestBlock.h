#pragma once
// A fracture body made of unit hull cubes stacked edge to edge in an
// nx x ny x nz block, joined by contact joints between touching cubes: the
// fracture scene shared by the fracture, world and collision tests.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/bodies/BodyFactory.h"
#include "engine/bodies/HullBody.h"
#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"
#include "geometry/math/MgcMatrix3.h"
#include "geometry/mesh/ZYKmesh.h"
#include "support/TestMeshes.h"

struct FractureTestBlock {
    // Mass of cube number i (cubes are numbered x fastest, then y, then z).
    using MassOf = std::function<double(int)>;

    // Cube (ix, iy, iz) is centred on corner + (ix + 0.5, iy + 0.5, iz + 0.5),
    // named "c<ix><iy><iz>". The block is named `name`; its joints (built by
    // contact, tolerance 1, breakable by force) are owned by the body, the
    // cubes by this record.
    FractureTestBlock(
        int nx, int ny, int nz, const Mgc::MgcVector3& corner, const char* name = "block",
        const MassOf& massOf = [](int) { return 1.0; })
    {
        body.info.setName(name);
        for (int iz = 0; iz < nz; ++iz) {
            for (int iy = 0; iy < ny; ++iy) {
                for (int ix = 0; ix < nx; ++ix) {
                    const Mgc::MgcVector3 centre = corner + Mgc::MgcVector3(ix + 0.5, iy + 0.5, iz + 0.5);
                    // The factory fits the mesh where it lies; init puts the body frame there.
                    std::unique_ptr<ZYKmesh> cube(support::makeCube(centre));
                    cubes.emplace_back(createHullBody(cube.get()));
                    HullBody* b = cubes.back().get();
                    b->setMass(float(massOf(int(cubes.size()) - 1)));
                    b->init(centre, Mgc::MgcMatrix3::IDENTITY, Mgc::MgcVector3(1, 1, 1));
                    b->updateCollisionData();
                    b->info.setName(("c" + std::to_string(ix) + std::to_string(iy) + std::to_string(iz)).c_str());
                    b->storeInitialState(HardBody::StoreAll);
                    body.addJointBody(b);
                }
            }
        }
        body.buildJoints(0.01, false, false);
        for (DynamicStress* j = body.getFirstActiveJoint(); j; j = body.getNextActiveJoint()) {
            j->enableBreakableByForce();
            j->set_break_tolerance(1.0);
        }
        body.initFromJointBodies();
    }
    ~FractureTestBlock() { body.clearLists(); }
    FractureTestBlock(const FractureTestBlock&) = delete;
    FractureTestBlock& operator=(const FractureTestBlock&) = delete;

    void setJointTolerance(double tolerance)
    {
        for (DynamicStress* j = body.getFirstActiveJoint(); j; j = body.getNextActiveJoint()) {
            j->set_break_tolerance(tolerance);
        }
    }

    double totalMass() const
    {
        double m = 0.0;
        for (const auto& c : cubes) {
            m += 1.0 / c->dyn.invMass;
        }
        return m;
    }

    // Declared first, destroyed last: the body's destructor still unhooks them.
    std::vector<std::unique_ptr<HullBody>> cubes;
    FractureBody body;
};
