/*
 * Answers whether one type number derives from another by walking a table of direct bases.
 * isKindOf() climbs from the type towards kBase, and setBases() changes the same table, so a new
 * entry also affects the types below it. A type may have several bases.
 */
#include "host/MFn.h"

#include <map>
#include <vector>

namespace {

// The table is built on the first call, so setBases() can run during static initialisation
// elsewhere without finding it unbuilt. Keys are plain ints because some types have a number but
// no name in the enum.
std::map<int, std::vector<int>>& baseTable()
{
    static std::map<int, std::vector<int>> table = {
        {MFn::kNamedObject, {MFn::kBase}},
        {MFn::kDependencyNode, {MFn::kNamedObject}},
        {MFn::kDagNode, {MFn::kDependencyNode}},
        {MFn::kTransform, {MFn::kDagNode}},
        {MFn::kWorld, {MFn::kDagNode}},
        {MFn::kShape, {MFn::kDagNode}},
        {MFn::kLocator, {MFn::kShape}},
        {MFn::kGeometric, {MFn::kShape}},
        {MFn::kMesh, {MFn::kGeometric}},
        {MFn::kNurbsCurve, {MFn::kGeometric}},
        {MFn::kNurbsSurface, {MFn::kGeometric}},
        // Fields are shapes below a transform.
        {MFn::kField, {MFn::kShape}},
        {MFn::kAirField, {MFn::kField}},
        {MFn::kDragField, {MFn::kField}},
        {MFn::kGravityField, {MFn::kField}},
        {MFn::kNewtonField, {MFn::kField}},
        {MFn::kRadialField, {MFn::kField}},
        {MFn::kTurbulenceField, {MFn::kField}},
        {MFn::kUniformField, {MFn::kField}},
        {MFn::kVortexField, {MFn::kField}},
        {MFn::kVolumeAxisField, {MFn::kField}},
        {MFn::kTime, {MFn::kDependencyNode}},
        {MFn::kPluginDependNode, {MFn::kDependencyNode}},
        // A plug-in locator is both a locator shape and a plug-in node: walks
        // over plug-in dependency nodes meet the plug-in locators too.
        {MFn::kPluginLocatorNode, {MFn::kLocator, MFn::kPluginDependNode}},
        {MFn::kManipContainer, {MFn::kDependencyNode}},
        {MFn::kPluginManipContainer, {MFn::kManipContainer, MFn::kPluginDependNode}},
        {MFn::kAttribute, {MFn::kBase}},
        {MFn::kNumericAttribute, {MFn::kAttribute}},
        {MFn::kUnitAttribute, {MFn::kAttribute}},
        {MFn::kTypedAttribute, {MFn::kAttribute}},
        {MFn::kMessageAttribute, {MFn::kAttribute}},
        {MFn::kEnumAttribute, {MFn::kAttribute}},
        {MFn::kCompoundAttribute, {MFn::kAttribute}},
        {MFn::kData, {MFn::kBase}},
        {MFn::kMeshData, {MFn::kData}},
        {MFn::kStringData, {MFn::kData}},
        {MFn::kPlugin, {MFn::kBase}},
        {MFn::kSet, {MFn::kDependencyNode}},
        {MFn::kShadingEngine, {MFn::kSet}},
        {MFn::kLambert, {MFn::kDependencyNode}},
        {MFn::kAnimCurve, {MFn::kDependencyNode}},
        {MFn::kMotionPath, {MFn::kDependencyNode}},
        {MFn::kNurbsCurveData, {MFn::kData}},
        {MFn::kRigid, {MFn::kShape}},
        {MFn::kCamera, {MFn::kShape}},
        // Manipulators: handles below a manipulator container.
        {MFn::kManip3D, {MFn::kDagNode}},
        {MFn::kFreePointTriadManip, {MFn::kManip3D}},
        {MFn::kMeshPolygonComponent, {MFn::kBase}},
        {MFn::kMeshVertComponent, {MFn::kBase}},
        // History nodes known to the plug-in layer by number only.
        {423, {MFn::kDependencyNode}},
        {745, {MFn::kDependencyNode}},
        {746, {MFn::kDependencyNode}},
        {722, {MFn::kDependencyNode}},
        {723, {MFn::kDependencyNode}},
        {989, {MFn::kDependencyNode}},
        {344, {MFn::kDependencyNode}},
    };
    return table;
}

}  // namespace

bool MFn::isKindOf(int type, int base)
{
    // This test comes first, so kInvalid is a kind of itself; the next test then makes it
    // unrelated to everything else, kBase included.
    if (type == base)
        return true;
    if (type == kInvalid || base == kInvalid)
        return false;
    const auto& table = baseTable();
    const auto it = table.find(type);
    // A type without an entry counts as derived directly from kBase. kBase has no entry of its own
    // in the initial table, which is where a climb ends.
    if (it == table.end())
        return base == kBase;
    // Bases are tried depth first. For kPluginLocatorNode against kPluginDependNode, the climb
    // through kLocator reaches kBase without a match, then the second base matches. Nothing
    // remembers visited types, so the table must stay free of cycles.
    for (int b : it->second)
        if (isKindOf(b, base))
            return true;
    // A type declared with an empty base list also ends here, and is then not even a kind of
    // kBase.
    return false;
}

void MFn::setBases(int type, std::initializer_list<int> bases)
{
    // The bases are copied into a vector, as the initializer list's array does not outlive the
    // call.
    baseTable()[type] = std::vector<int>(bases);
}
