// Byte layouts that files and the plug-in ABI depend on, checked on real bytes: the 40-byte value
// record, the coordinate set, the module descriptor of both plug-ins and their export tables.
#include <dlfcn.h>

#include <cstring>

#include <gtest/gtest.h>

#include "host/values.h"
#include "tests/support/test_support.h"

namespace {

// Copying the bytes avoids reading through a misaligned or wrongly typed pointer. The caller must
// see to it that offset plus the size of T stays within the buffer.
template <typename T>
T at(const unsigned char *bytes, size_t offset) {
    T v;
    std::memcpy(&v, bytes + offset, sizeof v);
    return v;
}

TEST(Records, ValueRecordFieldsSitAtTheirBytes) {
    TaggedValue v;
    // The fill makes untouched bytes recognisable: after the assignments, bytes 32 to 39 must
    // still read 0xAB.
    std::memset(&v, 0xAB, sizeof v);
    v.type = QDL_TYPE_VECTOR;
    v.integer = -5;
    v.vec[0] = 1.0;
    v.vec[1] = 2.0;
    v.vec[2] = 3.0;
    unsigned char b[40];
    std::memcpy(b, &v, sizeof b);
    // The literal 6 pins the number itself; comparing with QDL_TYPE_VECTOR would pass even if the
    // constant changed.
    EXPECT_EQ(at<int32_t>(b, 0), 6);
    EXPECT_EQ(at<int32_t>(b, 4), -5);
    EXPECT_EQ(at<double>(b, 8), 1.0);
    EXPECT_EQ(at<double>(b, 16), 2.0);
    EXPECT_EQ(at<double>(b, 24), 3.0);
    for (int i = 32; i < 40; ++i) EXPECT_EQ(b[i], 0xAB) << "byte " << i << " is not interpreted";
}

TEST(Records, TextRecordKeepsItsLengthInBytes8To11AndItsReferenceWhereAPointerFits) {
    char buffer[] = "c:\\default_project";
    TaggedValue v;
    std::memset(&v, 0, sizeof v);
    // The length 18 counts the characters of c:\default_project, where the doubled backslash is
    // one, and leaves out the closing zero.
    tvSetText(&v, buffer, 18);
    unsigned char b[40];
    std::memcpy(b, &v, sizeof b);
    EXPECT_EQ(at<int32_t>(b, 0), QDL_TYPE_TEXT);
    EXPECT_EQ(at<int32_t>(b, 8), 18);
    // The record refers to the caller's buffer and holds no copy, so the buffer has to outlive the
    // record.
    EXPECT_EQ(at<char *>(b, QDL_TEXT_REF_OFFSET), buffer);
    EXPECT_EQ(tvText(&v), buffer);
    EXPECT_EQ(tvTextLength(&v), 18);
    if (sizeof(void *) == 8) {
        // With 8-byte pointers, bytes 4 to 7 must keep the zero from the memset.
        EXPECT_EQ(at<int32_t>(b, 4), 0);
    }
}

TEST(Records, CoordinateSetIsThreeDoubles) {
    CoordinateSet s{1.5, -2.0, 3.25};
    // Three doubles of 8 bytes fill the 24 bytes with no padding, at 0, 8 and 16.
    unsigned char b[24];
    std::memcpy(b, &s, sizeof b);
    EXPECT_EQ(at<double>(b, 0), 1.5);
    EXPECT_EQ(at<double>(b, 8), -2.0);
    EXPECT_EQ(at<double>(b, 16), 3.25);
}

struct PluginCase {
    const char *file;
    const char *className;
    const char *serverName;
};

class Descriptor : public ::testing::TestWithParam<PluginCase> {};

TEST_P(Descriptor, HoldsTheWordsThePointersAndOneServer) {
    // RTLD_NOW makes an unresolved function fail here and not at its first call. RTLD_LOCAL keeps
    // the symbols of the two plug-ins apart, as both export the same name.
    void *h = dlopen(qt::bin(GetParam().file).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << dlerror();
    auto *b = static_cast<const unsigned char *>(dlsym(h, "_mod_descrip"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(at<uint32_t>(b, 0), 0x04121994u);
    EXPECT_EQ(at<uint32_t>(b, 4), 2u);
    EXPECT_EQ(at<uint32_t>(b, 8), 0x300u);
    // The three words end at byte 12, and the pointers begin at 16. These offsets hold for 8-byte
    // pointers.
    EXPECT_NE(at<void *>(b, 16), nullptr);  // startup
    EXPECT_NE(at<void *>(b, 24), nullptr);  // shutdown
    auto *servers = at<const ServerRecord *>(b, 32);
    ASSERT_NE(servers, nullptr);
    EXPECT_STREQ(servers[0].className, GetParam().className);
    EXPECT_STREQ(servers[0].serverName, GetParam().serverName);
    EXPECT_NE(servers[0].activate, nullptr);
    // A record of nulls ends the list, so a second server would show up here.
    EXPECT_EQ(servers[1].className, nullptr);
    EXPECT_EQ(servers[1].serverName, nullptr);
    EXPECT_EQ(servers[1].activate, nullptr);
    auto startup = at<int (*)(void)>(b, 16);
    EXPECT_EQ(startup(), 4);
    // The library is closed last, because the server list and its texts lie inside it.
    dlclose(h);
}

TEST_P(Descriptor, IsTheOnlyExportedSymbol) {
    auto r = qt::run("/usr/bin/nm", {"-D", "--defined-only", qt::bin(GetParam().file)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> names;
    size_t start = 0;
    while (start < r.out.size()) {
        size_t end = r.out.find('\n', start);
        // On a last line without a newline, end is npos and substr stops at the end of the text.
        std::string line = r.out.substr(start, end - start);
        start = end == std::string::npos ? r.out.size() : end + 1;
        if (line.empty()) continue;
        // The name follows the last space of an nm line. If there is no space, npos + 1 wraps to 0
        // and the whole line is taken.
        names.push_back(line.substr(line.rfind(' ') + 1));
    }
    EXPECT_EQ(names, std::vector<std::string>{"_mod_descrip"});
}

INSTANTIATE_TEST_SUITE_P(BothPlugins, Descriptor,
                         ::testing::Values(PluginCase{"quendal.so", "CommandSequence", "QuendalLite/Pro"},
                                           PluginCase{"qndlpro.so", "LayoutGeneric", "Quendal3DPro"}));

}  // namespace
