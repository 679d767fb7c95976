/*
 * Roughens shard meshes along their cut faces and keeps enough per-vertex data to redo the
 * displacement at another strength. displaceCutVertices moves the points and stores a sine factor
 * and an object-space direction for each moved vertex; applyJaggyStrengthToMesh later clears the
 * vertex tweaks and rebuilds the positions from that data, so the ids, names and scaling used by
 * the two must agree. The group functions find their meshes through firstMeshShape, and the
 * cut-face value of a face decides whether it counts as rough, flat or outer.
 */
#include "src/shatter/JagginessGeometry.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "host/MBoundingBox.h"
#include "host/MFnDagNode.h"
#include "host/MFnDependencyNode.h"
#include "host/MFnMesh.h"
#include "host/MGlobal.h"
#include "host/MMatrix.h"
#include "host/MPlug.h"
#include "src/shatter/CutFaceData.h"
#include "src/shatter/JaggyDirection.h"
#include "src/solver/SceneHelpers.h"

namespace {

// Per vertex, the polygons that use it, ascending.
std::vector<MIntArray> facesAroundVertices(const MFnMesh& mesh)
{
    std::vector<MIntArray> around(static_cast<size_t>(std::max(mesh.numVertices(), 0)));
    const int faces = mesh.numPolygons();
    for (int f = 0; f < faces; ++f) {
        MIntArray corners;
        mesh.getPolygonVertices(f, corners);
        for (unsigned int k = 0; k < corners.length(); ++k) {
            const int v = corners[k];
            if (v < 0 || static_cast<size_t>(v) >= around.size())
                continue;
            MIntArray& list = around[static_cast<size_t>(v)];
            // Faces are visited in ascending order, so comparing with the last entry is enough to
            // list a face once even if it uses the vertex twice.
            if (list.length() == 0 || list[list.length() - 1] != f)
                list.append(f);
        }
    }
    return around;
}

MVector asVector(const MFloatPoint& p)
{
    return MVector(p.x, p.y, p.z);
}

// Displaces one mesh; see displaceCutVertices.
void displaceMesh(const MDagPath& path, bool softNormal, double strength, double length)
{
    MFnMesh mesh(path);
    const MMatrix toObject = path.exclusiveMatrix().inverse();
    MFloatPointArray points;
    mesh.getPoints(points, MSpace::kWorld);
    const std::vector<MIntArray> around = facesAroundVertices(mesh);

    MIntArray moved, unmoved;
    MFloatArray factors;
    MIntArray directions[3];
    for (unsigned int v = 0; v < points.length() && v < around.size(); ++v) {
        unsigned int flags = 0;
        // The mesh keeps its old positions until setPoints below, so each direction comes from the
        // undisplaced shape, whichever vertices were already moved in `points`.
        const MVector d = jaggyDirection(around[v], mesh, flags);
        if ((flags & kJaggyTouchesCutFace) == 0 || (flags & kJaggyBendsAtBorder) != 0) {
            unmoved.append(static_cast<int>(v));
            continue;
        }
        const MVector p = asVector(points[v]);
        // The pattern repeats every 1/8 unit of distance from the world origin: at |p| = 1/32 the
        // argument is pi/2 and s is 1, at 1/16 it is pi and s is about 0.
        const float s = static_cast<float>(std::sin(kJaggyFrequency * p.length()));
        const MVector to = p + d * (strength * length * s);
        points[v] = MFloatPoint(static_cast<float>(to.x), static_cast<float>(to.y), static_cast<float>(to.z));
        moved.append(static_cast<int>(v));
        factors.append(s);
        // The inverse matrix also undoes the transform's scale, so the stored vector need not have
        // unit length: under a uniform scale of 2 a world x of 1 becomes 0.5 and is stored as 500,
        // and the forward matrix later gives 1 again.
        const MVector local = d * toObject;
        for (unsigned int c = 0; c < 3; ++c)
            directions[c].append(static_cast<int>(local[c] * 1000.0));
    }
    mesh.setPoints(points, MSpace::kWorld);

    if (moved.length() > 0)
        mesh.setFloatBlindData(moved, kJaggyVertexComponent, kJaggyFactorId, kJaggyFactorName, factors);
    // Unmoved vertices get an explicit 0, which the re-placing step treats like missing data; it
    // also replaces a factor left by an earlier run.
    if (unmoved.length() > 0)
        mesh.setFloatBlindData(unmoved, kJaggyVertexComponent, kJaggyFactorId, kJaggyFactorName,
                               MFloatArray(unmoved.length(), 0.0f));
    if (moved.length() > 0)
        for (unsigned int c = 0; c < 3; ++c)
            mesh.setIntBlindData(moved, kJaggyVertexComponent, kJaggyNormalIds[c], kJaggyNormalNames[c], directions[c]);
    // Softening has to follow setPoints, since it averages the normals of the displaced faces.
    if (softNormal)
        softenCutFaceNormals(path);
    mesh.updateSurface();
}

void runWaitCursor(bool on)
{
    MGlobal::executeCommand(on ? "waitCursor -state on" : "waitCursor -state off", false, false);
}

// The meshes of the group's children, each once, in child order.
std::vector<MDagPath> meshesOfGroup(const MDagPath& group)
{
    std::vector<MDagPath> meshes;
    for (unsigned int c = 0; c < group.childCount(); ++c) {
        MDagPath mesh;
        if (shardMeshOfChild(group, c, mesh))
            meshes.push_back(mesh);
    }
    return meshes;
}

double boundingBoxVolume(const MDagPath& mesh)
{
    const MBoundingBox box = MFnDagNode(mesh).boundingBox();
    return box.width() * box.height() * box.depth();
}

// The faces marked 1 and their world-space areas.
void cutFaceAreas(const MFnMesh& mesh, MIntArray& faces, std::vector<double>& areas)
{
    const int count = mesh.numPolygons();
    for (int f = 0; f < count; ++f) {
        // Faces already marked 2 are left out, so `faces` and `areas` stay parallel lists of the
        // rough faces.
        if (cutFaceValue(mesh, f) != kCutFaceNew)
            continue;
        double area = 0.0;
        mesh.getPolygonArea(f, area, MSpace::kWorld);
        faces.append(f);
        areas.push_back(area);
    }
}

}  // namespace

