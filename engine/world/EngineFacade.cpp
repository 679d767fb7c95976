/*
 * Creates and destroys the process's single world, releases host-owned bodies, and answers a few
 * questions about meshes and the machine. The world functions work on the shared activeWorld
 * pointer: createWorld sets it, and releaseBody and the constraint coupling calls read it, so
 * those calls reach no world before creation or after destruction. The mesh functions need no
 * world and work only on the body or mesh passed in.
 */
#include "engine/world/EngineFacade.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <thread>

#include "engine/bodies/HardBody.h"
#include "engine/world/PrivateWorld.h"
#include "geometry/bounds/BVmesh.h"
#include "geometry/mesh/MassProperties.h"
#include "geometry/mesh/ZYKmesh.h"
#include "geometry/queries/ContactPrimitives.h"

PublicWorld* activeWorld = nullptr;

PublicWorld* createWorld()
{
    activeWorld = new (std::nothrow) PrivateWorld();
    return activeWorld;
}

void destroyWorld(PublicWorld** world)
{
    if (!world)
        return;
    // The copy keeps the address while the variable and activeWorld are nulled, so code run by the
    // destructor already finds no active world. It also makes passing &activeWorld itself work.
    PublicWorld* doomed = *world;
    *world = nullptr;
    if (activeWorld == doomed)
        activeWorld = nullptr;
    delete doomed;
}

void releaseBody(HardBody** body)
{
    if (!body)
        return;
    // Removal comes before the delete, while the world can still use the body to unlink it.
    if (activeWorld)
        activeWorld->removeBody(*body, nullptr);
    delete *body;
    *body = nullptr;
}

static PrivateWorld* activePrivateWorld()
{
    // The cast gives null both for no world and for a world of another class, so callers need one
    // test.
    return dynamic_cast<PrivateWorld*>(activeWorld);
}

bool enableConstraintCoupling()
{
    PrivateWorld* world = activePrivateWorld();
    if (!world)
        return false;
    world->enableConstraintCoupling();
    return true;
}

bool disableConstraintCoupling()
{
    PrivateWorld* world = activePrivateWorld();
    if (!world)
        return false;
    world->disableConstraintCoupling();
    return true;
}

bool isConstraintCouplingEnabled()
{
    PrivateWorld* world = activePrivateWorld();
    return world && world->isConstraintCouplingEnabled();
}

bool hasNoVolume(HardBody* body)
{
    // A null body answers false, but a body without a mesh answers true.
    if (!body)
        return false;
    const ZYKmesh* mesh = body->getWorldMesh();
    if (!mesh)
        return true;  // nothing to measure: no volume
    return computeMeshVolume(*mesh) * 500.0 <= 0.0;
}

bool intersectRayMesh(ZYKmesh* mesh, const Mgc::MgcVector3& origin, const Mgc::MgcVector3& direction,
                      Mgc::MgcVector3& point, Mgc::MgcVector3& normal)
{
    // Faces facing along the ray (n . d above the tolerance) are skipped.
    const double facingTolerance = 1e-5;
    if (!mesh || !mesh->faces || !mesh->vertices || !mesh->faceNormals)
        return false;
    for (uint32_t f = 0; f < mesh->numFaces; ++f) {
        const MeshFace& face = mesh->faces[f];
        const Mgc::MgcVector3& n = mesh->faceNormals[f];
        if (n.Dot(direction) > facingTolerance)
            continue;
        const uint32_t corners = std::min<uint32_t>(face.numVertices, kMeshFaceMaxVertices);
        // Fans the face from corner 0: five corners give (0,1,2), (0,2,3) and (0,3,4), and fewer
        // than three give nothing.
        for (uint32_t k = 0; k + 2 < corners; ++k) {
            const uint32_t i0 = face.vertexIndices[0];
            const uint32_t i1 = face.vertexIndices[k + 1];
            const uint32_t i2 = face.vertexIndices[k + 2];
            if (i0 >= mesh->numVertices || i1 >= mesh->numVertices || i2 >= mesh->numVertices)
                continue;
            const Mgc::MgcVector3 triangle[3] = {mesh->vertices[i0], mesh->vertices[i1], mesh->vertices[i2]};
            Mgc::MgcVector3 hit;
            if (lineTriangleIntersection(origin, direction, triangle, hit)) {
                // The outputs are written only on a hit; otherwise the caller's values stay.
                point = hit;
                normal = n;
                return true;
            }
        }
    }
    return false;
}

bool meshHasGroups(ZYKmesh* mesh)
{
    // Flag 4: face groups by flood fill over the face adjacency.
    const int faceGroups = 4;
    if (!mesh)
        return false;
    BVmesh wrapper;
    if (!wrapper.init(mesh, faceGroups))
        return false;
    return wrapper.getNumMeshGroups() > 1;
}

int getProcessorCount()
{
    const unsigned processors = std::thread::hardware_concurrency();
    return processors > 0 ? static_cast<int>(processors) : 1;
}
