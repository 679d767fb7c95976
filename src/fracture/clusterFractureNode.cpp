// The cluster node's attributes, compute, the pushes of its inputs into its
// stress nodes, their first and reset values, and the recolouring of its
// fragments.

#include "src/fracture/clusterFractureNode.h"

#include "host/MDataBlock.h"
#include "host/MPlugArray.h"
#include "src/bodies/BodyNodeLinks.h"
#include "src/bodies/rigidBodyNode.h"
#include "src/fracture/AttributeRows.h"
#include "src/fracture/FractureBodyNode.h"
#include "src/fracture/SceneStress.h"
#include "src/plugin/NodeAttributes.h"
#include "src/plugin/UserNode.h"
#include "src/solver/zykSolverNode.h"

#include <initializer_list>

// The host recognises the node type in saved scenes by this number, so changing it would leave
// existing cluster nodes unreadable.
const MTypeId clusterFractureNode::id(0x113A81);

// One set of attribute handles shared by all cluster nodes. They are null objects until
// initialize() fills them, so no plug can be built from them before that.
MObject clusterFractureNode::rigidBodies, clusterFractureNode::outstresses, clusterFractureNode::instresses,
    clusterFractureNode::fracture, clusterFractureNode::stressThreshold, clusterFractureNode::breakByFrame,
    clusterFractureNode::breakFrame, clusterFractureNode::breakEnergy, clusterFractureNode::selected,
    clusterFractureNode::ca_selected, clusterFractureNode::ca_stressThreshold, clusterFractureNode::ca_breakFrame,
    clusterFractureNode::ca_breakByFrame, clusterFractureNode::ca_breakEnergy;

namespace {

// Hidden trigger outputs, read from outside the plug-in.
constexpr unsigned kClusterTrigger = kAttrNotConnectable | kAttrHidden | kAttrNotStorable | kAttrNotKeyable;

// The nodes of type T fed by the node's plug, in connection order.
template <class T>
std::vector<T*> nodesFedBy(const MObject& node, const MObject& attribute)
{
    // The flags ask for destinations only, so a node that feeds the plug is not listed. Nothing
    // filters duplicates: a node connected twice appears twice.
    std::vector<T*> out;
    MPlugArray fed;
    if (!MPlug(node, attribute).connectedTo(fed, false, true))
        return out;
    for (unsigned i = 0; i < fed.length(); ++i)
        if (T* user = userNodeOf<T>(fed[i].node()))
            out.push_back(user);
    return out;
}

// The joint values a cluster gives its stress nodes: the strength, no break
// energy, no break by frame.
void giveJointValues(const std::vector<SceneStress*>& stresses, double strength)
{
    // The names must match the property table in StressProperties.cpp letter for letter, the
    // spelling "forceStrenght" included. The frame to break is left as it was, since it has no
    // effect on a joint whose break by frame is off.
    for (SceneStress* stress : stresses) {
        stress->setDoubleProperty("forceStrenght", strength);
        stress->setDoubleProperty("breakEnergy", 0.0);
        stress->setBoolProperty("breakByFrame", false);
    }
}

}  // namespace

clusterFractureNode::~clusterFractureNode()
{
    // Hands the joints back to the fracture body's threshold before the node goes. The stress
    // nodes are found through the plugs, so this changes nothing once `fracture` is disconnected.
    resetClusterStresses();
}

void* clusterFractureNode::creator()
{
    return new clusterFractureNode;
}

