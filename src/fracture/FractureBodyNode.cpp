// The fracture-body node's attributes, construction and destruction, and
// compute: one row per trigger, pushing its parameter group into the engine
// body and the stress nodes.

#include "src/fracture/FractureBodyNode.h"

#include "engine/fracture/FractureBody.h"
#include "engine/world/EngineFacade.h"
#include "host/MDGModifier.h"
#include "host/MDataBlock.h"
#include "host/MFloatVector.h"
#include "src/fracture/AttributeRows.h"
#include "src/fracture/FractureLineTraits.h"
#include "src/plugin/NodeAttributes.h"
#include "src/plugin/UserNode.h"

#include <cmath>
#include <new>

// Turns edits of a fracture body's attributes into changes of its engine body. Each pushing
// trigger output depends on one or more inputs: an edit makes the trigger dirty, and when the host
// next pulls it, compute reads the inputs, hands them on and, in most rows, ends the solver's
// cached replay, which would otherwise go on showing motion made with the old values. creator()
// gives a node its engine body, and both the destructor and the removal callback let go of it
// through releaseFractureBody(). Scene edits are collected in a single modifier, reached through
// edits() and run by commitEdits().
const MTypeId FractureBodyNode::id(0x113A80);

// Handles shared by all nodes of this type, null until initialize() fills them. A handle whose row
// is left out of the table stays null, so no plug of the node matches it in compute.
MObject FractureBodyNode::usercommand, FractureBodyNode::rigidBodies, FractureBodyNode::clusters,
    FractureBodyNode::animBody, FractureBodyNode::stresses, FractureBodyNode::solver, FractureBodyNode::initialVelocity,
    FractureBodyNode::initialSpin, FractureBodyNode::distThreshold, FractureBodyNode::passive,
    FractureBodyNode::firstHitActive, FractureBodyNode::actFrame, FractureBodyNode::breakFrame,
    FractureBodyNode::stressThreshold, FractureBodyNode::randomThreshold, FractureBodyNode::stress2mass,
    FractureBodyNode::propStyle, FractureBodyNode::enabled, FractureBodyNode::torsion, FractureBodyNode::unbreakable,
    FractureBodyNode::secCracks, FractureBodyNode::percentSecCracks, FractureBodyNode::doTrans, FractureBodyNode::mass,
    FractureBodyNode::friction, FractureBodyNode::bounciness, FractureBodyNode::linearDamping,
    FractureBodyNode::angularDamping, FractureBodyNode::selected, FractureBodyNode::displayStressses,
    FractureBodyNode::index, FractureBodyNode::ca_index, FractureBodyNode::keysTX, FractureBodyNode::keysTY,
    FractureBodyNode::keysTZ, FractureBodyNode::keysRX, FractureBodyNode::keysRY, FractureBodyNode::keysRZ,
    FractureBodyNode::transFrame, FractureBodyNode::ca_initialVelocity, FractureBodyNode::ca_initialSpin,
    FractureBodyNode::ca_stressThreshold, FractureBodyNode::ca_randomThreshold, FractureBodyNode::ca_propStyle,
    FractureBodyNode::ca_enabled, FractureBodyNode::ca_firstHit, FractureBodyNode::ca_stress2mass,
    FractureBodyNode::ca_unbreakable, FractureBodyNode::ca_secCracks, FractureBodyNode::ca_torsion,
    FractureBodyNode::ca_mass, FractureBodyNode::ca_friction, FractureBodyNode::ca_bounciness,
    FractureBodyNode::ca_airdamping, FractureBodyNode::ca_angdamping, FractureBodyNode::affectForceFields,
    FractureBodyNode::fieldList, FractureBodyNode::ca_forceFields, FractureBodyNode::ca_selected,
    FractureBodyNode::ca_disStresses, FractureBodyNode::ca_passive;

