// The loader accepts a well-formed plug-in and refuses, with a clear reason and exit 4, one whose
// descriptor words, startup result or server class is wrong.
#include <gtest/gtest.h>

#include "headless/common/host_core.h"
#include "tests/support/test_support.h"

namespace {

// The variant is only a part of a file name: "good" asks qt::bin for "probe_good.so". Nothing here
// checks that the file exists, which lets the "missing" case name a library that cannot be opened.
std::string probe(const std::string &variant) { return qt::bin("probe_" + variant + ".so"); }

// Servers are found by class name. The good probe lists both classes under the one server name
// "Probe", so a lookup by server name could not tell them apart. An unknown class gives null and
// leaves the loaded module usable.
TEST(Loader, AcceptsAWellFormedPluginAndFindsItsServers) {
    qh::PluginModule m;
    std::string why;
    ASSERT_TRUE(m.load(probe("good"), &why)) << why;
    EXPECT_NE(m.findServer("CommandSequence"), nullptr);
    EXPECT_NE(m.findServer("LayoutGeneric"), nullptr);
    EXPECT_EQ(m.findServer("Nothing"), nullptr);
}

// The reason is a piece of the expected message, not the whole of it, so the wording around it may
// change without breaking a case.
struct Refusal {
    const char *variant;
    const char *reason;
};

class LoaderRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(LoaderRefuses, WithAReasonThatNamesTheFault) {
    qh::PluginModule m;
    std::string why;
    EXPECT_FALSE(m.load(probe(GetParam().variant), &why));
    EXPECT_NE(why.find(GetParam().reason), std::string::npos) << why;
}

// The numbers are those test_plugin.c compiles in when it is spoiled: sync 0x12345678, format 3,
// machine 0x200, which the message pads to eight hex digits. The "missing" case fails earlier,
// before there is a descriptor to look at.
INSTANTIATE_TEST_SUITE_P(Descriptor, LoaderRefuses,
                         ::testing::Values(Refusal{"bad_sync", "sync word 0x12345678"},
                                           Refusal{"bad_format", "module format 3"},
                                           Refusal{"bad_machine", "machine word 0x00000200"},
                                           Refusal{"bad_startup", "startup returned 0"},
                                           Refusal{"missing", "cannot open the library"}));

TEST(Loader, RefusesALibraryWithoutTheDescriptor) {
    qh::PluginModule m;
    std::string why;
    // Any shared library without the symbol will do: the test support's own C library.
    EXPECT_FALSE(m.load("libm.so.6", &why));
    EXPECT_NE(why.find("exports no _mod_descrip"), std::string::npos) << why;
}

// Through the real hosts: each refusal ends with exit 4 and one line on standard error.
class HostRefuses : public ::testing::TestWithParam<std::tuple<const char *, Refusal>> {};

TEST_P(HostRefuses, WithExit4) {
    auto [host, refusal] = GetParam();
    std::string dir = qt::scratchDir();
    // The smallest script that is accepted, {"runs":[{}]}. It has to be well formed, because a bad
    // script ends the host with exit 2 and the plug-in would not be what is tested.
    qt::writeJson(dir + "/s.json", {{"runs", qt::Json::array({qt::Json::object()})}});
    auto r = qt::run(host, {"--plugin", probe(refusal.variant), "--script", dir + "/s.json"});
    EXPECT_EQ(r.exitCode, 4) << r.err;
    EXPECT_NE(r.err.find(refusal.reason), std::string::npos) << r.err;
}

// Two hosts times four refusals give eight cases. The descriptor words and startup of
// "other_class" are sound, but it lists only "SomethingElse", so the refusal comes from looking
// for the class the host needs.
INSTANTIATE_TEST_SUITE_P(
    BothHosts, HostRefuses,
    ::testing::Combine(::testing::Values("quendal-modeler", "quendal-layout"),
                       ::testing::Values(Refusal{"bad_sync", "sync word"},
                                         Refusal{"bad_format", "module format"},
                                         Refusal{"bad_startup", "startup returned 0"},
                                         Refusal{"other_class", "lists no"})));

TEST(Host, PassesTheVersionTheLocalRecordAndNullServerData) {
    std::string dir = qt::scratchDir();
    // Two empty runs, so that the log can show the plug-in being activated more than once in one
    // session.
    qt::writeJson(dir + "/s.json", {{"runs", qt::Json::array({qt::Json::object(), qt::Json::object()})}});
    // Both hosts write to the same log path. The count of two results below holds for the second
    // host only if a host starts its log afresh instead of appending, which would give four.
    for (const char *host : {"quendal-modeler", "quendal-layout"}) {
        auto r = qt::run(host, {"--plugin", probe("good"), "--script", dir + "/s.json", "--log",
                                dir + "/log.jsonl", "--host-version", "7"});
        // The probe returns the version it was given: a failure for the Modeler host, whose
        // activation result counts; the Layout host goes by the plug-in's lines.
        ASSERT_EQ(r.exitCode, std::string(host) == "quendal-modeler" ? 5 : 0) << r.err;
        EXPECT_NE(r.out.find("info: version 7, local given, server data null"), std::string::npos)
            << r.out;
        auto log = qt::readLog(dir + "/log.jsonl");
        auto results = qt::eventsOf(log, "result");
        // For the Modeler host the first run already fails with code 7. Two results show that a
        // failed activation does not keep the next run from taking place.
        ASSERT_EQ(results.size(), 2u);
        // Runs are numbered from 0, so the second result carries run 1. Its code is the probe's
        // return value, which is the version from --host-version.
        EXPECT_EQ(results[1], (qt::Json{{"ev", "result"}, {"run", 1}, {"code", 7}}));
        EXPECT_EQ(log.front(), (qt::Json{{"ev", "activate"}, {"run", 0}, {"version", 7}}));
    }
}

TEST(Host, WithoutAServiceTheLookupAnswersNull) {
    std::string dir = qt::scratchDir();
    qt::writeJson(dir + "/s.json", {{"runs", qt::Json::array({qt::Json::object()})}});
    auto r = qt::run("quendal-modeler", {"--plugin", probe("good"), "--script", dir + "/s.json",
                                         "--log", dir + "/log.jsonl", "--without", "Info Messages"});
    ASSERT_EQ(r.exitCode, 5) << r.err;  // the probe returns 1 without its messages
    // The probe prints its line through the message service alone, so with a null lookup no
    // "info:" may appear.
    EXPECT_EQ(r.out.find("info:"), std::string::npos);
    auto lookups = qt::eventsOf(qt::readLog(dir + "/log.jsonl"), "lookup");
    // The probe asks for one service once in each activation, so a single run leaves a single
    // lookup record, written even though nothing was found.
    ASSERT_EQ(lookups.size(), 1u);
    EXPECT_EQ(lookups[0], (qt::Json{{"ev", "lookup"}, {"name", "Info Messages"}, {"found", false}}));
}

struct UsageCase {
    std::vector<std::string> args;
    const char *message;
};

// Each case is tried on both hosts, which must agree on the exit code and on the quoted part of
// the message.
TEST(Host, UsageErrorsExitWith2) {
    std::string dir = qt::scratchDir();
    // This text is valid JSON with a misspelled key, while the next file breaks off after its
    // first brace. They reach two different refusals: one for the shape, one for the syntax.
    qt::writeFile(dir + "/broken.json", "{\"runs\": [ {\"dialogz\": []} ]}");
    qt::writeFile(dir + "/notjson.json", "{");
    // The last case is wrong twice, with a bad number and a bad script. It expects the complaint
    // about the option, so options must be checked before the script's contents are reported.
    std::vector<UsageCase> cases = {
        {{}, "no --script given and no terminal"},
        {{"--frobnicate"}, "unknown option --frobnicate"},
        {{"--script"}, "--script needs a file"},
        {{"--script", dir + "/missing.json"}, "missing.json: cannot be read\n"},
        {{"--script", dir + "/notjson.json"}, "is not valid JSON"},
        {{"--script", dir + "/broken.json"}, "runs[0]: unknown key \"dialogz\""},
        {{"--host-version", "x", "--script", dir + "/broken.json"}, "--host-version needs a whole number"},
    };
    for (const auto &c : cases) {
        for (const char *host : {"quendal-modeler", "quendal-layout"}) {
            // A good plug-in comes first in every command line, so that exit 4 for a refused
            // plug-in cannot hide the usage error.
            std::vector<std::string> args = {"--plugin", probe("good")};
            args.insert(args.end(), c.args.begin(), c.args.end());
            auto r = qt::run(host, args);
            EXPECT_EQ(r.exitCode, 2) << host << " " << c.message << ": " << r.err;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        }
    }
}

}  // namespace
