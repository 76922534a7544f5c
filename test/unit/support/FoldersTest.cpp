//===- FoldersTest.cpp - Candidate folders and their selection ------------===//
//
// Every test runs with a private environment and a temporary home folder.
//
//===----------------------------------------------------------------------===//

#include "ZADO/support/config/Folders.h"

#include "ScopedEnvironment.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/Support/FileSystem.h"

#include "gtest/gtest.h"

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace V;
using V::test::ScopedEnvironment;
namespace fs = std::filesystem;

namespace {
// Checks which folders are proposed for configuration, data and cache, and which one is chosen.
// The outcome depends on the environment variables below and on what exists on disk, so the
// fixture controls the variables through ScopedEnvironment and gives its tests a temporary root,
// often used as HOME. getSearchPaths yields the candidates in order and findBestPathForType picks
// or creates one; the cache folder and config file lookups put their own rules around that search.
// Paths such as /opt/vantrel and /etc/vantrel lie on the real host, so some tests look there
// before they decide what to expect.
constexpr std::initializer_list<const char *> kFolderVariables = {
    "VANTREL_HOME",    "VANTREL_DERIVED_PATH", "TEST_TMPDIR",
    "HOME",            "XDG_CONFIG_HOME",      "XDG_DATA_HOME",
    "XDG_CACHE_HOME",  "VANTREL_CACHE_DIR",    "VANTREL_ENABLE_CACHE_LOGGING"};

class FoldersTest : public testing::Test {
protected:
  void SetUp() override {
    llvm::SmallString<128> path;
    ASSERT_FALSE(llvm::sys::fs::createUniqueDirectory("zelk-folders", path));
    root = path.str().str();
  }
  void TearDown() override {
    std::error_code ec;
    // Make read-only folders removable again.
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root, ec);
  }

  /// Replaces "$R" by the temporary root.
  std::string expand(const std::string &text) const {
    std::string result = text;
    // Each search starts again at the front, so the loop ends only because root itself contains no
    // "$R".
    for (size_t at; (at = result.find("$R")) != std::string::npos;)
      result.replace(at, 2, root);
    return result;
  }
  // Keeps order and duplicates, since both are part of what the tests compare.
  std::vector<std::string> candidates(int kind) const {
    std::vector<fs::path> paths;
    getSearchPaths(paths, kind);
    std::vector<std::string> result;
    for (const fs::path &path : paths)
      result.push_back(path.string());
    return result;
  }

  // As a member it is built before SetUp and destroyed after TearDown, so it covers the whole
  // test.
  ScopedEnvironment env{kFolderVariables};
  std::string root;
};

// One row of the table in SearchPaths. Values and expected paths may contain "$R", because the
// root is not known until SetUp has run; existingFolders are relative to that root.
struct SearchCase {
  const char *name;
  std::vector<std::pair<const char *, const char *>> variables;
  std::vector<const char *> existingFolders;
  std::vector<const char *> config, data, cache;
};
} // namespace

