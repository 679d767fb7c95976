/*
 * Keeps the preview's seed points in m_pointSet, regenerates them when a centre moves and draws
 * them in the viewport. Points arrive in world space and are stored in the locator's space;
 * findShatterLocatorPoints hands out the set with the matrix that leads back. Moving a centre
 * dirties ca_shatter_pos, and the next read of that plug runs compute, recomputePoints and
 * setGeneratedPoints in turn. The stored point count is itself an input, so the set must be filled
 * before the first regeneration.
 */
#include "src/shatter/ShatterLocatorNode.h"

#include <algorithm>
#include <vector>

#include "geometry/mesh/ZYK_DFmesh.h"
#include "host/MDagPath.h"
#include "host/MDataBlock.h"
#include "host/MFnDependencyNode.h"
#include "host/MFnMesh.h"
#include "host/MFnNumericAttribute.h"
#include "host/MFnTransform.h"
#include "host/MPlug.h"
#include "host/MPxManipContainer.h"
#include "src/drawing/GlDrawing.h"
#include "src/shatter/ShatterCentres.h"
#include "src/shatter/ShatterMeshBridge.h"
#include "src/shatter/ShatterSceneQueries.h"
#include "src/shatter/ShatterSeedRequest.h"
#include "src/shatter/TriggerAttribute.h"

const char* const ShatterLocatorNode::typeName = "ShatterLocator";
const char* const ShatterLocatorNode::drawClassification = "drawdb/geometry/ShatterLocator";
const MTypeId ShatterLocatorNode::id(0x113A86);

MObject ShatterLocatorNode::shatter_pos;
MObject ShatterLocatorNode::numLoc;
MObject ShatterLocatorNode::ca_shatter_pos;
MObject ShatterLocatorNode::ca_numloc;

namespace {

// Seed of every regeneration: the same mesh, centres and settings always
// give the same preview.
constexpr unsigned kPreviewRegenerationSeed = 1;
constexpr int kMaxPreviewCentres = kMaxSeedCentres;

// Preview and previous points are drawn this size and colour.
constexpr float kPreviewPointSize = 4.0f;
constexpr float kPreviewColour[4] = {0.0f, 1.0f, 1.0f, 1.0f};
constexpr float kPreviousColour[4] = {0.0f, 0.0f, 1.0f, 1.0f};

// Every point as one GL point, in single precision.
void drawPoints(const MPointArray& points)
{
    for (unsigned int i = 0; i < points.length(); ++i) {
        const float p[3] = {static_cast<float>(points[i].x), static_cast<float>(points[i].y),
                            static_cast<float>(points[i].z)};
        drawPoint(p);
    }
}

}  // namespace

ShatterLocatorNode::ShatterLocatorNode() = default;

ShatterLocatorNode::~ShatterLocatorNode()
{
    m_pointSet.points.setLength(0);
    m_pointSet.previousPoints.setLength(0);
    destroyLocatorMembers(m_pointSet);
}

void* ShatterLocatorNode::creator()
{
    return new ShatterLocatorNode;
}

MStatus ShatterLocatorNode::initialize()
{
    MFnNumericAttribute numeric;
    shatter_pos = numeric.create("shatter_pos", "shp", MFnNumericData::k3Double, 0.0);
    numeric.setArray(true);
    numeric.setKeyable(false);
    MStatus st = addAttribute(shatter_pos);
    if (!st) {
        st.perror("Unable to add \"ia_shatterPositions\" attribute");
        return st;
    }

    numLoc = numeric.create("numLoc", "nlc", MFnNumericData::kInt, 1.0);
    numeric.setKeyable(false);
    numeric.setConnectable(false);
    numeric.setHidden(true);
    addAttribute(numLoc);

    ca_shatter_pos = createTriggerAttribute(numeric, "ca_shatter_pos", "cashp");
    st = addAttribute(ca_shatter_pos);
    if (!st) {
        st.perror("Unable to add \"ca_shatterPositions\" attribute");
        return st;
    }

    ca_numloc = createTriggerAttribute(numeric, "ca_numloc", "canl");
    st = addAttribute(ca_numloc);
    if (!st) {
        st.perror("Unable to add \"ca_shatterPositions\" attribute");
        return st;
    }

    // Of the two inputs, shatter_pos alone dirties the regenerating trigger. A change of numLoc
    // dirties ca_numloc, whose compute does no work, so the new count takes effect at the next
    // regeneration that a moved centre brings.
    attributeAffects(shatter_pos, ca_shatter_pos);
    attributeAffects(numLoc, ca_numloc);
    MPxManipContainer::addToManipConnectTable(id);
    return MS::kSuccess;
}