MStatus clusterFractureNode::initialize()
{
    using enum AttributeKind;
    // The message attributes carry no value and serve only as connection points. The ca_ triggers
    // are neither stored nor connectable, so they hold no state that a scene would need.
    const MStatus added = addAttributeSpecs({
        {&rigidBodies, "rigidBodies", "rbds", Message, 0, kAttrHidden, "creating oa_rigidBodies attribute",
         "adding oa_rigidBodies attribute"},
        {&outstresses, "outstresses", "ostr", Message, 0, kAttrHidden, "creating oa_outStresses attribute",
         "adding oa_outStresses attribute"},
        {&instresses, "instresses", "istr", Message, 0, kAttrHidden, "creating oa_inStresses attribute",
         "adding oa_inStresses attribute"},
        {&fracture, "fracture", "frac", Message, 0, 0, "creating fracture attribute", "adding fracture attribute"},
        {&stressThreshold, "stressThreshold", "sthr", Double, 50.0, kAttrNotKeyable,
         "creating stressThreshold attribute", "adding stressThreshold attribute", true, 0.0, 1000000.0},
        {&breakByFrame, "breakByFrame", "bbf", Bool, 0, kAttrNotKeyable, "creating breakByFrame attribute",
         "adding breakByFrame attribute"},
        {&breakFrame, "breakFrame", "bfr", Int, 1, kAttrShown | kAttrNotKeyable, "creating ia_breakFrame attribute",
         "adding ia_breakFrame attribute"},
        {&breakEnergy, "breakEnergy", "bre", Double, 0.0, kAttrKeyable, "creating breakEnergy attribute",
         "adding breakEnergy attribute"},
        {&selected, "selected", "sel", Bool, 0, kAttrNotKeyable | kAttrNotStorable | kAttrNotConnectable | kAttrHidden,
         "creating selected attribute", "adding selected attribute"},
        {&ca_selected, "ca_selected", "csel", Bool, 0, kClusterTrigger, "creating ca_selected attribute",
         "adding ca_selected attribute"},
        {&ca_stressThreshold, "ca_stressThreshold", "csth", Bool, 0, kClusterTrigger,
         "creating ca_stressThreshold  attribute", "adding ca_stressThreshold attribute"},
        {&ca_breakFrame, "ca_breakFrame", "cbkf", Bool, 0, kClusterTrigger, "creating ca_breakFrame attribute",
         "adding ca_breakFrame attribute"},
        {&ca_breakByFrame, "ca_breakByFrame", "cbbf", Bool, 0, kClusterTrigger, "creating ca_breakByFrame attribute",
         "adding ca_breakFByrame attribute"},
        {&ca_breakEnergy, "ca_breakEnergy", "caen", Bool, 0, kClusterTrigger, "creating ca_breakEnergy attribute",
         "adding ca_breakEnergy attribute"},
    });
    // The dependencies below name these attributes, so they are declared only after every one has
    // been added.
    if (!added)
        return added;
    // Each input dirties a trigger of its own, so a changed break frame, for instance, does not
    // push the threshold again and overwrite strengths set on single stress nodes.
    return declareAffects({
        {&stressThreshold, &ca_stressThreshold, "adding attributeAffects(ia_stressThreshold, ca_stressThreshold)"},
        {&breakFrame, &ca_breakFrame, "adding attributeAffects(ia_breakFrame, ca_breakFrame)"},
        {&breakByFrame, &ca_breakByFrame, "adding attributeAffects(ia_breakByFrame, ca_breakByFrame)"},
        {&breakEnergy, &ca_breakEnergy, "adding attributeAffects(ia_breakEnergy, ca_breakEnergy)"},
        {&selected, &ca_selected, "adding attributeAffects(ia_selected, ca_selected)"},
    });
}

MStatus clusterFractureNode::compute(const MPlug& plug, MDataBlock& block)
{
    // Rows of "read the input, push it, end the bake-cached replay".
    bool output = true;
    // The trigger plug itself is handed on, not the input's plug, because the apply methods
    // compare it with the ca_ attributes to decide what to write.
    if (plug == ca_breakByFrame) {
        applyBreakByFrame(plug, block.inputValue(breakByFrame).asBool());
        deactivateSolverBakeCache();
    } else if (plug == ca_breakFrame) {
        applyBreakFrame(plug, block.inputValue(breakFrame).asInt());
        deactivateSolverBakeCache();
    } else if (plug == ca_breakEnergy) {
        // Break energy shares the threshold's method; the plug makes it write "breakEnergy"
        // instead of "forceStrenght".
        applyStressThreshold(plug, block.inputValue(breakEnergy).asDouble());
        deactivateSolverBakeCache();
    } else if (plug == ca_stressThreshold) {
        applyStressThreshold(plug, block.inputValue(stressThreshold).asDouble());
        deactivateSolverBakeCache();
    } else if (plug == ca_selected) {
        // Nothing is pushed for the selection: the trigger just mirrors the input, whereas the
        // other triggers answer true.
        output = block.inputValue(selected).asBool();
    } else {
        return MS::kSuccess;
    }
    // Marking the trigger clean keeps a second pull from pushing the same value again; the next
    // change of its input makes it dirty.
    block.outputValue(plug).set(output);
    block.setClean(plug);
    return MS::kSuccess;
}

bool clusterFractureNode::isSelected() const
{
    return MPlug(thisMObject(), selected).asBool();
}

// --- nodes on the cluster's plugs ----------------------------------------------------------

MObject clusterFractureNode::fractureNodeObject() const
{
    return firstConnectedNode(MPlug(thisMObject(), fracture));
}

FractureBodyNode* clusterFractureNode::fractureBodyNode() const
{
    // Looked up through the connection on each call and never cached, so a reconnected or
    // dissolved cluster cannot leave a stale pointer here.
    return userNodeOf<FractureBodyNode>(fractureNodeObject());
}

std::vector<rigidBodyNode*> clusterFractureNode::memberFragments() const
{
    return nodesFedBy<rigidBodyNode>(thisMObject(), rigidBodies);
}

