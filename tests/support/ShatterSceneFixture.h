#pragma once
// A fresh host for every shatter test of either plug-in line: default
// nodes, and helpers that read back what a shatter made (paths, volumes,
// closedness, cut marks, the command log). Each line's fixture registers its
// own node types and commands on the in-process plug-in object.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "examples/zyksim/OrganicMesh.h"
#include "host/MArrays.h"
#include "host/MDagPath.h"
#include "host/MFnDagNode.h"
#include "host/MFnDependencyNode.h"
#include "host/MFnMesh.h"
#include "host/MFnPlugin.h"
#include "host/MGlobal.h"
#include "host/MItMeshEdge.h"
#include "host/MProgressWindow.h"
#include "host/MSelectionList.h"
#include "host/core/HostNodeTypes.h"
#include "host/core/HostScene.h"
#include "src/shatter/CutFaceData.h"
#include "src/shatter/ShatterSceneQueries.h"
#include "src/solver/SceneHelpers.h"

// The sanitizer builds run the big shatters on smaller meshes: the cutter
// allocates per cut, which the address sanitizer makes slow; the normal
// build checks the full sizes.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizerBuild = true;
#else
inline constexpr bool kSanitizerBuild = false;
#endif

// Cancels a shatter once its progress reaches `value` (a shatter of n cells
// reaches 1 after 100 / n cells), so that a test of many seeds cuts a few
// cells only; the history node still records every seed.
struct CancelShatterAt {
    explicit CancelShatterAt(int value) { MProgressWindow::cancelAtProgress(value); }
    ~CancelShatterAt() { MProgressWindow::cancelAtProgress(-1); }
};

class ShatterSceneFixture : public ::testing::Test {
public:
    void SetUp() override
    {
        scene().resetForTests();
        zykhost::createDefaultNodes();
        m_plugin = scene().plugins().createInProcess("zykShatterTests");
    }
    void TearDown() override
    {
        scene().resetForTests();
        m_plugin = MObject();
    }

    static zykhost::HostScene& scene() { return zykhost::HostScene::instance(); }

    static bool run(const MString& command) { return static_cast<bool>(MGlobal::executeCommand(command)); }
    static MStatus shatter(const MString& arguments, MStringArray& shards)
    {
        shards.clear();
        // Run as a user's command: with undo, so that it is kept for undo.
        return MGlobal::executeCommand("zykShatter " + arguments, shards, false, true);
    }

    static MDagPath pathOf(const MString& name)
    {
        MSelectionList list;
        MDagPath path;
        if (!list.add(name) || !list.getDagPath(0, path))
            ADD_FAILURE() << "no node " << name;
        return path;
    }
    static MDagPath meshOf(const MString& name)
    {
        MDagPath path = pathOf(name);
        if (path.hasFn(MFn::kTransform))
            path.extendToShape();
        return path;
    }
    static MObject nodeOf(const MString& name)
    {
        MSelectionList list;
        MObject node;
        list.add(name);
        list.getDependNode(0, node);
        return node;
    }

    // Signed volume of a mesh in world space (fan triangles of each face).
    static double volumeOf(const MDagPath& mesh)
    {
        MFnMesh fn(mesh);
        MPointArray points;
        fn.getPoints(points, MSpace::kWorld);
        double sum = 0.0;
        for (int f = 0; f < fn.numPolygons(); ++f) {
            MIntArray v;
            fn.getPolygonVertices(f, v);
            for (unsigned int k = 1; k + 1 < v.length(); ++k) {
                const MVector a = points[v[0]] - MPoint::origin, b = points[v[k]] - MPoint::origin,
                              c = points[v[k + 1]] - MPoint::origin;
                sum += a * (b ^ c);
            }
        }
        return sum / 6.0;
    }
    // Every edge joins exactly two faces.
    static bool isClosed(const MDagPath& mesh)
    {
        MItMeshEdge edge(mesh);
        if (edge.isDone())
            return false;
        for (; !edge.isDone(); edge.next()) {
            MIntArray faces;
            edge.getConnectedFaces(faces);
            if (faces.length() != 2)
                return false;
        }
        return true;
    }
    static std::vector<int> cutMarks(const MDagPath& mesh)
    {
        MFnMesh fn(mesh);
        std::vector<int> marks;
        for (int f = 0; f < fn.numPolygons(); ++f)
            marks.push_back(cutFaceValue(fn, f, -1));
        return marks;
    }

    // A closed organic mesh "name" (transform) made from the soup.
    static MDagPath makeSoupMesh(const MString& name, const organic::PolygonSoup& soup)
    {
        MPointArray points;
        for (const auto& p : soup.points)
            points.append(MPoint(p[0], p[1], p[2]));
        MIntArray counts, connects;
        for (const auto& f : soup.faces) {
            counts.append(static_cast<int>(f.size()));
            for (int v : f)
                connects.append(v);
        }
        MFnMesh fn;
        MStatus st;
        const MObject transform = fn.create(static_cast<int>(points.length()), static_cast<int>(counts.length()),
                                            points, counts, connects, MObject::kNullObj, &st);
        EXPECT_TRUE(st) << st.errorString();
        MFnDagNode(transform).setName(name);
        run("sets -e -fe initialShadingGroup " + name);
        return meshOf(name);
    }

    // Command strings logged since the last clearLog, those starting with `head`.
    static std::vector<std::string> loggedCommands(const std::string& head = std::string())
    {
        std::vector<std::string> out;
        for (const MString& text : scene().logTexts(zykhost::LogEntry::Kind::Command))
            if (text.str().compare(0, head.size(), head) == 0)
                out.push_back(text.str());
        return out;
    }
    static std::vector<std::string> logged(zykhost::LogEntry::Kind kind)
    {
        std::vector<std::string> out;
        for (const MString& text : scene().logTexts(kind))
            out.push_back(text.str());
        return out;
    }
    static bool loggedContains(zykhost::LogEntry::Kind kind, const std::string& part)
    {
        for (const std::string& text : logged(kind))
            if (text.find(part) != std::string::npos)
                return true;
        return false;
    }

    MObject m_plugin;
};

// Volumes of the named shard meshes, ascending.
inline std::vector<double> sortedVolumes(const MStringArray& shards)
{
    std::vector<double> v;
    for (unsigned int i = 0; i < shards.length(); ++i)
        v.push_back(ShatterSceneFixture::volumeOf(ShatterSceneFixture::meshOf(shards[i])));
    std::sort(v.begin(), v.end());
    return v;
}
