//===- ConfigTest.cpp - vantrel.cfg parsing and lookup precedence ---------===//

#include "ZADO/support/config/Config.h"

#include "ScopedEnvironment.h"

#include "ZADO/support/globals/Globals.h"

#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <map>

using namespace V;
using V::test::ScopedEnvironment;

namespace {
// Exercises the settings store from text to typed value: parsing one file, layering several, and
// looking up keys through overrides, environment and file. The lookup cases depend on order, since
// a lookup can write what it found back into the map it was given. Overrides are shared by the
// whole process under a mutex, so cases that set them clear them on exit. Other cases cover the
// debug variable, which is turned into overrides, the locating of run files through a manifest or
// directory, and the reporting of errors from broken layers.
struct ParseCase {
  const char *name;
  const char *text;
  /// Expected entries when the text parses.
  std::map<std::string, std::string> entries;
  // False by default, so that only failing rows need to name it. In those rows the entries are
  // what was read before the bad line.
  bool malformed = false;
};

// Copies into an ordered map, so a whole configuration can be compared at once, including keys
// that should not be there.
std::map<std::string, std::string> toMap(const Config &config) {
  std::map<std::string, std::string> result;
  for (const auto &entry : config)
    result[entry.getKey().str()] = entry.getValue();
  return result;
}

/// Clears the process-wide overrides that a test set.
struct OverridesReset {
  // Being a destructor, this also runs when a failed ASSERT leaves the test early.
  ~OverridesReset() {
    std::lock_guard<std::mutex> lock(Globals::getConfigOverridesMutex());
    Globals::getConfigOverrides().clear();
  }
};
} // namespace

TEST(Config, ParseConfigText) {
  // A key is stored as section, dot, name, so "level" under "[telemetry]" becomes
  // "telemetry.level". Blanks are trimmed around a value but kept inside it: "  a  b " gives "a
  // b". An empty key is accepted, whereas an empty value is malformed, also when it is a comment
  // that leaves it empty.
  const ParseCase cases[] = {
      {"sections", "[telemetry]\nlevel = 2 ; trailing\nenabled=false\n",
       {{"telemetry.level", "2"}, {"telemetry.enabled", "false"}}},
      {"bare key before a header", "x = 1\n[s]\ny = 2\n",
       {{"x", "1"}, {"s.y", "2"}}},
      {"last header counts", "[a]\n[b]\nx = 1\n", {{"b.x", "1"}}},
      {"empty header returns to no section", "[a]\n[]\nx = 1\n", {{"x", "1"}}},
      {"header without closing bracket", "[ sec \nx=1\n", {{"sec.x", "1"}}},
      {"text after the bracket ignored", "[s] junk\nx=1\n", {{"s.x", "1"}}},
      {"comment markers kept in headers", "[a;b#c]\nx=1\n", {{"a;b#c.x", "1"}}},
      {"comment without blank", "k = v#c\nl = w;c\n", {{"k", "v"}, {"l", "w"}}},
      {"comment lines and blank lines", "# c\n; c\n\n   \n\tk = v\n",
       {{"k", "v"}}},
      {"inner blanks kept", "k =  a  b \t\n", {{"k", "a  b"}}},
      {"empty key", "= v\n", {{"", "v"}}},
      {"later setting wins", "k = 1\nk = 2\n", {{"k", "2"}}},
      {"first equals splits", "k = a=b\n", {{"k", "a=b"}}},
      {"CR, FF and VT end lines", "a=1\rb=2\fc=3\vd=4\r\ne=5",
       {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "5"}}},
      {"no equals", "a = 1\njunk\n", {{"a", "1"}}, true},
      {"nothing after equals", "k =\n", {}, true},
      {"nothing after equals once the comment is cut", "k = # none\n", {}, true},
      {"lone equals", "=\n", {}, true},
  };
  for (const ParseCase &c : cases) {
    SCOPED_TRACE(c.name);
    Config config;
    // Without a source manager the message is the bare text, with no file, line or column.
    ErrorOrSuccess result = parseConfigText(config, c.text);
    EXPECT_EQ(result.isError(), c.malformed);
    if (c.malformed)
      EXPECT_EQ(result.getMessage(), "malformed line: expected `key = value`");
    // Settings before a malformed line stay.
    EXPECT_EQ(toMap(config), c.entries);
  }
}

