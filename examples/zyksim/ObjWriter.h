#pragma once
// The bodies of a frame as a Wavefront OBJ file: one object ("o" line, the
// body's name) per body with a collision mesh, its vertices placed at the
// body's current pose, and one polygon per mesh face. Vertex numbers count
// from 1 across the whole file, as OBJ requires; faces keep the mesh's
// winding (counter-clockwise about the outward normal for the box bodies).

#include <ostream>
#include <string>
#include <vector>

class HardBody;

// Writes the bodies; bodies without a mesh are skipped. Returns the number
// of objects written.
int writeObj(std::ostream& out, const std::vector<HardBody*>& bodies);

// Writes the file; false, with a message in `error`, when it cannot be
// written.
bool writeObjFile(const std::string& path, const std::vector<HardBody*>& bodies, std::string& error);
