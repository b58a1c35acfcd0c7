// Both real hosts drawing the bundled example's pictures: the model with its rocks on the
// terrain, and the sheet of the scene with the rocks flying in; sizes, failures and exit codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "png_read.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// The dialog title that the script in the last test answers.
const char kLayoutMain[] = "Quendal3DPro Layout Plug-in (V1.0)";

class HostPreview : public ::testing::Test {
protected:
    void SetUp() override {
        // The two plug-in libraries are checked along with the hosts. GTEST_SKIP returns from
        // SetUp at the first missing file and the test body is then not run, so an incomplete
        // build skips these tests instead of failing them.
        for (const char *program : {"quendal-modeler", "quendal-layout", "quendal.so", "qndlpro.so"})
            if (!qt::fileExists(qt::bin(program))) GTEST_SKIP() << program << " is not built";
        dir = qt::scratchDir();
        // The example's scripts name their files relative to the working folder.
        for (const auto &entry : fs::directory_iterator(qt::sourceDir() + "/examples"))
            if (entry.is_regular_file())
                fs::copy_file(entry.path(), dir + "/" + entry.path().filename().string());
    }
    // Runs a host with the scratch folder as its working folder.
    qt::RunResult host(const std::string &program, const std::vector<std::string> &args) {
        // With sh -c, the first argument after the command text becomes $0 and the rest become
        // "$@", so the folder and arguments reach the shell as separate words and need no quoting.
        // The host starts after the cd, so its path must not be relative. exec replaces the shell,
        // so the exit code is the host's own.
        std::vector<std::string> all = {"-c", "cd \"$0\" && exec \"$@\"", dir, qt::bin(program)};
        all.insert(all.end(), args.begin(), args.end());
        return qt::run("/bin/sh", all);
    }
    qt::RunResult modeler(const std::vector<std::string> &extra) {
        std::vector<std::string> args = {"--template", "terrain.obj", "--clipboard", "rock.obj",
                                         "--script", "modeler.json"};
        args.insert(args.end(), extra.begin(), extra.end());
        return host("quendal-modeler", args);
    }
    qt::RunResult layout(const std::vector<std::string> &extra) {
        std::vector<std::string> args = {"--script", "layout.json"};
        args.insert(args.end(), extra.begin(), extra.end());
        return host("quendal-layout", args);
    }
    // getline drops the final newline: "a\n" gives one line and an empty text gives none, so a
    // size of 1 means exactly one message.
    static std::vector<std::string> lines(const std::string &text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }

    std::string dir;
};

