#pragma once
// The plane cutter: cuts one mesh by one plane and keeps the side the plane
// normal points to. A cut runs in stages on a working copy of the mesh held
// inside the Clipper:
//   classifyVertices  signed distances of the vertices to the plane
//   reset             faces below dropped, crossing faces enter the edge table
//   markRemoved       edges below removed, crossing edges split on the plane
//   splitAtPlane      crossing faces re-formed, chords along the plane recorded
//   buildCaps         (flag 8) chords chained into loops and capped
//   emitResult        the kept working state written back into the mesh
//
// Working coordinates: every position inside the Clipper is a world position
// multiplied by workingScale, chosen at load so that the absolute tolerances
// (1e-5) act on a mesh of a standard size. The caller scales the plane point
// the same way and scales the result back.
//
// Every working array grows on demand: the capacities chosen at load are the
// usual worst case (two split points and four UVs per source face, three
// chords per face), but strongly non-convex faces can need more.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <vector>

#include "geometry/cutting/CapLoop.h"
#include "geometry/cutting/CapSection.h"
#include "geometry/cutting/SourceScale.h"
#include "geometry/math/MgcVector3.h"
#include "geometry/mesh/FaceAdjacency.h"
#include "geometry/mesh/OpenEdgeTable.h"
#include "geometry/mesh/PinchedVertices.h"
#include "geometry/mesh/ZYK_DFmesh.h"

class BVDFmesh;
class BVmesh;
class ZYKmesh;

// Results of Clipper::clip.
inline constexpr int kClipKeptWhole = 1;  // no vertex 1e-5 or more below the plane; mesh untouched
inline constexpr int kClipCut = 0;        // the mesh was rewritten in working coordinates
inline constexpr int kClipRemoved = -1;   // no vertex 1e-5 or more above the plane; mesh untouched
// The Clipper is not loaded from this mesh (never loaded, loaded from another
// mesh, or already spent by an earlier cut); the mesh is untouched.
inline constexpr int kClipRefused = -2;

// Clip flag: chain the chords into loops and close the cut with cap faces.
inline constexpr int kClipFlagCaps = 8;

// Signed distances within this of the plane count as on the plane; also the
// squared distance within which two split points are one vertex.
inline constexpr double kClipTolerance = 1e-5;

// face1 of a chord (an edge with only the face it was made for).
inline constexpr std::uint32_t kNoFace = 0xFFFFFFFFu;

// The two ends of a chord as found on a face's chain, with where each end's
// UV indices live: the edge it was found on and the UV slot of that edge
// (0 uvAt0[0], 1 uvAt0[1], 2 uvAt1[0], 3 uvAt1[1]).
// A point of a chord: its vertex and where its UVs are found, either on an
// edge of the face's chain (edge and UV slot, as in ChordEnds) or at a
// corner of the face (corner index; kNoCorner for a chain end).
inline constexpr std::uint32_t kNoCorner = 0xFFFFFFFFu;
struct ChordPoint {
    std::uint32_t vertex;
    std::uint32_t edge;
    std::uint8_t slot;
    std::uint32_t corner;
};

struct ChordEnds {
    std::uint32_t p = 0;
    std::uint32_t q = 0;
    std::uint32_t edgeP = 0;
    std::uint32_t edgeQ = 0;
    std::uint8_t slotP = 0;
    std::uint8_t slotQ = 0;
};

class Clipper {
public:
    // Every count 0, every array empty, workingScale 1, no diagonals.
    Clipper();
    virtual ~Clipper();
    Clipper(const Clipper&) = delete;
    Clipper& operator=(const Clipper&) = delete;

    // Back to the state of a new Clipper, the working arrays keeping their
    // room for the next load (a Clipper used for cut after cut allocates
    // only when a mesh needs more room than any before it).
    void recycle();

