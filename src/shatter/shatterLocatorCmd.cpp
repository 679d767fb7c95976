/*
 * Turns one call into a seed request and leaves the generated points in the preview locator. doIt
 * reads the flags into PreviewSettings, checks the selection, then builds a temporary ZYK_DFmesh
 * and fills a request from the settings, the transform's pivot and computed centres.
 * prepareCentres either stores those centres on the locator or replaces them with the stored ones,
 * so it has to run between computeSeedCentres and generatePoints. The points and style settings go
 * to the locator, followed by the seeds of the history node, and the temporary mesh is destroyed
 * last.
 */
#include "src/shatter/shatterLocatorCmd.h"

#include <algorithm>
#include <vector>

#include "geometry/mesh/ZYK_DFmesh.h"
#include "host/MFnDependencyNode.h"
#include "host/MFnMesh.h"
#include "host/MFnNurbsCurve.h"
#include "host/MFnTransform.h"
#include "host/MGlobal.h"
#include "host/MItSelectionList.h"
#include "host/MPlug.h"
#include "host/MSelectionList.h"
#include "src/plugin/UserNode.h"
#include "src/shatter/ShatterCentres.h"
#include "src/shatter/ShatterCommandSteps.h"
#include "src/shatter/ShatterLocatorNode.h"
#include "src/shatter/ShatterMeshBridge.h"
#include "src/shatter/ShatterSeedCentres.h"
#include "src/shatter/ShatterSeedRequest.h"
#include "src/shatter/ShatterSeeds.h"
#include "src/shatter/voronoiNode.h"
#include "src/solver/SceneHelpers.h"

const char* const shatterLocatorCmd::commandName = "zykShatterPreview";

