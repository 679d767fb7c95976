/*
 * Treats a curve node as a polyline through its stored CVs. The parameter counts spans, so whole
 * values fall on CVs and fractions interpolate linearly between neighbours. Each query fetches the
 * node record and casts it through curveOf, which yields null for a missing record or another node
 * kind. Points are stored in object space and multiplied by the path's matrix only when kWorld is
 * asked for.
 */
#include "host/MFnNurbsCurve.h"

#include "host/core/CurveNodes.h"
#include "host/core/HostNodeTypes.h"
#include "host/core/NodeRecord.h"

#include <cmath>

using zykhost::NurbsCurveNode;

namespace {
NurbsCurveNode* curveOf(const std::shared_ptr<zykhost::NodeRecord>& rec)
{
    return rec ? dynamic_cast<NurbsCurveNode*>(rec->user) : nullptr;
}
}  // namespace

MFnNurbsCurve::MFnNurbsCurve(const MObject& node, MStatus* status)
{
    setStatus(status, setObject(node));
}
MFnNurbsCurve::MFnNurbsCurve(const MDagPath& path, MStatus* status)
{
    setStatus(status, setObject(path));
}

MStatus MFnNurbsCurve::setObject(const MObject& node)
{
    // A refused object also detaches the function set, so later calls cannot reach the previous
    // curve.
    if (!node.isHostKind(MFn::kNurbsCurve)) {
        m_node.reset();
        return MStatus(MS::kInvalidParameter, "object is not a curve");
    }
    return MFnDagNode::setObject(node);
}

MStatus MFnNurbsCurve::setObject(const MDagPath& path)
{
    if (!path.node().isHostKind(MFn::kNurbsCurve)) {
        m_node.reset();
        return MStatus(MS::kInvalidParameter, "path does not end at a curve");
    }
    return MFnDagNode::setObject(path);
}

MObject MFnNurbsCurve::createWithEditPoints(const MPointArray& points, const MObject& parent, MStatus* status)
{
    if (points.length() < 2) {
        setStatus(status, MStatus(MS::kInvalidParameter, "a curve needs two points"));
        return MObject();
    }
    MObject made = MFnDagNode::create("nurbsCurve", parent, status);
    if (made.isNull())
        return made;
    // The CVs are written through m_node, not through made, which may be the new transform above
    // the curve.
    if (auto* c = curveOf(m_node))
        c->cvs = points.items();
    return made;
}

int MFnNurbsCurve::numCVs(MStatus* status) const
{
    auto* c = curveOf(record(status));
    return c ? static_cast<int>(c->cvs.size()) : 0;
}

int MFnNurbsCurve::degree(MStatus* status) const
{
    return curveOf(record(status)) ? 1 : 0;
}

MStatus MFnNurbsCurve::getKnotDomain(double& start, double& end) const
{
    MStatus st;
    auto* c = curveOf(record(&st));
    if (!c)
        return st;
    start = 0.0;
    // Five CVs give the domain [0, 4]; an empty curve gives [0, 0].
    end = c->cvs.empty() ? 0.0 : static_cast<double>(c->cvs.size() - 1);
    return MS::kSuccess;
}

MStatus MFnNurbsCurve::getCVs(MPointArray& points, MSpace::Space space) const
{
    MStatus st;
    auto* c = curveOf(record(&st));
    if (!c)
        return st;
    const MMatrix m = space == MSpace::kWorld ? dagPath().inclusiveMatrix() : MMatrix();
    points.clear();
    for (const MPoint& p : c->cvs)
        points.append(p * m);
    return MS::kSuccess;
}

MStatus MFnNurbsCurve::getPointAtParam(double param, MPoint& point, MSpace::Space space) const
{
    MStatus st;
    auto* c = curveOf(record(&st));
    if (!c)
        return st;
    if (c->cvs.size() < 2)
        return MStatus(MS::kFailure, "the curve has fewer than two CVs");
    const double last = static_cast<double>(c->cvs.size() - 1);
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    if (!(param >= 0.0 && param <= last))
        return MStatus(MS::kInvalidParameter, "parameter outside the knot domain");
    // The clamp keeps span + 1 inside the list at the end of the domain. With 4 CVs, 1.25 gives
    // span 1 and f 0.25, while 3.0 gives span 2 and f 1, the last CV.
    const size_t span = std::min(static_cast<size_t>(std::floor(param)), c->cvs.size() - 2);
    const double f = param - static_cast<double>(span);
    const MPoint& a = c->cvs[span];
    const MPoint& b = c->cvs[span + 1];
    point = MPoint(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f);
    if (space == MSpace::kWorld)
        point = point * dagPath().inclusiveMatrix();
    return MS::kSuccess;
}
