#pragma once
// Reading the GL calls the stand-in recorded: calls by name, and the vertex
// the circle helpers emit at a whole degree.

#include "geometry/mesh/ShapeRecords.h"
#include "host/GlRecorder.h"
#include "host/M3dView.h"
#include "host/MDagPath.h"
#include "host/MFnDagNode.h"
#include "host/MMatrix.h"
#include "host/MPoint.h"
#include "host/MPxLocatorNode.h"
#include "src/drawing/GlDrawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

namespace zykhost {

// Test output of a recorded call: its name and arguments.
inline void PrintTo(const GlCall& call, std::ostream* out)
{
    *out << call.name << "(";
    for (size_t i = 0; i < call.args.size(); ++i)
        *out << (i ? ", " : "") << call.args[i];
    *out << ")" << call.text;
}

}  // namespace zykhost

namespace drawingtest {

// The vertex (x, y, 0) a circle helper emits at `degrees` for the radius r:
// the angle and both coordinates rounded to single precision.
inline std::vector<double> circleVertexAt(int degrees, float r)
{
    const double a = static_cast<float>(degrees * kDegreesToRadians);
    // Stored through volatile floats: the compiler must not keep the
    // coordinates in double precision when it computes sine and cosine together.
    volatile float x = static_cast<float>(std::cos(a) * r);
    volatile float y = static_cast<float>(std::sin(a) * r);
    return {x, y, 0.0};
}

// The degree (0 to 449) whose circle vertex is `vertex`, or -1.
inline int circleDegreeOf(const std::vector<double>& vertex, float r)
{
    for (int d = 0; d < 450; ++d)
        if (circleVertexAt(d, r) == vertex)
            return d;
    return -1;
}

// The calls of one draw of the plug-in locator `node` in the display style given.
inline std::vector<zykhost::GlCall> drawnBy(const MObject& node, M3dView::DisplayStyle style = M3dView::kFlatShaded)
{
    zykhost::GlRecorder::clear();
    MDagPath path;
    MFnDagNode(node).getPath(path);
    M3dView view;
    if (auto* locator = dynamic_cast<MPxLocatorNode*>(MFnDependencyNode(node).userNode()))
        locator->draw(view, path, style, M3dView::kDormant);
    return zykhost::GlRecorder::log();
}

inline std::vector<const zykhost::GlCall*> callsNamed(const char* name)
{
    std::vector<const zykhost::GlCall*> out;
    for (const zykhost::GlCall& c : zykhost::GlRecorder::log())
        if (c.name == name)
            out.push_back(&c);
    return out;
}

// The capsule wireframe of the last draw lies on the body's world capsule:
// the two end matrices it pushed (after the wireframe's identity), taken
// through the locator's world matrix W, are the ends of the world segment.
inline void expectCapsuleEndsOn(const ZYKcapsule& world, const MMatrix& W)
{
    const auto pushed = callsNamed("glMultMatrixf");
    ASSERT_EQ(pushed.size(), 3u);
    const Mgc::MgcVector3 half = world.axis * (world.length / 2.0);
    const Mgc::MgcVector3 expected[2] = {world.center - half, world.center + half};
    for (int e = 0; e < 2; ++e) {
        const std::vector<double>& m = pushed[e + 1]->args;
        const MPoint end = MPoint(m[12], m[13], m[14]) * W;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(end[k], expected[e][k], 1e-5) << "end " << e << ", component " << k;
    }
}

}  // namespace drawingtest