MStatus ShatterLocatorNode::compute(const MPlug& plug, MDataBlock& block)
{
    if (plug == ca_shatter_pos) {
        recomputePoints(block);
        block.setClean(plug);
    } else if (plug == ca_numloc) {
        block.setClean(plug);
    }
    return MS::kUnknownParameter;
}

MMatrix ShatterLocatorNode::exclusiveMatrix() const
{
    MDagPath path;
    if (!MDagPath::getAPathTo(thisMObject(), path))
        return MMatrix();
    return path.exclusiveMatrix();
}

namespace {

// Points are row vectors, so the matrix stands on the right. Under a transform moved by (10, 0, 0)
// the world point (12, 0, 0) is stored as (2, 0, 0).
void appendInLocalSpace(MPointArray& to, const MMatrix& worldToLocal, const Mgc::MgcVector3* points, unsigned int count)
{
    for (unsigned int i = 0; i < count; ++i) {
        MPoint p = MPoint(points[i].x, points[i].y, points[i].z) * worldToLocal;
        p.w = 1.0;
        to.append(p);
    }
}

}  // namespace

void ShatterLocatorNode::setPoints(const Mgc::MgcVector3* points, unsigned int count)
{
    if (points == nullptr)
        return;
    appendInLocalSpace(m_pointSet.points, exclusiveMatrix().inverse(), points, count);
}

void ShatterLocatorNode::setPreviousPoints(const Mgc::MgcVector3* points, unsigned int count)
{
    if (points == nullptr)
        return;
    m_pointSet.previousPoints.clear();
    appendInLocalSpace(m_pointSet.previousPoints, exclusiveMatrix().inverse(), points, count);
}

void ShatterLocatorNode::setGeneratedPoints(const Mgc::MgcVector3* table, unsigned int wanted,
                                            const zyk_shatter_params& request, bool made)
{
    // With 50 wanted and 42 reported by the generator, the first 42 entries are kept; a failed run
    // gives 0 and leaves the preview empty. The old list is emptied first because setPoints
    // appends.
    const unsigned int produced = made ? std::min(request.numPoints, wanted) : 0u;
    m_pointSet.points.setLength(0);
    setPoints(table, produced);
}