TEST(Config, MalformedLineRenderedWithItsLocation) {
  llvm::SourceMgr sourceMgr;
  sourceMgr.AddNewSourceBuffer(
      llvm::MemoryBuffer::getMemBuffer("[s]\nk = v\n   broken line\n",
                                       "/cfg/vantrel.cfg"),
      llvm::SMLoc());
  // The text is taken from the manager's own buffer because source locations are pointers into it;
  // a separate copy of the same characters could not be mapped back to a line.
  llvm::StringRef text = sourceMgr.getMemoryBuffer(1)->getBuffer();
  Config config;
  ErrorOrSuccess result = parseConfigText(config, text, &sourceMgr);
  ASSERT_TRUE(result.isError());
  EXPECT_EQ(result.getMessage(),
            "/cfg/vantrel.cfg:3:4: error: malformed line: expected `key = "
            "value`\n   broken line\n   ^\n");
  EXPECT_EQ(config.lookup("s.k"), "v");
}

TEST(Config, EnvironmentVariableNames) {
  EXPECT_EQ(getConfigEnvironmentVariable("telemetry.enabled"),
            "VANTREL_TELEMETRY_ENABLED");
  EXPECT_EQ(getConfigEnvironmentVariable("cache_dir"), "VANTREL_CACHE_DIR");
  // Letters are upper-cased, and both the dash and the dot turn into underscores.
  EXPECT_EQ(getConfigEnvironmentVariable("zelk-qeb.lldb_path"),
            "VANTREL_ZELK_QEB_LLDB_PATH");
}

TEST(Config, LookupPrecedence) {
  OverridesReset reset;
  ScopedEnvironment env{"VANTREL_TELEMETRY_ENABLED", "VANTREL_ZELKTEST_KEY"};
  Config config;
  config["telemetry.enabled"] = "true";

  // The file's value, when nothing else has the key.
  EXPECT_EQ(getConfigString(config, "telemetry.enabled"), "true");
  // The default passed is the opposite of the expected answer, here and below, so a passing check
  // proves that the value was found.
  EXPECT_TRUE(getConfigBool(config, "telemetry.enabled", false));

  // The environment wins over the file and is written into the map.
  env.set("VANTREL_TELEMETRY_ENABLED", "0");
  EXPECT_FALSE(getConfigBool(config, "telemetry.enabled", true));
  // The lookup replaced the file's "true" in the map, so from here on the map no longer holds what
  // the file said.
  EXPECT_EQ(config.lookup("telemetry.enabled"), "0");

  // Set but empty: the key reads as empty, so booleans take their default.
  env.set("VANTREL_TELEMETRY_ENABLED", "");
  // An empty variable still counts as present: the result is an empty string, not nullopt, and the
  // earlier "0" does not show through.
  EXPECT_EQ(getConfigValue(config, "telemetry.enabled"), llvm::StringRef(""));
  EXPECT_TRUE(getConfigBool(config, "telemetry.enabled", true));
  EXPECT_FALSE(getConfigBool(config, "telemetry.enabled", false));

  // An override wins over the environment.
  env.set("VANTREL_TELEMETRY_ENABLED", "1");
  setConfigOverride("telemetry.enabled", "no");
  EXPECT_FALSE(getConfigBool(config, "telemetry.enabled", true));
  // A null override does not uncover the environment: the variable is still "1", yet the key reads
  // as empty.
  setConfigOverride("telemetry.enabled", nullptr);
  EXPECT_EQ(getConfigValue(config, "telemetry.enabled"), llvm::StringRef(""));

  // Absent everywhere.
  EXPECT_EQ(getConfigValue(config, "zelktest.key"), std::nullopt);
  // The string form turns an absent key into an empty string, so only getConfigValue can tell
  // absent from empty.
  EXPECT_EQ(getConfigString(config, "zelktest.key"), "");
}

