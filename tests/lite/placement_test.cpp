// Copy placement: the command order of the copy stage, stops and failures, the surfacing stage
// and the search for an empty layer.
#include "lite/placement.h"

#include "lite/records.h"
#include "tests/lite/lite_fixture.h"
#include "tests/support/test_support.h"

namespace lite_test {
namespace {

using Strings = std::vector<std::string>;

// The tests call the stages directly instead of through activate(), so a test must run prepare()
// before copies() or surfacing(): it supplies the message service, the command lookup, the copy
// tables and the project name.
class Placement : public LiteTest {
protected:
    // A run's state after a successful location stage with `n` copies at (i, 2i, 3i).
    void prepare(int n) {
        // Has to come first: it also empties the trace and the command log, so that index 0 in
        // commandLog is the stage's own first command.
        connect();
        for (int i = 0; i < 3; ++i) host.addPoint(i, 0, 0);
        setIndex(SLOT_COPY_COUNT, n);
        allocateCopyTables(n);
        // Copy 0 sits at the origin and copy 1 at (1, 2, 3), so a test that wants to tell the
        // three components apart has to look at copy 1 or later. The factor 1.0 makes the first
        // value a double, since braces reject a narrowing int.
        for (int i = 0; i < n; ++i) gLite.copyLocations[i] = CoordinateSet{1.0 * i, 2.0 * i, 3.0 * i};
        // The name carries no extension; the stages append ".qdl" for the project file and ".lwo"
        // for the object file.
        strcpy(gLite.projectName, (qt::scratchDir() + "/proj").c_str());
    }
    int copies() { return createCopies(fake::lookupService, &host.commands); }
    int surfacing() { return createSurfacingTemplate(fake::lookupService, &host.commands); }
    std::vector<std::string> monitorTrace() const {
        Strings out;
        // rfind with position 0 matches only at the start of the string, which makes it a prefix
        // test; substr(8) then drops the 8 characters of "monitor:".
        for (const auto &t : host.trace)
            if (t.rfind("monitor:", 0) == 0) out.push_back(t.substr(8));
        return out;
    }
};

// Two hides open the stage, each copy adds PASTE, MOVE and SEL_HIDE, and one SEL_UNHIDE closes it.
// For 2 copies that makes 2 + 2 * 3 + 1 = 9 commands, indices 0 to 8.
TEST_F(Placement, CopyStageCommandOrder) {
    prepare(2);
    ASSERT_EQ(copies(), 0);
    EXPECT_EQ(host.commandNames(),
              (Strings{"SEL_HIDE", "SEL_HIDE", "PASTE", "MOVE", "SEL_HIDE", "PASTE", "MOVE",
                       "SEL_HIDE", "SEL_UNHIDE"}));
    const auto &log = host.commandLog;
    EXPECT_EQ(log[0].texts[0], "UNSELECTED");
    EXPECT_EQ(log[1].texts[0], "SELECTED");
    EXPECT_EQ(log[4].texts[0], "SELECTED");
    // The hide and unhide commands are issued with mode 0, PASTE and MOVE with mode 1.
    for (int k : {0, 1, 4, 7, 8}) EXPECT_EQ(log[k].mode, 0) << k;
    for (int k : {2, 3, 5, 6}) EXPECT_EQ(log[k].mode, 1) << k;
    // Index 6 is the MOVE of the second copy, whose location (1, 2, 3) would reveal swapped
    // components; the first copy's zeros would not.
    EXPECT_EQ(log[6].args[0].type, QDL_TYPE_VECTOR);
    EXPECT_EQ(log[6].args[0].vec[0], 1.0);
    EXPECT_EQ(log[6].args[0].vec[1], 2.0);
    EXPECT_EQ(log[6].args[0].vec[2], 3.0);
    EXPECT_TRUE(log[8].args.empty());
    EXPECT_EQ(monitorTrace(), (Strings{"create Creating 2 copies...", "init 2", "step", "step",
                                       "done", "destroy"}));
    EXPECT_TRUE(host.messageLog.empty());
}

// The offset adds a MOVE directly after PASTE and the alignment adds two ROTATEs, Z before X. The
// move to the copy's location stays last, because the rotations turn about the origin and would
// swing an already placed copy away.
TEST_F(Placement, TransformsAndAlignmentComeBetweenPasteAndMove) {
    prepare(1);
    setIndex(SLOT_OFFSET, 1);
    setIndex(SLOT_ALIGN, 1);
    setIndex(SLOT_LOCATIONS, LOCATIONS_ON_POLYGONS);
    gLite.copyNormals[0] = CoordinateSet{0.6, 0.8, 0};
    ASSERT_EQ(copies(), 0);
    EXPECT_EQ(host.commandNames(), (Strings{"SEL_HIDE", "SEL_HIDE", "PASTE", "MOVE", "ROTATE",
                                            "ROTATE", "MOVE", "SEL_HIDE", "SEL_UNHIDE"}));
    const auto &z = host.commandLog[4], &x = host.commandLog[5];
    EXPECT_EQ(z.texts[1], "Z");
    // The normal (0.6, 0.8, 0) leans from Y towards X by atan(0.6 / 0.8), about 36.87 degrees. It
    // has no Z part, so the X rotation below is exactly 0.
    EXPECT_NEAR(z.args[0].vec[0], 36.86989764220342, 1e-12);
    EXPECT_EQ(x.texts[1], "X");
    EXPECT_EQ(x.args[0].vec[0], 0.0);
    for (const auto *c : {&z, &x}) {
        EXPECT_EQ(c->args[2].type, QDL_TYPE_VECTOR);
        EXPECT_EQ(c->args[2].vec[0], 0.0);
        EXPECT_EQ(c->args[2].vec[1], 0.0);
        EXPECT_EQ(c->args[2].vec[2], 0.0);
        EXPECT_EQ(c->mode, 1);
    }
}

// Only copies on polygons have a normal; in the other modes "Align To Surface (Polygons only):"
// Yes changes nothing.
TEST_F(Placement, NoAlignmentAlongEdgesOrAtEveryPoint) {
    for (int mode : {LOCATIONS_ALONG_EDGES, LOCATIONS_AT_EVERY_POINT}) {
        // Preparing again for each mode clears the command log, so the count below covers this
        // mode alone.
        prepare(1);
        setIndex(SLOT_ALIGN, 1);
        setIndex(SLOT_LOCATIONS, mode);
        ASSERT_EQ(copies(), 0) << mode;
        EXPECT_EQ(countOf(host.commandNames(), "ROTATE"), 0) << mode;
    }
}

// The stop is noticed at the third step, after the third paste, so 3 of the 5 copies remain.
// Result 4 reports the stop, and the closing unhide still runs.
TEST_F(Placement, StopAtStepKLeavesKCopiesAndEndsWith4) {
    prepare(5);
    host.stopAtStep = 3;
    EXPECT_EQ(copies(), 4);
    int pastes = 0;
    for (const auto &c : host.commandLog) pastes += c.name == "PASTE";
    EXPECT_EQ(pastes, 3);
    Strings names = host.commandNames();
    EXPECT_EQ(Strings(names.end() - 2, names.end()), (Strings{"SEL_HIDE", "SEL_UNHIDE"}))
        << "the third copy is hidden, then the model is shown again";
    EXPECT_EQ(host.monitorsAlive, 0) << "the monitor is finished before returning";
    EXPECT_EQ(monitorTrace().back(), "destroy");
    // The trace records monitor events and commands in one sequence, which is what lets this line
    // check the order between the two; commandLog alone could not.
    EXPECT_EQ(host.trace.back(), "command:SEL_UNHIDE") << "after the monitor is finished";
    EXPECT_TRUE(host.commandLog.back().args.empty());
    EXPECT_EQ(host.commandLog.back().mode, 0);
}

TEST_F(Placement, StopInTheDriverMakesNoSurfacingTemplate) {
    addGroundSquare();
    // Layer 5 is free, so a surfacing stage would have somewhere to go. The missing "setlayer"
    // below therefore comes from the stop and not from a full model.
    host.emptyMask = 1u << 5;
    scriptGlobal({{"Number Of Copies:", 4}});
    scriptCompleted();
    host.stopAtStep = 2;
    EXPECT_EQ(activate(), 4);
    // A stop by the user ends the run silently, without an error or an info.
    EXPECT_TRUE(host.messageLog.empty());
    EXPECT_EQ(host.monitorTitles, (Strings{"Creating 4 copies..."}));
    EXPECT_EQ(countOf(host.commandNames(), "setlayer"), 0);
}

struct FailCase {
    const char *name;
    int call;  // 0-based command of the stage
    const char *message;
    // The full list the stage is expected to issue, including the failing command itself, because
    // the host logs a command even when it fails.
    Strings commands;
};

class FailingCommands : public Placement, public ::testing::WithParamInterface<FailCase> {};

TEST_P(FailingCommands, MessageAndCode) {
    const FailCase &c = GetParam();
    prepare(2);
    // The index counts the commands of the stage from 0, so adding a command to the stage shifts
    // the cases below. The code 7 must come back unchanged as the stage's result.
    host.failCall[c.call] = 7;
    EXPECT_EQ(copies(), 7);
    EXPECT_EQ(host.errors(), (Strings{c.message}));
    EXPECT_EQ(host.commandNames(), c.commands);
    EXPECT_EQ(host.monitorsAlive, 0);
}

// Only a failure of the very first hide skips SEL_UNHIDE; from the second command on, the model is
// shown again before the stage returns. The messages are compared exactly, and the two opening
// hides use "QuendalLite" where the later commands use "QuendalLite/Pro".
INSTANTIATE_TEST_SUITE_P(
    Commands, FailingCommands,
    ::testing::Values(
        FailCase{"FirstHide", 0, "QuendalLite Plug-in Error: HIDE", {"SEL_HIDE"}},
        FailCase{"SecondHide", 1, "QuendalLite Plug-in Error: HIDE",
                 {"SEL_HIDE", "SEL_HIDE", "SEL_UNHIDE"}},
        FailCase{"Paste", 5, "QuendalLite/Pro Plug-in Error: PASTE",
                 {"SEL_HIDE", "SEL_HIDE", "PASTE", "MOVE", "SEL_HIDE", "PASTE", "SEL_UNHIDE"}},
        FailCase{"Move", 3, "QuendalLite/Pro Plug-in Error: MOVE",
                 {"SEL_HIDE", "SEL_HIDE", "PASTE", "MOVE", "SEL_UNHIDE"}},
        FailCase{"HideAfterCopy", 4, "QuendalLite/Pro Plug-in Error: HIDE",
                 {"SEL_HIDE", "SEL_HIDE", "PASTE", "MOVE", "SEL_HIDE", "SEL_UNHIDE"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Placement, NoMonitorFromTheHostStillMakesTheCopies) {
    prepare(3);
    host.noMonitor = true;
    EXPECT_EQ(copies(), 0);
    // Two opening hides, three commands for each of the 3 copies and the final unhide: 12
    // commands, the same as with a monitor.
    EXPECT_EQ(host.commandLog.size(), 2u + 3 * 3 + 1);
}

// The first paste is made to fail, so a project file found afterwards can only have been written
// before it.
TEST_F(Placement, ProjectFileIsWrittenBeforeTheFirstPaste) {
    prepare(3);
    setIndex(SLOT_PROJECT_ACTION, ACTION_SAVE);
    host.failCall[2] = 7;  // the first PASTE
    EXPECT_EQ(copies(), 7);
    std::string bytes = qt::readFile(std::string(gLite.projectName) + ".qdl");
    // The size is 81 bytes plus the length of the project name, which depends on the scratch
    // folder and so cannot be a plain literal.
    EXPECT_EQ(bytes.size(), 4 + 72 + 4 + strlen(gLite.projectName) + 1);
    auto saved = std::find(host.trace.begin(), host.trace.end(), "info:Project has been saved!");
    auto paste = std::find(host.trace.begin(), host.trace.end(), "command:PASTE");
    EXPECT_LT(saved, paste);
}

// The write comes after the two opening hides, so this failure also has to show the model again.
// Result 4 is shared with a stop by the user; here the error message tells the two apart.
TEST_F(Placement, UnwritableProjectFileMakesNoCopy) {
    prepare(2);
    setIndex(SLOT_PROJECT_ACTION, ACTION_SAVE);
    strcpy(gLite.projectName, "/nonexistent-folder/p");
    EXPECT_EQ(copies(), 4);
    EXPECT_EQ(host.errors(), (Strings{"Could not write project file /nonexistent-folder/p.qdl."}));
    EXPECT_TRUE(host.infos().empty()) << "never \"Project has been saved!\"";
    EXPECT_EQ(host.commandNames(), (Strings{"SEL_HIDE", "SEL_HIDE", "SEL_UNHIDE"}));
    EXPECT_EQ(host.monitorsAlive, 0);
}

// Without the template setting a single paste is enough for the object file, however many copies
// are asked for. The monitor is still announced and initialised with 4, but takes one step.
TEST_F(Placement, SurfacingWithoutTemplatePastesAndSavesOnce) {
    prepare(4);
    host.emptyMask = 0b1100;
    ASSERT_EQ(surfacing(), 0);
    EXPECT_EQ(host.commandNames(), (Strings{"setlayer", "PASTE", "SAVE"}));
    const auto &setlayer = host.commandLog[0];
    EXPECT_EQ(setlayer.args[0].type, QDL_TYPE_LAYERS);
    // Layers 2 and 3 are empty and the lower one is taken. The argument is a bit mask, so layer 2
    // is passed as 4, not as 2.
    EXPECT_EQ(setlayer.args[0].integer, 0b100);
    EXPECT_EQ(setlayer.mode, 0);
    const auto &save = host.commandLog[2];
    std::string file = std::string(gLite.projectName) + ".lwo";
    EXPECT_EQ(save.texts[0], file);
    EXPECT_EQ(tvTextLength(&save.args[0]), (int32_t)file.size());
    EXPECT_EQ(save.mode, 1);
    EXPECT_EQ(monitorTrace(), (Strings{"create Creating 4 surfacing copies...", "init 4", "step",
                                       "done", "destroy"}));
}

// SAVE follows the first paste directly, so the file is written while only one of the three pastes
// has been made.
TEST_F(Placement, SurfacingTemplatePastesNTimesAndSavesAfterTheFirst) {
    prepare(3);
    host.emptyMask = 0b100;
    setIndex(SLOT_SURFACING_TEMPLATE, 1);
    ASSERT_EQ(surfacing(), 0);
    EXPECT_EQ(host.commandNames(), (Strings{"setlayer", "PASTE", "SAVE", "PASTE", "PASTE"}));
    EXPECT_EQ(host.monitorSteps, 3);
}

TEST_F(Placement, FailedSurfacingPasteIsReportedAsInfoAndSavesNothing) {
    prepare(2);
    host.emptyMask = 0b100;
    // Call 0 is "setlayer", so call 1 is the first PASTE. Its code 9 is returned as it is, and no
    // SAVE follows.
    host.failCall[1] = 9;
    EXPECT_EQ(surfacing(), 9);
    EXPECT_EQ(host.commandNames(), (Strings{"setlayer", "PASTE"}));
    EXPECT_EQ(host.infos(), (Strings{"QuendalLite/Pro Plug-in Error: PASTE"}));
    EXPECT_TRUE(host.errors().empty());
    EXPECT_EQ(host.monitorsAlive, 0);
}

// PASTE is still issued with an empty clipboard, but the stage ends with 6 before SAVE. The
// monitor and the session must both be closed on this early exit.
TEST_F(Placement, EmptyClipboardSavesNoObjectFile) {
    prepare(2);
    host.emptyMask = 0b100;
    host.clipboardPoints = 0;
    EXPECT_EQ(surfacing(), 6);
    EXPECT_EQ(host.commandNames(), (Strings{"setlayer", "PASTE"}));
    EXPECT_EQ(host.errors(), (Strings{"No clipboard object found."}));
    EXPECT_FALSE(host.messageLog[0].second.has_value());
    EXPECT_EQ(host.monitorsAlive, 0);
    EXPECT_EQ(host.openSessions, 0);
}

// The command's own code 2 is not passed on: the failure counts as finding no empty layer and
// gives 5. The layer is sought before the monitor is created, hence no monitor title.
TEST_F(Placement, FailedSetlayerLeavesNoEmptyLayer) {
    prepare(2);
    host.emptyMask = 0b100;
    host.failCommand["setlayer"] = 2;
    EXPECT_EQ(surfacing(), 5);
    EXPECT_EQ(host.commandNames(), (Strings{"setlayer"}));
    ASSERT_EQ(host.messageLog.size(), 1u);
    EXPECT_EQ(host.messageLog[0].text, "Unable to find an empty layer for the surfacing template.");
    EXPECT_TRUE(host.monitorTitles.empty());
}

TEST_F(Placement, FailedSaveIsNotASuccess) {
    prepare(1);
    host.emptyMask = 0b100;
    host.failCommand["SAVE"] = 3;
    EXPECT_EQ(surfacing(), 3);
    ASSERT_EQ(host.errors().size(), 1u);
    EXPECT_EQ(host.errors()[0], "Could not save the object file " + std::string(gLite.projectName) + ".lwo.");
}

TEST_F(Placement, SurfacingStopIsResult4) {
    prepare(3);
    host.emptyMask = 0b100;
    // Needed for the stop to happen at all: without the template there is just one step, and step
    // 2 would never be reached.
    setIndex(SLOT_SURFACING_TEMPLATE, 1);
    host.stopAtStep = 2;
    EXPECT_EQ(surfacing(), 4);
    EXPECT_EQ(host.monitorsAlive, 0);
}

struct NoLayerCase {
    const char *name;
    // Null means that no service is taken away.
    const char *missingService;
    bool noSetlayer;
    uint32_t empty;
};

class NoEmptyLayer : public Placement, public ::testing::WithParamInterface<NoLayerCase> {};

// A missing state query, a missing "setlayer" and a full model all stop the stage before any
// paste, so the surfacing template never lands among the copies.
TEST_P(NoEmptyLayer, FailsWithResult5AndTheTwoLineMessage) {
    const NoLayerCase &c = GetParam();
    prepare(2);
    if (c.missingService) host.missingServices.insert(c.missingService);
    if (c.noSetlayer) host.unknownCommands.insert("setlayer");
    host.emptyMask = c.empty;
    EXPECT_EQ(surfacing(), 5);
    ASSERT_EQ(host.messageLog.size(), 1u);
    EXPECT_EQ(host.messageLog[0].text, "Unable to find an empty layer for the surfacing template.");
    EXPECT_EQ(host.messageLog[0].second, std::optional<std::string>("Aborting Quendal operation."));
    EXPECT_TRUE(host.commandLog.empty());
    EXPECT_TRUE(host.monitorTitles.empty());
}

// The first two cases leave layer 2 empty, so only the missing service or command can cause the
// failure. The third has both but an empty mask of 0.
INSTANTIATE_TEST_SUITE_P(Causes, NoEmptyLayer,
                         ::testing::Values(NoLayerCase{"NoStateQuery", "LWM: State Query", false, 0b100},
                                           NoLayerCase{"NoSetlayer", nullptr, true, 0b100},
                                           NoLayerCase{"NoEmptyLayer", nullptr, false, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

// The layer is already switched when the monitor service is found missing, so "setlayer" is in the
// log but no paste follows. This differs from the copy stage's test with noMonitor, where the
// copies are made all the same.
TEST_F(Placement, MissingMonitorServiceInSurfacingIsResult2) {
    prepare(1);
    host.emptyMask = 0b100;
    host.missingServices.insert("LWM: Dynamic Monitor");
    EXPECT_EQ(surfacing(), 2);
    EXPECT_EQ(host.commandNames(), (Strings{"setlayer"}));
}

TEST_F(Placement, OverlongNameForTheObjectFileIsRefused) {
    prepare(1);
    host.emptyMask = 0b100;
    // With the 4 characters of ".lwo" a name of 252 gives 256, one too many, while 251 gives 255
    // and passes. The length is checked before "setlayer", so a refused name leaves the command
    // log empty.
    std::string name(252, 'a');
    strcpy(gLite.projectName, name.c_str());
    EXPECT_EQ(surfacing(), 5);
    EXPECT_EQ(host.errors(),
              (Strings{"Project filename is longer than 251 characters; no object file can be saved."}));
    EXPECT_TRUE(host.commandLog.empty());
    name.pop_back();
    strcpy(gLite.projectName, name.c_str());
    EXPECT_EQ(surfacing(), 0);
    EXPECT_EQ(host.commandLog.back().texts[0], name + ".lwo");
}

struct LayerCase {
    const char *name;
    int layers;
    // Bit i stands for layer i in both masks and in `expected`, where 0 means that no layer is
    // found.
    uint32_t edited, empty;
    uint32_t expected;
};

class EmptyLayerSearch : public Placement, public ::testing::WithParamInterface<LayerCase> {};

TEST_P(EmptyLayerSearch, ChoosesTheFirstEmptyLayerAboveTheEditedOnes) {
    const LayerCase &c = GetParam();
    connect();
    host.layerCount = c.layers;
    host.editedMask = c.edited;
    host.emptyMask = c.empty;
    // A value that no case expects, so the cases with 0 prove that the search writes the mask even
    // when it finds nothing.
    uint32_t mask = 99;
    int r = findEmptyLayer(fake::lookupService, &host.commands, &mask);
    EXPECT_EQ(mask, c.expected);
    EXPECT_EQ(r, c.expected ? EMPTY_LAYER_FOUND : EMPTY_LAYER_NONE);
    if (c.expected) {
        ASSERT_EQ(host.commandLog.size(), 1u);
        // The command argument is a signed integer, so layer 31 arrives as a negative number;
        // casting the expected mask compares the same bits.
        EXPECT_EQ(host.commandLog[0].args[0].integer, (int32_t)c.expected);
    } else {
        EXPECT_TRUE(host.commandLog.empty());
    }
}

// The search starts above the edited layer and wraps round: from layer 2 it meets 5 before 7, and
// from layer 9 of 10 it goes on at 0 and finds 4. With nothing edited it starts at layer 0 and
// leaves out the last one, so layer 9 alone gives no result.
INSTANTIATE_TEST_SUITE_P(
    Examples, EmptyLayerSearch,
    ::testing::Values(LayerCase{"AboveLayer2", 10, 1u << 2, (1u << 5) | (1u << 7), 1u << 5},
                      LayerCase{"WrapsFromLayer9", 10, 1u << 9, 1u << 4, 1u << 4},
                      LayerCase{"NothingEditedSkipsTheLast", 10, 0, 1u << 9, 0},
                      LayerCase{"NothingEditedFindsLayer0", 10, 0, 1u << 0, 1u << 0},
                      LayerCase{"EditedLayerIsNeverChosen", 10, 1u << 3, 1u << 3, 0},
                      LayerCase{"LayerBit1IsAValidChoice", 10, 1u << 0, 1u << 1, 1u << 1},
                      LayerCase{"ThirtyTwoLayers", 32, 1u << 30, 1u << 31, 1u << 31}),
    [](const auto &info) { return std::string(info.param.name); });

// The search tells the two causes apart by their codes, although the surfacing stage turns both
// into result 5. The service is restored before the command is removed, so each call meets one
// cause only.
TEST_F(Placement, EmptyLayerSearchReportsMissingServiceAndCommand) {
    connect();
    uint32_t mask = 99;
    host.missingServices.insert("LWM: State Query");
    EXPECT_EQ(findEmptyLayer(fake::lookupService, &host.commands, &mask), EMPTY_LAYER_NO_STATE_QUERY);
    EXPECT_EQ(mask, 0u);
    host.missingServices.clear();
    host.unknownCommands.insert("setlayer");
    EXPECT_EQ(findEmptyLayer(fake::lookupService, &host.commands, &mask), EMPTY_LAYER_NO_SETLAYER);
}

}  // namespace
}  // namespace lite_test