MStatus ShatterLocatorNode::recomputePoints(MDataBlock& block)
{
    MDagPath transform;
    if (!MDagPath::getAPathTo(thisMObject(), transform) || !transform.pop())
        return MS::kFailure;
    MDagPath meshPath;
    bool found = false;
    // The path is reset to the transform for each child, since push extends it in place. The first
    // child that is a mesh wins, and the test on found ends the loop with meshPath still on it.
    for (unsigned int c = 0; c < transform.childCount() && !found; ++c) {
        meshPath = transform;
        found = meshPath.push(transform.child(c)) && meshPath.apiType() == MFn::kMesh;
    }
    if (!found)
        return MS::kFailure;

    MFnMesh mesh(meshPath);
    MObjectArray sets;
    MIntArray shadingIndices;
    getMeshShaders(meshPath, sets, shadingIndices);
    MStringArray uvSetNames;
    // This mesh copy is owned here and released by destroyDFMesh once the generator has read it. A
    // return added between the two would have to release it as well.
    ZYK_DFmesh* source = buildZykDFmeshFromMesh(mesh, shadingIndices, uvSetNames);
    if (source == nullptr)
        return MS::kFailure;

    // The current length is the request, so it can shrink but not grow here: if 50 points come
    // back as 42, the next drag asks for 42. A larger count has to come from whoever fills the
    // point set.
    const unsigned int wanted = m_pointSet.points.length();
    std::vector<Mgc::MgcVector3> table(wanted);
    zyk_shatter_params params =
        shatterSeedRequest(table.data(), wanted, wanted, m_pointSet.style, kPreviewRegenerationSeed);
    params.width = m_pointSet.width;
    params.radialAxis = m_pointSet.radialAxis;
    // Lower and upper limits are set equal, so the generator gets the stored noise and ring count
    // instead of a range.
    params.noise = params.minNoise = m_pointSet.noise;
    params.numRings = params.minNumRings = m_pointSet.numRings;
    params.numCenters = block.inputValue(numLoc).asInt();
    const MPlug centres(thisMObject(), shatter_pos);
    for (int i = 0; i < kMaxPreviewCentres; ++i) {
        const MPlug element = centres.elementByLogicalIndex(static_cast<unsigned int>(i));
        params.centers[i] = Mgc::MgcVector3(block.inputValue(element.child(0)).asDouble(),
                                            block.inputValue(element.child(1)).asDouble(),
                                            block.inputValue(element.child(2)).asDouble());
    }
    params.center = params.centers[0];
    const bool made = params.generatePoints(source);
    setGeneratedPoints(table.data(), wanted, params, made);
    destroyDFMesh(&source);
    return MS::kSuccess;
}

void ShatterLocatorNode::draw(M3dView& view, const MDagPath& path, M3dView::DisplayStyle, M3dView::DisplayStatus)
{
    // The GL calls must stay between beginGL and endGL, and the matrix and attribute pushes are
    // undone in reverse order so that the viewport gets its state back.
    view.beginGL();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    pushMatrix(kIdentityMatrix);
    setColor(kPreviewColour);
    setPointSize(kPreviewPointSize);
    drawPoints(m_pointSet.points);
    if (m_pointSet.previousPoints.length() > 0) {
        setColor(kPreviousColour);
        drawPoints(m_pointSet.previousPoints);
    }
    view.setDrawColor(MColor(0.0f, 1.0f, 0.0f, 1.0f));
    const MVector anchor = MFnTransform(path).getTranslation(MSpace::kObject);
    view.drawText("Fragmo Preview Mode", MPoint(anchor), M3dView::kLeft);
    popMatrix();
    glPopAttrib();
    view.endGL();
}

bool ShatterLocatorNode::shatterPositions(MPointArray& points) const
{
    shatterMarkerPoints(MPlug(thisMObject(), shatter_pos), points);
    return true;
}

MBoundingBox ShatterLocatorNode::boundingBox() const
{
    // The box follows the centre markers, not the generated points. The unit triangle among the
    // markers gives it an extent in X and Z even when the centres read 0.
    MPointArray points;
    shatterPositions(points);
    return boundingBoxOf(points);
}

ShatterPointSet* findShatterLocatorPoints(const MDagPath& transform)
{
    if (!transform.isValid())
        return nullptr;
    for (unsigned int c = 0; c < transform.childCount(); ++c) {
        const MObject child = transform.child(c);
        MFnDependencyNode fn(child);
        if (fn.typeId() != ShatterLocatorNode::id)
            continue;
        auto* locator = dynamic_cast<ShatterLocatorNode*>(fn.userNode());
        if (locator == nullptr)
            continue;
        MDagPath path = transform;
        path.push(child);
        // Refreshed at each call because the transform may have moved since the last one. The
        // returned set belongs to the locator node, so the pointer must not be used after that
        // node is gone.
        locator->pointSet().matrix = path.exclusiveMatrix();
        return &locator->pointSet();
    }
    return nullptr;
}
