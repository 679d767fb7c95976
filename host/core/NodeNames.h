#pragma once

#include "host/MStatus.h"
#include "host/MString.h"

#include <string>

namespace zykhost {

// The rules of node names. A name is one or more parts separated by ':'
// (namespaces); each part starts with a letter or '_' and holds only
// letters, digits and '_'. So a name is always one word of the command
// language: a command composed as "delete " + name can never run anything
// else, and '|' stays free for DAG paths and '.' for plugs.
bool isValidNodeName(const std::string& name);
// Success, or a failure that names the refused name and says why.
MStatus checkNodeName(const MString& name);
// A valid name made from outside text (OBJ object names): every other
// character becomes '_', and a part starting with a digit gets a leading
// '_'; empty text gives `fallback`.
std::string legalNodeName(const std::string& text, const std::string& fallback);

}  // namespace zykhost