void clearVertexTweaks(const MObject& meshNode)
{
    const MPlug tweaks = MFnDependencyNode(meshNode).findPlug("pnts");
    if (tweaks.isNull())
        return;
    for (unsigned int i = 0; i < tweaks.numElements(); ++i) {
        // The tweak array may be sparse, so elements are reached by their position among the
        // existing ones, not by vertex index.
        const MPlug element = tweaks.elementByPhysicalIndex(i);
        if (element.isNull())
            continue;
        for (unsigned int c = 0; c < 3; ++c)
            element.child(c).setValue(0.0);
    }
}

// Writes `mesh` only when it returns true; on false the caller's path is unchanged.
bool firstMeshShape(const MDagPath& path, MDagPath& mesh)
{
    if (!path.isValid())
        return false;
    if (path.apiType() == MFn::kMesh) {
        mesh = path;
        return true;
    }
    if (path.length() == 0 || !path.hasFn(MFn::kTransform))
        return false;
    for (unsigned int c = 0; c < path.childCount(); ++c) {
        MDagPath shape = path;
        if (!shape.push(path.child(c)) || shape.apiType() != MFn::kMesh)
            continue;
        if (MFnDagNode(shape).isIntermediateObject())
            continue;
        mesh = shape;
        return true;
    }
    return false;
}

bool shardMeshOfChild(const MDagPath& group, unsigned int index, MDagPath& mesh)
{
    MDagPath child = group;
    if (index >= group.childCount() || !child.push(group.child(index)))
        return false;
    return firstMeshShape(child, mesh);
}

void displaceCutVertices(const MObjectArray& meshes, bool softNormal, double strength, double length)
{
    for (unsigned int i = 0; i < meshes.length(); ++i) {
        MDagPath path;
        if (meshes[i].isNull() || !MDagPath::getAPathTo(meshes[i], path) || path.apiType() != MFn::kMesh)
            continue;
        displaceMesh(path, softNormal, strength, length);
    }
}

void applyJaggyStrengthToMesh(const MDagPath& path, double strength, double length)
{
    const MMatrix toWorld = path.exclusiveMatrix();
    // The tweaks must go before the points are read: otherwise the earlier displacement would be
    // part of the start position and successive strengths would add up.
    clearVertexTweaks(path.node());
    MFnMesh mesh(path);
    MFloatPointArray points;
    mesh.getPoints(points, MSpace::kWorld);
    for (unsigned int v = 0; v < points.length(); ++v) {
        float factor = 0.0f;
        const int vertex = static_cast<int>(v);
        // Missing data and a factor of 0 both mean that the vertex stays where clearing the tweaks
        // has put it.
        if (!mesh.getFloatBlindData(vertex, kJaggyVertexComponent, kJaggyFactorId, kJaggyFactorName, factor) ||
            factor == 0.0f)
            continue;
        MVector direction;
        for (unsigned int c = 0; c < 3; ++c) {
            int stored = 0;
            mesh.getIntBlindData(vertex, kJaggyVertexComponent, kJaggyNormalIds[c], kJaggyNormalNames[c], stored);
            // Undoes the scaling by 1000 up to the truncation: a component of 0.7071 was stored as
            // 707 and comes back as 0.707.
            direction[c] = static_cast<double>(static_cast<float>(stored) * 0.001f);
        }
        // The direction goes back to world space through the mesh's present transform and the
        // factor is used as stored, not computed from the present position, so a shard moved or
        // turned since the first run keeps its pattern.
        const MVector to = asVector(points[v]) + (direction * toWorld) * (strength * length * factor);
        points[v] = MFloatPoint(static_cast<float>(to.x), static_cast<float>(to.y), static_cast<float>(to.z));
    }
    mesh.setPoints(points, MSpace::kWorld);
}