    // Loads the owner's held mesh: working scale from an oriented box fitted
    // to the world vertices, scaled world positions, UVs, working faces with
    // their world normals. Marks the owner's edge records and the mesh's faces
    // alive. A null owner (or one without a mesh) does nothing.
    void initFromMesh(BVDFmesh* owner);
    void initFromMesh(BVmesh* owner);
    // The same load for a cut that will follow at once, as the cut driver
    // makes: the working faces are taken from the mesh only when the cut
    // rewrites it, the face arrays then moving from the mesh into the working
    // state where that is the same as copying them (the mesh's face array is
    // replaced by the cut's result anyway).
    void initFromMeshForCut(BVDFmesh* owner);
    // The load for a cut that follows at once of a mesh whose faces are held
    // apart: `faceSource` (only read) lends its faces, world face normals,
    // world vertices and UVs (of the sets the owner's mesh declares), the
    // owner's mesh everything else; its vertices and UV count must match the
    // owner's and its face records stay as they are. The owner's mesh holds
    // no faces of its own (and need hold no vertex or UV arrays) and
    // receives the cut's result: the same as cutting a mesh made of the two,
    // without copying the faces the cut drops.
    // `scale` (may be null), kept by the caller for one source, gives the
    // working scale once an earlier load of a copy of it has found it, and
    // receives it from the first such load.
    void initFromSourceForCut(BVDFmesh* owner, const ZYK_DFmesh* faceSource, SourceScale* scale = nullptr);

    // Cuts `mesh` (the mesh the Clipper was loaded from) by the plane through
    // `point` (working coordinates) with normal `normal` (any length; unitized
    // unless its squared length is within 1e-5 of 1). Flag 8 asks for caps.
    // Returns kClipKeptWhole, kClipCut, kClipRemoved or kClipRefused.
    // Running out of memory throws std::bad_alloc; the ZYK_DFmesh form then
    // leaves the mesh as it was.
    int clip(ZYK_DFmesh* mesh, const Mgc::MgcVector3& normal, const Mgc::MgcVector3& point, int flags);
    int clip(ZYKmesh* mesh, const Mgc::MgcVector3& normal, const Mgc::MgcVector3& point, int flags);
    // True when the last cut of this load wrote `mesh` (not null) back:
    // its local face normals are then its world face normals turned by its
    // rotation, as the unscaling would make them.
    bool wroteLocalNormalsOf(const ZYK_DFmesh* mesh) const { return mesh != nullptr && localNormalsOf_ == mesh; }
    // True when the last cut of this load wrote `mesh` (not null) back with
    // every corner of every face naming one of its vertices, as counted
    // while the faces were renumbered.
    bool wroteCornersInRangeOf(const ZYK_DFmesh* mesh) const
    {
        return wroteLocalNormalsOf(mesh) && wroteCornersInRange_;
    }

    // --- stages (called by clip in this order) ---------------------------
    // Signed distances of the source vertices; 1 none below, -1 none above,
    // 0 otherwise. A mesh without vertices gives 1.
    int classifyVertices(const ZYK_DFmesh* mesh, const Mgc::MgcVector3& n, const Mgc::MgcVector3& point);
    int classifyVertices(const ZYKmesh* mesh, const Mgc::MgcVector3& n, const Mgc::MgcVector3& point);
    // Drops faces below, flags crossing faces and builds the edge table.
    void reset();
    // Removes edges without an end above the plane and splits crossing edges.
    void markRemoved(const ZYK_DFmesh* mesh);
    void markRemoved(const ZYKmesh* mesh);
    // Re-forms every crossing face along the plane and appends the chords.
    void splitAtPlane(const Mgc::MgcVector3& n, const Mgc::MgcVector3* worldFaceNormals);
    void splitAtPlane(const Mgc::MgcVector3& n);
    // The next chord of a face's chain: the two open chain ends that come
    // first along the cut line. False when the chain has fewer than two open
    // ends or the face's plane is undefined. openEnds is the number of open
    // ends the chain had, set once the first end is found: a chord found
    // when there were exactly two joins them and closes the chain.
    bool findChord(const std::vector<std::uint32_t>& chain, std::uint32_t face, const Mgc::MgcVector3& n,
                   ChordEnds& ends, std::size_t& openEnds);
    // Chains the chords into loops and appends the cap faces (one form per
    // line, ClipperBuildCaps.cpp).
    void buildCaps(const Mgc::MgcVector3& n);
    // The chords chained into closed loops, holes bridged into the loops
    // around them (the first step of buildCaps in both lines).
    void gatherCapLoops(CapLoopList& loops, const Mgc::MgcVector3& n);

