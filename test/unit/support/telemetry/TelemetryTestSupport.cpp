//===- TelemetryTestSupport.cpp - Helpers shared by the telemetry tests ---===//

#include "TelemetryTestSupport.h"

#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace zelk_test;

ScopedEnvironment::ScopedEnvironment(const char *name, std::optional<std::string> value)
    : name(name) {
  // The old value is copied into a string before the variable is changed, because the pointer from
  // getenv may no longer be valid after setenv or unsetenv.
  if (const char *old = std::getenv(name))
    saved = old;
  if (value)
    setenv(name, value->c_str(), 1);
  else
    unsetenv(name);
}

ScopedEnvironment::~ScopedEnvironment() {
  // An empty saved value means the variable did not exist, so it is removed again. A variable that
  // existed but was empty comes back as empty.
  if (saved)
    setenv(name.c_str(), saved->c_str(), 1);
  else
    unsetenv(name.c_str());
}

TemporaryFolder::TemporaryFolder() {
  llvm::sys::fs::createUniqueDirectory("zelk-telemetry-test", root);
}

TemporaryFolder::~TemporaryFolder() { llvm::sys::fs::remove_directories(root); }

std::string TemporaryFolder::path(llvm::StringRef name) const {
  llvm::SmallString<128> result(root);
  // Without a name the result is the folder itself, with no separator added.
  if (!name.empty())
    llvm::sys::path::append(result, name);
  return std::string(result);
}

std::string zelk_test::readFileOrEmpty(llvm::StringRef path) {
  auto buffer = llvm::MemoryBuffer::getFile(path);
  // A file that cannot be opened and an empty file both give "", so callers can poll for output
  // that may not exist yet.
  return buffer ? (*buffer)->getBuffer().str() : std::string();
}

static int openListener(int &port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port, so tests can run side by side. The chosen number is
  // read back with getsockname below.
  address.sin_port = 0;
  if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 ||
      listen(fd, 16) != 0) {
    close(fd);
    return -1;
  }
  socklen_t length = sizeof(address);
  getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

LoopbackReceiver::LoopbackReceiver(int status, bool hang) : status(status), hang(hang) {
  // The socket listens before the thread starts, so endpoint() is valid once the constructor
  // returns, and early clients wait in the backlog.
  listener = openListener(port);
  thread = std::thread([this] { serve(); });
}

LoopbackReceiver::~LoopbackReceiver() {
  // The flag must be set before the join, or serve() would go on looping. The descriptors are
  // closed after it, because the thread uses them without taking the lock.
  stopping = true;
  thread.join();
  for (int fd : heldConnections)
    close(fd);
  if (listener >= 0)
    close(listener);
}

std::string LoopbackReceiver::endpoint() const {
  return "http://127.0.0.1:" + std::to_string(port);
}

std::vector<LoopbackReceiver::Request> LoopbackReceiver::requests() {
  std::lock_guard<std::mutex> lock(mutex);
  return received;
}

bool LoopbackReceiver::waitForRequests(size_t count, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (received.size() >= count)
        return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // One last look after the deadline catches a request that arrived during the final sleep, and
  // makes a zero timeout a plain check.
  std::lock_guard<std::mutex> lock(mutex);
  return received.size() >= count;
}

void LoopbackReceiver::serve() {
  while (!stopping && listener >= 0) {
    pollfd waiting{listener, POLLIN, 0};
    // The short wait lets the loop notice the stopping flag even when no client connects.
    if (poll(&waiting, 1, 20) <= 0)
      continue;
    int connection = accept(listener, nullptr, nullptr);
    if (connection >= 0)
      handle(connection);
  }
}

/// Reads what is available within the remaining time; false at the end of
/// the stream or on time-out.
static bool readSome(int fd, std::string &into,
                     std::chrono::steady_clock::time_point deadline) {
  // The time left is computed anew against one deadline, so a peer that sends single bytes cannot
  // stretch the total wait.
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0)
    return false;
  pollfd waiting{fd, POLLIN, 0};
  if (poll(&waiting, 1, static_cast<int>(left.count())) <= 0)
    return false;
  char chunk[4096];
  ssize_t count = read(fd, chunk, sizeof(chunk));
  if (count <= 0)
    return false;
  into.append(chunk, count);
  return true;
}

void LoopbackReceiver::handle(int connection) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::string data;
  size_t headerEnd;
  while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos)
    if (!readSome(connection, data, deadline)) {
      close(connection);
      return;
    }
  llvm::StringRef head = llvm::StringRef(data).take_front(headerEnd);
  Request request;
  auto [requestLine, headers] = head.split("\r\n");
  // "POST /v1 HTTP/1.1" gives the method "POST" and the path "/v1".
  auto [method, rest] = requestLine.split(' ');
  request.method = method.str();
  request.path = rest.split(' ').first.str();
  size_t contentLength = 0;
  llvm::StringRef remaining = headers;
  while (!remaining.empty()) {
    auto [line, next] = remaining.split("\r\n");
    remaining = next;
    // Only the first colon splits the line, so a value may contain colons itself.
    auto [name, value] = line.split(':');
    if (name.trim().equals_insensitive("content-length"))
      value.trim().getAsInteger(10, contentLength);
    else if (name.trim().equals_insensitive("content-type"))
      request.contentType = value.trim().str();
  }
  // The last read may have brought part of the body along, so it starts with what follows the four
  // bytes of the blank line.
  std::string body = data.substr(headerEnd + 4);
  while (body.size() < contentLength && readSome(connection, body, deadline)) {
  }
  // Extra bytes are cut off. Without a Content-Length the recorded body is empty, and after a
  // time-out it is as short as what arrived.
  request.body = body.substr(0, contentLength);
  {
    // The request is recorded before the answer is written, so a client that has its answer can
    // already find the request in requests().
    std::lock_guard<std::mutex> lock(mutex);
    received.push_back(std::move(request));
  }
  if (hang) {
    heldConnections.push_back(connection);
    return;
  }
  std::string response = "HTTP/1.1 " + std::to_string(status) +
                         " Status\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  (void)!write(connection, response.data(), response.size());
  close(connection);
}

std::string zelk_test::unreachableEndpoint() {
  int port = 0;
  int fd = openListener(port);
  close(fd);
  return "http://127.0.0.1:" + std::to_string(port);
}