std::vector<SceneStress*> clusterFractureNode::innerStresses() const
{
    return nodesFedBy<SceneStress>(thisMObject(), instresses);
}

std::vector<SceneStress*> clusterFractureNode::boundaryStresses() const
{
    return nodesFedBy<SceneStress>(thisMObject(), outstresses);
}

// --- pushes ------------------------------------------------------------------------------------

namespace {

// Sets one property on every stress node of the lists, in list order;
// whether any list had a node.
template <class Set>
bool setOnEach(std::initializer_list<std::vector<SceneStress*>> lists, Set set)
{
    // Becomes true as soon as one list has a node and stays true: an empty inner list followed by
    // two boundary nodes gives true, two empty lists give false.
    bool walked = false;
    for (const std::vector<SceneStress*>& list : lists) {
        walked = walked || !list.empty();
        for (SceneStress* stress : list)
            set(*stress);
    }
    return walked;
}

}  // namespace

bool clusterFractureNode::applyBreakFrame(const MPlug& plug, int frame)
{
    bool walked = false;
    if (plug == ca_breakFrame)
        walked = setOnEach({innerStresses(), boundaryStresses()},
                           [frame](SceneStress& stress) { stress.setIntProperty("frameToBreak", frame); });
    // Recolouring comes after the push because the painting reads the joints' current values. It
    // also runs when no stress node was found.
    refreshStressColors();
    return walked;
}

bool clusterFractureNode::applyStressThreshold(const MPlug& plug, double value)
{
    // Any plug other than these two leaves the name null; then nothing is written and the call
    // only recolours.
    const char* property = plug == ca_stressThreshold ? "forceStrenght"
                           : plug == ca_breakEnergy   ? "breakEnergy"
                                                      : nullptr;
    bool walked = false;
    if (property)
        walked = setOnEach({innerStresses()},
                           [property, value](SceneStress& stress) { stress.setDoubleProperty(property, value); });
    refreshStressColors();
    return walked;
}

bool clusterFractureNode::applyBreakByFrame(const MPlug& plug, bool flag)
{
    bool walked = false;
    if (plug == ca_breakByFrame)
        walked = setOnEach({innerStresses(), boundaryStresses()},
                           [flag](SceneStress& stress) { stress.setBoolProperty("breakByFrame", flag); });
    // The switch can change colours too: in the line with the older shading, a joint not breakable
    // by force shades differently once it breaks by frame.
    refreshStressColors();
    return walked;
}

void clusterFractureNode::refreshStressColors()
{
    FractureBodyNode* owner = fractureBodyNode();
    if (!owner)
        return;
    const std::vector<rigidBodyNode*> members = memberFragments();
    // The display switch belongs to the fracture-body node, so the cluster paints nothing while
    // that node hides its stresses.
    if (members.empty() || !MPlug(owner->thisMObject(), FractureBodyNode::displayStressses).asBool())
        return;
    // Highlight 0 paints without the green tint, even for a selected fragment. Shades are measured
    // against the fracture body's threshold, not the cluster's: a joint of tolerance 50 under a
    // body threshold of 100 gets saturation 0.5, a paler blue.
    for (rigidBodyNode* fragment : members)
        owner->showStressColors(fragment->thisMObject(), 0);
}

void clusterFractureNode::initClusterStresses()
{
    if (!fractureBodyNode())
        return;
    // Starts at 0 so that a failed read gives the inner joints strength 0 rather than an undefined
    // value.
    double threshold = 0.0;
    MPlug(thisMObject(), stressThreshold).getValue(threshold);
    // With a cluster threshold of 50, boundary joints get 0 and inner joints 50. The cluster's own
    // breakEnergy and breakByFrame inputs are not read here; both properties are cleared whatever
    // those inputs hold.
    giveJointValues(boundaryStresses(), 0.0);
    giveJointValues(innerStresses(), threshold);
    refreshStressColors();
}

void clusterFractureNode::resetClusterStresses()
{
    const FractureBodyNode* owner = fractureBodyNode();
    if (!owner)
        return;
    // Taken from the fracture body, not from the cluster's attribute. With 80 on the body and 50
    // on the cluster, inner joints go from 50 to 80 and boundary joints from 0 to 80.
    const double threshold = owner->getStressThreshold();
    giveJointValues(boundaryStresses(), threshold);
    giveJointValues(innerStresses(), threshold);
    refreshStressColors();
    // A reset does not pass through compute, which otherwise ends the cached replay after a push,
    // so it has to be done here.
    deactivateSolverBakeCache();
}

void deactivateSolverBakeCache()
{
    // Only the first solver found is touched; any further solver keeps its mode.
    if (zykSolverNode* solver = userNodeOf<zykSolverNode>(zykSolverNode::findFirst()))
        solver->deactivateCachedMode();
}