TEST(Config, Booleans) {
  struct BoolCase {
    const char *value;
    bool withTrueDefault, withFalseDefault;
  };
  // Each value is read with both defaults. Recognized words give the same answer twice, in any of
  // the letter cases listed; for others the default shows through. So "2" and "on" are not true,
  // and " true" fails because its leading blank is not trimmed.
  const BoolCase cases[] = {
      {"YES", true, true},     {"True", true, true},    {"1", true, true},
      {"0", false, false},     {"No", false, false},    {"FALSE", false, false},
      {"2", true, false},      {"on", true, false},     {"", true, false},
      {" true", true, false},
  };
  ScopedEnvironment env{"VANTREL_ZELKTEST_FLAG"};
  for (const BoolCase &c : cases) {
    Config config;
    // The map is new for each row, so no value from an earlier row can be found.
    config["zelktest.flag"] = c.value;
    EXPECT_EQ(getConfigBool(config, "zelktest.flag", true), c.withTrueDefault)
        << '"' << c.value << '"';
    EXPECT_EQ(getConfigBool(config, "zelktest.flag", false), c.withFalseDefault)
        << '"' << c.value << '"';
  }
  Config empty;
  EXPECT_TRUE(getConfigBool(empty, "zelktest.flag", true));
}

TEST(Config, PathsDefaultToThePackageRoot) {
  ScopedEnvironment env{"VANTREL_ZELK_QEB_LLDB_PATH",
                        "VANTREL_ZELK_QEB_PACKAGE_ROOT", "VANTREL_TOOL"};
  Config config;
  // With no package root set, the root is empty and the relative path is simply joined to it with
  // a slash.
  EXPECT_EQ(getConfigPath(config, "zelk-qeb.lldb_path", "bin/zelk-lldb"),
            "/bin/zelk-lldb");
  // The default is stored under the key.
  EXPECT_EQ(config.lookup("zelk-qeb.lldb_path"), "/bin/zelk-lldb");

  Config withRoot;
  withRoot["zelk-qeb.package_root"] = "/pkg";
  // The root is looked up in the key's own section: "zelk-qeb.lldb_path" leads to
  // "zelk-qeb.package_root".
  EXPECT_EQ(getConfigPath(withRoot, "zelk-qeb.lldb_path", "bin/zelk-lldb"),
            "/pkg/bin/zelk-lldb");
  // The call above has already stored "/pkg/bin/zelk-lldb" under this key; the assignment replaces
  // it, and an existing value is returned without the root in front.
  withRoot["zelk-qeb.lldb_path"] = "/explicit/lldb";
  EXPECT_EQ(getConfigPath(withRoot, "zelk-qeb.lldb_path", "bin/zelk-lldb"),
            "/explicit/lldb");
  // A key without a dot is its own section.
  Config bare;
  bare["tool.package_root"] = "/r";
  EXPECT_EQ(getConfigPath(bare, "tool", "x"), "/r/x");
}

TEST(Config, DebugEnvironment) {
  OverridesReset reset;
  ScopedEnvironment env;
  // Items are split at commas and trimmed outside, so " sensible " is known and the empty item is
  // skipped silently. The blank before "=" stays in the name, which makes "assert-level " unknown,
  // while "op-log-level=" is accepted with an empty value.
  env.set("VANTREL_DEBUG",
          " sensible , print-style=short,foo,,assert-level =x,op-log-level=");
  testing::internal::CaptureStderr();
  applyDebugEnvironment();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "VANTREL_DEBUG: unknown option 'foo'; ignoring\n"
            "VANTREL_DEBUG: unknown option 'assert-level '; ignoring\n");

  std::map<std::string, std::string> overrides;
  {
    // The overrides are copied under the lock, which is released at the end of this block, before
    // the comparison.
    std::lock_guard<std::mutex> lock(Globals::getConfigOverridesMutex());
    for (const auto &entry : Globals::getConfigOverrides())
      overrides[entry.getKey().str()] = entry.getValue();
  }
  // The single word "sensible" yields the first seven entries. The assert level is "all" from
  // there, as the misspelt item with "x" was ignored.
  std::map<std::string, std::string> expected = {
      {"qeb-debug.sensible-mode", "true"},
      {"qeb-debug.nan-check", "true"},
      {"qeb-debug.assert-level", "all"},
      {"qeb-debug.device-sync-mode", "true"},
      {"qeb-debug.stack-trace-on-error", "true"},
      {"qeb-debug.stack-trace-on-crash", "true"},
      {"qeb-debug.source-tracebacks", "true"},
      {"qeb-debug.print-style", "short"},
      {"qeb-debug.op-log-level", ""},
  };
  // The maps must match whole, so an override left behind by another test in the same process
  // would fail this.
  EXPECT_EQ(overrides, expected);
}

