// Object files: every real file that other programs wrote (tests/data/objects) reads with the expected layers and counts,
// hand-made LWO2/LWOB files exercise the corners of the formats, what we write reads back
// identically and loads in an independent reader, and OBJ comes in left-handed.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <set>
#include <thread>
#include <tuple>

#include <gtest/gtest.h>

#include "headless/objects/iff.h"
#include "headless/objects/object_io.h"
#include "tests/support/test_support.h"

#ifdef QDL_HAVE_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#endif

namespace {

using qh::ObjectData;
using qh::ObjectLayer;
using qh::ObjectPolygon;

// Reads a file that must be accepted. The check is EXPECT because gtest's ASSERT macros cannot be
// used in a function that returns a value, so after a refusal the caller still gets whatever
// `data` holds. Callers that index layers therefore assert the sizes first or use at().
ObjectData readOk(const std::string &path) {
    ObjectData data;
    std::string error;
    EXPECT_TRUE(qh::readObjectFile(path, data, error)) << path << ": " << error;
    return data;
}

// The counterpart for files that must be refused: the reader's message comes back so that the
// caller can compare all of it or search it for a part. If the file is accepted, the expectation
// fails and the string is whatever the reader left in `error`.
std::string readError(const std::string &path) {
    ObjectData data;
    std::string error;
    EXPECT_FALSE(qh::readObjectFile(path, data, error)) << path;
    return error;
}

// A small OBJ file with a material library: one quad and one triangle.
const char *kObj =
    "mtllib rock.mtl\n"
    "o rock\n"
    "v 0 0 0\n"
    "v 1 0 0.25\n"
    "v 1 1 -0.5\n"
    "v 0 1 2\n"
    "usemtl Granite\n"
    "f 1 2 3 4\n"
    "usemtl Moss\n"
    "f -4 -2 -1\n";

// Defines the same two names that kObj selects with usemtl. It has to be written as rock.mtl in
// the folder of the OBJ file, because that is the name on the mtllib line.
const char *kMtl = "newmtl Granite\nKd 0.5 0.5 0.5\nnewmtl Moss\nKd 0 1 0\n";

// ---- the real files -------------------------------------------------------------------------

struct LayerCounts {
    // The layer's number as stored in the file, which need not be its position: in
    // LWO2_hierarchy.lwo the first layer read has number 3.
    int number;
    size_t points;
    size_t polygons;
};

// What one real file must give. `layers` is compared position by position, while `surfaces` is the
// union over the polygons of all layers, so a surface that no polygon uses must not be listed.
struct SharedFile {
    const char *name;
    const char *format;
    std::vector<LayerCounts> layers;
    std::set<std::string> surfaces;
};

class SharedObjectFile : public ::testing::TestWithParam<SharedFile> {};

// The layer count is asserted before the loop because the loop indexes both lists by the same `i`.
// Surfaces are gathered across the layers and compared once at the end, as an exact set: an extra
// name fails as well as a missing one.
TEST_P(SharedObjectFile, ReadsWithItsLayersCountsAndSurfaces) {
    const SharedFile &f = GetParam();
    ObjectData data = readOk(qt::objectFile(f.name));
    EXPECT_EQ(data.format, f.format);
    ASSERT_EQ(data.layers.size(), f.layers.size());
    std::set<std::string> surfaces;
    for (size_t i = 0; i < f.layers.size(); ++i) {
        const ObjectLayer &layer = data.layers[i];
        EXPECT_EQ(layer.number, f.layers[i].number) << "layer " << i;
        EXPECT_EQ(layer.points.size(), f.layers[i].points) << "layer " << i;
        EXPECT_EQ(layer.polygons.size(), f.layers[i].polygons) << "layer " << i;
        for (const ObjectPolygon &p : layer.polygons) {
            surfaces.insert(p.surface);
            // A polygon refers to points of its own layer, counted from 0, so an index equal to
            // the number of points is already out of range.
            for (uint32_t index : p.points) ASSERT_LT(index, layer.points.size());
        }
    }
    EXPECT_EQ(surfaces, f.surfaces);
}

INSTANTIATE_TEST_SUITE_P(
    AllFiles, SharedObjectFile,
    ::testing::Values(
        SharedFile{"LWO2_boxuv.lwo", "LWO2", {{0, 24, 6}}, {"boxSurface"}},
        SharedFile{"LWO2_concave_polygon.lwo", "LWO2", {{0, 64, 1}}, {"test_Smoothing"}},
        // Layers stay in file order, whatever their numbers.
        SharedFile{"LWO2_hierarchy.lwo", "LWO2",
                   {{3, 8, 6}, {4, 266, 288}, {2, 8, 6}, {1, 8, 6}},
                   {"BoxOnLayer3", "Default", "RedBox"}},
        SharedFile{"LWO2_ModoExport_vertNormals.lwo", "LWO2", {{0, 266, 288}}, {"Default"}},
        SharedFile{"LWO2_nonplanar_polygon.lwo", "LWO2", {{0, 18, 1}}, {"Default"}},
        SharedFile{"LWO2_sphere_with_gradient.lwo", "LWO2", {{0, 266, 288}}, {"Default"}},
        // Subdivision patches are read as polygons.
        SharedFile{"LWO2_Subdivision.lwo", "LWO2", {{0, 26, 24}}, {"Default"}},
        SharedFile{"LWOB_ConcavePolygon.lwo", "LWOB", {{0, 64, 1}}, {"test_Smoothing"}},
        SharedFile{"LWOB_sphere_with_mat_gloss_10pc.lwo", "LWOB", {{0, 266, 288}}, {"Default"}},
        SharedFile{"LWS_simple_cube.lwo", "LWO2", {{0, 8, 6}}, {"Default"}}),
    [](const auto &info) {
        // gtest builds test names from this string and does not accept a dot in them, so
        // characters that are neither letters nor digits become underscores: LWO2_boxuv.lwo runs
        // as LWO2_boxuv_lwo. Two files whose names differ just in such characters would collide.
        std::string n = info.param.name;
        for (char &c : n)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

TEST(SharedObjectFiles, HierarchyLayersKeepTheirNamesAndTheCubeItsCorners) {
    ObjectData h = readOk(qt::objectFile("LWO2_hierarchy.lwo"));
    ASSERT_EQ(h.layers.size(), 4u);
    EXPECT_EQ(h.layers[0].name, "ChildOfRoot0");
    EXPECT_EQ(h.layers[1].name, "RootOfHierarchy");
    EXPECT_EQ(h.layers[3].name, "ChildOfRoot1");

    // The cube's corners: two values per axis, every combination once.
    ObjectData cube = readOk(qt::objectFile("LWS_simple_cube.lwo"));
    // Exact comparison of doubles is intended: a corner that was off by one bit would add a third
    // value to its axis. Two values on three axes allow 2 * 2 * 2 = 8 corners, so a set of 8 holds
    // all of them.
    std::set<double> axis[3];
    std::set<std::array<double, 3>> corners;
    for (const auto &p : cube.layers[0].points) {
        for (int k = 0; k < 3; ++k) axis[k].insert(p[k]);
        corners.insert(p);
    }
    for (int k = 0; k < 3; ++k) EXPECT_EQ(axis[k].size(), 2u);
    EXPECT_EQ(corners.size(), 8u);
    for (const ObjectPolygon &p : cube.layers[0].polygons) EXPECT_EQ(p.points.size(), 4u);
}

// The same shape stored in both formats. The corner counts are compared with each other, so the
// two chunk layouts have to lead to the same polygon.
TEST(SharedObjectFiles, LwobAndLwo2VersionsOfTheConcavePolygonAgree) {
    ObjectData a = readOk(qt::objectFile("LWO2_concave_polygon.lwo"));
    ObjectData b = readOk(qt::objectFile("LWOB_ConcavePolygon.lwo"));
    ASSERT_EQ(a.layers[0].polygons.size(), 1u);
    ASSERT_EQ(b.layers[0].polygons.size(), 1u);
    EXPECT_EQ(a.layers[0].polygons[0].points.size(), b.layers[0].polygons[0].points.size());
}

// ---- hand-made files ------------------------------------------------------------------------

// Builds IFF bytes chunk by chunk for the format corner cases.
struct IffFile {
    // The tests append to this buffer directly. A chunk is opened with beginChunk, whose return
    // value must be given to endChunk once the body is written, and one inner chunk is closed
    // before the next one is opened.
    qh::iff::Buffer b;
    // What beginChunk returned for the outer FORM. It stays open from the constructor to finish(),
    // so that its size covers the chunks added in between.
    size_t form;
    explicit IffFile(const char *type) {
        form = b.beginChunk("FORM");
        b.tag(type);
    }
    // Closes the FORM and returns the bytes. Call it once, after the last inner chunk has been
    // closed; a chunk added later would lie outside the size just written.
    std::string finish() {
        b.endChunk(form);
        return b.bytes;
    }
};

std::string writeTemp(const std::string &name, const std::string &bytes) {
    std::string path = qt::scratchDir() + "/" + name;
    qt::writeFile(path, bytes);
    return path;
}

// Each chunk after the points checks that something is either ignored or applied to the right
// polygon. The file has two FACE polygons, and the expected result is exactly those two, with a
// surface on the second alone.
TEST(Lwo2Reader, SkipsUnknownChunksAndCurvesAndTagsOnlySurfaces) {
    IffFile f("LWO2");
    size_t c = f.b.beginChunk("TAGS");
    f.b.paddedString("Rock");
    f.b.paddedString("Moss");
    f.b.endChunk(c);
    c = f.b.beginChunk("ZZZZ");  // unknown, odd size: padded
    f.b.u8(7);
    f.b.endChunk(c);
    c = f.b.beginChunk("PNTS");  // no LAYR: an implicit layer 0
    for (int i = 0; i < 4; ++i) {
        f.b.f32(float(i));
        f.b.f32(0.5f);
        f.b.f32(-float(i));
    }
    f.b.endChunk(c);
    c = f.b.beginChunk("POLS");
    f.b.tag("FACE");
    // A polygon record is a corner count followed by that many point indices.
    f.b.u16(3);
    f.b.vx(0);
    f.b.vx(1);
    f.b.vx(2);
    // Writes 0x8003. In LWO2 the low ten bits are the corner count and the upper six are flags, so
    // the reader must get 0x8003 & 0x03FF = 3; taking the whole word would ask for 32771 corners.
    f.b.u16(0x8000 | 3);  // flag bits above the count
    f.b.vx(1);
    f.b.vx(2);
    f.b.vx(3);
    f.b.endChunk(c);
    c = f.b.beginChunk("PTAG");
    f.b.tag("COLR");  // not a surface tag
    // Points at polygon 0 and tag 0, which is "Rock". If the reader ignored the tag type, the
    // first polygon would come out as "Rock" instead of with no surface.
    f.b.vx(0);
    f.b.u16(0);
    f.b.endChunk(c);
    c = f.b.beginChunk("PTAG");
    f.b.tag("SURF");
    // Polygon 1 gets tag 1. Both count from 0, so the second polygon becomes "Moss".
    f.b.vx(1);
    f.b.u16(1);
    f.b.endChunk(c);
    c = f.b.beginChunk("POLS");  // a curve: skipped, and its tags with it
    f.b.tag("CURV");
    f.b.u16(2);
    f.b.vx(0);
    f.b.vx(3);
    f.b.endChunk(c);
    c = f.b.beginChunk("PTAG");
    f.b.tag("SURF");
    // Polygon numbers in a PTAG count within the POLS chunk before it, so this 0 means the curve.
    // Since the curve was dropped, its tag must go too; applied to the layer's polygon 0 it would
    // turn the first face into "Rock".
    f.b.vx(0);
    f.b.u16(0);
    f.b.endChunk(c);
    ObjectData d = readOk(writeTemp("corner.lwo", f.finish()));
    ASSERT_EQ(d.layers.size(), 1u);
    const ObjectLayer &l = d.layers[0];
    ASSERT_EQ(l.points.size(), 4u);
    EXPECT_EQ(l.points[3][0], 3.0);
    EXPECT_EQ(l.points[3][2], -3.0);
    ASSERT_EQ(l.polygons.size(), 2u);
    EXPECT_EQ(l.polygons[1].points, (std::vector<uint32_t>{1, 2, 3}));
    // Stays empty although two PTAG chunks name a polygon 0: one has another tag type and the
    // other belongs to the curve.
    EXPECT_EQ(l.polygons[0].surface, "");
    EXPECT_EQ(l.polygons[1].surface, "Moss");
}

// One LWOB polygon record.
void lwobPolygon(qh::iff::Buffer &b, std::vector<uint16_t> points, int16_t surface) {
    // LWOB stores a corner count, the 2-byte point indices and then a signed surface number, so
    // the surface is part of the record and no separate tag chunk is needed.
    b.u16(static_cast<uint16_t>(points.size()));
    for (uint16_t p : points) b.u16(p);
    // The cast keeps the bit pattern of a negative number: -1 is written as 0xFFFF, which the
    // reader must take as signed again.
    b.u16(static_cast<uint16_t>(surface));
}

// Surface numbers count from 1 into SRFS, so 1 is "Bark" and 2 is "Leaf". A negative number means
// the same surface by its absolute value and announces detail polygons after the record. The
// reader is expected to return outer and detail polygons in one flat list, in file order.
TEST(LwobReader, ReadsSurfaceNumbersAndDetailPolygons) {
    IffFile f("LWOB");
    size_t c = f.b.beginChunk("SRFS");
    f.b.paddedString("Bark");
    f.b.paddedString("Leaf");
    f.b.endChunk(c);
    c = f.b.beginChunk("PNTS");
    for (int i = 0; i < 5; ++i) {
        f.b.f32(float(i));
        f.b.f32(0);
        f.b.f32(0);
    }
    f.b.endChunk(c);
    c = f.b.beginChunk("POLS");
    lwobPolygon(f.b, {0, 1, 2, 3}, -1);  // carries two detail polygons
    // The number of detail polygons that belong to the record before it. The next two records are
    // those details and the last one is an ordinary polygon again; a reader that took this 2 for a
    // corner count would lose its place in the rest of the chunk.
    f.b.u16(2);
    lwobPolygon(f.b, {1, 2, 4}, 2);
    lwobPolygon(f.b, {0, 4, 3}, 1);
    lwobPolygon(f.b, {2, 3, 4}, 2);
    f.b.endChunk(c);
    c = f.b.beginChunk("SURF");
    f.b.paddedString("Bark");
    f.b.endChunk(c);
    ObjectData d = readOk(writeTemp("detail.lwo", f.finish()));
    ASSERT_EQ(d.format, "LWOB");
    const ObjectLayer &l = d.layers.at(0);
    ASSERT_EQ(l.polygons.size(), 4u);
    // From surface -1: its absolute value 1 picks the first name in SRFS.
    EXPECT_EQ(l.polygons[0].surface, "Bark");
    EXPECT_EQ(l.polygons[1].surface, "Leaf");
    EXPECT_EQ(l.polygons[1].points, (std::vector<uint32_t>{1, 2, 4}));
    EXPECT_EQ(l.polygons[2].surface, "Bark");
    EXPECT_EQ(l.polygons[3].surface, "Leaf");
}

TEST(ObjectReader, RefusesBrokenFilesWithAReason) {
    std::string dir = qt::scratchDir();
    // Point index beyond the points.
    IffFile bad("LWO2");
    size_t c = bad.b.beginChunk("PNTS");
    // Three floats are a single point, so index 0 is the one valid index. The polygon's two zeros
    // are in range, and 5 is what must be reported, as "point 5 of 1".
    for (int i = 0; i < 3; ++i) bad.b.f32(0);
    bad.b.endChunk(c);
    c = bad.b.beginChunk("POLS");
    bad.b.tag("FACE");
    bad.b.u16(3);
    bad.b.vx(0);
    bad.b.vx(0);
    bad.b.vx(5);
    bad.b.endChunk(c);
    std::string badIndex = bad.finish();
    qt::writeFile(dir + "/index.lwo", badIndex);
    EXPECT_NE(readError(dir + "/index.lwo").find("point 5 of 1"), std::string::npos);

    // A chunk that runs past the end.
    std::string cut = badIndex.substr(0, badIndex.size() - 3);
    // The sizes in the headers still count the three bytes that were removed, so the file now ends
    // before its FORM does.
    qt::writeFile(dir + "/cut.lwo", cut);
    EXPECT_NE(readError(dir + "/cut.lwo").find("past the end"), std::string::npos);

    qt::writeFile(dir + "/text.lwo", "hello, not an object\n");
    EXPECT_NE(readError(dir + "/text.lwo").find("not an object file"), std::string::npos);
    // Here the whole message is compared: a file that cannot be opened is named inside the
    // sentence, without the "path: " prefix that errors about a file's contents carry.
    EXPECT_EQ(readError(dir + "/missing.lwo"), "cannot open " + dir + "/missing.lwo");
}

// A one-triangle LWO2 file whose parts the cases below break.
std::string triangleLwo2(float x0 = 0, uint16_t cornerCount = 3, bool cutPols = false) {
    // With the default arguments the file has 76 bytes: the FORM header and type take 0 to 11, the
    // PNTS header starts at 12 with its size at 16, the points fill 20 to 55, and the POLS header
    // starts at 56 with its size at 60. The size in the FORM is 76 - 8 = 68. The cases that patch
    // sizes rely on these offsets.
    IffFile f("LWO2");
    size_t c = f.b.beginChunk("PNTS");
    f.b.f32(x0), f.b.f32(0), f.b.f32(0);
    f.b.f32(1), f.b.f32(0), f.b.f32(0);
    f.b.f32(0), f.b.f32(1), f.b.f32(0);
    f.b.endChunk(c);
    c = f.b.beginChunk("POLS");
    f.b.tag("FACE");
    f.b.u16(cornerCount);
    f.b.vx(0);
    f.b.vx(1);
    // Leaving out the last index makes the chunk two bytes shorter but keeps the count of 3. The
    // chunk's own size is correct, so the shortage shows only when the corners are read.
    if (!cutPols) f.b.vx(2);
    f.b.endChunk(c);
    return f.finish();
}

std::string sevenFloatPoints() {
    IffFile f("LWO2");
    size_t c = f.b.beginChunk("PNTS");
    // 7 * 4 = 28 bytes are two whole points of 12 bytes and a third of another one.
    for (int i = 0; i < 7; ++i) f.b.f32(1);
    f.b.endChunk(c);
    return f.finish();
}

// Overwrites four bytes at `at` with `v`, highest byte first as IFF stores numbers. For example
// 400 = 0x190 becomes 00 00 01 90. `bytes` is a copy, so the caller's string is unchanged; `at +
// 3` must lie inside it.
std::string withU32(std::string bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (24 - 8 * i));
    return bytes;
}

TEST(ObjectReader, RefusesSizesAndCountsTheFileDoesNotHoldAndNonFiniteCoordinates) {
    std::string dir = qt::scratchDir();
    std::string good = triangleLwo2();
    // Guards the fixed offsets 4, 16 and 60 used below: FORM header and type, PNTS header, three
    // points, POLS header, and a body of 4 + 2 + 3 * 2 bytes. If the layout changes, this stops
    // the test before sizes are patched in the wrong place.
    ASSERT_EQ(good.size(), 12u + 8 + 36 + 8 + 12);
    float nan = std::nanf(""), inf = HUGE_VALF;
    // The sizes are chosen close to the limits. A POLS size of 13 ends at 64 + 13 = 77, one byte
    // past the 76 of the file. For the cut header the FORM size is raised to 72, so the FORM ends
    // at byte 80 and only four bytes remain from byte 76 where a header needs eight.
    struct Case {
        const char *name;
        std::string bytes;
        std::string error;  // after "<path>: "
    } cases[] = {
        {"form-past-end", good.substr(0, good.size() - 2),
         "FORM chunk size 68 runs past the end of the file (74 bytes)"},
        {"form-size-huge", withU32(good, 4, 0xFFFFFFF0u),
         "FORM chunk size 4294967280 runs past the end of the file (76 bytes)"},
        {"pnts-past-form", withU32(good, 16, 400), "chunk PNTS of size 400 runs past the end of the FORM"},
        {"pols-past-form", withU32(good, 60, 13), "chunk POLS of size 13 runs past the end of the FORM"},
        {"cut-header", withU32(good + "ABCD", 4, 72), "a chunk header is cut short at byte 76 of the FORM"},
        {"pnts-not-whole-points", sevenFloatPoints(), "PNTS: PNTS chunk size 28 is not a multiple of 12"},
        {"pols-count-beyond-chunk", triangleLwo2(0, 3, true), "POLS: POLS chunk is truncated"},
        {"nan-point", triangleLwo2(nan), "PNTS: point 0 of 3 has a coordinate that is not a finite number"},
        {"infinite-point", triangleLwo2(-inf), "PNTS: point 0 of 3 has a coordinate that is not a finite number"},
    };
    // The name doubles as the file name, so the cases do not overwrite each other. The complete
    // message is compared, path included, which means that rewording an error in the reader has to
    // be followed here.
    for (const Case &c : cases) {
        std::string path = dir + "/" + c.name + ".lwo";
        qt::writeFile(path, c.bytes);
        EXPECT_EQ(readError(path), path + ": " + c.error) << c.name;
    }
    // Bytes after the FORM are not part of it, and a missing last pad byte is tolerated.
    qt::writeFile(dir + "/trailing.lwo", good + "junk");
    // The FORM size still says 68, so the four extra bytes lie outside it. The cut-header case
    // also adds four bytes but raises the size to take them in, and there they are an error.
    EXPECT_EQ(readOk(dir + "/trailing.lwo").layers[0].polygons.size(), 1u);

    // 1e999 is too large for a double, so it cannot become a finite coordinate. The message counts
    // vertices from 1, as OBJ faces do, whereas the LWO2 messages above count points from 0.
    qt::writeFile(dir + "/big.obj", "v 0 0 0\nv 1 0 1e999\nv 0 1 0\nf 1 2 3\n");
    EXPECT_EQ(readError(dir + "/big.obj"),
              dir + "/big.obj: vertex 2 has a coordinate that is not a finite number");
}

// Object files are read read-only, whole: a pipe to its end, a folder or a device not at all.
TEST(ObjectReader, ReadsAPipeToItsEndAndRefusesFoldersAndDevices) {
    std::string dir = qt::scratchDir();
    std::string box = qt::readFile(qt::objectFile("LWO2_boxuv.lwo"));
    ASSERT_FALSE(box.empty());
    // A named pipe has no size to ask for beforehand; its end is known only when the writer closes
    // it.
    ASSERT_EQ(mkfifo((dir + "/box.lwo").c_str(), 0644), 0);
    // The writer hands the file over in small pieces, as a generating program would.
    std::thread writer([&] {
        // Opening a pipe for writing waits until someone opens it for reading, so this must run in
        // its own thread beside the reader. The lambda uses `dir` and `box` by reference, and both
        // outlive it because the thread is joined within the test.
        FILE *f = fopen((dir + "/box.lwo").c_str(), "wb");
        // Also ends at once if the open failed. The last piece is the remainder, which is less
        // than 100 bytes unless the size is a multiple of 100.
        for (size_t at = 0; f && at < box.size(); at += 100) {
            fwrite(box.data() + at, 1, std::min<size_t>(100, box.size() - at), f);
            // Without the flush stdio would collect the pieces in its own buffer and the reader
            // would see larger blocks.
            fflush(f);
        }
        // Closing the only writing end is what gives the reader its end of file.
        if (f) fclose(f);
    });
    ObjectData piped = readOk(dir + "/box.lwo");
    // Joined before the first ASSERT: an ASSERT that returned from the test with the thread still
    // joinable would end the whole program through std::terminate.
    writer.join();
    ASSERT_EQ(piped.layers.size(), 1u);
    EXPECT_EQ(piped.layers[0].points.size(), 24u);
    EXPECT_EQ(piped.layers[0].polygons.size(), 6u);

    // An OBJ file through a pipe keeps its materials, which are looked for beside it.
    qt::writeFile(dir + "/rock.mtl", kMtl);
    // Only the OBJ file is a pipe; rock.mtl beside it is an ordinary file. The reader must
    // therefore look for the library by the path it was given, even though the data came from a
    // stream.
    ASSERT_EQ(mkfifo((dir + "/rock.obj").c_str(), 0644), 0);
    std::thread objWriter([&] {
        FILE *f = fopen((dir + "/rock.obj").c_str(), "wb");
        if (f) fputs(kObj, f), fclose(f);
    });
    ObjectData obj = readOk(dir + "/rock.obj");
    objWriter.join();
    ASSERT_EQ(obj.layers.size(), 1u);
    ASSERT_EQ(obj.layers[0].polygons.size(), 2u);
    EXPECT_EQ(obj.layers[0].polygons[1].surface, "Moss");

    ASSERT_EQ(mkdir((dir + "/folder.lwo").c_str(), 0755), 0);
    // The name ends in .lwo, so the refusal must come from what the path is and not from its
    // extension.
    EXPECT_EQ(readError(dir + "/folder.lwo"), dir + "/folder.lwo is a folder, not a file");
    // /dev/zero never ends, so a reader that tried to read it whole would not return.
    EXPECT_EQ(readError("/dev/zero"), "/dev/zero is a device, not a file");
}

// ---- writing --------------------------------------------------------------------------------

ObjectLayer sampleLayer() {
    // Shared by the writer tests, which depend on its details: 0.1, 3.3 and 7.1 have no exact
    // 32-bit float, the second polygon has no surface and four corners, and the four points are
    // distinct and all used. Changing it also changes the chunk sizes, tags, bounding box and
    // counts expected below.
    ObjectLayer l;
    l.points = {{0.1, -2.25, 3.3}, {1e-3, 4.0, -0.7}, {5.5, 6.125, 7.1}, {-1, -1, -1}};
    l.polygons = {{{0, 1, 2}, "Rock"}, {{0, 2, 3, 1}, ""}, {{1, 3, 2}, "Moss"}};
    return l;
}

// The rounding a coordinate goes through when it is stored in the file. Expected values pass
// through it too, so they can be compared exactly.
float asFloat(double v) { return static_cast<float>(v); }

TEST(Lwo2Writer, ReadsBackAsSinglePrecisionAndRewritesIdentically) {
    std::string dir = qt::scratchDir();
    ObjectLayer layer = sampleLayer();
    std::string error;
    ASSERT_TRUE(qh::writeLwo2File(dir + "/a.lwo", layer, error)) << error;
    ObjectData back = readOk(dir + "/a.lwo");
    ASSERT_EQ(back.format, "LWO2");
    ASSERT_EQ(back.layers.size(), 1u);
    const ObjectLayer &b = back.layers[0];
    EXPECT_EQ(b.number, 0);
    ASSERT_EQ(b.points.size(), layer.points.size());
    // The value read back is the float widened to a double: 0.1 returns as double(0.1f), which
    // differs from 0.1, so comparing with the original would fail.
    for (size_t i = 0; i < layer.points.size(); ++i)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(b.points[i][k], double(asFloat(layer.points[i][k])));
    ASSERT_EQ(b.polygons.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(b.polygons[i].points, layer.polygons[i].points);
    EXPECT_EQ(b.polygons[0].surface, "Rock");
    EXPECT_EQ(b.polygons[1].surface, "Default");  // untagged polygons get a surface
    EXPECT_EQ(b.polygons[2].surface, "Moss");

    // The second file is written from what was read: the coordinates are already single precision
    // and the empty surface has become "Default". Nothing is left to round or fill in, so the
    // bytes must be the same.
    ASSERT_TRUE(qh::writeLwo2File(dir + "/b.lwo", b, error)) << error;
    EXPECT_EQ(qt::readFile(dir + "/a.lwo"), qt::readFile(dir + "/b.lwo"));
}

// Walks the top-level chunks of a written file.
std::vector<std::pair<std::string, std::string>> chunksOf(const std::string &bytes) {
    // Returns (tag, body) pairs in file order, with the pad bytes left out.
    std::vector<std::pair<std::string, std::string>> out;
    // Skips "FORM", its size and the type, 4 + 4 + 4 bytes.
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        // The cursor starts at the size field, four bytes after the tag, and reads it as a
        // big-endian number.
        qh::iff::Cursor c{reinterpret_cast<const unsigned char *>(bytes.data()) + at + 4,
                          reinterpret_cast<const unsigned char *>(bytes.data()) + bytes.size()};
        uint32_t size = c.u32();
        out.push_back({bytes.substr(at, 4), bytes.substr(at + 8, size)});
        // Bodies of odd length are followed by a pad byte that the size does not count. A body of
        // 7 bytes moves on by 8 + 7 + 1 = 16, one of 8 bytes also by 16.
        at += 8 + size + (size & 1);
    }
    return out;
}

TEST(Lwo2Writer, WritesTheChunksInOrderWithBoundingBoxAndTags) {
    std::string path = qt::scratchDir() + "/c.lwo";
    std::string error;
    ASSERT_TRUE(qh::writeLwo2File(path, sampleLayer(), error)) << error;
    std::string bytes = qt::readFile(path);
    ASSERT_EQ(bytes.substr(0, 4), "FORM");
    ASSERT_EQ(bytes.substr(8, 4), "LWO2");
    qh::iff::Cursor form{reinterpret_cast<const unsigned char *>(bytes.data()) + 4,
                         reinterpret_cast<const unsigned char *>(bytes.data()) + 8};
    // An IFF size leaves out its own eight header bytes, the tag and the size field.
    EXPECT_EQ(form.u32(), bytes.size() - 8);

    auto chunks = chunksOf(bytes);
    std::vector<std::string> tags;
    // Three surfaces are in use, counting "Default" for the polygon without one, which is why
    // three SURF chunks are expected at the end.
    for (auto &c : chunks) tags.push_back(c.first);
    EXPECT_EQ(tags, (std::vector<std::string>{"TAGS", "LAYR", "PNTS", "BBOX", "POLS", "PTAG", "SURF",
                                              "SURF", "SURF"}));
    // Surfaces in order of first use, each padded to an even length.
    EXPECT_EQ(chunks[0].second, std::string("Rock\0\0Default\0Moss\0\0", 20));
    // LAYR: number 0, flags 0, zero pivot, empty name padded.
    EXPECT_EQ(chunks[1].second, std::string(18, '\0'));
    // Decodes a chunk body made up of floats alone. It reads until the end is reached exactly, so
    // the body must be a multiple of four bytes.
    auto floats = [](const std::string &data) {
        qh::iff::Cursor c{reinterpret_cast<const unsigned char *>(data.data()),
                          reinterpret_cast<const unsigned char *>(data.data()) + data.size()};
        std::vector<float> v;
        while (!c.atEnd()) v.push_back(c.f32());
        return v;
    };
    // The smallest x, y, z come first and then the largest, each taken over all points: -1 is from
    // the last point, -2.25 from the first and the three maxima from the third.
    EXPECT_EQ(floats(chunks[3].second),
              (std::vector<float>{-1, -2.25f, -1, asFloat(5.5), 6.125f, asFloat(7.1)}));
    // POLS: FACE, then count words and 2-byte indices.
    EXPECT_EQ(chunks[4].second.substr(0, 4), "FACE");
    // The tag, then one record per polygon with 3, 4 and 3 corners: 4 + 8 + 10 + 8 = 30 bytes.
    EXPECT_EQ(chunks[4].second.size(), 4u + (2 + 6) + (2 + 8) + (2 + 6));
    // PTAG: SURF, then (polygon, tag) pairs.
    EXPECT_EQ(chunks[5].second, std::string("SURF\0\0\0\0\0\1\0\1\0\2\0\2", 16));
    // Just the beginning is compared: the name, padded to an even length. The rest of the SURF
    // chunk is left open here.
    EXPECT_EQ(chunks[6].second.substr(0, 6), std::string("Rock\0\0", 6));
}

// An index below 0xFF00 takes two bytes. From there on the first byte would be 0xFF, which marks
// the 4-byte form, so larger indices must use that form or the reader would misread them.
TEST(Lwo2Writer, UsesFourByteIndicesFromFF00AndReadsThemBack) {
    ObjectLayer l;
    // 65330 points and 65328 triangles, so both point and polygon numbers pass 0xFF00 = 65280.
    // Checking the surfaces below therefore covers the polygon numbers in PTAG as well as the
    // corners in POLS.
    const uint32_t n = 0xFF00 + 50;
    for (uint32_t i = 0; i < n; ++i) l.points.push_back({double(i), 0, double(i % 7)});
    // Neighbouring triangles overlap, so some mix both index forms: the one starting at 0xFEFE has
    // corners 0xFEFE, 0xFEFF and 0xFF00. Surfaces alternate, so a tag shifted by one polygon would
    // show.
    for (uint32_t i = 0; i + 2 < n; i += 1) l.polygons.push_back({{i, i + 1, i + 2}, i % 2 ? "A" : "B"});
    std::string path = qt::scratchDir() + "/big.lwo";
    std::string error;
    ASSERT_TRUE(qh::writeLwo2File(path, l, error)) << error;
    ObjectData back = readOk(path);
    const ObjectLayer &b = back.layers.at(0);
    ASSERT_EQ(b.points.size(), l.points.size());
    ASSERT_EQ(b.polygons.size(), l.polygons.size());
    for (size_t i = 0; i < l.polygons.size(); ++i) {
        // ASSERT stops at the first difference; with EXPECT one misread index could print tens of
        // thousands of failures.
        ASSERT_EQ(b.polygons[i].points, l.polygons[i].points) << i;
        ASSERT_EQ(b.polygons[i].surface, l.polygons[i].surface) << i;
    }
    EXPECT_EQ(b.points.back()[0], double(n - 1));
}

// Covers two kinds of refusal: layers the format cannot express, and places that cannot be
// written.
TEST(Lwo2Writer, RefusesWhatItCannotStoreOrWrite) {
    std::string error;
    ObjectLayer huge;
    for (int i = 0; i < 1024; ++i) huge.points.push_back({double(i), 0, 0});
    ObjectPolygon p;
    // 1024 corners are one more than the ten bits of the LWO2 corner count can hold, whose largest
    // value is 1023. All indices are valid, so the count is the sole reason to refuse.
    for (uint32_t i = 0; i < 1024; ++i) p.points.push_back(i);
    huge.polygons.push_back(p);
    std::string dir = qt::scratchDir();
    EXPECT_FALSE(qh::writeLwo2File(dir + "/huge.lwo", huge, error));
    EXPECT_NE(error.find("1023"), std::string::npos) << error;
    EXPECT_FALSE(qt::fileExists(dir + "/huge.lwo"));

    ObjectLayer dangling;
    dangling.points = {{0, 0, 0}};
    // The layer has one point, so the middle corner, index 1, refers to nothing.
    dangling.polygons = {{{0, 1, 0}, ""}};
    EXPECT_FALSE(qh::writeLwo2File(dir + "/dangling.lwo", dangling, error));

    EXPECT_FALSE(qh::writeLwo2File(dir + "/no/such/folder/x.lwo", sampleLayer(), error));
    EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
    // On Linux this device can be opened but answers writes with "no space left", which reaches
    // the write error and not the create error above. Systems without it skip this part.
    if (qt::fileExists("/dev/full")) {
        EXPECT_FALSE(qh::writeLwo2File("/dev/full", sampleLayer(), error));
        EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    }
}

// A coordinate whose 32-bit float would be infinite does not fit, and a NaN is no position: the
// file would hold a point its reader refuses.  Refused before the file is opened, the old file
// kept; at the largest float and just below the halfway point to the next, the point fits.
TEST(Lwo2Writer, RefusesAPointItsFloatsCannotHoldBeforeAnythingIsWritten) {
    // The largest finite float, 2^128 - 2^104. The next step would be 2^128, which a float cannot
    // hold, and the midpoint between them, 2^128 - 2^103, rounds up to it. The third constant is
    // the double next below that midpoint and so still rounds down to the largest float.
    const double kLargestFloat = 3.4028234663852886e38;
    const double kHalfwayAbove = 3.4028235677973366e38;  // rounds to infinity (to even)
    const double kJustBelowHalfway = 3.4028235677973362e38;
    struct Case {
        // Replaces the sample layer's third point. The problem coordinate is placed on different
        // axes, so checking x alone would not pass. In the first case that fits, 1e-50 becomes
        // zero as a float, and that loss is accepted.
        std::array<double, 3> point;
        const char *why;  // "" when it fits
    } cases[] = {
        {{1e39, 0, 0}, "point 3 of layer 1 has a coordinate that does not fit a 32-bit float"},
        {{0, -1e39, 0}, "point 3 of layer 1 has a coordinate that does not fit a 32-bit float"},
        {{0, 0, 1e308}, "point 3 of layer 1 has a coordinate that does not fit a 32-bit float"},
        {{kHalfwayAbove, 0, 0}, "point 3 of layer 1 has a coordinate that does not fit a 32-bit float"},
        {{0, -std::numeric_limits<double>::infinity(), 0},
         "point 3 of layer 1 has a coordinate that does not fit a 32-bit float"},
        {{0, 0, std::nan("")}, "point 3 of layer 1 has a coordinate that is not a number"},
        {{kLargestFloat, -kLargestFloat, 1e-50}, ""},
        {{kJustBelowHalfway, 0, 0}, ""},
    };
    std::string dir = qt::scratchDir();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        ObjectLayer layer = sampleLayer();
        // Index 2 is "point 3" in the messages, which count from 1.
        layer.points[2] = c.point;
        // Written anew for each case, so that a successful write in one case cannot stand in for
        // the old file in the next.
        qt::writeFile(dir + "/x.lwo", "the previous file\n");
        std::string error;
        bool written = qh::writeLwo2File(dir + "/x.lwo", layer, error);
        EXPECT_EQ(written, *c.why == '\0');
        // `error` is fresh in each case, so this also checks that a successful write leaves it
        // empty.
        EXPECT_EQ(error, c.why);
        if (written) {
            ObjectData back = readOk(dir + "/x.lwo");
            EXPECT_EQ(back.layers.at(0).points[2][0], double(asFloat(c.point[0])));
        } else {
            EXPECT_EQ(qt::readFile(dir + "/x.lwo"), "the previous file\n");
            // Counts the entries of the folder: x.lwo must be the only one. Nothing else may be
            // written to this folder before the loop is over.
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1) << "no temporary left";
        }
    }
    // The layer is named by its number in the file, counted from 1.
    ObjectData two;
    two.layers = {sampleLayer(), sampleLayer()};
    // The second layer gets number 4, so the message must say layer 5. Its position in the list
    // would have given layer 2, which tells the two ways of counting apart.
    two.layers[1].number = 4;
    two.layers[1].points[0][1] = -1e39;
    std::string error;
    EXPECT_FALSE(qh::writeLwo2Layers(dir + "/y.lwo", two, error));
    EXPECT_EQ(error, "point 1 of layer 5 has a coordinate that does not fit a 32-bit float");
}

