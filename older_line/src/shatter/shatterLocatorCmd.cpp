// The older "zykShatterPreview": for the centres style it picks the centres
// on the selected mesh and writes them into the elements of its preview
// locator's "shatter_pos", where the manipulator's handles show them and
// the shatter reads them. Every other style changes nothing.
#include "src/shatter/shatterLocatorCmd.h"

#include <vector>

#include "geometry/mesh/ZYK_DFmesh.h"
#include "geometry/shatter/SeedStyles.h"
#include "geometry/shatter/ShatterParams.h"
#include "host/MFnDagNode.h"
#include "host/MFnDependencyNode.h"
#include "host/MFnMesh.h"
#include "host/MItSelectionList.h"
#include "host/MPlug.h"
#include "host/MSelectionList.h"
#include "src/shatter/ShatterCentres.h"
#include "src/shatter/ShatterLocatorNode.h"
#include "src/shatter/ShatterMeshBridge.h"
#include "src/shatter/ShatterSceneQueries.h"
#include "src/shatter/ShatterSeedCentres.h"

const char* const shatterLocatorCmd::commandName = "zykShatterPreview";

shatterLocatorCmd::shatterLocatorCmd() = default;

shatterLocatorCmd::~shatterLocatorCmd() = default;

void* shatterLocatorCmd::creator()
{
    return new shatterLocatorCmd;
}

MSyntax shatterLocatorCmd::newSyntax()
{
    MSyntax s;
    s.addFlag("-st", "-shatterStyle", MSyntax::kUnsigned);
    s.addFlag("-sed", "-seed", MSyntax::kUnsigned);
    s.addFlag("-noc", "-numCenters", MSyntax::kUnsigned);
    s.addFlag("-oco", "-onCorners", MSyntax::kBoolean);
    // Exactly one object is accepted, so the loop in doIt works on a single selected item.
    s.setObjectType(MSyntax::kSelectionList, 1, 1);
    s.enableQuery(false);
    s.enableEdit(false);
    return s;
}

// Builds a temporary mesh from the selected shape, computes the centres on it and writes them to
// each preview locator under the same transform. An argument error returns its status before the
// selection is looked at; a selection with no geometry only warns and counts as success.
MStatus shatterLocatorCmd::doIt(const MArgList& args)
{
    MStatus parsed;
    m_database = std::make_unique<MArgDatabase>(syntax(), args, &parsed);
    if (!parsed)
        return parsed;
    const MArgDatabase& db = *m_database;
    unsigned int u = 0;
    // Styles count from 1 on the command line and from 0 inside: -st 3 gives 2, and a missing flag
    // gives -1.
    const int style = db.getFlagArgument("-st", 0, u) ? static_cast<int>(u) - 1 : -1;
    const unsigned int seed = db.getFlagArgument("-sed", 0, u) ? u : 0;
    int numCenters = 1;
    db.getFlagArgument("-noc", 0, numCenters);
    bool onCorners = false;
    db.getFlagArgument("-oco", 0, onCorners);
    // The shatter takes at most this many centres (and the manipulator has a
    // handle for each).
    if (style == kSeedStyleGaussian && (numCenters < 1 || numCenters > kMaxSeedCentres)) {
        // Besides the limit, this keeps a negative count from reaching the cast to size_t below,
        // which would turn it into a huge length.
        displayError(MString("-numCenters takes 1 to ") + kMaxSeedCentres + " centres, not " + numCenters);
        return MS::kFailure;
    }

    MSelectionList objects;
    db.getObjects(objects);
    MItSelectionList it(objects, MFn::kGeometric);
    if (it.isDone()) {
        displayWarning(" invalid selection, not shapes");
        return MS::kSuccess;
    }
    for (; !it.isDone(); it.next()) {
        MDagPath meshPath;
        it.getDagPath(meshPath);
        // Intermediate objects are hidden inputs of a shape's history, so they are passed over
        // like shapes that are not meshes.
        if (meshPath.apiType() != MFn::kMesh || MFnDagNode(meshPath).isIntermediateObject())
            continue;
        MFnMesh mesh(meshPath);
        MObjectArray sets;
        MIntArray shadingIndices;
        // The shading indices found here go into the temporary mesh, so this has to come before it
        // is built.
        getMeshShaders(meshPath, sets, shadingIndices);
        MStringArray uvSetNames;
        ZYK_DFmesh* source = buildZykDFmeshFromMesh(mesh, shadingIndices, uvSetNames);
        if (source == nullptr)
            return MS::kFailure;
        if (style == kSeedStyleGaussian) {
            std::vector<Mgc::MgcVector3> centres(static_cast<std::size_t>(numCenters));
            computeSeedCentres(numCenters, centres.data(), seed, meshPath, source, onCorners);
            // The locator is looked for beside the mesh, under the same transform, so the path is
            // copied and popped to reach the siblings.
            MDagPath transform = meshPath;
            transform.pop();
            for (unsigned int c = 0; c < transform.childCount(); ++c) {
                MFnDependencyNode child(transform.child(c));
                if (child.typeId() != ShatterLocator::id)
                    continue;
                MStatus found;
                const MPlug plug = child.findPlug("shatter_pos", false, &found);
                if (!found || plug.isNull())
                    continue;
                // Centre j goes to element j: 3 centres fill elements 0, 1 and 2.
                for (int j = 0; j < numCenters; ++j)
                    writeShatterCentre(plug, static_cast<unsigned int>(j), centres[j]);
            }
        }
        // The temporary mesh belongs to this pass of the loop and is released for every style,
        // including those that computed no centres.
        destroyDFMesh(&source);
    }
    return MS::kSuccess;
}