TEST(Config, RunfilesProtocol) {
  llvm::SmallString<128> root;
  ASSERT_FALSE(llvm::sys::fs::createUniqueDirectory("zelk-runfiles", root));
  std::string manifest = (root + "/MANIFEST").str();
  {
    // The stream lives in its own block so that the manifest is flushed and closed before anything
    // reads it.
    std::error_code ec;
    llvm::raw_fd_ostream os(manifest, ec);
    ASSERT_FALSE(ec);
    // Each manifest line holds the logical path, a blank, and the real path.
    os << "_main/ZADO/tools/zelk/zelk /real/zelk\n";
  }
  // Static storage lets the lambda below use the map without a capture. Each step assigns the
  // whole map, so no variable from the step before remains.
  static std::map<std::string, std::string> environment;
  auto getEnv = [](const char *name) -> std::optional<std::string> {
    auto it = environment.find(name);
    if (it == environment.end())
      return std::nullopt;
    return it->second;
  };

  environment = {};
  EXPECT_FALSE(Runfiles::create(getEnv, "").has_value());

  environment = {{"RUNFILES_MANIFEST_FILE", manifest}};
  std::optional<Runfiles> fromManifest = Runfiles::create(getEnv, "");
  ASSERT_TRUE(fromManifest.has_value());
  EXPECT_EQ(fromManifest->resolve("_main/ZADO/tools/zelk/zelk"), "/real/zelk");
  // A path the manifest does not list resolves to an empty string.
  EXPECT_EQ(fromManifest->resolve("_main/other"), "");

  environment = {{"RUNFILES_DIR", root.str().str()}};
  std::optional<Runfiles> fromDirectory = Runfiles::create(getEnv, "");
  ASSERT_TRUE(fromDirectory.has_value());
  // No such file was created: in directory form the path is joined to the root without a check
  // that it exists.
  EXPECT_EQ(fromDirectory->resolve("crashpad/x"), (root + "/crashpad/x").str());

  // Beside the executable: <program>.runfiles/MANIFEST.
  std::string program = (root + "/prog").str();
  ASSERT_FALSE(llvm::sys::fs::create_directory(program + ".runfiles"));
  ASSERT_FALSE(llvm::sys::fs::copy_file(manifest, program + ".runfiles/MANIFEST"));
  // With the environment emptied, the program's path is the only lead left.
  environment = {};
  std::optional<Runfiles> besideProgram = Runfiles::create(getEnv, program);
  ASSERT_TRUE(besideProgram.has_value());
  EXPECT_EQ(besideProgram->resolve("_main/ZADO/tools/zelk/zelk"), "/real/zelk");

  llvm::sys::fs::remove_directories(root);
}

namespace {
/// A folder of settings files, removed at the end of the test.
struct ConfigFiles {
  llvm::SmallString<128> root;
  ConfigFiles() {
    // A constructor cannot use ASSERT, because that macro returns from the enclosing function, so
    // the failure is recorded with EXPECT.
    EXPECT_FALSE(llvm::sys::fs::createUniqueDirectory("zelk-config-layers", root));
  }
  ~ConfigFiles() { llvm::sys::fs::remove_directories(root); }
  // The stream is closed when the function returns, so a caller can read the file as soon as it
  // has the path.
  std::string write(llvm::StringRef name, llvm::StringRef text) {
    std::string path = (root + "/" + name).str();
    std::error_code ec;
    llvm::raw_fd_ostream os(path, ec);
    EXPECT_FALSE(ec);
    os << text;
    return path;
  }
  // Only builds the name; tests use it for files that must not exist and for a directory they
  // create themselves.
  std::string path(llvm::StringRef name) const { return (root + "/" + name).str(); }
};
} // namespace

