// The wall demo run the way scripts/run runs it: the host program with the
// plug-in loaded, sourcing examples/wall/wall.mel. Small shard counts and few
// frames; the files the scripts write are read back and checked.
#include <gtest/gtest.h>

#include "host/core/PngFile.h"
#include "support/TempFiles.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

// A namespace of its own: test files share translation units in unity builds.
namespace walldemo {

namespace fs = std::filesystem;
using Vec = std::array<double, 3>;

// The ball of wall.mel: its mass and speed toward the wall.
constexpr double kBallMass = 200.0;
constexpr double kBallSpeed = 16.0;

struct ProgramRun {
    int status = -1;
    std::string out, err;
};

std::string readFile(const std::string& path)
{
    std::stringstream text;
    text << std::ifstream(path, std::ios::binary).rdbuf();
    return text.str();
}

// A fresh folder of this process and test.
std::string freshDir(const std::string& name)
{
    const std::string dir = support::tempPath(name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

ProgramRun runShell(const std::string& command, const std::string& dir)
{
    const std::string outPath = dir + "/stdout.txt", errPath = dir + "/stderr.txt";
    const std::string cmd = command + " >" + outPath + " 2>" + errPath;
    ProgramRun r;
    const int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = readFile(outPath);
    r.err = readFile(errPath);
    return r;
}

// Runs `script` (which may source "wall.mel") in `dir` through the host
// program with a plug-in (the newer one unless named), as scripts/run does.
ProgramRun runHost(const std::string& dir, const std::string& script, const std::string& options = "",
                   const char* plugin = ZYK_PLUGIN3_PATH)
{
    std::ofstream(dir + "/driver.mel") << script;
    return runShell(std::string("cd '") + dir + "' && '" + ZYKHOST_PROGRAM + "' --plugin '" + plugin +
                        "' --script-path '" + ZYK_SOURCE_DIR + "/examples/wall' " + options + " driver.mel",
                    dir);
}

// Whether this build's plug-in glues bodies into fracture bodies.
bool glueAvailable()
{
    static const bool available = [] {
        const std::string dir = freshDir("glue_probe");
        const ProgramRun r = runHost(dir, "source \"wall.mel\";\nzykWallSolver 1 10;\nzykWallShatter 3;\n"
                                          "zykWallBodies;\nzykWallGlue;\n");
        fs::remove_all(dir);
        return r.status == 0;
    }();
    return available;
}

// --- OBJ files: one object per mesh, world-space points -----------------------------

struct ObjObject {
    std::vector<Vec> points;              // the object's own points
    std::vector<std::vector<int>> faces;  // indices into points
};

std::map<std::string, ObjObject> readObj(const std::string& path)
{
    std::map<std::string, ObjObject> objects;
    std::vector<Vec> all;
    std::map<int, int> local;  // file index -> index in the current object
    ObjObject* current = nullptr;
    std::istringstream in(readFile(path));
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "v") {
            Vec p{};
            words >> p[0] >> p[1] >> p[2];
            all.push_back(p);
        } else if (kind == "o") {
            std::string name;
            words >> name;
            current = &objects[name];
            local.clear();
        } else if (kind == "f" && current) {
            std::vector<int> face;
            for (std::string corner; words >> corner;) {
                const int index = std::stoi(corner.substr(0, corner.find('/'))) - 1;
                auto [it, added] = local.emplace(index, static_cast<int>(current->points.size()));
                if (added)
                    current->points.push_back(all.at(static_cast<size_t>(index)));
                face.push_back(it->second);
            }
            current->faces.push_back(face);
        }
    }
    return objects;
}

// Every edge of the object, its points welded by position, is used once in
// each direction: the surface is closed and consistently oriented.
bool isClosed(const ObjObject& o)
{
    std::map<Vec, int> weld;
    std::vector<int> id;
    for (const Vec& p : o.points)
        id.push_back(weld.emplace(p, static_cast<int>(weld.size())).first->second);
    std::map<std::pair<int, int>, int> edges;
    for (const auto& f : o.faces)
        for (size_t i = 0; i < f.size(); ++i)
            ++edges[{id[static_cast<size_t>(f[i])], id[static_cast<size_t>(f[(i + 1) % f.size()])]}];
    for (const auto& [e, n] : edges)
        if (n != 1 || edges.count({e.second, e.first}) == 0 || edges.at({e.second, e.first}) != 1)
            return false;
    return !edges.empty();
}

// Volume, centroid and second moment about the centroid (unit density) of a
// closed polyhedron, from the tetrahedra its faces (as fans) make with the origin.
struct MassMoments {
    double volume = 0;
    Vec centroid{};
    std::array<Vec, 3> second{};  // integral of (x - c)(x - c)^T
};

MassMoments moments(const ObjObject& o)
{
    MassMoments m;
    std::array<Vec, 3> origin{};  // integral of x x^T about the origin
    Vec first{};
    for (const auto& f : o.faces)
        for (size_t k = 1; k + 1 < f.size(); ++k) {
            const Vec& a = o.points[static_cast<size_t>(f[0])];
            const Vec& b = o.points[static_cast<size_t>(f[k])];
            const Vec& c = o.points[static_cast<size_t>(f[k + 1])];
            const double det = a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                               a[2] * (b[0] * c[1] - b[1] * c[0]);
            const double v = det / 6.0;
            m.volume += v;
            for (int i = 0; i < 3; ++i) {
                first[i] += v * (a[i] + b[i] + c[i]) / 4.0;
                for (int j = 0; j < 3; ++j)
                    origin[i][j] +=
                        v / 20.0 *
                        (a[i] * a[j] + b[i] * b[j] + c[i] * c[j] + (a[i] + b[i] + c[i]) * (a[j] + b[j] + c[j]));
            }
        }
    for (int i = 0; i < 3; ++i)
        m.centroid[i] = first[i] / m.volume;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m.second[i][j] = origin[i][j] - m.volume * m.centroid[i] * m.centroid[j];
    return m;
}

// --- poses ---------------------------------------------------------------------------

std::vector<std::vector<std::string>> csvRows(const std::string& path)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(readFile(path));
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::istringstream cellsIn(line);
        for (std::string cell; std::getline(cellsIn, cell, ',');)
            cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

// The last "// Result: ... //" value of a getAttr of one number.
double resultNumber(const std::string& out, const std::string& after)
{
    const size_t at = out.find(after);
    const size_t result = out.find("// Result: ", at == std::string::npos ? 0 : at);
    return result == std::string::npos ? NAN : std::atof(out.c_str() + result + 11);
}

TEST(WallDemo, ShardsAreClosedAndFillTheWall)
{
    const std::string dir = freshDir("shards");
    const ProgramRun r =
        runHost(dir, "source \"wall.mel\";\nzykWallSolver 1 10;\nzykWallShatter 7;\nfile -export \"shards.obj\";\n");
    ASSERT_EQ(r.status, 0) << r.err;
    auto objects = readObj(dir + "/shards.obj");
    objects.erase("wall");  // the hidden source
    ASSERT_EQ(objects.size(), 7u);
    double volume = 0;
    for (const auto& [name, o] : objects) {
        EXPECT_TRUE(isClosed(o)) << name;
        const double v = moments(o).volume;
        EXPECT_GT(v, 0) << name;
        volume += v;
    }
    EXPECT_NEAR(volume, 4.0 * 2.0 * 0.4, 1e-6);
    // The cut faces have a material group of their own.
    const std::string obj = readFile(dir + "/shards.obj");
    EXPECT_NE(obj.find("usemtl wallCutMatSG"), std::string::npos);
    EXPECT_NE(readFile(dir + "/shards.mtl").find("newmtl wallCutMatSG\nKd 0 0.5 0\n"), std::string::npos);
    fs::remove_all(dir);
}

// Every shard's and the ball's points at each played frame: the points of
// the start (the OBJ written before playing, every transform unturned) moved
// by the frame's pose. A pose row gives the world position of the
// transform's origin and its world rotation, so a point p of the start goes
// to R (p - origin at the start) + origin at the frame.
std::vector<std::map<std::string, ObjObject>> framesOfPoints(const std::map<std::string, ObjObject>& start,
                                                             const std::string& posesPath)
{
    std::map<int, std::map<std::string, std::vector<double>>> poses;
    for (const auto& row : csvRows(posesPath)) {
        std::vector<double> pose;
        for (size_t i = 3; i < row.size(); ++i)
            pose.push_back(std::stod(row[i]));
        poses[std::stoi(row[0])][row[2]] = pose;
    }
    std::vector<std::map<std::string, ObjObject>> frames;
    const auto& first = poses.begin()->second;
    for (const auto& [frame, byName] : poses) {
        std::map<std::string, ObjObject> moved;
        for (const auto& [name, o] : start) {
            const std::vector<double>& p0 = first.at(name);
            const std::vector<double>& p = byName.at(name);
            const double w = p[3], x = p[4], y = p[5], z = p[6];
            const double R[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                                    {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                                    {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
            ObjObject m = o;
            for (Vec& point : m.points) {
                const Vec d{point[0] - p0[0], point[1] - p0[1], point[2] - p0[2]};
                for (int i = 0; i < 3; ++i)
                    point[i] = R[i][0] * d[0] + R[i][1] * d[1] + R[i][2] * d[2] + p[static_cast<size_t>(i)];
            }
            moved[name] = m;
        }
        frames.push_back(moved);
    }
    return frames;
}

// The ball strikes the wall: frame by frame, every body's centre of mass and
// spin follow from its points; the ball's momentum goes into the shards, and
// kinetic plus potential energy never grows.
TEST(WallDemo, TheStrikeSharesMomentumAndMakesNoEnergy)
{
    const std::string dir = freshDir("strike");
    std::string script = "source \"wall.mel\";\nzykWallSolver 1 14;\nzykWallShatter 5;\nzykWallBodies;\n";
    if (glueAvailable())
        script += "zykWallGlue;\n";
    script += "zykWallBall;\nprint \"first\\n\";\ngetAttr polySurfaceZykBody1.mass;\nprint \"second\\n\";\n"
              "getAttr polySurfaceZykBody2.mass;\nprint \"ball\\n\";\ngetAttr ballZykBody.mass;\n"
              "file -export \"start.obj\";\nrecordPoses -f \"poses.csv\";\nplay;\n";
    const ProgramRun r = runHost(dir, script, "--obj end.obj");
    ASSERT_EQ(r.status, 0) << r.err;
    auto start = readObj(dir + "/start.obj");
    start.erase("wall");
    const auto shots = framesOfPoints(start, dir + "/poses.csv");
    ASSERT_EQ(shots.size(), 14u);
    // The last frame rebuilt from the poses is the one the host wrote.
    auto end = readObj(dir + "/end.obj");
    for (const auto& [name, o] : shots.back())
        for (size_t p = 0; p < o.points.size(); ++p)
            for (int i = 0; i < 3; ++i)
                ASSERT_NEAR(o.points[p][i], end.at(name).points[p][i], 1e-9) << name;

    // Shard masses follow their volumes (one density); the ball's is its own.
    const double mass1 = resultNumber(r.out, "first");
    const double mass2 = resultNumber(r.out, "second");
    const double ballMass = resultNumber(r.out, "ball");
    const double density = mass1 / moments(start.at("polySurface1")).volume;
    ASSERT_GT(density, 0);
    ASSERT_NEAR(mass2 / moments(start.at("polySurface2")).volume, density, 1e-6 * density);
    ASSERT_EQ(ballMass, kBallMass);

    const double dt = 1.0 / 24.0, g = 9.81;
    struct Motion {
        double energy = 0;  // kinetic + potential
        double ballPz = 0;  // momentum along the throw
        double shardsPz = 0;
    };
    std::vector<Motion> motion;  // between frame k and k + 1
    for (size_t k = 0; k + 1 < shots.size(); ++k) {
        Motion m;
        for (const auto& [name, o] : shots[k]) {
            const ObjObject& next = shots[k + 1].at(name);
            const MassMoments a = moments(o), b = moments(next);
            const double mass = name == "ball" ? ballMass : density * a.volume;
            Vec v{};
            for (int i = 0; i < 3; ++i)
                v[i] = (b.centroid[i] - a.centroid[i]) / dt;
            // The spin: the linear map A taking r = x - c to the points' own
            // velocity less the centre's, by least squares over the points.
            double rr[3][3] = {}, dr[3][3] = {};
            for (size_t p = 0; p < o.points.size(); ++p) {
                Vec rp{}, dp{};
                for (int i = 0; i < 3; ++i) {
                    rp[i] = o.points[p][i] - a.centroid[i];
                    dp[i] = (next.points[p][i] - o.points[p][i]) / dt - v[i];
                }
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j) {
                        rr[i][j] += rp[i] * rp[j];
                        dr[i][j] += dp[i] * rp[j];
                    }
            }
            const double det = rr[0][0] * (rr[1][1] * rr[2][2] - rr[1][2] * rr[2][1]) -
                               rr[0][1] * (rr[1][0] * rr[2][2] - rr[1][2] * rr[2][0]) +
                               rr[0][2] * (rr[1][0] * rr[2][1] - rr[1][1] * rr[2][0]);
            double inv[3][3];
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) {
                    const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
                    inv[i][j] = (rr[i1][j1] * rr[i2][j2] - rr[i1][j2] * rr[i2][j1]) / det;
                }
            double A[3][3] = {};
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    for (int l = 0; l < 3; ++l)
                        A[i][j] += dr[i][l] * inv[l][j];
            // Spin energy: 1/2 density * trace(A S A^T), S the second moment.
            double spin = 0;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    for (int l = 0; l < 3; ++l)
                        spin += A[i][j] * a.second[j][l] * A[i][l];
            const double vv = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
            const double height = 0.5 * (a.centroid[1] + b.centroid[1]);
            m.energy += 0.5 * mass * vv + 0.5 * (mass / a.volume) * spin + mass * g * height;
            (name == "ball" ? m.ballPz : m.shardsPz) += mass * v[2];
        }
        motion.push_back(m);
    }
    // The ball flies at its speed first; then it strikes and slows down.
    const double thrown = ballMass * -kBallSpeed;
    size_t flying = motion.size(), hit = motion.size();
    for (size_t k = 0; k < motion.size(); ++k) {
        if (flying == motion.size() && motion[k].ballPz < 0.95 * thrown)
            flying = k;
        if (flying < k && motion[k].ballPz > 0.9 * thrown) {
            hit = k;
            break;
        }
    }
    ASSERT_LT(flying, motion.size()) << "the ball never flew";
    ASSERT_LT(hit + 1, motion.size()) << "the ball never struck the wall";
    const Motion& before = motion[flying];
    const double kinetic = 0.5 * before.ballPz * before.ballPz / ballMass;
    EXPECT_NEAR(before.shardsPz, 0.0, 0.02 * std::fabs(thrown)) << "the wall stands still before the strike";
    double shardsMost = 0;
    for (size_t k = hit; k < motion.size(); ++k) {
        const Motion& after = motion[k];
        shardsMost = std::min(shardsMost, after.shardsPz);
        EXPECT_LE(std::fabs(after.ballPz + after.shardsPz), std::fabs(before.ballPz) * 1.02) << "step " << k;
        EXPECT_LE(after.energy, before.energy + 0.02 * kinetic) << "step " << k << ": no energy from nothing";
    }
    EXPECT_LT(shardsMost, 0.5 * before.ballPz) << "the shards take most of the ball's momentum";
    EXPECT_GT(motion[hit + 1].ballPz, 0.5 * before.ballPz) << "the ball gives it away";
    fs::remove_all(dir);
}

TEST(WallDemo, TheDemoWritesPosesPicturesAndTheWallBreaks)
{
    const std::string dir = freshDir("demo");
    // Without glue (a plug-in build that cannot make fracture bodies yet)
    // the shards stand loose and there are no joints to count.
    const bool glue = glueAvailable();
    const ProgramRun r =
        runHost(dir,
                glue ? "source \"wall.mel\";\nzykWallDemo 8 1 24 \"1,24\";\n"
                     : "source \"wall.mel\";\nzykWallSolver 1 24;\nzykWallFloor;\nzykWallShatter 8;\nzykWallBodies;\n"
                       "zykWallBall;\nzykWallCamera;\nzykWallPlay \"1,24\";\n",
                "--obj wall.obj");
    ASSERT_EQ(r.status, 0) << r.err;
    if (glue) {
        EXPECT_NE(r.out.find("zykWall: shards 8\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("zykWall: bodies 9\n"), std::string::npos) << r.out;
        const size_t broken = r.out.find("zykWall: joints broken ");
        ASSERT_NE(broken, std::string::npos) << r.out;
        EXPECT_GT(std::atoi(r.out.c_str() + broken + 23), 0) << "the wall breaks";
    }

    // Poses: no NaN, and shards moved between the first and the last frame.
    const auto rows = csvRows(dir + "/wall_poses.csv");
    ASSERT_FALSE(rows.empty());
    std::map<std::string, std::vector<double>> firstPose, lastPose;
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 10u);
        std::vector<double> pose;
        for (size_t i = 3; i < row.size(); ++i) {
            pose.push_back(std::stod(row[i]));
            ASSERT_TRUE(std::isfinite(pose.back())) << row[0] << " " << row[2];
        }
        if (row[0] == "1")
            firstPose[row[2]] = pose;
        if (row[0] == "24")
            lastPose[row[2]] = pose;
    }
    int moved = 0;
    for (const auto& [name, pose] : lastPose)
        if (name.rfind("polySurface", 0) == 0 && pose != firstPose.at(name))
            ++moved;
    EXPECT_GT(moved, 0);

    // Pictures of the chosen frames: the asked size, not one flat colour.
    for (const char* frame : {".0001", ".0024", "_last"}) {
        zykhost::RgbImage image;
        ASSERT_TRUE(zykhost::PngFile::read(dir + "/wall" + frame + ".png", image)) << frame;
        EXPECT_EQ(image.width, 640);
        EXPECT_EQ(image.height, 480);
        size_t differing = 0;
        for (size_t i = 3; i < image.pixels.size(); i += 3)
            if (image.pixels[i] != image.pixels[0] || image.pixels[i + 1] != image.pixels[1] ||
                image.pixels[i + 2] != image.pixels[2])
                ++differing;
        EXPECT_GT(differing, image.pixels.size() / 3 / 10) << frame << ": the picture shows the scene";
    }
    EXPECT_FALSE(fs::exists(dir + "/wall.0002.png"));
    EXPECT_TRUE(fs::exists(dir + "/wall.zyk"));
    // The last frame as OBJ: one object per shard, cut faces in their group.
    const auto objects = readObj(dir + "/wall.obj");
    EXPECT_EQ(objects.count("polySurface8"), 1u);
    EXPECT_NE(readFile(dir + "/wall.obj").find("usemtl wallCutMatSG"), std::string::npos);
    fs::remove_all(dir);
}

// The older plug-in runs the same demo through its own fracture-body command
// ("new_dFractureBody", wall_older.mel): the wall breaks and every pose is a
// number.
TEST(WallDemo, TheOlderLineBreaksTheWallToo)
{
    const std::string dir = freshDir("older");
    const ProgramRun r =
        runHost(dir, "source \"wall_older.mel\";\nzykWallDemo 8 1 24 \"1,24\";\n", "--obj wall.obj", ZYK_PLUGIN2_PATH);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("zykWall: shards 8\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("zykWall: bodies 9\n"), std::string::npos) << r.out;
    const size_t broken = r.out.find("zykWall: joints broken ");
    ASSERT_NE(broken, std::string::npos) << r.out;
    EXPECT_GT(std::atoi(r.out.c_str() + broken + 23), 0) << "the wall breaks";
    const auto rows = csvRows(dir + "/wall_poses.csv");
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows)
        for (size_t i = 3; i < row.size(); ++i)
            ASSERT_TRUE(std::isfinite(std::stod(row[i]))) << row[0] << " " << row[2];
    EXPECT_TRUE(fs::exists(dir + "/wall.obj"));
    EXPECT_TRUE(fs::exists(dir + "/wall_last.png"));
    fs::remove_all(dir);
}

// The scene of the strike with `shards` shards (glued when `glue`), its
// poses recorded while frames 1 to `last` play, saved afterwards as
// wall40.zyk.
std::string savedStrike(int shards, bool glue, int last = 40)
{
    std::string scene = "source \"wall.mel\";\nzykWallSolver 1 " + std::to_string(last) + ";\nzykWallShatter " +
                        std::to_string(shards) + ";\nzykWallBodies;\n";
    if (glue)
        scene += "zykWallGlue;\n";
    return scene + "zykWallBall;\nrecordPoses -f \"first.csv\";\nplay;\nrecordPoses -st;\n"
                   "file -rename \"wall40.zyk\";\nfile -save;\n";
}

// The scene saved after frame 40 and opened in a new host process plays
// from the start as it did the first time.
void expectReopenedSceneReplays(bool glue)
{
    const std::string dir = freshDir(glue ? "reopen_glued" : "reopen_loose");
    ProgramRun r = runHost(dir, savedStrike(8, glue));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string first = readFile(dir + "/first.csv");
    ASSERT_NE(first.find("\n40,"), std::string::npos);
    r = runHost(dir, "file -o \"wall40.zyk\";\nrecordPoses -f \"reopened.csv\";\nplay;\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string reopened = readFile(dir + "/reopened.csv");
    EXPECT_TRUE(reopened == first) << "the opened scene plays as the first run";
    fs::remove_all(dir);
}

TEST(WallDemo, ASavedSceneOfLooseShardsPlaysAgainTheSame)
{
    expectReopenedSceneReplays(false);
}

// The glued wall keeps its joints' strengths through the file: opened in a
// new process it breaks as it did the first time.
TEST(WallDemo, ASavedGluedWallPlaysAgainTheSame)
{
    if (!glueAvailable())
        GTEST_SKIP() << "this plug-in build cannot glue fracture bodies yet (zykFractureBody)";
    const std::string dir = freshDir("strengths");
    ProgramRun r =
        runHost(dir, savedStrike(4, true) + "print \"saved\\n\";\n"
                                            "getAttr str_polySurfaceZykBody2_polySurfaceZykBody1.forceStrenght;\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const double saved = resultNumber(r.out, "saved");
    ASSERT_GT(saved, 0);
    r = runHost(dir, "file -o \"wall40.zyk\";\nprint \"opened\\n\";\n"
                     "getAttr str_polySurfaceZykBody2_polySurfaceZykBody1.forceStrenght;\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(resultNumber(r.out, "opened"), saved);
    fs::remove_all(dir);
    expectReopenedSceneReplays(true);
}

// The same run twice writes the same poses, byte for byte.
TEST(WallDemo, TheSameRunTwiceWritesTheSamePoses)
{
    const std::string dir = freshDir("again");
    const std::string scene = savedStrike(8, glueAvailable(), 24);
    ProgramRun r = runHost(dir, scene);
    ASSERT_EQ(r.status, 0) << r.err;
    fs::rename(dir + "/first.csv", dir + "/earlier.csv");
    r = runHost(dir, scene);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string earlier = readFile(dir + "/earlier.csv");
    EXPECT_FALSE(earlier.empty());
    EXPECT_TRUE(readFile(dir + "/first.csv") == earlier) << "the same run, the same poses";
    fs::remove_all(dir);
}

// Bad input to scripts/run is refused before anything is built or written.
TEST(WallDemo, TheRunCommandRefusesBadInputAndWritesNothing)
{
    const std::string dir = freshDir("refusals");
    const std::string out = dir + "/out";
    std::ofstream(dir + "/a_file") << "not a folder\n";
    struct Case {
        std::string options;
        const char* says;
    };
    const Case cases[] = {
        {"--bogus", "unknown option '--bogus'"}, {"--shards 0", "--shards takes a whole number from 2 to 64, not '0'"},
        {"--shards", "--shards needs a value"},  {"--frames 9:3", "--frames takes A:B"},
        {"--line 4", "--line takes 3 or 2"},     {"--out '" + dir + "/a_file/out'", "cannot make the output folder"},
    };
    for (const Case& c : cases) {
        const std::string options = c.options.rfind("--out", 0) == 0 ? c.options : "--out '" + out + "' " + c.options;
        const ProgramRun r = runShell(std::string("'") + ZYK_SOURCE_DIR + "/scripts/run' " + options, dir);
        EXPECT_EQ(r.status, 2) << c.options << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.options << "\n" << r.err;
        EXPECT_FALSE(fs::exists(out)) << c.options;
    }
    fs::remove_all(dir);
}

}  // namespace walldemo