// The source has layers numbered 3, 4, 2 and 1, so a writer that sorted them or numbered them
// afresh would fail.
TEST(Lwo2Writer, WritesSeveralLayersUnderTheirNumbers) {
    ObjectData h = readOk(qt::objectFile("LWO2_hierarchy.lwo"));
    std::string path = qt::scratchDir() + "/layers.lwo";
    std::string error;
    ASSERT_TRUE(qh::writeLwo2Layers(path, h, error)) << error;
    ObjectData back = readOk(path);
    ASSERT_EQ(back.layers.size(), h.layers.size());
    for (size_t i = 0; i < h.layers.size(); ++i) {
        EXPECT_EQ(back.layers[i].number, h.layers[i].number);
        EXPECT_EQ(back.layers[i].name, h.layers[i].name);
        EXPECT_EQ(back.layers[i].points, h.layers[i].points);  // already single precision
        ASSERT_EQ(back.layers[i].polygons.size(), h.layers[i].polygons.size());
        for (size_t k = 0; k < h.layers[i].polygons.size(); ++k) {
            EXPECT_EQ(back.layers[i].polygons[k].points, h.layers[i].polygons[k].points);
            EXPECT_EQ(back.layers[i].polygons[k].surface, h.layers[i].polygons[k].surface);
        }
    }

    // An object without layers can still be written, and it reads back as one layer without
    // points. Code that saves and reloads such an object must expect the count to go from 0 to 1.
    ObjectData none;
    ASSERT_TRUE(qh::writeLwo2Layers(path, none, error)) << error;
    ObjectData empty = readOk(path);
    ASSERT_EQ(empty.layers.size(), 1u);
    EXPECT_TRUE(empty.layers[0].points.empty());
}

