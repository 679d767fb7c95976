#pragma once
// A fragment's node and parameter plugs stay locked while it belongs to a
// fracture body or a cluster; edits of the fragment go through here.

#include "host/MFnDependencyNode.h"
#include "src/bodies/rigidBodyNode.h"

// Unlocks the fragment (parameters, then the node), runs the edit, locks it
// again.
template <class Edit>
void editLockedFragment(rigidBodyNode& fragment, Edit edit)
{
    MFnDependencyNode fn(fragment.thisMObject());
    fragment.setParamsLocked(false);
    fn.setLocked(false);
    edit();
    fragment.setParamsLocked(true);
    fn.setLocked(true);
}
