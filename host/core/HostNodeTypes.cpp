/*
 * Registers the host's node types and gives node initializers and scene code the helpers they
 * share. Types go from the catalog through addHostType into the registry of HostScene, and nodes
 * are then created from them by name. The mark functions write to whichever type the registry
 * reports as being initialised, so they belong inside an initialize function. What
 * markWorldDependent collects there is later read by dirtyWorldBelow, which walks the DAG and
 * dirties those attributes on each live node it reaches.
 */
#include "host/core/HostNodeTypes.h"

#include "host/MFnNumericAttribute.h"
#include "host/MPlug.h"
#include "host/MProgressWindow.h"
#include "host/MTimer.h"
#include "host/core/CameraNode.h"
#include "host/core/HostNodeCatalog.h"
#include "host/core/HostScene.h"
#include "host/core/PlaybackOutputs.h"

namespace zykhost {

MStatus addHostType(const char* name, unsigned int id, MFn::Type apiType, MCreatorFunction creator,
                    MInitializeFunction initialize)
{
    auto type = std::make_shared<NodeType>();
    type->name = name;
    type->id = MTypeId(id);
    type->kind = 0;
    type->creator = creator;
    type->initialize = initialize;
    type->apiType = apiType;
    type->owner = nullptr;
    return HostScene::instance().types().add(type);
}

// Called from HostScene::instance() on its first use, before createDefaultNodes, which needs these
// types. Registration results are dropped, so a row that fails to register is not reported here.
void registerHostNodeTypes()
{
    for (const HostNodeEntry& e : hostNodeCatalog())
        (void)addHostType(e.name, e.id, e.apiType, e.creator, e.initialize);
    // Cameras are known from the start, so a saved scene holding one opens.
    (void)registerCameraType();
}

std::shared_ptr<NodeRecord> firstNodeOfType(const MString& typeName)
{
    // Nodes that are no longer live can still be in the graph's list, so they are skipped. With
    // several matches the first in graph order is returned.
    for (const auto& n : HostScene::instance().graph().nodes())
        if (n->isLive() && n->type && n->type->name == typeName)
            return n;
    return nullptr;
}

namespace {

// "polySurface3" -> "polySurfaceShape3": "Shape" goes before the trailing number.
MString shapeNameFor(const MString& transformName)
{
    std::string s = transformName.str();
    size_t digits = s.size();
    // Steps back over trailing digits: "polySurface3" has 12 characters and stops at 11, splitting
    // into "polySurface" and "3". A name without a trailing number just gets "Shape" at its end,
    // and an all-digit name such as "12" gives "Shape12".
    while (digits > 0 && s[digits - 1] >= '0' && s[digits - 1] <= '9')
        --digits;
    return MString(s.substr(0, digits) + "Shape" + s.substr(digits));
}

}  // namespace

std::shared_ptr<NodeRecord> createHostNode(const MString& typeName, const MString& name,
                                           const std::shared_ptr<NodeRecord>& parent, MStatus* status)
{
    auto& scene = HostScene::instance();
    auto type = scene.types().find(typeName);
    if (!type) {
        setStatus(status, MStatus(MS::kNotFound, "unknown node type " + typeName));
        return nullptr;
    }
    // A shape given no parent gets a transform of its own, and the caller's name goes to that
    // transform. With type "mesh" and an empty name the transform is asked for as "mesh1".
    if (!parent && MFn::isKindOf(type->apiType, MFn::kShape)) {
        auto xf = scene.graph().createNode(scene.types().find(MString("transform")),
                                           name.isEmpty() ? typeName + "1" : name, nullptr, status);
        if (!xf)
            return nullptr;
        // Built from the name the transform really has, not the one asked for, so the two still
        // match if the graph changed it.
        return scene.graph().createNode(type, shapeNameFor(xf->name), xf, status);
    }
    return scene.graph().createNode(type, name, parent, status);
}

// Looks for each node by name before making it, so a repeated call adds no duplicates.
void createDefaultNodes()
{
    auto& g = HostScene::instance().graph();
    auto& types = HostScene::instance().types();
    if (!g.findNode("time1"))
        g.createNode(types.find(MString("time")), "time1", nullptr, nullptr);
    auto lambert = g.findNode("lambert1");
    if (!lambert)
        lambert = g.createNode(types.find(MString("lambert")), "lambert1", nullptr, nullptr);
    auto sg = g.findNode("initialShadingGroup");
    if (!sg)
        sg = g.createNode(types.find(MString("shadingEngine")), "initialShadingGroup", nullptr, nullptr);
    if (lambert && sg) {
        const AttributeDef* out = lambert->findAttribute("outColor");
        const AttributeDef* in = sg->findAttribute("surfaceShader");
        // Connects the default material only while surfaceShader has no connection, so a shader
        // already assigned there is kept.
        if (out && in && g.connectionsOf(*sg, PlugKey{in, {}}, true, false).empty())
            g.connect(lambert, PlugKey{out, {}}, sg, PlugKey{in, {}});
    }
}

MObject makeDouble3(const MString& longName, const MString& shortName, const char* const childLong[3],
                    const char* const childShort[3], double dx, double dy, double dz)
{
    MFnNumericAttribute n;
    MObject obj = n.create(longName, shortName, MFnNumericData::k3Double, 0.0);
    n.setDefault(dx, dy, dz);
    n.setKeyable(true);
    // The children made by create are renamed here. The bound on the child count keeps the loop
    // inside the vector if there are fewer than three.
    if (auto attrSpec = obj.as<AttributeDef>())
        for (int i = 0; i < 3 && i < static_cast<int>(attrSpec->children.size()); ++i) {
            attrSpec->children[i]->longName = childLong[i];
            attrSpec->children[i]->shortName = childShort[i];
            attrSpec->children[i]->keyable = true;
        }
    return obj;
}

void markComputed(const MObject& attr)
{
    // The set holds raw attribute pointers, so the attribute must outlive its entry in the type.
    // With no type being initialised, or an object that holds no attribute, the call does nothing.
    NodeType* t = HostScene::instance().types().initializing();
    if (auto a = attr.as<AttributeDef>(); t && a)
        t->computed.insert(a.get());
}

void markPlacementInput(const MObject& attr)
{
    NodeType* t = HostScene::instance().types().initializing();
    if (auto a = attr.as<AttributeDef>(); t && a)
        t->placementInputs.insert(a.get());
}

void markWorldDependent(const MObject& attr)
{
    NodeType* t = HostScene::instance().types().initializing();
    if (auto a = attr.as<AttributeDef>(); t && a) {
        // Entered in both sets: dirtyWorldBelow finds the attribute through worldDependents, and
        // computed makes its reads run compute.
        t->worldDependents.insert(a.get());
        t->computed.insert(a.get());
    }
}

void dirtyWorldBelow(NodeRecord& node, bool includeSelf)
{
    auto& g = HostScene::instance().graph();
    std::vector<std::shared_ptr<NodeRecord>> pending;
    if (includeSelf)
        pending.push_back(node.shared_from_this());
    else
        for (const auto& w : node.dagChildren)
            if (auto c = w.lock())
                pending.push_back(c);
    // A node can be reached through more than one parent; the set has it handled once. A node that
    // is not live ends the walk down that path.
    std::set<const NodeRecord*> seen;
    while (!pending.empty()) {
        auto d = pending.back();
        pending.pop_back();
        if (!d->isLive() || !seen.insert(d.get()).second)
            continue;
        if (d->type)
            for (const AttributeDef* a : d->type->worldDependents) {
                d->markDirty(a);
                g.propagateDirty(*d, PlugKey{a, {}});
            }
        for (const auto& w : d->dagChildren)
            if (auto c = w.lock())
                pending.push_back(c);
    }
}

}  // namespace zykhost

namespace zykhost {
void resetHostExtras()
{
    MProgressWindow::resetForTests();
    MTimer::setClock(nullptr);
    PlaybackOutputs::instance().clear();
}
}  // namespace zykhost