    // --- cap loops --------------------------------------------------------
    // Closes the loop at w's vertex0, which it reaches a third time: the
    // edges after the loop's first visit of that vertex go back to the pool.
    void extractLoop(CapLoop& loop, connect_edge* w, connect_edge*& last, CapEdgeList& pool);
    // Removes zero-length edges and fold-backs until nothing changes (the
    // older line's cap loops).
    void simplifyLoop(CapLoop& loop);
    // Splices every loop that lies inside another into it.
    void bridgeHoles(CapLoopList& loops, const Mgc::MgcVector3& n);
    // +1, -1 or 0: the turn from e1 to e2 about n (a convex corner of a loop
    // running counter-clockwise about n gives -1); -1 also for a fold-back.
    int turnTest(const connect_edge& e1, const connect_edge& e2, const Mgc::MgcVector3& n) const;
    // True when the loop has corners turning each way about n (turnTest
    // +1 at one corner and -1 at another).
    bool turnsBothWays(CapLoop& loop, const Mgc::MgcVector3& n) const;
    // Removes zero-length edges and fold-backs from the loop until nothing
    // changes, then answers turnsBothWays of what is left (in one go).
    bool simplifiedLoopTurnsBothWays(CapLoop& loop, const Mgc::MgcVector3& n);
    // True when e2 runs back along e1's line.
    bool isFoldBack(const connect_edge& e1, const connect_edge& e2) const;
    // n or -n: the normal about which the loop's convex corners test +1;
    // zero when undecided.
    Mgc::MgcVector3 capLoopNormal(const CapLoop& loop, const Mgc::MgcVector3& n) const;
    // Appends the loop as one cap face (no corner limit).
    void capLoopIndices(const CapLoop& loop);
    // The loop's corner positions; returns their number.
    std::uint32_t capLoopPoints(const CapLoop& loop, std::vector<Mgc::MgcVector3>& points) const;
    // Splits a loop that turns both ways at its deepest concave corner until
    // a triangle is left; convex parts of at most 16 edges become faces.
    // False when no diagonal is found (the loop is then partly consumed).
    bool triangulateCaps(CapLoop& loop, const Mgc::MgcVector3& m);
    // Writes the kept working state back into the mesh (working coordinates).
    void emitResult(ZYK_DFmesh* mesh, const Mgc::MgcVector3& n, int flags);
    void emitResult(ZYKmesh* mesh, const Mgc::MgcVector3& n, int flags);

    // --- working state ----------------------------------------------------
    std::uint32_t numVertices;                             // source vertices, then split points
    std::vector<Mgc::MgcVector3> vertices;                 // working positions
    std::uint32_t numUVs;                                  // count of UV set 0 (grows by two per split edge)
    std::vector<Mgc::MgcVector3> uvs;                      // UV set 0 as (u, v, 0); empty without UVs
    std::vector<Mgc::MgcVector3> extraUVs[kExtraUVSlots];  // set k + 1 in slot k
    std::uint32_t vertexCapacity;                          // vertex room (some arrays may be longer)
    std::vector<std::uint32_t> vertexUse;                  // scratch degree counters
    std::vector<double> distances;                         // signed distance to the plane (0 on the plane)
    std::vector<std::uint8_t> vertexKept;                  // 1 kept, 0 below the plane
    std::uint32_t numBaseEdges;                            // edges entered for the current cut
    std::uint32_t numEdges;                                // base edges, then chords
    std::uint32_t edgeCapacity;                            // records the table has room for (grows on demand)
    std::vector<connect_edge> edges;                       // the edge table of the current cut (numEdges records)
    std::vector<std::int32_t> vertexRemap;                 // working index -> emitted index, -1 dropped
    std::uint32_t numFaces;                                // working faces
    std::uint32_t firstCapFace;                            // faces from here on are cap faces
    std::vector<DFmeshFace> faces;                         // working faces; normal = source world normal
    std::uint32_t numDiagonals;                            // diagonal records in use since the load
    double workingScale;                                   // factor applied to world positions

private:
    // Which mesh the working state was loaded from; a cut is refused for any
    // other mesh and once the state is spent.
    enum class Source { None, DFmesh, Mesh };