TEST_F(FoldersTest, SearchPaths) {
  // The first three rows show the precedence: VANTREL_HOME, then VANTREL_DERIVED_PATH, then
  // TEST_TMPDIR, each giving a single candidate and hiding everything after it. The cache gets a
  // "/cache" suffix under the first two but not under TEST_TMPDIR. Otherwise the lists are built
  // from XDG variables and the home folder and end with /opt/vantrel. An existing ~/.vantrel moves
  // to the front and is listed twice for configuration and data.
  const SearchCase cases[] = {
      {"VANTREL_HOME alone decides",
       {{"VANTREL_HOME", "$R/x"}, {"VANTREL_DERIVED_PATH", "/d"},
        {"TEST_TMPDIR", "/t"}, {"HOME", "$R"}},
       {},
       {"$R/x"}, {"$R/x"}, {"$R/x/cache"}},
      {"VANTREL_DERIVED_PATH next",
       {{"VANTREL_DERIVED_PATH", "/d"}, {"TEST_TMPDIR", "/t"}, {"HOME", "$R"}},
       {},
       {"/d"}, {"/d"}, {"/d/cache"}},
      {"TEST_TMPDIR next",
       {{"TEST_TMPDIR", "/t"}, {"HOME", "$R"}},
       {},
       {"/t/.vantrel"}, {"/t/.vantrel"}, {"/t/.vantrel"}},
      {"home without .vantrel",
       {{"HOME", "$R"}},
       {},
       {"$R/.config/vantrel", "$R/.vantrel", "/opt/vantrel"},
       {"$R/.local/share/vantrel", "$R/.vantrel", "/opt/vantrel"},
       {"$R/.cache/vantrel", "$R/.vantrel/cache", "/opt/vantrel"}},
      {"home with .vantrel",
       {{"HOME", "$R"}},
       {".vantrel"},
       {"$R/.vantrel", "$R/.vantrel", "$R/.config/vantrel", "/opt/vantrel"},
       {"$R/.vantrel", "$R/.vantrel", "$R/.local/share/vantrel", "/opt/vantrel"},
       {"$R/.vantrel/.cache/vantrel", "$R/.vantrel", "$R/.cache/vantrel",
        "/opt/vantrel"}},
      {"XDG variables replace the home defaults",
       {{"HOME", "$R"}, {"XDG_CONFIG_HOME", "/c"}, {"XDG_DATA_HOME", "/dd"},
        {"XDG_CACHE_HOME", "/k"}},
       {},
       {"/c/vantrel", "$R/.vantrel", "/opt/vantrel"},
       {"/dd/vantrel", "$R/.vantrel", "/opt/vantrel"},
       {"/k/vantrel", "$R/.vantrel/cache", "/opt/vantrel"}},
      {"an empty XDG variable adds nothing",
       {{"HOME", "$R"}, {"XDG_CACHE_HOME", ""}},
       {},
       {"$R/.config/vantrel", "$R/.vantrel", "/opt/vantrel"},
       {"$R/.local/share/vantrel", "$R/.vantrel", "/opt/vantrel"},
       {"$R/.vantrel/cache", "/opt/vantrel"}},
      {"XDG without HOME",
       {{"XDG_CACHE_HOME", "/k"}},
       {},
       {"/opt/vantrel"}, {"/opt/vantrel"}, {"/k/vantrel", "/opt/vantrel"}},
      {"nothing set", {}, {}, {"/opt/vantrel"}, {"/opt/vantrel"},
       {"/opt/vantrel"}},
  };
  for (const SearchCase &c : cases) {
    SCOPED_TRACE(c.name);
    // A new scope for each row, so that variables set by one row do not reach the next; the last
    // row relies on finding none set.
    ScopedEnvironment caseEnv;
    for (auto [name, value] : c.variables)
      caseEnv.set(name, expand(value));
    for (const char *folder : c.existingFolders)
      fs::create_directories(fs::path(root) / folder);
    auto expandAll = [&](const std::vector<const char *> &paths) {
      std::vector<std::string> result;
      for (const char *path : paths)
        result.push_back(expand(path));
      return result;
    };
    EXPECT_EQ(candidates(ConfigFolder), expandAll(c.config));
    EXPECT_EQ(candidates(DataFolder), expandAll(c.data));
    EXPECT_EQ(candidates(CacheFolder), expandAll(c.cache));
    // A .vantrel folder left behind would change the order of candidates in the rows that follow.
    for (const char *folder : c.existingFolders)
      fs::remove_all(fs::path(root) / folder);
  }
}

