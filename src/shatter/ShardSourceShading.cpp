// A shard in its source's shading sets: the default set for a source in
// none, one command listing every face for a source in one set, and one
// command per face for several.
#include "host/MFnDependencyNode.h"
#include "src/shatter/ShardShading.h"

void assignSourceShading(const MString& shard, const std::vector<std::uint8_t>& setIndex, const MObjectArray& sets)
{
    const unsigned int faces = static_cast<unsigned int>(setIndex.size());
    if (sets.length() == 0) {
        runShardCommand(MString("sets -e -fe ") + kDefaultShadingGroup + " " + shard);
    } else if (sets.length() == 1) {
        MString command = "sets -e -fe " + MFnDependencyNode(sets[0]).name();
        for (unsigned int i = 0; i < faces; ++i)
            command += shardFaceEntry(shard, i);
        runShardCommand(command);
    } else {
        for (unsigned int i = 0; i < faces; ++i)
            runShardCommand("sets -e  -fe " + shadingSetNameOf(sets, setIndex[i]) + shardFaceEntry(shard, i));
    }
}