namespace {

// Centres picked for the centres style; the manipulator moves as many.
constexpr int kPreviewCentres = kMaxSeedCentres;

// The values of one call, read from the flags.
struct PreviewSettings {
    unsigned int numShards = 0;
    std::int16_t style = -1;  // "-shatterStyle" minus 1
    unsigned int seed = 0;
    int numCenters = 0;
    double width = 0.0;
    bool drawPoints = false;
    unsigned int radialAxis = 0;
    double noise = 0.0;
    std::int32_t numRings = 0;  // "-numRings" + 1, 0 without the flag
    MSelectionList spline;
};

PreviewSettings readPreviewFlags(const MArgDatabase& db)
{
    PreviewSettings s;
    // Scratch values shared by several flags. Each is copied only when its flag was read;
    // otherwise the value left by an earlier flag would replace the default of a later setting.
    unsigned int u = 0;
    int i = 0;
    double d = 0.0;
    if (db.getFlagArgument("-ns", 0, u))
        s.numShards = std::min(u, shatterLocatorCmd::kMostPreviewPoints);
    if (db.getFlagArgument("-st", 0, u))
        s.style = storedShatterStyle(u);
    if (db.getFlagArgument("-sed", 0, u))
        s.seed = u;
    if (db.getFlagArgument("-noc", 0, i))
        s.numCenters = i;
    if (db.getFlagArgument("-wd", 0, d))
        s.width = d;
    s.drawPoints = db.isFlagSet("-dp");
    if (db.getFlagArgument("-ra", 0, u))
        s.radialAxis = u;
    if (db.getFlagArgument("-no", 0, d))
        s.noise = d;
    if (db.getFlagArgument("-nr", 0, i))
        s.numRings = storedRingCount(i);
    s.spline.clear();
    if (db.isFlagSet("-spl"))
        db.getFlagArgument("-spl", 0, s.spline);
    return s;
}

// The first "ShatterLocator" child of the transform (null when none).
ShatterLocatorNode* previewLocatorOf(const MDagPath& transform)
{
    for (unsigned int c = 0; c < transform.childCount(); ++c)
        if (auto* locator = userNodeOf<ShatterLocatorNode>(transform.child(c)))
            return locator;
    return nullptr;
}

// Prepares the locator's movable centres for the style and fills the
// request's centres from them; for the path style, samples the curve into
// `pathPoints`. A locator whose centres were set before (two elements or
// more) keeps them: the centres the artist moved are read back.
void prepareCentres(ShatterLocatorNode& locator, const PreviewSettings& settings, const MFnNurbsCurve& curve,
                    zyk_shatter_params& request, std::vector<Mgc::MgcVector3>& pathPoints)
{
    MFnDependencyNode fn(locator.thisMObject());
    MPlug count = fn.findPlug("numLoc");
    const MPlug centres = fn.findPlug("shatter_pos");
    // Both fresh branches write elements 0 to kPreviewCentres - 1, even for the single-centre
    // styles, so a later call with another of these styles reads stored values back. After a first
    // call with the rings style, element 0 holds the pivot, and the Gaussian style then takes it
    // as its first centre.
    const bool fresh = centres.numElements() < 2;
    switch (settings.style) {
    case kSeedStyleGaussian:
        count.setValue(settings.numCenters);
        if (fresh) {
            for (int k = 0; k < kPreviewCentres; ++k)
                writeShatterCentre(centres, k, request.centers[k]);
        } else {
            // With numCenters 3 only centres 0 to 2 are read back; the rest of request.centers
            // keeps what computeSeedCentres gave. The cap keeps k within the prepared centres when
            // more are asked for.
            const int kept = std::min(settings.numCenters, kPreviewCentres);
            for (int k = 0; k < kept; ++k)
                request.centers[k] = readShatterCentre(centres, k);
        }
        break;
    case kSeedStyleRings:
    case kSeedStyleSlab:
        count.setValue(1);
        if (fresh) {
            writeShatterCentre(centres, 0, request.center);
            for (int k = 1; k < kPreviewCentres; ++k)
                writeShatterCentre(centres, k, request.centers[k]);
        } else {
            request.center = readShatterCentre(centres, 0);
        }
        break;
    // The samples go into the caller's vector, so they still exist when generatePoints runs after
    // this function has returned. The movable centres and "numLoc" are left alone.
    case kSeedStylePath: sampleSeedPath(curve, pathPoints, request); break;
    default: break;
    }
}

// The seed points of the mesh's previous shatter (as its history node stores
// them, in world space) become the locator's previous points; a mesh never
// shattered leaves them as they were.
void showPreviousSeeds(ShatterLocatorNode& locator, const MDagPath& meshPath)
{
    MObject node;
    findVoronoiNodeOfMesh(meshPath, node);
    const auto* history = userNodeOf<voronoiNode>(node);
    if (history == nullptr)
        return;
    const unsigned int count = history->numVoroPoints();
    if (count == 0)
        return;
    std::vector<Mgc::MgcVector3> previous(count);
    for (unsigned int j = 0; j < count; ++j) {
        // Passes false because the stored seeds are already in world space; true would take them
        // through the node's matrix as well.
        const MPoint p = history->voroPoint(j, false);
        previous[j] = Mgc::MgcVector3(p.x, p.y, p.z);
    }
    locator.setPreviousPoints(previous.data(), count);
}

}  // namespace

shatterLocatorCmd::shatterLocatorCmd() = default;

shatterLocatorCmd::~shatterLocatorCmd() = default;

void* shatterLocatorCmd::creator()
{
    return new shatterLocatorCmd;
}

MSyntax shatterLocatorCmd::newSyntax()
{
    MSyntax s;
    s.addFlag("-ns", "-numShards", MSyntax::kUnsigned);
    s.addFlag("-st", "-shatterStyle", MSyntax::kUnsigned);
    s.addFlag("-sed", "-seed", MSyntax::kUnsigned);
    s.addFlag("-noc", "-numCenters", MSyntax::kUnsigned);
    s.addFlag("-wd", "-width", MSyntax::kDouble);
    s.addFlag("-dp", "-drawPoints");
    s.addFlag("-ra", "-radialAxis", MSyntax::kUnsigned);
    s.addFlag("-no", "-noise", MSyntax::kDouble);
    s.addFlag("-nr", "-numRings", MSyntax::kUnsigned);
    s.addFlag("-spl", "-spline", MSyntax::kSelectionItem);
    s.setObjectType(MSyntax::kSelectionList, 1, 1);
    s.enableQuery(false);
    s.enableEdit(false);
    return s;
}

