// What the write-fault tables of both hosts share: the faults a write is put under, the
// previous file they must leave as it was, and the run under a file size limit.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace qt {

enum class Fault { None, SizeLimit, Folder };

inline constexpr char kPrevious[] = "the previous contents\n";

// Puts the previous contents at `path`, or, for a Folder fault, a folder there that holds them.
inline void placePrevious(const std::string &path, Fault fault) {
    if (fault == Fault::Folder) {
        std::filesystem::create_directory(path);
        writeFile(path + "/inside", kPrevious);
    } else {
        writeFile(path, kPrevious);
    }
}

// After the run: the folder and what it holds are untouched, the run without a fault replaced
// the file, and a failed write left the previous file byte-identical where that is promised.
inline void expectPreviousKept(const std::string &path, Fault fault, bool promised) {
    if (fault == Fault::Folder) {
        EXPECT_TRUE(std::filesystem::is_directory(path));
        EXPECT_EQ(readFile(path + "/inside"), kPrevious);
    } else if (fault == Fault::None) {
        EXPECT_NE(readFile(path), kPrevious) << "the same run without a fault replaces the file";
    } else if (promised) {
        EXPECT_EQ(readFile(path), kPrevious);
    }
}

// The names of the temporary files left in `dir`.
inline std::vector<std::string> temporaries(const std::string &dir) {
    std::vector<std::string> out;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".tmp") out.push_back(e.path().filename().string());
    return out;
}

// Runs `program` under bash with the file size limit of `blocks` KiB (0: none) and SIGXFSZ
// ignored, so a write past the limit fails with EFBIG instead of killing the program.
inline RunResult runWithFileSizeLimit(int blocks, const std::string &program,
                                      const std::vector<std::string> &args) {
    std::string wrapper = "trap '' XFSZ; ";
    if (blocks > 0) wrapper += "ulimit -f " + std::to_string(blocks) + "; ";
    wrapper += "exec \"$0\" \"$@\"";
    std::vector<std::string> all = {"-c", wrapper, program};
    all.insert(all.end(), args.begin(), args.end());
    return run("/bin/bash", all);
}

}  // namespace qt