TEST_F(FoldersTest, BestPathPrefersExistingThenCreates) {
  env.set("HOME", root);
  // Nothing exists: without create, the first candidate; with it, created.
  ErrorOr<fs::path> first = findBestPathForType(CacheFolder, false);
  ASSERT_TRUE(first.hasValue());
  EXPECT_EQ(first->string(), root + "/.cache/vantrel");
  // Without create, the call only names the folder and leaves the disk as it was.
  EXPECT_FALSE(fs::exists(*first));
  ErrorOr<fs::path> created = findBestPathForType(CacheFolder, true);
  ASSERT_TRUE(created.hasValue());
  EXPECT_EQ(created->string(), root + "/.cache/vantrel");
  EXPECT_TRUE(fs::is_directory(*created));
  // Clears the created folder, which would otherwise stand where a regular file is written further
  // down.
  fs::remove_all(root + "/.cache");

  // With ~/.vantrel but no ~/.vantrel/.cache/vantrel, ~/.vantrel is found.
  fs::create_directories(root + "/.vantrel");
  // Even with create set, an existing later candidate is preferred to creating an earlier one.
  ErrorOr<fs::path> found = findBestPathForType(CacheFolder, true);
  ASSERT_TRUE(found.hasValue());
  EXPECT_EQ(found->string(), root + "/.vantrel");

  // A regular file at a candidate's path counts as an existing folder.
  fs::remove_all(root + "/.vantrel");
  // Only the parent is made here, since ofstream creates the file but no folders.
  fs::create_directories(root + "/.cache");
  std::ofstream(root + "/.cache/vantrel") << "not a folder";
  ErrorOr<fs::path> file = findBestPathForType(CacheFolder, false);
  ASSERT_TRUE(file.hasValue());
  EXPECT_EQ(file->string(), root + "/.cache/vantrel");
}

TEST_F(FoldersTest, CreationFailure) {
  // A regular file where a folder should be stops creation, even for root.
  std::ofstream(root + "/file") << "x";
  // TEST_TMPDIR yields one candidate, here below a regular file, so there is no other folder to
  // fall back on.
  env.set("TEST_TMPDIR", root + "/file");
  ErrorOr<fs::path> result = findBestPathForType(DataFolder, true);
  ASSERT_TRUE(result.isError());
  EXPECT_EQ(result.getMessage(),
            root + "/file/.vantrel could not be created: Not a directory");
}

TEST_F(FoldersTest, CreationFailureReportsTheFirstCandidate) {
  // Needs every candidate, /opt/vantrel included, to be uncreatable.
  if (::geteuid() == 0 || fs::exists("/opt/vantrel") ||
      ::access("/opt", W_OK) == 0)
    GTEST_SKIP() << "/opt/vantrel exists or can be created here";
  env.set("HOME", root + "/ro/home");
  // The folders must be made while their parents are still writable; the write permission is then
  // taken from both.
  fs::create_directories(root + "/ro/home");
  fs::permissions(root + "/ro", fs::perms::owner_read | fs::perms::owner_exec);
  fs::permissions(root + "/ro/home",
                  fs::perms::owner_read | fs::perms::owner_exec);
  ErrorOr<fs::path> result = findBestPathForType(DataFolder, true);
  ASSERT_TRUE(result.isError());
  // Creation fails for ~/.local/share/vantrel, ~/.vantrel and /opt/vantrel in turn, and the
  // message names the first of them.
  EXPECT_EQ(result.getMessage(), root + "/ro/home/.local/share/vantrel could "
                                        "not be created: Permission denied");
}

TEST_F(FoldersTest, CacheFolderFromConfiguration) {
  env.set("HOME", root);
  Config config;
  config["cache_dir"] = "/explicit/cache";
  ErrorOr<fs::path> explicitDir = getVantrelCacheFolderPath(config, true);
  ASSERT_TRUE(explicitDir.hasValue());
  EXPECT_EQ(explicitDir->string(), "/explicit/cache"); // neither tested nor created

  // The variable takes precedence over cache_dir, which is still set in config, and its folder is
  // not created either.
  env.set("VANTREL_CACHE_DIR", root + "/from-env");
  ErrorOr<fs::path> fromEnv = getVantrelCacheFolderPath(config, true);
  EXPECT_EQ(fromEnv->string(), root + "/from-env");
  EXPECT_FALSE(fs::exists(root + "/from-env"));

  // An empty value falls back to the search.
  env.set("VANTREL_CACHE_DIR", "");
  // config still holds /explicit/cache, yet the result comes from the search: a variable that is
  // set but empty also bypasses the configured folder.
  ErrorOr<fs::path> searched = getVantrelCacheFolderPath(config, false);
  EXPECT_EQ(searched->string(), root + "/.cache/vantrel");
}