#ifdef QDL_HAVE_ASSIMP
// Counts distinct positions (the independent reader splits points per face) and faces.
std::pair<size_t, size_t> assimpCounts(const std::string &path) {
    // The importer owns the scene and frees it when it goes out of scope, so the function returns
    // counts and not the scene itself.
    Assimp::Importer importer;
    // Flags of 0 ask for no post-processing. Triangulating would split polygons and the face count
    // could no longer be compared with ours.
    const aiScene *scene = importer.ReadFile(path, 0);
    EXPECT_NE(scene, nullptr) << path << ": " << importer.GetErrorString();
    // The failed expectation above is already recorded; returning zeros avoids using the null
    // scene.
    if (!scene) return {0, 0};
    std::set<std::tuple<float, float, float>> positions;
    size_t faces = 0;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh *mesh = scene->mMeshes[m];
        for (unsigned v = 0; v < mesh->mNumVertices; ++v)
            positions.insert({mesh->mVertices[v].x, mesh->mVertices[v].y, mesh->mVertices[v].z});
        faces += mesh->mNumFaces;
    }
    return {positions.size(), faces};
}

// Rounds to float before comparing, because the other reader's positions are floats. Points at the
// same place count once, across layers too, just as assimpCounts merges them over all meshes.
size_t distinctPositions(const ObjectData &d) {
    std::set<std::tuple<float, float, float>> positions;
    for (const ObjectLayer &l : d.layers)
        for (const auto &p : l.points) positions.insert({float(p[0]), float(p[1]), float(p[2])});
    return positions.size();
}