    void releaseWorkingState();
    // Every working face record in use back to its constructed state (the
    // records stay, so that a load of a mesh of about the same size makes
    // none).
    void clearWorkingFaces();
    // The load behind both initFromMesh forms (Owner is BVDFmesh or BVmesh).
    template <class Owner>
    void loadFromOwner(Owner* owner, Source kind, bool facesOnCut, const ZYK_DFmesh* faceSource = nullptr,
                       SourceScale* scale = nullptr);
    // Takes the working faces from the mesh (the load deferred them): the
    // faces the cut re-forms are copied, those wholly below the plane with
    // no corner on it are left with the mesh (their working faces dead and
    // without corners, as copyFacesFrom leaves them), the others handed
    // over (takenFaces_ says which, for giving them back).
    void takeFacesFrom(ZYK_DFmesh& mesh);
    // The working faces of faceSource_ as takeFacesFrom makes them, each
    // copied but the faces wholly below the plane with no corner on it
    // (left without corners and dead: nothing reads their corners after).
    // The copies draw on the slab of `mesh`, which receives the cut.
    void copyFacesFrom(const ZYK_DFmesh& source, ZYK_DFmesh& mesh);
    // Gives the mesh back the faces takeFacesFrom handed over, as they were:
    // the way out of a cut that fails before its result is written.
    void giveBackFaces(ZYK_DFmesh& mesh) noexcept;
    // True when the face has corners and lies wholly on one side of the
    // plane (the product of its first corner's distance with each other
    // corner's, up to the first sign change, is positive).
    bool liesOnOneSide(const DFmeshFace& face) const;
    void loadCommon(const Mgc::MgcVector3* worldVertices, std::uint32_t nV, std::uint32_t nF, std::uint32_t nUV,
                    const Mgc::MgcVector3* sourceUVs, const Mgc::MgcVector3* const* sourceExtraUVs,
                    std::uint32_t numExtraSets);
    bool acceptsCut(const void* mesh, Source kind, std::uint32_t meshVertexCount) const;
    // The cut behind both clip forms (Mesh is ZYK_DFmesh or ZYKmesh).
    template <class Mesh>
    int clipLoaded(Mesh* mesh, Source kind, const Mgc::MgcVector3& normal, const Mgc::MgcVector3& point, int flags);
    // The stages from the edge table to the write-back, for a plane that
    // cuts the mesh (n unit).
    template <class Mesh>
    void cutLoaded(Mesh* mesh, const Mgc::MgcVector3& n, int flags);
    int classify(std::uint32_t count, const Mgc::MgcVector3& n, const Mgc::MgcVector3& point);
    void markRemovedImpl(std::uint32_t sourceVertexCount);
    void splitAtPlaneImpl(const Mgc::MgcVector3& n, const Mgc::MgcVector3* worldFaceNormals);
    // Every crossing face whose corners stray from one plane becomes the fan
    // triangles (corner 0, k, k + 1) it stands for: the face keeps the first,
    // the others are appended as new working faces, each with its own
    // normal, and all are settled against the plane as reset settles faces
    // (ClipperFanning.cpp). Sets fannedFaces_.
    void fanStrayCrossingFaces();
    // The cut in progress fanned some face: the re-forming then takes every
    // face's normal from its working face (the fan triangles have their own).
    bool fannedFaces_ = false;

    // Capacity growth (amortised doubling, never below `needed`).
    void ensureVertexCapacity(std::uint32_t needed);
    void ensureUVCapacity(std::uint32_t needed);
    void ensureEdgeCapacity(std::uint32_t needed);
    void ensureFaceCapacity(std::uint32_t needed);

    // UV of set 0 (set 0) or of extra slot s (set s + 1) at `index`;
    // out-of-range indices read entry 0.
    Mgc::MgcVector3 uvAt(int set, std::uint32_t index) const;

    // Re-forming helpers (ClipperReform.cpp). The face's corners on the
    // plane that lie strictly between p and q, appended in order from p.
    void collectCornersOnChord(const DFmeshFace& face, std::uint32_t p, std::uint32_t q,
                               std::vector<ChordPoint>& points) const;
    // A new chord record of face `face` from one point to the next; returns
    // its index.
    std::uint32_t appendChord(std::uint32_t face, const ChordPoint& from, const ChordPoint& to, bool hasUVs);
    // Splits a face whose corner list visits a vertex twice into two faces,
    // the second written at `slot`; false when there is nothing to split
    // (or one side was only a spike, which is dropped).
    bool splitAtRepeatedCorner(std::uint32_t face, std::uint32_t slot);

