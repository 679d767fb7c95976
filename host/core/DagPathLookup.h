#pragma once

#include "host/MString.h"
#include "host/core/NodeRecord.h"

#include <memory>
#include <string>

namespace zykhost {

// DAG paths in command words: "|group1|pCube1" (from the world) and partial
// paths "group1|pCube1". Each segment is a whole node name; a name may
// itself hold '|' or any other character, so segments are matched against
// the names of the children found, never split blindly. Null when no chain
// of parent and child matches.
std::shared_ptr<NodeRecord> findNodeByDagPath(const MString& path);

// For the script lexer: the length of the longest DAG path text (full or
// partial) of a scene node that starts at `pos` in `text`, is followed by a
// boundary, and holds characters that would otherwise split a word
// (blanks, semicolons, quotes, parentheses, commas). 0 when none.
size_t longestSpecialDagPathAt(const std::string& text, size_t pos,
                               bool (*boundary)(const std::string& text, size_t end));

// Installs findNodeByDagPath as the resolver of node names in plug paths
// and command words (setNodePathResolver).
void installDagPathResolver();

} // namespace zykhost