class AssimpReadsOurFile : public ::testing::TestWithParam<const char *> {};

TEST_P(AssimpReadsOurFile, WithTheSamePointAndFaceCounts) {
    ObjectData source = readOk(qt::objectFile(GetParam()));
    std::string path = qt::scratchDir() + "/ours.lwo";
    std::string error;
    ASSERT_TRUE(qh::writeLwo2Layers(path, source, error)) << error;
    // Summed over the layers, since assimpCounts also adds up the faces of all meshes.
    size_t polygons = 0;
    for (const ObjectLayer &l : source.layers) polygons += l.polygons.size();
    auto [points, faces] = assimpCounts(path);
    EXPECT_EQ(points, distinctPositions(source));
    EXPECT_EQ(faces, polygons);
}

INSTANTIATE_TEST_SUITE_P(SharedFiles, AssimpReadsOurFile,
                         ::testing::Values("LWO2_boxuv.lwo", "LWO2_concave_polygon.lwo",
                                           "LWO2_hierarchy.lwo", "LWO2_nonplanar_polygon.lwo",
                                           "LWO2_sphere_with_gradient.lwo", "LWO2_Subdivision.lwo",
                                           "LWOB_ConcavePolygon.lwo",
                                           "LWOB_sphere_with_mat_gloss_10pc.lwo",
                                           "LWS_simple_cube.lwo"));