    // Cap helpers.
    void capLoopCorners(const CapLoop& loop, std::vector<std::uint32_t>& corners,
                        std::vector<std::uint32_t>& cornerUVs) const;
    void appendCapFace(const std::uint32_t* corners, const std::uint32_t* cornerUVs, std::uint32_t count);
    // Caps a loop that turns both ways: the deepest-corner triangulation, or,
    // when that finds no diagonal, ear clipping of the whole loop.
    void capConcaveLoop(CapLoop& loop, const Mgc::MgcVector3& m);
    void earClipCap(const std::vector<std::uint32_t>& corners, const std::vector<std::uint32_t>& cornerUVs,
                    const Mgc::MgcVector3& m);
    void emitSubLoop(CapLoop& sub, const Mgc::MgcVector3& m);

    // The cap checked against the open boundary the cut left in the plane
    // (ClipperSection.cpp). The cap faces from `capStart` on must close
    // exactly the edges of the side faces that lie in the plane and have no
    // partner, each face with an area; otherwise the section is capped
    // afresh from that boundary (CapSection.h), when that succeeds.
    // Returns whether the cap closes the section.
    bool mendCaps(const Mgc::MgcVector3& n, std::uint32_t capStart);
    // The cap edges the section needs (material on the left about -n), and
    // the UV (set 0) at each of their vertices as the side faces see it.
    // `cornerUV` is indexed by vertex and must hold kNoUV in every entry on
    // entry: it is only grown (to numVertices, with kNoUV), and an entry is
    // set only while it is still kNoUV, so the first side face to reach a
    // vertex gives its UV. Only the ends of the edges in `boundary` are set;
    // a caller that keeps the list sets those back to kNoUV when done
    // (mendCaps does so on leaving, by any path).
    void sectionBoundary(std::vector<SectionEdge>& boundary, std::vector<std::uint32_t>& cornerUV) const;
    bool capsCloseSection(const std::vector<SectionEdge>& boundary, const Mgc::MgcVector3& n,
                          std::uint32_t capStart) const;
    // A vertex of the cut's plane: a split point, or a source vertex at
    // distance 0.
    bool liesOnPlane(std::uint32_t v) const { return v >= sourceVertexCount_ || distances[v] == 0.0; }
    // Where split points merged into one vertex fold the boundary back on
    // itself, an edge of a side face in the plane can run straight past
    // boundary vertices that the neighbouring side faces reach from both of
    // its ends (a lobe of no area that no cap face can close). Each such
    // vertex is made a corner of that side face, after which the lobe's
    // edges cancel. True when a corner was added (`boundary` is then stale).
    bool mendFlatLobes(const std::vector<SectionEdge>& boundary);
    // Puts corners `added` (vertices on the plane, in order) into side face
    // `f` between its corners `k` and k + 1, each with the UVs (set 0 and
    // the further sets) of another side face at that vertex.
    void insertSideCorners(std::uint32_t f, std::uint32_t k, const std::vector<std::uint32_t>& added);
    // Whether the write-back keeps working face `face` and whether it writes
    // it reversed (its area vector against `reference`).
    bool emittedReversed(const DFmeshFace& face, const Mgc::MgcVector3& reference, bool& reversed) const;
    // emittedReversed of working face `f`, remembered for the rest of the
    // cut while the face stays as it is (the stages that change a face
    // forget it first) and asked with the same reference.
    bool facing(std::uint32_t f, const Mgc::MgcVector3& reference, bool& reversed) const;
    // Forgets what facing found for the faces from `first` on.
    void forgetFacing(std::uint32_t first) const;

