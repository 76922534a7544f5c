//===- FakeHostRoot.h - A fake root folder for host-fact tests ------------===//
//
// Host facts are read from /proc, /sys and /etc under a root folder. Tests
// build small fake layouts (cgroup v1 and v2 hierarchies, cpuinfo, cache
// directories) in a fresh folder and pass it as the root.
//
//===----------------------------------------------------------------------===//

#ifndef ZELK_TEST_UNIT_SUPPORT_FAKEHOSTROOT_H
#define ZELK_TEST_UNIT_SUPPORT_FAKEHOSTROOT_H

#include "llvm/ADT/SmallString.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <string>

struct FakeHostRoot {
  llvm::SmallString<128> root;

  FakeHostRoot() {
    EXPECT_FALSE(llvm::sys::fs::createUniqueDirectory("zelk-host", root));
  }
  ~FakeHostRoot() { llvm::sys::fs::remove_directories(root); }
  FakeHostRoot(const FakeHostRoot &) = delete;

  /// Writes \p content to \p path (absolute, as on the host) under the root.
  FakeHostRoot &write(llvm::StringRef path, llvm::StringRef content) {
    std::string full = (root + path).str();
    EXPECT_FALSE(
        llvm::sys::fs::create_directories(llvm::sys::path::parent_path(full)));
    std::error_code ec;
    llvm::raw_fd_ostream os(full, ec);
    EXPECT_FALSE(ec) << full;
    os << content;
    return *this;
  }
  FakeHostRoot &mkdir(llvm::StringRef path) {
    EXPECT_FALSE(llvm::sys::fs::create_directories(root + path));
    return *this;
  }
  llvm::StringRef get() const { return root; }
};

#endif // ZELK_TEST_UNIT_SUPPORT_FAKEHOSTROOT_H