TEST(AssimpReadsOurFile, SingleLayerWriterToo) {
    std::string path = qt::scratchDir() + "/one.lwo";
    std::string error;
    ASSERT_TRUE(qh::writeLwo2File(path, sampleLayer(), error)) << error;
    auto [points, faces] = assimpCounts(path);
    EXPECT_EQ(points, 4u);
    EXPECT_EQ(faces, 3u);
}
#endif

// ---- OBJ ------------------------------------------------------------------------------------


std::array<double, 3> newell(const ObjectLayer &l, const ObjectPolygon &p) {
    // Newell's method: each edge from `a` to `b` adds its share, and the modulo joins the last
    // point to the first. The sum points along the normal, has twice the polygon's area as its
    // length, and also works when the corners are not in one plane, as in kObj's quad. Reversing
    // the corners negates it.
    std::array<double, 3> n{0, 0, 0};
    for (size_t i = 0; i < p.points.size(); ++i) {
        const auto &a = l.points[p.points[i]];
        const auto &b = l.points[p.points[(i + 1) % p.points.size()]];
        n[0] += (a[1] - b[1]) * (a[2] + b[2]);
        n[1] += (a[2] - b[2]) * (a[0] + b[0]);
        n[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    return n;
}

TEST(ObjReader, NegatesZAndReversesEachFaceAfterItsFirstPoint) {
    std::string dir = qt::scratchDir();
    qt::writeFile(dir + "/rock.obj", kObj);
    qt::writeFile(dir + "/rock.mtl", kMtl);
    ObjectData d = readOk(dir + "/rock.obj");
    ASSERT_EQ(d.format, "OBJ");
    ASSERT_EQ(d.layers.size(), 1u);
    const ObjectLayer &l = d.layers[0];
    ASSERT_EQ(l.points.size(), 4u);
    // x and y are kept and z changes sign: 0.25 in the file becomes -0.25.
    EXPECT_EQ(l.points[1], (std::array<double, 3>{1, 0, -0.25}));
    EXPECT_EQ(l.points[2], (std::array<double, 3>{1, 1, 0.5}));
    EXPECT_EQ(l.points[3], (std::array<double, 3>{0, 1, -2}));
    ASSERT_EQ(l.polygons.size(), 2u);
    // The face 1 2 3 4 is 0 1 2 3 counted from 0. The first corner stays and the rest are
    // reversed, giving 0 3 2 1.
    EXPECT_EQ(l.polygons[0].points, (std::vector<uint32_t>{0, 3, 2, 1}));
    EXPECT_EQ(l.polygons[1].points, (std::vector<uint32_t>{0, 3, 2}));  // from 1 3 4
    EXPECT_EQ(l.polygons[0].surface, "Granite");
    EXPECT_EQ(l.polygons[1].surface, "Moss");

    // The face still faces the same way: its normal is the mirrored original normal.
    ObjectLayer original;
    // kObj's points as they stand in the file, before the mirroring.
    original.points = {{0, 0, 0}, {1, 0, 0.25}, {1, 1, -0.5}, {0, 1, 2}};
    auto n0 = newell(original, {{0, 1, 2, 3}, ""});
    auto n1 = newell(l, l.polygons[0]);
    // Mirroring alone would turn the winding round; reversing the corners undoes that. The
    // original normal is (2.25, -1.25, 2) and the converted one (2.25, -1.25, -2). Without the
    // reversal x and y would have the wrong sign as well.
    EXPECT_DOUBLE_EQ(n1[0], n0[0]);
    EXPECT_DOUBLE_EQ(n1[1], n0[1]);
    EXPECT_DOUBLE_EQ(n1[2], -n0[2]);
}

#ifdef QDL_HAVE_ASSIMP
TEST(ObjReader, AgreesWithTheIndependentReaderUpToTheMirror) {
    std::string dir = qt::scratchDir();
    qt::writeFile(dir + "/rock.obj", kObj);
    qt::writeFile(dir + "/rock.mtl", kMtl);
    ObjectData d = readOk(dir + "/rock.obj");
    Assimp::Importer importer;
    const aiScene *scene = importer.ReadFile(dir + "/rock.obj", 0);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    std::set<std::tuple<double, double, double>> theirs, ours;
    size_t faces = 0;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        for (unsigned v = 0; v < scene->mMeshes[m]->mNumVertices; ++v) {
            const aiVector3D &p = scene->mMeshes[m]->mVertices[v];
            // Applies our mirror to the other reader's points. Exact comparison works because
            // kObj's coordinates are all exact as floats, and a zero that becomes -0.0 still
            // compares equal to 0.0. The set merges points repeated for different faces.
            theirs.insert({p.x, p.y, -double(p.z)});
        }
        faces += scene->mMeshes[m]->mNumFaces;
    }
    for (const auto &p : d.layers[0].points) ours.insert({p[0], p[1], p[2]});
    EXPECT_EQ(ours, theirs);
    EXPECT_EQ(faces, d.layers[0].polygons.size());
}
#endif

TEST(ObjReader, RefusesAFileWithoutVertices) {
    std::string dir = qt::scratchDir();
    qt::writeFile(dir + "/empty.obj", "# nothing here\n");
    EXPECT_NE(readError(dir + "/empty.obj").find("no vertices"), std::string::npos);
    // One vertex, but the face asks for three. Any reason is accepted here, as long as one is
    // given.
    qt::writeFile(dir + "/bad.obj", "v 0 0 0\nf 1 2 3\n");
    EXPECT_FALSE(readError(dir + "/bad.obj").empty());
}

// ---- weight maps ----------------------------------------------------------------------------

using Entries = std::vector<std::pair<uint32_t, float>>;

TEST(SharedObjectFiles, HierarchyKeepsTheTwoWeightMapsOfItsSecondLayer) {
    ObjectData h = readOk(qt::objectFile("LWO2_hierarchy.lwo"));
    ASSERT_EQ(h.layers.size(), 4u);
    const ObjectLayer &root = h.layers[1];
    ASSERT_EQ(root.weightMaps.size(), 2u);
    EXPECT_EQ(root.weightMaps[0].name, "Weight=");
    EXPECT_EQ(root.weightMaps[1].name, "Weight0");
    for (const qh::ObjectWeightMap &m : root.weightMaps) {
        ASSERT_EQ(m.entries.size(), 266u) << m.name;
        // One entry per point, in point order, all with weight 1.
        for (uint32_t i = 0; i < 266; ++i) EXPECT_EQ(m.entries[i], (std::pair<uint32_t, float>{i, 1.0f}));
    }
    // The layer at index 1 is left out because it is the one with the maps. The others must stay
    // empty, so maps may not spill over into neighbouring layers.
    for (size_t k : {0u, 2u, 3u}) EXPECT_TRUE(h.layers[k].weightMaps.empty()) << k;
    // The other maps of the files are no weight maps: texture coordinates, normals, per polygon.
    for (const char *other : {"LWO2_boxuv.lwo", "LWO2_ModoExport_vertNormals.lwo",
                              "LWO2_Subdivision.lwo", "LWO2_concave_polygon.lwo"})
        for (const ObjectLayer &l : readOk(qt::objectFile(other)).layers)
            EXPECT_TRUE(l.weightMaps.empty()) << other;
}

// A layer of four points and one VMAP of the given type, dimension and name, its entries
// written by `entries`; more chunks may follow.
struct VmapFile {
    IffFile f{"LWO2"};
    VmapFile() {
        // Number, flags, pivot and an empty name: the layer is opened explicitly, so the maps that
        // follow have something to belong to.
        size_t c = f.b.beginChunk("LAYR");
        f.b.u16(0);
        f.b.u16(0);
        for (int i = 0; i < 3; ++i) f.b.f32(0);
        f.b.paddedString("");
        f.b.endChunk(c);
        points(4);
    }
    // Can be called again to add another PNTS chunk to the same layer. The new points follow the
    // existing ones, but a vmap() written afterwards counts its indices from the first point of
    // the latest chunk.
    void points(int n) {
        size_t c = f.b.beginChunk("PNTS");
        for (int i = 0; i < 3 * n; ++i) f.b.f32(float(i));
        f.b.endChunk(c);
    }
    // Writes the same weight `dimension` times for each entry, so a map of dimension 2 has
    // well-formed entries. `cut` drops that many bytes from the end of the body and must not
    // exceed what was written.
    void vmap(const char *type, uint16_t dimension, const std::string &name, const Entries &entries,
              size_t cut = 0, const char *tag = "VMAP") {
        size_t c = f.b.beginChunk(tag);
        f.b.tag(type);
        f.b.u16(dimension);
        f.b.paddedString(name);
        for (const auto &[point, weight] : entries) {
            f.b.vx(point);
            for (int k = 0; k < dimension; ++k) f.b.f32(weight);
        }
        // Done before endChunk, so the chunk's size agrees with the shortened body. The file stays
        // readable as a chain of chunks, and only the last entry is incomplete.
        f.b.bytes.resize(f.b.bytes.size() - cut);
        f.b.endChunk(c);
    }
    // Finishes the FORM, so it is called once, after all chunks have been added.
    ObjectData read() { return readOk(writeTemp("maps.lwo", f.finish())); }
};

struct VmapCase {
    const char *name;
    // A plain function pointer, so the lambdas in the cases cannot capture anything; constants
    // such as kNan have to be at namespace scope.
    void (*build)(VmapFile &);
    std::vector<std::pair<std::string, Entries>> maps;  // what the first layer keeps
};

class WeightMapChunks : public ::testing::TestWithParam<VmapCase> {};

TEST_P(WeightMapChunks, KeepWhatTheyHoldAndNeverRefuseTheFile) {
    VmapFile file;
    GetParam().build(file);
    ObjectData d = file.read();
    ASSERT_GE(d.layers.size(), 1u);
    // Copied into pairs so that gtest can compare names, entries and the order of both in one
    // step. No NaN may be among them, since a NaN is not equal even to itself.
    std::vector<std::pair<std::string, Entries>> maps;
    for (const qh::ObjectWeightMap &m : d.layers[0].weightMaps) maps.push_back({m.name, m.entries});
    EXPECT_EQ(maps, GetParam().maps);
}

const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Cases, WeightMapChunks,
    ::testing::Values(
        VmapCase{"OneMapInPointOrder",
                 [](VmapFile &f) { f.vmap("WGHT", 1, "paint", {{2, 0.5f}, {0, 1.5f}, {3, -0.25f}}); },
                 {{"paint", {{0, 1.5f}, {2, 0.5f}, {3, -0.25f}}}}},
        VmapCase{"EmptyMapIsAMap", [](VmapFile &f) { f.vmap("WGHT", 1, "bare", {}); }, {{"bare", {}}}},
        VmapCase{"LaterEntryOfAPointWinsAndChunksOfANameMerge",
                 [](VmapFile &f) {
                     // Three values for point 1 of map "a": 0.1, 0.2 and, from the later chunk,
                     // 0.3, which wins. The last chunk also adds point 0. The result is in point
                     // order, and "a" stays ahead of "b" because it was met first.
                     f.vmap("WGHT", 1, "a", {{1, 0.1f}, {1, 0.2f}});
                     f.vmap("WGHT", 1, "b", {{0, 1}});
                     f.vmap("WGHT", 1, "a", {{1, 0.3f}, {0, 0.4f}});
                 },
                 {{"a", {{0, 0.4f}, {1, 0.3f}}}, {"b", {{0, 1}}}}},
        VmapCase{"OtherKindsAndDimensionsAreSkipped",
                 [](VmapFile &f) {
                     // Each of the three differs from an accepted map in one respect: the type
                     // TXUV, the dimension 2, the chunk tag VMAD.
                     f.vmap("TXUV", 2, "uv", {{0, 0.5f}});
                     f.vmap("WGHT", 2, "pair", {{0, 0.5f}});
                     f.vmap("WGHT", 1, "paint", {{1, 0.5f}}, 0, "VMAD");
                 },
                 {}},
        VmapCase{"NonFiniteWeightsAreSkippedAlone",
                 [](VmapFile &f) { f.vmap("WGHT", 1, "w", {{0, kNan}, {1, 0.5f}, {2, kInf}}); },
                 {{"w", {{1, 0.5f}}}}},
        VmapCase{"ACutShortChunkIsSkippedWhole",
                 [](VmapFile &f) {
                     // The second entry keeps four of its six bytes. The first is complete, yet it
                     // is dropped as well, so a map is never half read. The chunk after it must
                     // still be found and kept.
                     f.vmap("WGHT", 1, "cut", {{0, 0.5f}, {1, 0.5f}}, 2);
                     f.vmap("WGHT", 1, "kept", {{0, 1}});
                 },
                 {{"kept", {{0, 1}}}}},
        VmapCase{"APointOutsideItsPntsSkipsTheChunk",
                 [](VmapFile &f) { f.vmap("WGHT", 1, "far", {{0, 1}, {4, 1}}); }, {}},
        VmapCase{"EntriesCountFromTheLatestPnts",
                 [](VmapFile &f) {
                     f.points(2);  // points 4 and 5
                     // Index 1 counted from the second PNTS chunk is point 4 + 1 = 5 of the layer.
                     f.vmap("WGHT", 1, "second", {{1, 0.75f}});
                 },
                 {{"second", {{5, 0.75f}}}}},
        VmapCase{"FourByteIndices",
                 [](VmapFile &f) {
                     f.points(0xFF10);
                     // 0xFF05 needs the 4-byte index form and lies within the 0xFF10 points just
                     // added. The four points from the constructor come first, so the layer's
                     // point is 4 + 0xFF05.
                     f.vmap("WGHT", 1, "wide", {{0xFF05, 0.5f}});
                 },
                 {{"wide", {{4 + 0xFF05, 0.5f}}}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(WeightMapChunks, AVmapBeforeAnyLayerBelongsToNoPoint) {
    IffFile f("LWO2");
    size_t c = f.b.beginChunk("VMAP");
    f.b.tag("WGHT");
    f.b.u16(1);
    f.b.paddedString("early");
    // The map has no entries, so no index can be the reason to drop it. An empty map inside a
    // layer is kept, as the EmptyMapIsAMap case shows; this one is dropped because no layer was
    // open.
    f.b.endChunk(c);
    ObjectData d = readOk(writeTemp("early.lwo", f.finish()));
    ASSERT_EQ(d.layers.size(), 1u);  // the empty layer of a file without geometry
    EXPECT_TRUE(d.layers[0].weightMaps.empty());
}

TEST(ObjReader, VertexColoursGiveTheVertexColorMap) {
    std::string dir = qt::scratchDir();
    qt::writeFile(dir + "/painted.obj",
                  "v 0 0 0 0 0 0\nv 1 0 0 1 1 1\nv 0 0 1 0.25 0.5 0.75\nv 1 0 1 0.3 0.3 0.3\n"
                  "f 1 2 3\nf 2 4 3\n");
    ObjectData d = readOk(dir + "/painted.obj");
    ASSERT_EQ(d.layers[0].weightMaps.size(), 1u);
    EXPECT_EQ(d.layers[0].weightMaps[0].name, "vertex-color");
    // The three colour values give a single weight. For point 2 the values 0.25, 0.5 and 0.75 give
    // 0.5, their mean.
    EXPECT_EQ(d.layers[0].weightMaps[0].entries,
              (Entries{{0, 0.0f}, {1, 1.0f}, {2, 0.5f}, {3, 0.3f}}));
    // Colours on some vertices only give no map, and so do none at all.
    qt::writeFile(dir + "/partly.obj", "v 0 0 0 1 1 1\nv 1 0 0\nv 0 0 1 1 1 1\nf 1 2 3\n");
    // The second of three vertices has no colour. The map is given up as a whole instead of
    // guessing a weight for that vertex.
    EXPECT_TRUE(readOk(dir + "/partly.obj").layers[0].weightMaps.empty());
    qt::writeFile(dir + "/plain.obj", "v 0 0 0\nv 1 0 0\nv 0 0 1\nf 1 2 3\n");
    EXPECT_TRUE(readOk(dir + "/plain.obj").layers[0].weightMaps.empty());
}

TEST(Lwo2Writer, WritesWeightMapsAfterTheBoundingBoxAndReadsThemBack) {
    ObjectLayer l = sampleLayer();
    l.weightMaps = {{"paint", {{0, 0.25f}, {3, 1.0f}}}, {"empty", {}}};
    std::string path = qt::scratchDir() + "/maps.lwo";
    std::string error;
    ASSERT_TRUE(qh::writeLwo2File(path, l, error)) << error;
    std::string bytes = qt::readFile(path);
    auto chunks = chunksOf(bytes);
    std::vector<std::string> tags;
    for (auto &c : chunks) tags.push_back(c.first);
    EXPECT_EQ(tags, (std::vector<std::string>{"TAGS", "LAYR", "PNTS", "BBOX", "VMAP", "VMAP", "POLS",
                                              "PTAG", "SURF", "SURF", "SURF"}));
    // The type takes 4 bytes, the dimension 2, the padded name 6 and each entry 2 + 4, together
    // 24. 3e800000 is 0.25 as a float and 3f800000 is 1.0.
    EXPECT_EQ(chunks[4].second, std::string("WGHT\0\1paint\0\0\0\x3e\x80\0\0\0\3\x3f\x80\0\0", 24));
    EXPECT_EQ(chunks[5].second, std::string("WGHT\0\1empty\0", 12));
    ObjectData read = readOk(path);
    const ObjectLayer &back = read.layers.at(0);
    ASSERT_EQ(back.weightMaps.size(), 2u);
    EXPECT_EQ(back.weightMaps[0].name, "paint");
    EXPECT_EQ(back.weightMaps[0].entries, l.weightMaps[0].entries);
    EXPECT_EQ(back.weightMaps[1].name, "empty");
    EXPECT_TRUE(back.weightMaps[1].entries.empty());

    // Four-byte indices from 0xFF00, as for polygons.
    ObjectLayer big;
    // Points up to 0xFF03, so the map below holds a 2-byte index, 7, and a 4-byte one, 0xFF02, in
    // the same chunk.
    for (uint32_t i = 0; i < 0xFF00 + 4; ++i) big.points.push_back({double(i), 0, 0});
    big.weightMaps = {{"far", {{7, 0.5f}, {0xFF02, 0.75f}}}};
    ASSERT_TRUE(qh::writeLwo2File(path, big, error)) << error;
    EXPECT_EQ(readOk(path).layers.at(0).weightMaps.at(0).entries, big.weightMaps[0].entries);

    // An entry for a point the layer does not have is refused before anything is written.
    l.weightMaps = {{"paint", {{4, 1.0f}}}};
    EXPECT_FALSE(qh::writeLwo2File(path, l, error));
    EXPECT_EQ(error, "the weight map \"paint\" refers to point 4 of 4");
    // The path still holds the large layer from the successful write before, so its point count
    // shows that the refused write did not touch the file.
    EXPECT_EQ(readOk(path).layers.at(0).points.size(), big.points.size()) << "the old file stays";
}

}  // namespace