    // Write-back helpers.
    // Numbers the kept vertices in vertexRemap; returns how many there are.
    std::uint32_t numberVertices(std::uint32_t sourceCount);
    // Writes the kept vertices, placed as in `source`, into `target`
    // (ZYK_DFmesh or ZYKmesh), and the working vertex of each into
    // vertexOrigin_.
    template <class Mesh>
    void emitVertices(const Mesh& source, Mesh& target);
    // How the used UVs of one set are renumbered: number[u] is the new index
    // of UV u plus 1 (0: unused), for u below `available`; an index out of
    // range counts as UV 0. origin[i] is the UV that gets new index i.
    struct UVNumbering {
        int set = 0;
        std::uint32_t faceFlagFilter = 0;  // faces renumbered: alive, with these flag bits
        std::uint32_t available = 0;
        bool allInRange = true;  // no alive face's index of the set was out of range
        std::vector<std::uint32_t> number;
        std::vector<std::uint32_t> origin;
    };
    // The UVs of a set that the alive working faces with the filter's flag
    // bits use, in index order, into `out` (at least max(1, minimumCount)
    // entries), and their numbering. Changes no face.
    void compactUVSet(int set, std::uint32_t faceFlagFilter, std::uint32_t minimumCount,
                      std::vector<Mgc::MgcVector3>& out, UVNumbering& numbering) const;
    // The face's UV indices of the numbering's set to their new indices.
    static void renumberUVs(DFmeshFace& face, const UVNumbering& numbering);
    // Back from emitted vertex and UV indices (of the first numberedSets
    // numberings) to working ones, for a face whose UV indices were all in
    // range.
    void restoreIndices(DFmeshFace& face, unsigned numberedSets) const noexcept;
    Mgc::MgcVector3 referenceNormal(std::uint32_t face, const Mgc::MgcVector3& n) const;

    // What re-forming and capping change, kept for a second try.
    struct ReformState {
        std::vector<DFmeshFace> faces;
        std::uint32_t numFaces;
        std::uint32_t firstCapFace;
        std::vector<connect_edge> edges;
        std::uint32_t numEdges;
        std::uint32_t edgeCapacity;
    };
    // The plane of the cut in progress passes through a vertex of the mesh
    // (the kept part may then touch itself along an edge).
    bool planeTouchesVertex_ = false;
    // Chords run through the face's corners on the plane (second try).
    bool chordsThroughCorners_ = false;
    // Whether the last buildCaps closed the section (mendCaps).
    bool capsClosed_ = true;

    Source source_ = Source::None;
    // The mesh the last write-back wrote local face normals into.
    const ZYK_DFmesh* localNormalsOf_ = nullptr;
    // The load left the working faces to the cut (initFromMeshForCut).
    bool facesPending_ = false;
    // The mesh lending the faces of the cut (initFromSourceForCut); null
    // when the faces are the loaded mesh's own.
    const ZYK_DFmesh* faceSource_ = nullptr;
    // Per working face taken from the mesh: whether its arrays were handed
    // over (the face lies on one side of the plane) and its edge count then.
    struct TakenFace {
        std::uint32_t numEdges;
        bool handedOver;
    };
    std::vector<TakenFace> takenFaces_;
    const void* sourceMesh_ = nullptr;
    std::uint32_t sourceVertexCount_ = 0;
    std::uint32_t sourceUVSets_ = 0;  // UV sets of the loaded mesh (more than 1: extra sets in use)
    // Scratch of the edge table's build (reset), kept for the next cut.
    std::vector<connect_edge> metEdges_;
    std::vector<std::uint8_t> faceOnOneSide_;
    // The working face records written since they were last cleared are
    // among the first facesInUse_ (the working faces, and every record a
    // stage asked room for); the others are as constructed.
    std::size_t facesInUse_ = 0;
    // The first oneSideFaces_ entries of faceOnOneSide_ hold for the cut in
    // progress (reset sets it; a load makes it 0): those faces keep their
    // corners through the cut, all off the plane when the entry is 1.
    std::uint32_t oneSideFaces_ = 0;
    OpenEdgeTable openEdges_;
    // Corners of a cap face being written (capLoopIndices), kept for the next.
    std::vector<std::uint32_t> capCorners_;
    std::vector<std::uint32_t> capCornerUVs_;
    // Write-back scratch, kept for the next cut: the working vertex of each
    // emitted one, the numbering of each UV set, the compacted UVs and the
    // faces handed over (working face, emitted face).
    std::vector<std::uint32_t> vertexOrigin_;
    UVNumbering uvNumbering_[kMaxUVSets];
    std::vector<Mgc::MgcVector3> compactUVs_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> handOvers_;
    // The first emptiedFaces_ entries of handOvers_ name, in increasing
    // order, working faces the last write-back handed over whole and left
    // as constructed (cleared while their records were at hand), so that
    // clearing the working faces passes them over. Set when a write-back
    // succeeds; used up (and 0 again) when the working faces are cleared.
    std::size_t emptiedFaces_ = 0;
    // faceOnOneSide_ marks a face wholly below the plane that the load for
    // the cut did not take (left dead, without corners or arrays, only its
    // normal set) with this value, which counts as on one side.
    static constexpr std::uint8_t kUntakenBelow = 2;
    // The first untakenBelow_ entries of faceOnOneSide_ mark such faces (as
    // they still stand: no stage gives a dead face arrays); set by the load
    // that takes the faces, used up (and 0 again) when the working faces are
    // cleared.
    std::uint32_t untakenBelow_ = 0;
    // Also the reference direction of each face written, in write order,
    // and the faces copied into the result rather than handed over (working
    // face, written face, reversed). The result's arrays are made once the
    // written faces are counted.
    struct FaceCopy {
        std::uint32_t face;
        std::uint32_t written;
        bool reversed;
    };
    std::vector<Mgc::MgcVector3> writtenReferences_;
    std::vector<FaceCopy> faceCopies_;