namespace {

// Hidden trigger outputs, and hidden inputs the user never wires.
constexpr unsigned kFractureTrigger = kAttrHidden | kAttrNotStorable | kAttrNotConnectable;
// Unlike kFractureTrigger this does not bar storing, so inputs such as index and displayStressses
// can be saved with the scene, while the triggers are recomputed from their inputs.
constexpr unsigned kFractureInternal = kAttrHidden | kAttrNotConnectable;
// Start motion whose length (single precision) is at most this is not pushed
// when the body is enabled.
constexpr float kFractureStartMotionTolerance = 1e-5f;

// The tuning inputs that one line keys and the other does not.
constexpr unsigned kTuning = fractureline::kTuningKeyable ? kAttrKeyable : 0u;

// The attribute of a line that has it, or none (the row is left out).
constexpr MObject* ifPresent(bool present, MObject& attribute)
{
    // The static member exists either way; only the table row, or the dependency pair that starts
    // with this pointer, is dropped.
    return present ? &attribute : nullptr;
}

// The propStyle row passes the entry count 2 by hand, so an entry added here needs that count
// raised as well. The numbers are what compute reads as a short and pushes on, and what scenes
// hold.
const EnumField kPropagationStyles[] = {{"PROP_CONTINUOUS", 0}, {"PROP_LOCAL", 1}};

// Stays in single precision throughout, to match the tolerance it is compared with. For example
// (3e-6, 4e-6, 0) gives 5e-6, which is below 1e-5 and counts as no start motion.
float lengthOf(const float3& v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

}  // namespace

// An allocation that fails here leaves the pointer null instead of throwing; edits() then makes
// the modifier at first use. The engine body is not made here but in creator().
FractureBodyNode::FractureBodyNode() : modifier(new (std::nothrow) MDGModifier) {}

// May run after fractureBodyRemovedCallback has already released the same node, so
// releaseFractureBody() has to bear a second call.
FractureBodyNode::~FractureBodyNode()
{
    // Release also lets go of the fragments and stress nodes that still point
    // at this node, whether or not the host has broken their connections.
    releaseFractureBody();
    // Deleted only after the release, so that an edit queued during it still has a modifier to go
    // to. The pointer may be null here, which delete accepts.
    delete modifier;
    modifier = nullptr;
}

// The host calls this to make a node and owns what it returns.
void* FractureBodyNode::creator()
{
    auto* node = new FractureBodyNode;
    // The body starts without fragments or joints. Until some are added, storeStartState() finds
    // no joint bodies and records nothing.
    node->fractureBody = createFractureBody();
    return node;
}

// Run when the node type is registered, before any node exists. It works in two steps, first the
// attributes and then the dependencies between them, and returns the status of a step that fails.
MStatus FractureBodyNode::initialize()
{
    using enum AttributeKind;
    // A row holds the handle, long and short name, kind, default, flags and the two texts for its
    // create and add steps. An optional range follows: distThreshold starts at 0.05 and has the
    // range 0 to 100. propStyle passes false and two zeros in that place only to reach the enum
    // entries behind it. Scenes and scripts find attributes by these names, odd spellings
    // included, so renaming one cuts them off from it.
    const MStatus st = addAttributeSpecs({
        {&usercommand, "usercommand", "use", Bool, 0, kFractureTrigger, "creating ia_usercommand attribute",
         "adding ia_usercommand attribute"},
        {&rigidBodies, "rigidBodies", "rbds", Message, 0, kAttrHidden, "creating oa_rigidBodies attribute",
         "adding oa_rigidBodies attribute"},
        {ifPresent(fractureline::kHasClusters, clusters), "clusters", "clus", Message, 0, kAttrHidden,
         "creating oa_clusters attribute", "adding clusters attribute"},
        {&animBody, "animBody", "anim", Message, 0, kAttrHidden, "creating oa_animBody attribute",
         "adding oa_animBody attribute"},
        {&stresses, "stresses", "strs", Message, 0, kAttrHidden, "creating oa_stresses attribute",
         "adding oa_stresses attribute"},
        {&solver, "solver", "solv", Message, 0, 0, "creating solver attribute", "adding solver attribute"},
        {&initialVelocity, "initialVelocity", "inve", Point, 0, 0, "creating initialVelocity attribute",
         "adding initialVelocity attribute"},
        {&initialSpin, "initialSpin", "insp", Point, 0, 0, "creating initialSpin attribute",
         "adding initialSpin attribute"},
        {&distThreshold, "distThreshold", "dthr", Double, 0.05, kAttrHidden, "creating distThreshold attribute",
         "adding distThreshold attribute", true, 0.0, 100.0},
        {&passive, "passive", "pass", Bool, 0, 0, "creating passive attribute", "adding passive attribute"},
        {&firstHitActive, "firstHitActive", "fha", Short, 0, 0, "creating firstHitActive attribute",
         "adding firstHitActive attribute"},
        {&actFrame, "actFrame", "acf", Int, 1, 0, fractureline::kActFrameCreateStep, fractureline::kActFrameAddStep},
        {ifPresent(fractureline::kHasBreakFrame, breakFrame), "breakFrame", "bfr", Int, 1, 0,
         "creating ia_breakableFrame attribute", "adding ia_breakableFrame attribute"},
        {&stressThreshold, "stressThreshold", "sthr", Double, 50, kTuning, "creating stressThreshold attribute",
         "adding stressThreshold attribute", true, 0.0, 1000000.0},
        {&randomThreshold, "randomThreshold", "rthr", Int, 40, kTuning, "creating randomThreshold attribute",
         "adding randomThreshold attribute", true, 0.0, 100.0},
        {&stress2mass, "stress2mass", "st2m", Bool, 1, 0, "creating stress2mass attribute",
         "adding stress2mass attribute"},
        {&propStyle, "propStyle", "pst", Enum, 0, kAttrStorable | kTuning, "creating propStyle attribute",
         "adding ia_propStyle attribute", false, 0.0, 0.0, kPropagationStyles, 2},
        {&enabled, "enabled", "enb", Bool, 1, 0, "creating enabled attribute", "adding enabled attribute"},
        {&torsion, "torsion", "tor", Bool, 1, 0, "creating torsion attribute", "adding torsion attribute"},
        {ifPresent(fractureline::kHasUnbreakable, unbreakable), "unbreakable", "unb", Bool, 0, 0,
         "creating unbreakable attribute", "adding unbreakable attribute"},
        {&secCracks, "secCracks", "scrk", Bool, 1, 0, "creating secCracks attribute", "adding secCracks attribute"},
        {&percentSecCracks, "percentSecCracks", "pscr", Int, 5, kTuning, "creating percentSecCracks attribute",
         "adding percentSecCracks attribute", true, 0.0, 100.0},
        {&doTrans, "doTrans", "dot", Bool, 0, 0, "creating doTrans attribute", "adding doTrans attribute"},
        {&mass, "mass", "ma", Double, 1, 0, "creating mass attribute", "adding mass attribute"},
        {&friction, "friction", "fc", Double, 0.7, 0, "creating friction attribute", "adding friction attribute", true,
         0.0, 1.0},
        {&bounciness, "bounciness", "bcn", Double, 0.3, kTuning, "creating bounciness attribute",
         "adding bounciness attribute", true, 0.0, 1.0},
        {&linearDamping, "linearDamping", "lid", Double, 0.01, kTuning, "creating linearDamping attribute",
         "adding linearDamping attribute", true, 0.0, 1.0},
        {&angularDamping, "angularDamping", "and", Double, 0.01, kTuning, "creating angularDamping attribute",
         "adding angularDamping attribute", true, 0.0, 1.0},
        {&selected, "selected", "sel", Bool, 0, kFractureTrigger, "creating selected attribute",
         "adding selected attribute"},
        {&displayStressses, "displayStressses", "dst", Bool, 0, kFractureInternal, "creating displayStresses attribute",
         "adding displayStresses attribute"},
        {&index, "index", "idx", Int, -1, kFractureInternal, "creating ia_index attribute",
         "adding ia_index attribute"},
        {&ca_index, "ca_index", "cidx", Bool, 0, kFractureTrigger, "creating ca_index attribute",
         "adding ca_index attribute"},
        {&keysTX, "keysTX", "ktx", Double, 0, kAttrHidden, "creating ktx attribute", "adding ktx attribute"},
        {&keysTY, "keysTY", "kty", Double, 0, kAttrHidden, "creating kty attribute", "adding kty attribute"},
        {&keysTZ, "keysTZ", "ktz", Double, 0, kAttrHidden, "creating ktz attribute", "adding ktz attribute"},
        {&keysRX, "keysRX", "krx", Angle, 0, kAttrHidden, "creating krx attribute", "adding krx attribute"},
        {&keysRY, "keysRY", "kry", Angle, 0, kAttrHidden, "creating kry attribute", "adding kry attribute"},
        {&keysRZ, "keysRZ", "krz", Angle, 0, kAttrHidden, "creating krz attribute", "adding krz attribute"},
        {&transFrame, "transFrame", "tfr", Int, 0, kFractureInternal, "creating transFrame attribute",
         "adding transFrame attribute"},
        {&ca_initialVelocity, "ca_initialVelocity", "caiv", Bool, 0, kFractureTrigger,
         "creating ca_initialVelocity attribute", "adding ca_initialVelocity attribute"},
        {&ca_initialSpin, "ca_initialSpin", "caiw", Bool, 0, kFractureTrigger, "creating ca_initialSpin attribute",
         "adding ca_initialSpin attribute"},
        {&ca_stressThreshold, "ca_stressThreshold", "cast", Bool, 0, kFractureTrigger,
         "creating ca_stressThreshold attribute", "adding ca_stressThreshold attribute"},
        {&ca_randomThreshold, "ca_randomThreshold", "cart", Bool, 0, kFractureTrigger,
         "creating ca_randomThreshold attribute", "adding ca_randomThreshold attribute"},
        {&ca_propStyle, "ca_propStyle", "caps", Bool, 0, kFractureTrigger, "creating ca_propStyle attribute",
         "adding ca_propStyle attribute"},
        {&ca_enabled, "ca_enabled", "cebl", Bool, 0, kFractureTrigger, "creating ca_enabled attribute",
         "adding ca_enabled attribute"},
        {&ca_firstHit, "ca_firstHit", "cafh", Bool, 0, kFractureTrigger, "creating ca_firstHit attribute",
         "adding ca_firstHit attribute"},
        {&ca_stress2mass, "ca_stress2mass", "cas2", Bool, 0, kFractureTrigger, "creating ca_stress2mass attribute",
         "adding ca_stress2mass attribute"},
        {ifPresent(fractureline::kHasUnbreakable, ca_unbreakable), "ca_unbreakable", "cunb", Bool, 0, kFractureTrigger,
         "creating ca_unbreakable attribute", "adding ca_unbreakable attribute"},
        {&ca_secCracks, "ca_secCracks", "cscr", Bool, 0, kFractureTrigger, "creating ca_secCracks attribute",
         "adding ca_secCracks attribute"},
        {&ca_torsion, "ca_torsion", "ctor", Bool, 0, kFractureTrigger, "creating ca_torsion attribute",
         "adding ca_torsion attribute"},
        {&ca_mass, "ca_mass", "cmss", Bool, 0, kFractureTrigger, "creating ca_mass attribute",
         "adding ca_mass attribute"},
        {&ca_friction, "ca_friction", "cfr", Bool, 0, kFractureTrigger, "creating ca_friction attribute",
         "adding ca_friction attribute"},
        {&ca_bounciness, "ca_bounciness", "cbn", Bool, 0, kFractureTrigger, "creating ca_bounciness attribute",
         "adding ca_bounciness attribute"},
        {&ca_airdamping, "ca_airdamping", "cad", Bool, 0, kFractureTrigger, "creating ca_airdamping attribute",
         "adding ca_airdamping attribute"},
        {&ca_angdamping, "ca_angdamping", "cgd", Bool, 0, kFractureTrigger, "creating ca_angdamping attribute",
         "adding ca_angdamping attribute"},
        {&affectForceFields, "affectForceFields", "aff", Bool, 0, 0, "creating ia_forceField attribute",
         "adding ia_forceFields attribute"},
        {&fieldList, "fieldList", "ffl", MessageArray, 0, 0, "creating fieldList attribute",
         "adding fieldList attribute"},
        {&ca_forceFields, "ca_forceFields", "caff", Bool, 0, kFractureTrigger, "creating ca_forceFields attribute",
         "adding ca_forceFields attribute"},
        {&ca_selected, "ca_selected", "csel", Bool, 0, kFractureTrigger, "creating ca_selected attribute",
         "adding ca_selected attribute"},
        {&ca_disStresses, "ca_disStresses", "cdst", Bool, 0, kFractureTrigger, "creating ca_disStresses attribute",
         "adding ca_disStresses attribute"},
        {&ca_passive, "ca_passive", "cpas", Bool, 0, kFractureTrigger, "creating ca_passive attribute",
         "adding ca_passive attribute"},
    });
    // The pairs below refer to the handles just filled, so they cannot be declared when a row
    // failed.
    if (!st)
        return st;
    // Each pair makes the trigger dirty when its input changes. secCracks and percentSecCracks
    // share one trigger, since compute pushes both together. Some rows of compute also read inputs
    // that have no pair with their trigger: ca_enabled reads initialVelocity and initialSpin, and
    // ca_stressThreshold reads randomThreshold. Editing those inputs alone does not run these rows
    // again; they are just taken at their current value when the row runs.
    return declarePresentAffects({
        {&initialVelocity, &ca_initialVelocity, "adding attributeAffects(ia_initialVelocity, ca_initialVelocity)"},
        {&initialSpin, &ca_initialSpin, "adding attributeAffects(ia_initialSpin, ca_initialSpin)"},
        {&stressThreshold, &ca_stressThreshold, "adding attributeAffects(ia_stressThreshold, ca_stressThreshold)"},
        {&randomThreshold, &ca_randomThreshold, "adding attributeAffects(ia_randomThreshold, ca_randomThreshold)"},
        {&propStyle, &ca_propStyle, "adding attributeAffects(ia_propStyle, ca_propStyle)"},
        {&enabled, &ca_enabled, "adding attributeAffects(ia_enabled, ca_enabled)"},
        {&firstHitActive, &ca_firstHit, "adding attributeAffects(ia_firstHit, ca_firstHit)"},
        {&stress2mass, &ca_stress2mass, "adding attributeAffects(ia_stress2mass, ca_stress2mass)"},
        {ifPresent(fractureline::kHasUnbreakable, unbreakable), &ca_unbreakable,
         "adding attributeAffects(ia_unbreakable, ca_unbreakable)"},
        {&secCracks, &ca_secCracks, "adding attributeAffects(ia_secCracks, ca_secCracks)"},
        {&percentSecCracks, &ca_secCracks, "adding attributeAffects(ia_secCracks, ca_secCracks)"},
        {&passive, &ca_passive, "adding attributeAffects(ia_passive, ca_passive)"},
        {&torsion, &ca_torsion, "adding attributeAffects(ia_torsion, ca_torsion)"},
        {&selected, &ca_selected, "adding attributeAffects(ia_selected, ca_selected)"},
        {&index, &ca_index, "adding attributeAffects(ia_index, ca_index)"},
        {&displayStressses, &ca_disStresses, "adding attributeAffects(ia_disStresses, ca_disStresses)"},
        {&mass, &ca_mass, "adding attributeAffects(ia_mass, ca_mass)"},
        {&friction, &ca_friction, "adding attributeAffects(ia_friction, ca_friction)"},
        {&bounciness, &ca_bounciness, "adding attributeAffects(ia_bounciness, ca_bounciness)"},
        {&linearDamping, &ca_airdamping, "adding attributeAffects(ia_airdamping, ca_airdamping)"},
        {&angularDamping, &ca_angdamping, "adding attributeAffects(ia_angdamping, ca_angdamping)"},
        {&affectForceFields, &ca_forceFields, "adding attributeAffects(ia_forceFields, ca_forceFields)"},
    });
}

// Handles one plug per call. The plug passed to the apply methods tells them which parameter is
// meant, so a row can also push another trigger's parameter by naming that trigger, and
// takeOverBodies() can use the same methods outside compute. A row reports success once it has
// pushed; the apply methods' outcome is not looked at.
MStatus FractureBodyNode::compute(const MPlug& plug, MDataBlock& block)
{
    const MObject self = thisMObject();
    // Names another trigger of this same node, to run its push directly without pulling that
    // trigger through the host.
    const auto trigger = [&self](const MObject& attribute) { return MPlug(self, attribute); };
    const auto pullVector = [&block](const MObject& attribute, float(&v)[3]) {
        // Reading through the block first brings the input up to date, including whatever is
        // connected to it.
        const float3& in = block.inputValue(attribute).asFloat3();
        for (int i = 0; i < 3; ++i)
            v[i] = in[i];
    };
    // Rows of "pull, push, end the bake-cached replay, set, clean".
    const auto finish = [&]() {
        // The value true only says that the push has run. Marking the plug clean keeps the host
        // from computing it again until an input changes.
        block.outputValue(plug).set(true);
        block.setClean(plug);
        return MStatus(MS::kSuccess);
    };

    // A message attribute carries no value, so there is nothing to work out; it is only marked
    // clean.
    if (plug == solver) {
        block.setClean(plug);
        return MS::kSuccess;
    }
    // One row for both vectors, with the plug telling applyInitialMotion which one it gets. No
    // length is tested here, unlike under ca_enabled, so setting a vector back to zero is passed
    // on too.
    if (plug == ca_initialVelocity || plug == ca_initialSpin) {
        float v[3];
        pullVector(plug == ca_initialVelocity ? initialVelocity : initialSpin, v);
        applyInitialMotion(plug, v);
        // Runs after the push, and whether or not usercommand is set: a start motion edit always
        // makes the cached frames out of date.
        deactivateSolverCache();
        return finish();
    }
    // With stress2mass on, its pass is repeated after the random one so that it is the last to be
    // applied. Nothing is pushed when it is off; switching it off is the business of
    // ca_stress2mass.
    if (plug == ca_randomThreshold) {
        applyIntParam(plug, block.inputValue(randomThreshold).asInt());
        if (block.inputValue(stress2mass).asBool())
            applyBoolParam(trigger(ca_stress2mass), 1);
        // Threshold changes end the replay only when usercommand is set. Changes made by code,
        // such as the threshold takeOverBodies() writes, leave it running unless that flag is on.
        endUserCommand(block);
        return finish();
    }
    // Three passes in a fixed order: threshold, random spread, mass. With stressThreshold 80,
    // randomThreshold 40 and stress2mass on, it pushes 80 for ca_stressThreshold, 40 for
    // ca_randomThreshold and then 1 for ca_stress2mass. A new pass has to keep the mass pass last.
    if (plug == ca_stressThreshold) {
        applyDoubleParam(plug, block.inputValue(stressThreshold).asDouble());
        block.outputValue(ca_stressThreshold).set(true);
        // A new threshold is followed by the random-threshold pass, so the
        // tree-group rule is the one in force afterwards.
        applyIntParam(trigger(ca_randomThreshold), block.inputValue(randomThreshold).asInt());
        if (block.inputValue(stress2mass).asBool())
            applyBoolParam(trigger(ca_stress2mass), 1);
        endUserCommand(block);
        // The random pass has run above, so its trigger gets its value here too, but only the plug
        // that was asked for is marked clean.
        block.outputValue(ca_randomThreshold).set(true);
        block.setClean(plug);
        return MS::kSuccess;
    }
    // Pushes the enabled state first and then the start motion, whichever value enabled has.
    if (plug == ca_enabled) {
        applyBoolParam(plug, block.inputValue(enabled).asBool());
        const float3& v = block.inputValue(initialVelocity).asFloat3();
        // A vector within the tolerance is skipped rather than pushed as zero, so the body keeps
        // the velocity it has. (0, 0.5, 0) is pushed, (0, 0, 0) is not. The call goes straight to
        // the engine body, hence the null test.
        if (lengthOf(v) > kFractureStartMotionTolerance && fractureBody)
            fractureBody->setVelocity(Mgc::MgcVector3(v[0], v[1], v[2]));
        // Tested apart from the velocity, so a body can be given a spin without a velocity and the
        // other way round.
        const float3& w = block.inputValue(initialSpin).asFloat3();
        if (lengthOf(w) > kFractureStartMotionTolerance && fractureBody)
            fractureBody->setAngularVelocity(Mgc::MgcVector3(w[0], w[1], w[2]));
        deactivateSolverCache();
        return finish();
    }
    // Four on/off parameters that differ only in their input. Where the unbreakable attribute is
    // left out, its trigger handle is null and the first comparison does not match.
    if (plug == ca_unbreakable || plug == ca_torsion || plug == ca_passive || plug == ca_stress2mass) {
        // The last arm is the fallback: a trigger added to the condition above without an arm of
        // its own would silently read stress2mass.
        const MObject& input = plug == ca_unbreakable ? unbreakable
                               : plug == ca_torsion   ? torsion
                               : plug == ca_passive   ? passive
                                                      : stress2mass;
        applyBoolParam(plug, block.inputValue(input).asBool());
        deactivateSolverCache();
        return finish();
    }
    // Pushes twice under the same plug: the bool call carries the on/off state and the int call
    // the percentage. With the defaults that is true and then 5. Both inputs lead here, so an edit
    // of either one sends both.
    if (plug == ca_secCracks) {
        applyBoolParam(plug, block.inputValue(secCracks).asBool());
        applyIntParam(plug, block.inputValue(percentSecCracks).asInt());
        deactivateSolverCache();
        return finish();
    }
    if (plug == ca_firstHit) {
        // Read as a short because the attribute is created as one; it widens to int without loss.
        applyIntParam(plug, block.inputValue(firstHitActive).asShort());
        deactivateSolverCache();
        return finish();
    }
    if (plug == ca_forceFields) {
        // Only the node's own flag changes here; nothing is pushed to the engine body in this row.
        affectForceFieldsOn = block.inputValue(affectForceFields).asBool();
        deactivateSolverCache();
        return finish();
    }
    // takeOverBodies() writes the engine body's mass into the mass attribute, so the value pushed
    // here may be one that came from the body itself.
    if (plug == ca_mass) {
        applyDoubleParam(plug, block.inputValue(mass).asDouble());
        // Decided at compile time. Where it applies, the percentage is pushed again after the new
        // mass, though secCracks itself is not, and ca_secCracks keeps its own dirty state.
        if constexpr (fractureline::kMassReappliesSecondaryCracks)
            applyIntParam(trigger(ca_secCracks), block.inputValue(percentSecCracks).asInt());
        deactivateSolverCache();
        return finish();
    }
    if (plug == ca_friction || plug == ca_bounciness || plug == ca_airdamping || plug == ca_angdamping) {
        // The input and trigger names differ for damping: linearDamping goes with ca_airdamping.
        // As above, the last arm is the fallback, so a fifth trigger needs its own arm.
        const MObject& input = plug == ca_friction     ? friction
                               : plug == ca_bounciness ? bounciness
                               : plug == ca_airdamping ? linearDamping
                                                       : angularDamping;
        applyDoubleParam(plug, block.inputValue(input).asDouble());
        deactivateSolverCache();
        return finish();
    }
    // The output carries the selection state itself instead of a plain true. Selecting a body does
    // not alter its motion, so the cached replay is left running.
    if (plug == ca_selected) {
        const bool isSelected = block.inputValue(selected).asBool();
        applyBoolParam(plug, isSelected);
        block.outputValue(plug).set(isSelected);
        block.setClean(plug);
        return MS::kSuccess;
    }
    // Passes the input through to the output and pushes nothing; code that pulls the trigger gets
    // the display state as its value.
    if (plug == ca_disStresses) {
        block.outputValue(plug).set(block.inputValue(displayStressses).asBool());
        block.setClean(plug);
        return MS::kSuccess;
    }
    if (plug == ca_propStyle) {
        // The enum value is read as a short, 0 or 1 as listed in kPropagationStyles. As with the
        // thresholds, the replay ends only for a user command.
        applyIntParam(plug, block.inputValue(propStyle).asShort());
        endUserCommand(block);
        return finish();
    }
    if (plug == ca_index) {
        const int value = block.inputValue(index).asInt();
        // The engine's index is unsigned, so the attribute's default of -1 arrives there as
        // 4294967295.
        if (fractureBody)
            fractureBody->info.setIndex(static_cast<uint32_t>(value));
        block.outputValue(plug).set(true);
        return MS::kSuccess;
    }
    // Tells the host that this plug is not computed here, so that it falls back to its own
    // handling.
    return MS::kUnknownParameter;
}

// Uses up a one-shot mark: when usercommand is set, the replay ends and the mark is cleared. If a
// user command changes both stressThreshold and propStyle, the row computed first ends the replay
// and the second finds the mark gone, which does no harm as the replay has already stopped.
// Callers run it after their pushes.
void FractureBodyNode::endUserCommand(MDataBlock& block)
{
    if (!block.inputValue(usercommand).asBool())
        return;
    deactivateSolverCache();
    // Written through the data block because setting a plug from inside compute would make the
    // graph dirty while it is being evaluated.
    block.outputValue(usercommand).set(false);
}

// Don't keep the returned reference across commitEdits(): a failed commit deletes this modifier
// and makes another. Call edits() again for each edit, as the detach and connect methods do.
MDGModifier& FractureBodyNode::edits()
{
    // Reached when the constructor's allocation failed. This one throws on failure, since a
    // reference has to be returned.
    if (!modifier)
        modifier = new MDGModifier;
    return *modifier;
}

// Runs the queued edits. A failure is not reported, so callers carry on as if the edit had been
// made; this is why detachRigidBody() limits its passes over the stress nodes instead of looping
// until none is found.
void FractureBodyNode::commitEdits()
{
    if (edits().doIt())
        return;
    // The modifier would try the failed edit first at every later run and
    // stop there. Nodes it deleted are destroyed with it.
    delete modifier;
    // Edits queued behind the failed one are lost with the old modifier, so commit after each
    // small group of edits rather than saving up unrelated ones.
    modifier = new MDGModifier;
}

// Releases the engine body as soon as the node leaves the scene. The host can keep a deleted node
// in memory for undo, so waiting for the destructor could leave fragments and stress nodes tied to
// a node that is no longer there.
void fractureBodyRemovedCallback(MObject& node, void*)
{
    // The lookup gives null for a node of another type, which is then ignored.
    if (FractureBodyNode* fracture = userNodeOf<FractureBodyNode>(node))
        fracture->releaseFractureBody();
}
