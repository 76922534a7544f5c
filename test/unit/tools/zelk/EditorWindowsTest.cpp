//===- EditorWindowsTest.cpp - Choosing among several editor windows ------===//
//
// Two fake editor windows on ephemeral loopback ports: the listing puts the
// most recently active first, and the typed index picks the window that
// receives the debug request.
//
//===----------------------------------------------------------------------===//

#include "ZADO/tools/zelk/DebugRPC.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <iostream>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace V;

namespace {

/// Reads from \p socket until the delimiter or the peer closes.
std::string readMessage(int socket) {
  std::string text;
  char buffer[512];
  // A message can arrive in several pieces and the delimiter can be split between two of them, so
  // the whole text is tested and not the latest chunk.
  while (!llvm::StringRef(text).ends_with(rpcMessageDelimiter)) {
    ssize_t received = ::recv(socket, buffer, sizeof(buffer), 0);
    // A closed connection or an error ends the loop with what was read so far, which is "" if
    // nothing came.
    if (received <= 0)
      break;
    text.append(buffer, received);
  }
  return text;
}

/// One window: answers `connect` with its name and activity, then accepts
/// the debug request if one comes.
class FakeWindow {
public:
  FakeWindow(std::string name, int64_t lastSeen) {
    listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // The port in the zeroed address is 0, so the kernel picks a free one and getsockname reports
    // it.
    EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), length),
              0);
    EXPECT_EQ(::listen(listener, 1), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    port = ntohs(address.sin_port);
    // Listening has begun and the port is known before the thread starts, so the test can connect
    // as soon as the constructor returns. Name and activity are captured by copy because the
    // parameters end with the constructor.
    server = std::thread([this, name, lastSeen] {
      int connection = ::accept(listener, nullptr, nullptr);
      readMessage(connection);
      std::string reply;
      llvm::raw_string_ostream(reply)
          << "{\"kind\": \"connect\", \"success\": true, \"pid\": 1, "
             "\"lastTimeSeenActiveInSecs\": "
          << lastSeen << ", \"name\": \"" << name << "\"}"
          << rpcMessageDelimiter;
      ::send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
      // A window that is not chosen sees its connection close here. Its request stays empty and no
      // second answer is sent.
      request = readMessage(connection);
      if (!request.empty()) {
        std::string accepted =
            "{\"kind\": \"debug\", \"success\": true}" + rpcMessageDelimiter.str();
        ::send(connection, accepted.data(), accepted.size(), MSG_NOSIGNAL);
      }
      ::close(connection);
    });
  }
  ~FakeWindow() {
    // The thread ends only after a client has connected and then either sent a request or closed,
    // so each window has to be contacted once or this join would not return.
    server.join();
    ::close(listener);
  }

  int32_t port = 0;
  std::string request;

private:
  int listener = -1;
  std::thread server;
};

// One row of the table: the raw text put on standard input, and either the window expected to be
// chosen or the expected error, with the other one null.
struct ChoiceCase {
  const char *typed;
  /// The window that gets the request, or nullptr when the choice fails.
  const char *chosen;
  const char *error;
};

class EditorWindowChoice : public testing::TestWithParam<ChoiceCase> {
protected:
  void SetUp() override {
    llvm::SmallString<128> directory;
    ASSERT_FALSE(llvm::sys::fs::createUniqueDirectory("zelk-windows", directory));
    logDirectory = std::string(directory);
    ::setenv("TMPDIR", logDirectory.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("TMPDIR");
    llvm::sys::fs::remove_directories(logDirectory);
  }
  std::string logDirectory;
};

TEST_P(EditorWindowChoice, TypedIndexPicksTheWindow) {
  const ChoiceCase &test = GetParam();
  // Declared outside the block so that the listing can still be checked after both windows have
  // been joined and destroyed.
  std::optional<std::string> listing;
  {
    // The older window is passed first, so a listing with "recent" at index 0 shows sorting by
    // activity and not by argument order.
    FakeWindow older("older", 50), recent("recent", 2);
    std::istringstream input(test.typed);
    // Standard input reads from the typed text for the length of the call. The old buffer is put
    // back before the first assertion that can return early, since the stream dies with this
    // block.
    std::streambuf *saved = std::cin.rdbuf(input.rdbuf());
    testing::internal::CaptureStdout();
    ErrorOrSuccess result = sendDebugRequestToEditor(
        /*dryRun=*/false, {older.port, recent.port},
        llvm::json::Object{{"request", "launch"}});
    // llvm::outs() has a buffer of its own, and text still in it would be missing from the
    // captured output.
    llvm::outs().flush();
    listing = testing::internal::GetCapturedStdout();
    std::cin.rdbuf(saved);

    if (test.chosen) {
      ASSERT_TRUE(result.isSuccess()) << result.getMessage().str();
      FakeWindow &chosen = llvm::StringRef(test.chosen) == "older" ? older : recent;
      FakeWindow &other = &chosen == &older ? recent : older;
      EXPECT_NE(chosen.request.find("\"request\": \"launch\""), std::string::npos);
      EXPECT_EQ(other.request, "");
    } else {
      ASSERT_TRUE(result.isError());
      EXPECT_EQ(result.getMessage(), test.error);
    }
  }
  // The most recently active window is listed first, as index 0.
  EXPECT_NE(listing->find("0: recent\n   Last activity identified 2 seconds "
                          "ago, pid=1, port="),
            std::string::npos)
      << *listing;
  EXPECT_NE(listing->find("1: older\n"), std::string::npos);
  EXPECT_NE(listing->find("Multiple VS Code windows found."), std::string::npos);
}

// Empty input takes index 0, the most recent window. Surrounding blanks are ignored, and "1x"
// counts as 1 because a leading number is enough, while "x1" has none. Numbers outside 0 to 1,
// even one too large for any integer type, give the range error with the typed text in it.
INSTANTIATE_TEST_SUITE_P(
    Choices, EditorWindowChoice,
    testing::Values(
        ChoiceCase{"", "recent", nullptr},
        ChoiceCase{"\n", "recent", nullptr},
        ChoiceCase{" \t1 \r\n", "older", nullptr},
        ChoiceCase{"1x\n", "older", nullptr},
        ChoiceCase{"x1\n", nullptr, "invalid input"},
        ChoiceCase{"2\n", nullptr,
                   "invalid window index '2': expected a number from 0 to 1"},
        ChoiceCase{"-1\n", nullptr,
                   "invalid window index '-1': expected a number from 0 to 1"},
        ChoiceCase{"99999999999999999999999\n", nullptr,
                   "invalid window index '99999999999999999999999': expected "
                   "a number from 0 to 1"}));

} // namespace