    // The degree counters (vertexUse) are counted only at working vertices,
    // so after a load every entry from the largest vertex count since the
    // last clearing on is still 0; the next load clears only those below it.
    std::uint32_t vertexUseReach_ = 0;
    // Every vertexUse entry 0 for a load of `capacity` vertices.
    void clearVertexUse(std::uint32_t capacity);

    bool wroteCornersInRange_ = false;

    // The corners at each emitted vertex, counted as the faces are renumbered
    // (for the pinched-vertex repair).
    VertexCornerCounts cornerCounts_;
    // What facing found so far in this cut, by face index (the few faces
    // the section check looks at).
    struct Facing {
        std::uint32_t face;
        Mgc::MgcVector3 reference;
        bool kept;
        bool reversed;
    };
    mutable std::vector<Facing> facings_;
    // Bridge and closing edges of the cap loops; they belong to the Clipper.
    std::vector<std::unique_ptr<connect_edge>> capEdges_;
    // Diagonal records of the cap triangulation: the first numDiagonals are
    // in use; the rest (up to kKeptDiagonalRecords) are kept for the cuts of
    // later loads.
    std::deque<connect_edge> diagonalRecords_;
    static constexpr std::size_t kKeptDiagonalRecords = 4096;

    // The crossing faces of the cut in progress, in face order, and their
    // corners in all (reset's scratch, kept for the next cut).
    std::vector<std::uint32_t> crossingFaces_;
    std::size_t crossingCorners_ = 0;
    // The faces were settled as they were loaded for the cut (takeFacesFrom,
    // copyFacesFrom): faceOnOneSide_ already holds the cut's faces, and reset
    // finds them settled and the crossing ones listed.
    bool facesSettled_ = false;
    // What reset does to working face `face` (faceOnOneSide_ known) before
    // it builds the edge table: a face with corners on one side loses its
    // edges (and dies when below the plane), a crossing one is listed.
    void settleFace(std::uint32_t face);
    // settleFace for a face known to cross the plane (listed) or to lie on
    // one side of it (loses its edges, dies when below).
    void settleCrossing(std::uint32_t face);
    void settleOneSided(std::uint32_t face);

    // The last classification put at least one vertex on the plane (a
    // distance within the tolerance, written as 0): the removal of edges and
    // the cut ask it instead of looking for such a distance again. True
    // (look) until a classification has told.
    bool classifiedOnPlane_ = true;

