// The direction of the tree's dependencies, read from the #include lines of every source file:
// base/ (the numeric functions, the generator, the file table) includes nothing else of the
// project; host/ (the C interface) only base/; projectfile/ (the format both plug-ins share) no
// plug-in and no host; the plug-ins neither each other nor a host; headless/preview/ (what both
// pictures share) neither host; and no files include each other in a circle.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// The folders of the project's own code; build output and version control are not sources.
const char *const kSourceFolders[] = {"base", "host", "projectfile", "lite", "pro", "headless", "tests", "bench"};

bool isSource(const fs::path &p) {
    static const std::set<std::string> kinds = {".h", ".hpp", ".c", ".cc", ".cpp"};
    return kinds.count(p.extension().string()) > 0;
}

// Every source file, as a path relative to the source tree, with the project files it includes.
// A quoted include is looked for beside the including file first, then from the source tree's
// root (the one include folder the build adds); one found in neither place is a system or
// library header and not part of the graph.
using Graph = std::map<std::string, std::vector<std::string>>;

Graph includeGraph(const fs::path &root, const std::vector<std::string> &folders) {
    Graph graph;
    std::regex quoted(R"re(^\s*#\s*include\s*"([^"]+)")re");
    for (const std::string &folder : folders) {
        if (!fs::exists(root / folder)) continue;
        for (const auto &entry : fs::recursive_directory_iterator(root / folder)) {
            if (!entry.is_regular_file() || !isSource(entry.path())) continue;
            std::string file = fs::relative(entry.path(), root).generic_string();
            std::vector<std::string> &edges = graph[file];
            std::ifstream in(entry.path());
            std::string line;
            std::smatch m;
            while (std::getline(in, line)) {
                if (!std::regex_search(line, m, quoted)) continue;
                for (const fs::path &base : {entry.path().parent_path(), root}) {
                    fs::path target = (base / m[1].str()).lexically_normal();
                    if (fs::exists(target)) {
                        edges.push_back(fs::relative(target, root).generic_string());
                        break;
                    }
                }
            }
        }
    }
    return graph;
}

Graph includeGraph() {
    return includeGraph(qt::sourceDir(), {std::begin(kSourceFolders), std::end(kSourceFolders)});
}

// Every circle a depth-first search meets, each as "a -> b -> a".
std::vector<std::string> findCircles(Graph graph) {
    std::map<std::string, int> state;  // 0 unseen, 1 open, 2 done
    std::vector<std::string> path;
    std::vector<std::string> circles;
    std::function<void(const std::string &)> visit = [&](const std::string &file) {
        state[file] = 1;
        path.push_back(file);
        for (const std::string &to : graph[file]) {
            if (state[to] == 1) {
                // `to` is still open: the path from it back to here closes a circle.
                std::string circle;
                for (auto it = std::find(path.begin(), path.end(), to); it != path.end(); ++it)
                    circle += *it + " -> ";
                circles.push_back(circle + to);
            } else if (state[to] == 0) {
                visit(to);
            }
        }
        path.pop_back();
        state[file] = 2;
    };
    std::vector<std::string> files;
    for (const auto &entry : graph) files.push_back(entry.first);
    for (const std::string &f : files)
        if (state[f] == 0) visit(f);
    return circles;
}

bool startsWith(const std::string &s, const std::string &prefix) { return s.rfind(prefix, 0) == 0; }

TEST(Dependencies, TheGraphIsReadFromTheRealTree) {
    auto graph = includeGraph();
    // A few edges that must be there, so a parsing fault cannot make the rules below pass.
    ASSERT_TRUE(graph.count("projectfile/format.cpp"));
    auto has = [&](const std::string &from, const std::string &to) {
        const auto &e = graph[from];
        return std::find(e.begin(), e.end(), to) != e.end();
    };
    EXPECT_TRUE(has("projectfile/format.cpp", "projectfile/format.h"));
    EXPECT_TRUE(has("projectfile/format.cpp", "base/files.h"));
    EXPECT_TRUE(has("projectfile/format.h", "host/values.h"));
    EXPECT_TRUE(has("host/values.h", "host/module.h"));
    EXPECT_TRUE(has("lite/locations.cpp", "base/numeric.h"));
    EXPECT_TRUE(has("headless/modeler/model_preview.h", "headless/modeler/model.h"));
    EXPECT_GT(graph.size(), 50u);
}

// What each folder may include besides itself.  A folder of the table includes nothing of the
// project outside its own tree and the folders listed for it.
struct FolderRule {
    const char *folder;
    std::vector<std::string> allowed;  // other folders it may include, each a path prefix
};

// Names the case by its folder in test output, instead of the record's bytes.
void PrintTo(const FolderRule &rule, std::ostream *os) { *os << rule.folder; }

class FolderIncludes : public ::testing::TestWithParam<FolderRule> {};

TEST_P(FolderIncludes, OnlyWhatTheRuleAllows) {
    const FolderRule &rule = GetParam();
    int files = 0;
    for (const auto &[file, edges] : includeGraph()) {
        if (!startsWith(file, rule.folder)) continue;
        ++files;
        for (const std::string &to : edges) {
            bool ok = startsWith(to, rule.folder);
            for (const std::string &a : rule.allowed) ok = ok || startsWith(to, a);
            EXPECT_TRUE(ok) << file << " includes " << to;
        }
    }
    EXPECT_GT(files, 0) << "no source files under " << rule.folder;
}

INSTANTIATE_TEST_SUITE_P(
    TheFloors, FolderIncludes,
    ::testing::Values(FolderRule{"base/", {}},
                      FolderRule{"host/", {"base/"}},
                      FolderRule{"projectfile/", {"base/", "host/"}},
                      FolderRule{"lite/", {"base/", "host/", "projectfile/"}},
                      FolderRule{"pro/", {"base/", "host/", "projectfile/"}},
                      FolderRule{"headless/preview/", {"base/", "host/"}},
                      FolderRule{"headless/objects/", {"base/", "host/", "headless/common/"}},
                      FolderRule{"headless/gltf/", {"base/", "host/", "headless/common/", "headless/objects/",
                                                    "headless/preview/"}},
                      FolderRule{"headless/common/", {"base/", "host/"}},
                      FolderRule{"headless/modeler/", {"base/", "host/", "headless/common/", "headless/objects/",
                                                       "headless/preview/", "headless/gltf/"}},
                      FolderRule{"headless/layout/", {"base/", "host/", "headless/common/", "headless/objects/",
                                                      "headless/preview/", "headless/gltf/"}}),
    [](const auto &info) {
        std::string n = info.param.folder;
        n.pop_back();
        for (char &c : n)
            if (c == '/') c = '_';
        return n;
    });

TEST(Dependencies, NoFilesIncludeEachOtherInACircle) {
    std::vector<std::string> circles = findCircles(includeGraph());
    EXPECT_TRUE(circles.empty()) << circles.size() << " circles, the first: " << circles.front();
}

// The reading and the search on a made-up tree: includes beside the file and from the root,
// odd spacing, system headers left out, and the circle they make.
TEST(Dependencies, ACircleInAMadeUpTreeIsFound) {
    std::string dir = qt::scratchDir();
    qt::writeFile(dir + "/x/a.h", "#pragma once\n#include \"b.h\"\n#include \"y/c.h\"\n");
    qt::writeFile(dir + "/x/b.h", "#pragma once\n  #  include \"a.h\" // back\n#include <vector>\n");
    qt::writeFile(dir + "/y/c.h", "#pragma once\n#include \"missing.h\"\n");
    Graph g = includeGraph(dir, {"x", "y"});
    EXPECT_EQ(g["x/a.h"], (std::vector<std::string>{"x/b.h", "y/c.h"}));
    EXPECT_EQ(g["x/b.h"], (std::vector<std::string>{"x/a.h"}));
    EXPECT_TRUE(g["y/c.h"].empty());
    EXPECT_EQ(findCircles(g), (std::vector<std::string>{"x/a.h -> x/b.h -> x/a.h"}));
    g["x/b.h"].clear();
    EXPECT_TRUE(findCircles(g).empty());
}

}  // namespace