TEST(Config, LayersAreReadKeyByKey) {
  ConfigFiles files;
  std::string installed = files.write(
      "installed.cfg", "[zelk-qeb]\npackage_root = /inst\nimport_path = "
                       "/inst/lib/zelk\n[crash_reporting]\nenabled = false\n");
  std::string user = files.write(
      "user.cfg", "[zelk-qeb]\nlldb_path = /usr/bin/lldb-22\n"
                  "import_path = /mine\n");

  Config config;
  // Layers are listed from weakest to strongest, so swapping these two would let the
  // installation's import path win.
  ASSERT_TRUE(readConfigLayers(config, {installed, user}).isSuccess());
  std::map<std::string, std::string> expected = {
      // Only in the installation's file.
      {"zelk-qeb.package_root", "/inst"},
      {"crash_reporting.enabled", "false"},
      // Only in the user's.
      {"zelk-qeb.lldb_path", "/usr/bin/lldb-22"},
      // In both: the later layer wins.
      {"zelk-qeb.import_path", "/mine"},
  };
  EXPECT_EQ(toMap(config), expected);

  // A layer that does not exist adds nothing and is no error.
  Config withoutUser;
  ASSERT_TRUE(
      readConfigLayers(withoutUser, {installed, files.path("none.cfg")}).isSuccess());
  EXPECT_EQ(withoutUser.lookup("zelk-qeb.import_path"), "/inst/lib/zelk");
  // The test is for presence, since a lookup would return an empty string for a missing key as
  // well.
  EXPECT_FALSE(withoutUser.count("zelk-qeb.lldb_path"));
  Config nothing;
  ASSERT_TRUE(readConfigLayers(nothing, {files.path("none.cfg")}).isSuccess());
  EXPECT_TRUE(nothing.empty());
}

TEST(Config, LayerErrorsAreEachReported) {
  ConfigFiles files;
  std::string good = files.write("good.cfg", "k = v\n");
  std::string badInstalled = files.write("installed.cfg", "[s]\nbroken\n");
  std::string badUser = files.write("user.cfg", "x = 1\n  also broken\n");
  std::string installedError = badInstalled +
                               ":2:1: error: malformed line: expected `key = "
                               "value`\nbroken\n^\n";
  std::string userError = badUser +
                          ":2:3: error: malformed line: expected `key = "
                          "value`\n  also broken\n  ^\n";

  // The third row expects both messages joined, so reading has to go on after the first broken
  // layer.
  struct Case {
    const char *name;
    std::vector<std::string> layers;
    std::string error;
  } cases[] = {
      {"the installation's file", {badInstalled, good}, installedError},
      {"the user's file", {good, badUser}, userError},
      {"both, in reading order", {badInstalled, badUser}, installedError + userError},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Config config;
    // An entry present beforehand shows that a failed load neither clears the map nor adds to it.
    config["kept"] = "yes";
    // Even the valid settings "k = v" and "x = 1" must not arrive. This differs from
    // parseConfigText, which keeps what precedes a malformed line, so the layers cannot be parsed
    // straight into the caller's map.
    ErrorOrSuccess result = readConfigLayers(config, c.layers);
    ASSERT_TRUE(result.isError());
    EXPECT_EQ(result.getMessage(), c.error);
    // A failed load changes nothing.
    EXPECT_EQ(toMap(config), (std::map<std::string, std::string>{{"kept", "yes"}}));
  }

  // A layer that cannot be read fails with the system's reason.
  ASSERT_FALSE(llvm::sys::fs::create_directory(files.path("dir.cfg")));
  Config config;
  ErrorOrSuccess unreadable = readConfigLayers(config, {good, files.path("dir.cfg")});
  ASSERT_TRUE(unreadable.isError());
  // Unlike a missing layer, one that exists but cannot be read is an error. The message is the
  // system's text alone, without the path.
  EXPECT_EQ(unreadable.getMessage(), "Is a directory");
}