    // --- first caps given up early (ClipperBuildCaps.cpp) -------------------
    // A flat triangle dropped with the last loop edges at a corner that the
    // section boundary needs leaves the first cap unable to close the
    // section, unless a triangulation that holds the drop finds no diagonal
    // after all and caps its whole loop by ear clipping. Once such a drop
    // is seen (Lost) only those triangulations go on, to see whether one
    // fails; its loop is then capped again from the start.
    enum class CapWatch : std::uint8_t { Off, Watching, Lost };
    // What the loops being capped hold at a vertex (for this cut while its
    // stamp is the current one).
    struct CapCornerNote {
        std::uint32_t stamp = 0;
        std::uint8_t ins = 0;       // loop edges ending here (2: two or more)
        std::uint8_t outs = 0;      // loop edges starting here (2: two or more)
        std::uint8_t open = 0;      // some vertex pair here does not cancel in the section boundary
        std::uint8_t diagonal = 0;  // a diagonal of the cap ends here
    };
    CapWatch capWatch_ = CapWatch::Off;
    // A triangulation that holds the drop failed (Lost only).
    bool capLossTakenBack_ = false;
    std::vector<CapCornerNote> capNotes_;
    std::uint32_t capNoteStamp_ = 0;
    // The loops of the cap being built and whether each turns both ways
    // (found after it was simplified, when it had more than two edges); for
    // the loop whose cap was lost, its place, its edges as it was simplified
    // and the faces made before it. firstCapLost_: the first cap was left
    // unfinished (it cannot close the section).
    CapLoopList* capLoops_ = nullptr;
    std::vector<std::uint8_t> capLoopConcave_;
    CapLoopList::iterator lostLoop_;
    std::size_t lostLoopPlace_ = 0;
    std::vector<connect_edge*> lostLoopEdges_;
    std::uint32_t lostLoopEdgeCount_ = 0;
    std::uint32_t facesBeforeLostLoop_ = 0;
    bool firstCapLost_ = false;
    // The section boundary was found before the loops were capped.
    bool sectionPrepared_ = false;
    // Caps one simplified loop (`concave`: it turns both ways).
    void capLoop(CapLoop& loop, const Mgc::MgcVector3& n, bool concave);
    // Counts the loops' edges at their ends, for a new stamp.
    void noteCapLoopEnds(const CapLoopList& loops);
    CapCornerNote& capNote(std::uint32_t v);
    // Whether dropping the triangle of these three corners loses the cap.
    bool capDropLosesCorner(const std::uint32_t* corners) const;
    void noteDiagonalEnd(std::uint32_t v);
    // The section boundary found ahead of the caps (ClipperSection.cpp),
    // its vertices whose pairs do not cancel noted; forgetPreparedSection
    // undoes what mendCaps has not taken.
    void prepareSection();
    void forgetPreparedSection();
    // Drops the faces from `first` on.
    void dropFacesFrom(std::uint32_t first);
    // Makes the first cap in full from the loop whose cap was lost on.
    void capLostLoopsAgain(const Mgc::MgcVector3& n);
};

// (Defined here: every cut asks it of every face it loads.) The sign test:
// the product of the first corner's distance with each other corner's, up
// to the first that is negative; the face lies on one side when the last
// product taken is positive.
inline bool Clipper::liesOnOneSide(const DFmeshFace& face) const
{
    if (face.numVertices == 0 || face.vertexIndices == nullptr) {
        return false;
    }
    const std::uint32_t* corners = face.vertexIndices;
    const double* distance = distances.data();
    const double first = distance[corners[0]];
    double product = first;
    for (std::uint32_t c = 1; c < face.numVertices; ++c) {
        product = first * distance[corners[c]];
        if (product < 0.0) {
            break;
        }
    }
    return product > 0.0;
}

// (Defined here too: the loads for a cut settle every face they take.)
inline void Clipper::settleFace(std::uint32_t f)
{
    if (faceOnOneSide_[f] == 0) {
        settleCrossing(f);
    } else {
        settleOneSided(f);
    }
}

inline void Clipper::settleCrossing(std::uint32_t f)
{
    const DFmeshFace& face = faces[f];
    if (face.numVertices != 0 && face.vertexIndices != nullptr) {
        crossingCorners_ += face.numVertices;
        crossingFaces_.push_back(f);
    }
}

inline void Clipper::settleOneSided(std::uint32_t f)
{
    DFmeshFace& face = faces[f];
    if (face.numVertices != 0 && face.vertexIndices != nullptr) {
        face.numEdges = 0;
        if (distances[face.vertexIndices[0]] < 0.0) {
            face.alive = 0;
        }
    }
}