MStatus shatterLocatorCmd::doIt(const MArgList& args)
{
    MStatus parsed;
    m_database = std::make_unique<MArgDatabase>(syntax(), args, &parsed);
    if (!parsed)
        return parsed;
    const PreviewSettings settings = readPreviewFlags(*m_database);

    MSelectionList objects;
    m_database->getObjects(objects);
    // kGeometric also lets through shapes that are not meshes, so the path's type is tested again
    // before a mesh is built from it.
    MItSelectionList geometry(objects, MFn::kGeometric);
    if (geometry.isDone()) {
        MGlobal::displayInfo(" no poly object selected");
        return MS::kFailure;
    }
    MFnNurbsCurve curve;
    if (settings.style == kSeedStylePath) {
        if (settings.spline.length() == 0) {
            displayError("path not present");
            return MS::kFailure;
        }
        for (MItSelectionList it(settings.spline, MFn::kNurbsCurve); !it.isDone(); it.next()) {
            MDagPath path;
            if (it.getDagPath(path) && curve.setObject(path))
                break;
        }
    }
    // The selection and the path style's curve are checked before this point, so a call without
    // "-drawPoints" still fails on an empty selection or a missing "-spline".
    if (!settings.drawPoints)
        return MS::kSuccess;

    MDagPath meshPath;
    geometry.getDagPath(meshPath);
    if (meshPath.apiType() != MFn::kMesh) {
        MGlobal::displayInfo(" no poly object selected");
        return MS::kFailure;
    }
    MFnMesh mesh(meshPath);
    MStringArray uvSetNames;
    // Owned by this function until destroyDFMesh at the end. A return added in between would have
    // to destroy it first.
    ZYK_DFmesh* source = buildZykDFmeshFromMesh(mesh, MIntArray(), uvSetNames);
    if (source == nullptr)
        return MS::kFailure;
    MDagPath transform = meshPath;
    transform.pop();
    const MPoint pivot = MFnTransform(transform).rotatePivot(MSpace::kWorld);

    // The request writes its seeds into this table, so the vector must not be resized or destroyed
    // before setGeneratedPoints has taken them. Its size is 0 without "-numShards" and at most
    // 128.
    std::vector<Mgc::MgcVector3> table(settings.numShards);
    zyk_shatter_params request =
        shatterSeedRequest(table.data(), settings.numShards, settings.numShards, settings.style, settings.seed);
    request.center = Mgc::MgcVector3(pivot.x, pivot.y, pivot.z);
    request.numCenters = settings.numCenters;
    // Without "-width" the setting is 0, and the request then gets kSmallestSeedWidth.
    request.width = std::max(settings.width, kSmallestSeedWidth);
    request.radialAxis = static_cast<std::int32_t>(settings.radialAxis);
    request.noise = request.minNoise = settings.noise;
    request.numRings = request.minNumRings = settings.numRings;
    computeSeedCentres(kPreviewCentres, request.centers, settings.seed, meshPath, source);

    if (ShatterLocatorNode* locator = previewLocatorOf(transform)) {
        std::vector<Mgc::MgcVector3> pathPoints;
        prepareCentres(*locator, settings, curve, request, pathPoints);
        const bool made = request.generatePoints(source);
        ShatterPointSet& stored = locator->pointSet();
        // Taken from the request and not from the settings, so the locator records the width after
        // it was raised to the minimum.
        stored.width = request.width;
        stored.style = request.style;
        stored.radialAxis = static_cast<std::int16_t>(request.radialAxis);
        stored.noise = request.noise;
        stored.numRings = request.numRings;
        // Called even when generation failed; `made` passes the outcome on to the locator.
        locator->setGeneratedPoints(table.data(), settings.numShards, request, made);
        showPreviousSeeds(*locator, meshPath);
    }
    destroyDFMesh(&source);
    return MS::kSuccess;
}