void applyJaggyStrengthGroup(const MDagPath& group, double strength, double length)
{
    runWaitCursor(true);
    for (const MDagPath& mesh : meshesOfGroup(group))
        if (hasPolyHistory(mesh.node()))
            applyJaggyStrengthToMesh(mesh, strength, length);
    runWaitCursor(false);
}

void softenCutFaceNormals(const MDagPath& path)
{
    MFnMesh mesh(path);
    const std::vector<MIntArray> around = facesAroundVertices(mesh);
    std::vector<MVector> faceNormals(static_cast<size_t>(std::max(mesh.numPolygons(), 0)));
    std::vector<int> faceValues(faceNormals.size());
    for (size_t f = 0; f < faceNormals.size(); ++f) {
        mesh.getPolygonNormal(static_cast<int>(f), faceNormals[f], MSpace::kWorld);
        faceValues[f] = cutFaceValue(mesh, static_cast<int>(f));
    }
    MVectorArray normals;
    MIntArray vertices;
    for (size_t v = 0; v < around.size(); ++v) {
        const MIntArray& faces = around[v];
        // A vertex without faces would pass the test below with a zero sum, so it is skipped.
        if (faces.length() == 0)
            continue;
        MVector sum;
        bool surrounded = true;
        for (unsigned int k = 0; k < faces.length() && surrounded; ++k) {
            const size_t f = static_cast<size_t>(faces[k]);
            // One outer face ends the loop; the partial sum is then discarded.
            surrounded = faceValues[f] > 0;
            sum += faceNormals[f];
        }
        if (!surrounded)
            continue;
        normals.append(sum.normal());
        vertices.append(static_cast<int>(v));
    }
    if (vertices.length() > 0)
        mesh.setVertexNormals(normals, vertices, MSpace::kWorld);
}

void softenCutFaceNormalsInGroup(const MDagPath& group)
{
    runWaitCursor(true);
    for (const MDagPath& mesh : meshesOfGroup(group))
        if (hasPolyHistory(mesh.node()))
            softenCutFaceNormals(mesh);
    runWaitCursor(false);
}

void flattenSmallCutFaces(const MDagPath& group, float factor)
{
    if (!group.isValid() || group.length() == 0 || !group.hasFn(MFn::kTransform))
        return;
    const std::vector<MDagPath> meshes = meshesOfGroup(group);
    double largestVolume = 0.0;
    double largestArea = 0.0;
    for (const MDagPath& path : meshes) {
        const double volume = boundingBoxVolume(path);
        // Only a mesh larger than those before it is measured: with volumes 3, 5 and 4 the first
        // two contribute their areas and the third does not. A mesh of zero volume is not
        // measured.
        if (!(volume > largestVolume))
            continue;
        largestVolume = volume;
        MIntArray faces;
        std::vector<double> areas;
        cutFaceAreas(MFnMesh(path), faces, areas);
        for (double a : areas)
            largestArea = std::max(largestArea, a);
    }
    const double smallest = static_cast<double>(factor) * largestArea;
    for (const MDagPath& path : meshes) {
        MFnMesh mesh(path);
        MIntArray faces, small;
        std::vector<double> areas;
        cutFaceAreas(mesh, faces, areas);
        // With a factor of 0.02 and a largest area of 5 the limit is 0.1: a face of 0.08 is marked
        // flat, one of exactly 0.1 stays rough. If no area was found, the limit is 0 and nothing
        // is marked.
        for (unsigned int k = 0; k < faces.length(); ++k)
            if (areas[k] < smallest)
                small.append(faces[k]);
        if (small.length() > 0)
            mesh.setIntBlindData(small, kCutFaceComponent, kCutFaceBlindDataId, kCutFaceLongName,
                                 MIntArray(small.length(), kCutFaceFlat));
    }
}

double defaultJaggyLength(const MDagPath& path)
{
    if (!path.isValid() || path.length() == 0 || !path.hasFn(MFn::kTransform))
        return kFallbackJaggyLength;
    const std::vector<MDagPath> meshes = meshesOfGroup(path);
    // A group without meshes has no size to measure.
    if (meshes.empty())
        return kFallbackJaggyLength;
    double sum = 0.0;
    for (const MDagPath& mesh : meshes)
        sum += boundingBoxVolume(mesh);
    // Boxes of volume 1 and 15 give a mean of 8, a cube root of 2 and so a length of 0.04.
    const double mean = sum / static_cast<double>(meshes.size());
    return kDefaultJaggyLengthShare * std::pow(mean, 0.3333333333333333);
}