TEST_F(FoldersTest, ConfigFile) {
  env.set("VANTREL_HOME", root + "/x");
  // The host may have a config file of its own under /etc, which is found when the folder from
  // VANTREL_HOME has none.
  bool etcHasOne = fs::exists("/etc/vantrel/vantrel.cfg");
  ErrorOr<fs::path> missing = getConfigFilePath(false);
  ASSERT_TRUE(missing.hasValue());
  // With no file anywhere, the answer is where one would go, although not even the folder x exists
  // yet.
  EXPECT_EQ(missing->string(), etcHasOne ? "/etc/vantrel/vantrel.cfg"
                                         : root + "/x/vantrel.cfg");

  fs::create_directories(root + "/x");
  std::ofstream(root + "/x/vantrel.cfg") << "k = v\n";
  // Now that both places may have a file, the one in the VANTREL_HOME folder comes before the one
  // in /etc.
  EXPECT_EQ(findConfigFile("vantrel.cfg")->string(), root + "/x/vantrel.cfg");
  EXPECT_EQ(getConfigFilePath(false)->string(), root + "/x/vantrel.cfg");
  // Holds on any host: either nothing is found, or the file found is the host's own in /etc.
  EXPECT_FALSE(findConfigFile("other.cfg").has_value() &&
               !fs::exists("/etc/vantrel/other.cfg"));
}

TEST(FolderLog, SearchIsLoggedOnTheConfigChannel) {
  // The switch is read once per process: run the check in a fresh child,
  // which runs this whole test again (so no temporary folder here).
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ScopedEnvironment env{kFolderVariables};
  // A home that does not exist has no .vantrel folder, which fixes the list at the three
  // candidates expected below.
  env.set("HOME", "/nonexistent-zelk-home");
  // The block runs in the child, so its setenv calls leave this process alone. The pattern covers
  // the child's whole error output: the first search logs three unset variables and its
  // candidates, while the second logs one line, because VANTREL_HOME is set and decides alone.
  // That line also carries the config tag, although a cache folder is searched.
  EXPECT_EXIT(
      {
        ::setenv("VANTREL_ENABLE_CACHE_LOGGING", "1", 1);
        (void)findBestPathForType(ConfigFolder, false);
        ::setenv("VANTREL_HOME", "/x", 1);
        (void)findBestPathForType(CacheFolder, false);
        std::exit(0);
      },
      testing::ExitedWithCode(0),
      "^\\[vantrel-cache\\]\\[config\\] getSearchPaths: VANTREL_HOME=<unset>\n"
      "\\[vantrel-cache\\]\\[config\\] getSearchPaths: VANTREL_DERIVED_PATH=<unset>\n"
      "\\[vantrel-cache\\]\\[config\\] getSearchPaths: TEST_TMPDIR=<unset>\n"
      "\\[vantrel-cache\\]\\[config\\] getSearchPaths: 3 candidate paths\n"
      "\\[vantrel-cache\\]\\[config\\]   /nonexistent-zelk-home/.config/vantrel\n"
      "\\[vantrel-cache\\]\\[config\\]   /nonexistent-zelk-home/.vantrel\n"
      "\\[vantrel-cache\\]\\[config\\]   /opt/vantrel\n"
      "\\[vantrel-cache\\]\\[config\\] getSearchPaths: VANTREL_HOME=/x\n$");
}