TEST_F(HostPreview, TheModelerDrawsTheRocksOnTheTerrain) {
    qt::RunResult r = modeler({"--save-model", "model.lwo", "--preview", "model.png"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    pvt::Picture p = pvt::readPng(dir + "/model.png");
    ASSERT_EQ(p.width, 1280);
    ASSERT_EQ(p.height, 800);
    long terrain = pvt::countPixels(p, pvt::isTemplatePixel, 0, 0, p.width, p.height);
    long rocks = pvt::countPixels(p, pvt::isObjectPixel, 0, 0, p.width, p.height);
    // A quarter of the picture is 256000 pixels.
    EXPECT_GT(terrain, 1280 * 800 / 4) << "the terrain fills a good part of the picture";
    EXPECT_GT(rocks, 300) << "the rocks show";
    EXPECT_LT(rocks, terrain / 4);
    EXPECT_TRUE(qt::fileExists(dir + "/model.lwo"));

    // The same run draws the same picture, byte for byte.
    ASSERT_EQ(modeler({"--preview", "again.png"}).exitCode, 0);
    EXPECT_EQ(qt::readFile(dir + "/again.png"), qt::readFile(dir + "/model.png"));
}

TEST_F(HostPreview, TheLayoutHostDrawsTheCopiesFlyingIntoPlace) {
    // The modeler has to run first, because layout.json works from the project this run leaves in
    // the scratch folder.
    ASSERT_EQ(modeler({}).exitCode, 0);
    qt::RunResult r = layout({"--preview", "sheet.png"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    pvt::Picture p = pvt::readPng(dir + "/sheet.png");
    ASSERT_EQ(p.width, 1280);
    ASSERT_EQ(p.height, 800);
    // Six tiles of 421 x 394 with gaps of 4.
    std::vector<long> rocks;
    for (int t = 0; t < 6; ++t) {
        // The step is a tile plus its gap: 421 + 4 = 425 across and 394 + 4 = 398 down. Tile 4 is
        // column 1 of row 1, so it starts at (429, 402).
        int x = 4 + (t % 3) * 425, y = 4 + (t / 3) * 398;
        rocks.push_back(pvt::countPixels(p, pvt::isObjectPixel, x, y, x + 421, y + 394));
    }
    // At the first frame every copy waits at its start, one spot; at the last they have all
    // spread out over their places.
    EXPECT_GT(rocks[5], 100);
    // Copies on one spot hide each other, so spreading out shows more rock pixels. The check above
    // keeps this one from passing on a nearly empty last tile.
    EXPECT_GT(rocks[5], 3 * rocks[0]);
    // The range leaves out the first and last tiles, so at least one frame in between must already
    // show the copies apart.
    EXPECT_GT(*std::max_element(rocks.begin() + 1, rocks.end() - 1), rocks[0]);
}

TEST_F(HostPreview, TheExamplesRocksSitOnItsTerrainClearlyLargerThanAFewPixels) {
    ASSERT_EQ(modeler({}).exitCode, 0);
    // Four frames in two by two tiles of 638 x 394, the terrain drawn: in the last tile every
    // rock has landed, on the terrain, in its own colour.
    qt::RunResult r = layout({"--preview", "four.png", "--ground", "terrain.obj", "--preview-frames", "0,40,80,120"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    pvt::Picture four = pvt::readPng(dir + "/four.png");
    ASSERT_EQ(four.width, 1280);
    long rocks = pvt::countPixels(four, pvt::isObjectPixel, 642, 402, 642 + 634, 402 + 394);
    long terrain = pvt::countPixels(four, pvt::isTemplatePixel, 642, 402, 642 + 634, 402 + 394);
    EXPECT_GT(rocks, 400 * 12) << "at least 12 pixels a rock";
    EXPECT_GT(terrain, 634 * 394 / 3);
    // One frame: one picture of the whole sheet, each rock larger still.
    r = layout({"--preview", "one.png", "--ground", "terrain.obj", "--preview-frames", "120"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    pvt::Picture one = pvt::readPng(dir + "/one.png");
    EXPECT_GT(pvt::countPixels(one, pvt::isObjectPixel, 0, 0, one.width, one.height), 400 * 40);
    // A bad list is a usage error before anything runs.
    for (const char *bad : {"", "a", "1,,2", "1.5"}) {
        r = layout({"--preview", "bad.png", "--preview-frames", bad});
        EXPECT_EQ(r.exitCode, 2) << bad;
        EXPECT_NE(r.err.find("--preview-frames takes 1 to 24 whole frames"), std::string::npos) << r.err;
        EXPECT_FALSE(qt::fileExists(dir + "/bad.png"));
    }
}

TEST_F(HostPreview, TheSizeOptionSetsThePictureSize) {
    ASSERT_EQ(modeler({"--preview", "m.png", "--preview-size", "320x200"}).exitCode, 0);
    // The two options come in the opposite order here, so neither host's result may depend on
    // which is given first.
    ASSERT_EQ(layout({"--preview-size", "300x210", "--preview", "s.png"}).exitCode, 0);
    pvt::Picture m = pvt::readPng(dir + "/m.png"), s = pvt::readPng(dir + "/s.png");
    EXPECT_EQ(m.width, 320);
    EXPECT_EQ(m.height, 200);
    EXPECT_EQ(s.width, 300);
    EXPECT_EQ(s.height, 210);
}

TEST_F(HostPreview, ABadSizeIsAUsageError) {
    // The sizes cover a zero width, a missing separator, a missing height, a width over the limit
    // of 8192 and text that is not a number.
    for (const char *program : {"quendal-modeler", "quendal-layout"})
        for (const char *size : {"0x10", "1280", "1280x", "99999x10", "axb"}) {
            qt::RunResult r = host(program, {"--preview", "p.png", "--preview-size", size});
            EXPECT_EQ(r.exitCode, 2) << program << " " << size;
            // The host runs without its script here, so the option's name in the message is what
            // ties exit code 2 to the size.
            EXPECT_NE(r.err.find("--preview-size"), std::string::npos) << r.err;
            EXPECT_FALSE(qt::fileExists(dir + "/p.png"));
        }
}

TEST_F(HostPreview, APictureThatCannotBeWrittenEndsWithOneLineAndExit1) {
    // A folder as the target takes no picture: refused at start-up, before anything is written.
    fs::create_directory(dir + "/folder.png");
    qt::RunResult r = modeler({"--save-model", "model.lwo", "--preview", "folder.png"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "quendal-modeler: preview: cannot write folder.png: Is a directory\n");
    EXPECT_FALSE(qt::fileExists(dir + "/model.lwo")) << "nothing is written";

    ASSERT_EQ(modeler({}).exitCode, 0);  // the project the Layout host loads
    r = layout({"--preview", "folder.png"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "quendal-layout: preview: cannot write folder.png: Is a directory\n");
    EXPECT_FALSE(qt::fileExists(dir + "/rocks.lws")) << "nothing is written";
}

TEST_F(HostPreview, APictureInAMissingFolderIsRefusedBeforeThePlugInRuns) {
    qt::RunResult r = modeler({"--save-model", "model.lwo", "--preview", "missing/model.png"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "quendal-modeler: preview: cannot write missing/model.png: the folder missing does "
                     "not exist\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(qt::fileExists(dir + "/model.lwo")) << "nothing is written";
    EXPECT_FALSE(qt::fileExists(dir + "/rocks.qdl")) << "the plug-in did not run";
}

TEST_F(HostPreview, ANameThatDoesNotEndInPngIsAUsageError) {
    // Missing, a plain file, a link: the name must say what the file holds.  A device takes
    // the picture under any name.
    qt::writeFile(dir + "/old.jpg", "old");
    fs::create_symlink("old.jpg", dir + "/link.jpg");
    for (const char *program : {"quendal-modeler", "quendal-layout"})
        for (const char *name : {"p.jpg", "old.jpg", "link.jpg", "png", "p.png.bak"}) {
            qt::RunResult r = host(program, {"--script", "layout.json", "--preview", name});
            EXPECT_EQ(r.exitCode, 2) << program << " " << name;
            EXPECT_EQ(r.err, std::string(program) + ": --preview takes a name ending in .png, not \"" + name +
                                 "\"\n");
        }
    EXPECT_EQ(qt::readFile(dir + "/old.jpg"), "old");
    EXPECT_FALSE(qt::fileExists(dir + "/p.jpg"));
    // Any case of the ending is taken; a device is written as given.
    ASSERT_EQ(modeler({"--preview", "UPPER.PNG"}).exitCode, 0);
    EXPECT_FALSE(pvt::readPng(dir + "/UPPER.PNG").empty());
    EXPECT_EQ(modeler({"--preview", "/dev/null"}).exitCode, 0);
}

TEST_F(HostPreview, ARunThatLoadsNoSceneHasNoSheet) {
    // The only run answers its one dialog with DONE, so the host finishes normally but has no
    // scene to draw.
    qt::writeJson(dir + "/done.json",
                  {{"runs", {{{"dialogs", {{{"title", kLayoutMain}, {"set", {{"", "DONE"}}}}}}}}}});
    qt::RunResult r = host("quendal-layout", {"--script", "done.json", "--preview", "sheet.png"});
    EXPECT_EQ(r.exitCode, 1);
    // The whole error text is compared, so any additional output also fails the test.
    EXPECT_EQ(r.err, "quendal-layout: preview: no scene was loaded\n");
    EXPECT_FALSE(qt::fileExists(dir + "/sheet.png"));
}

}  // namespace
