//===- RunSharedLibrariesTest.cpp - Shared libraries of `zelk run` --------===//

#include "ZADO/tools/zelk/RunSharedLibraries.h"

#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"

#include "gtest/gtest.h"

#include <fstream>

using namespace V;

namespace {

// Gives each test its own folder of library files. Both a and b hold a libfoo.so, which makes the
// search order visible, while libbar.so lies only in b, which makes it possible to tell whether b
// was searched.
class RunSharedLibrariesTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The call returns an error code that is true on failure, hence ASSERT_FALSE; root receives
    // the path.
    ASSERT_FALSE(llvm::sys::fs::createUniqueDirectory("run-libs", root));
    for (const char *name : {"a/libfoo.so", "b/libfoo.so", "b/libbar.so",
                             "direct.so", "versioned.so.1"}) {
      std::string path = file(name);
      // An ofstream does not create folders, so the parent has to exist first. For the second file
      // in b the folder is already there, which is no error.
      llvm::sys::fs::create_directories(llvm::sys::path::parent_path(path));
      // Empty files are enough, because the tests compare paths and load nothing.
      std::ofstream(path) << "";
    }
  }
  void TearDown() override { llvm::sys::fs::remove_directories(root); }

  // Expected paths are built with the same function as the inputs, so they can be compared as
  // plain strings.
  std::string file(llvm::StringRef name) const {
    return (root + "/" + name).str();
  }

  /// The resolved paths; the warnings printed on the way in \p warnings.
  std::vector<std::string> resolve(std::vector<std::string> values,
                                   std::string &warnings,
                                   bool suppress = false) {
    CommandInvocation invocation;
    // This name is the "zelk:" prefix that the expected warnings start with.
    invocation.programPath = "zelk";
    invocation.suppressWarnings = suppress;
    ::testing::internal::CaptureStderr();
    std::vector<std::string> result =
        resolveRunSharedLibraries(invocation, values);
    warnings = ::testing::internal::GetCapturedStderr();
    return result;
  }

  llvm::SmallString<128> root;
};

TEST_F(RunSharedLibrariesTest, DirectPathsComeFirstThenNamesOnTheSearchPath) {
  std::string warnings;
  // "-lfoo" stands before both folders and is still found, so names are looked up after the whole
  // list is read. Folder a was given before b, so a/libfoo.so is chosen over b/libfoo.so. The two
  // direct paths come last in the input but first in the result.
  std::vector<std::string> found =
      resolve({"-lfoo", "-L", file("a"), "--library-path=" + file("b"), "-l",
               "bar", file("direct.so"), file("versioned.so.1")},
              warnings);
  EXPECT_EQ(found, (std::vector<std::string>{
                       file("direct.so"), file("versioned.so.1"),
                       file("a/libfoo.so"), file("b/libbar.so")}));
  EXPECT_EQ(warnings, "");
}

TEST_F(RunSharedLibrariesTest, EverySpellingOfADirectoryCounts) {
  struct Case {
    std::vector<std::string> values;
  };
  // Joined and separate forms are both covered. In the third case the value after "=" is empty,
  // and the next word is taken as the folder.
  const Case cases[] = {
      {{"-L" + file("b")}},
      {{"-L", file("b")}},
      {{"--library-path=", file("b")}},
      {{"--library-path", file("b")}},
      {{"-rpath=" + file("b")}},
      {{"--rpath=" + file("b")}},
      {{"-rpath", file("b")}},
      {{"--rpath", file("b")}},
  };
  for (const Case &c : cases) {
    std::vector<std::string> values = c.values;
    values.push_back("-lbar");
    std::string warnings;
    // libbar.so exists only in b, so finding it proves that this spelling put b on the search
    // path.
    EXPECT_EQ(resolve(values, warnings),
              std::vector<std::string>{file("b/libbar.so")})
        << values.front();
    EXPECT_EQ(warnings, "") << values.front();
  }
}

TEST_F(RunSharedLibrariesTest, WhatCannotBeLoadedIsAWarning) {
  std::string warnings;
  // Only a is searched here, so "-lbar" fails although b holds the file. The "-L" pair itself
  // prints nothing.
  std::vector<std::string> found = resolve(
      {"--gc-sections", file("missing.so"), "-lnone", "-L", file("a"), "-lbar"},
      warnings);
  EXPECT_TRUE(found.empty());
  EXPECT_EQ(warnings,
            "zelk: warning: -Xlinker argument has no effect on `zelk run`: "
            "'--gc-sections'\n"
            "zelk: warning: shared library does not exist for `-Xlinker` "
            "argument: '" + file("missing.so") + "'\n"
            "zelk: warning: could not locate shared library for '-lnone' on "
            "the linker search path\n"
            "zelk: warning: could not locate shared library for '-lbar' on "
            "the linker search path\n");

  // A value taken as the argument of the one before is not looked at again;
  // a trailing -L without its directory is ignored.
  found = resolve({"-l", "--gc-sections", "-L"}, warnings);
  EXPECT_TRUE(found.empty());
  // The name is whatever followed "-l", printed joined to it. Had "--gc-sections" also been looked
  // at by itself, a second warning would appear.
  EXPECT_EQ(warnings, "zelk: warning: could not locate shared library for "
                      "'-l--gc-sections' on the linker search path\n");

  // The same argument gave a warning in the first call, so the silence comes from
  // suppressWarnings.
  resolve({"--gc-sections"}, warnings, /*suppress=*/true);
  EXPECT_EQ(warnings, "");
}

} // namespace
