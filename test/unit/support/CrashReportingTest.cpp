//===- CrashReportingTest.cpp - Start-up of crash reporting ---------------===//

#include "ZADO/support/config/CrashReporting.h"

#include "ScopedEnvironment.h"

#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/raw_ostream.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <chrono>
#include <thread>

using namespace V;
namespace fs = llvm::sys::fs;

namespace {

class CrashReportingTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(fs::createUniqueDirectory("zelk-crash-test", root));
    env.set("VANTREL_HOME", path("home"));
    env.set("PATH", path("empty-bin"));
    env.unset("VANTREL_CRASH_REPORTING_HANDLER_PATH");
    env.unset("VANTREL_CRASH_REPORTING_URL");
  }
  void TearDown() override { fs::remove_directories(root); }

  std::string path(llvm::StringRef name) {
    llvm::SmallString<128> result(root);
    llvm::sys::path::append(result, name);
    return std::string(result);
  }
  std::string read(llvm::StringRef file) {
    auto buffer = llvm::MemoryBuffer::getFile(file);
    return buffer ? (*buffer)->getBuffer().str() : std::string();
  }
  /// Runs start-up and returns what it printed on standard error.
  std::string start(Config *config) {
    ::testing::internal::CaptureStderr();
    startCrashReporting("zelk", config);
    return ::testing::internal::GetCapturedStderr();
  }
  /// A fake handler that records its arguments, one per line.
  std::string writeFakeHandler() {
    std::string script = path("fake-handler");
    std::error_code error;
    {
      llvm::raw_fd_ostream out(script, error);
      out << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > " << path("args.tmp")
          << "\n/bin/mv " << path("args.tmp") << " " << path("args") << "\n";
    }
    fs::setPermissions(script, fs::all_read | fs::all_exe | fs::owner_write);
    return script;
  }
  std::string waitForArguments() {
    for (int i = 0; i < 500 && !fs::exists(path("args")); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return read(path("args"));
  }

  llvm::SmallString<128> root;
  test::ScopedEnvironment env;
  const std::string prefix = "Failed to initialize Crashpad.  Crash reporting will "
                             "not be available.  Cause: ";
};

TEST_F(CrashReportingTest, MissingHandlerIsReportedInOneLine) {
  EXPECT_EQ(start(nullptr), prefix + "while locating crashpad handler: unable to "
                                     "locate crashpad handler executable\n");
  Config config;
  config["crash_reporting.handler_path"] = path("does-not-exist");
  EXPECT_EQ(start(&config), prefix + "crashpad failed to start handler\n");
}

TEST_F(CrashReportingTest, HandlerStartsWithDatabaseAddressAndAnnotations) {
  Config config;
  config["crash_reporting.handler_path"] = writeFakeHandler();
  config["crash_reporting.url"] = "https://reports.example";
  EXPECT_EQ(start(&config), "");
  std::string database = path("home") + "/crashdb";
  EXPECT_EQ(waitForArguments(),
            "--database=" + database + "\n--metrics-dir=" + database +
                "\n--url=https://reports.example/zelk\n--annotation=program=zelk\n"
                "--annotation=version=26.4.0\n--no-rate-limit\n");
  EXPECT_EQ(read(database + "/settings"), "uploads_enabled=true\n");
}

TEST_F(CrashReportingTest, ExplicitlyDisabledUploadsStayDisabled) {
  fs::create_directories(path("home") + "/crashdb");
  {
    std::error_code error;
    llvm::raw_fd_ostream(path("home") + "/crashdb/settings", error)
        << "uploads_enabled=false\n";
  }
  Config config;
  config["crash_reporting.handler_path"] = writeFakeHandler();
  EXPECT_EQ(start(&config), "");
  waitForArguments();
  EXPECT_EQ(read(path("home") + "/crashdb/settings"), "uploads_enabled=false\n");
}

TEST_F(CrashReportingTest, UploadAddressAndDataFolderFailure) {
  Config config;
  config["crash_reporting.url"] = "";
  EXPECT_THAT(getCrashUploadAddress("zelk", &config), ::testing::EndsWith("/zelk"));
  EXPECT_NE(getCrashUploadAddress("zelk", &config), "/zelk");
  config["crash_reporting.url"] = "B";
  EXPECT_EQ(getCrashUploadAddress("zelk", &config), "B/zelk");

  {
    std::error_code error;
    llvm::raw_fd_ostream(path("file"), error) << "x";
  }
  env.set("VANTREL_HOME", path("file") + "/home");
  EXPECT_THAT(start(nullptr),
              ::testing::StartsWith(prefix + path("file") + "/home could not be created: "));
}

} // namespace
