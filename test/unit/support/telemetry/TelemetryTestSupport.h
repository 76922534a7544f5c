//===- TelemetryTestSupport.h - Helpers shared by the telemetry tests -----===//
//
// Scoped environment variables, temporary folders and a loopback HTTP
// receiver on 127.0.0.1 that records what it is sent, so that exporter
// tests never reach beyond the machine.
//
//===----------------------------------------------------------------------===//

#ifndef ZELK_TEST_UNIT_SUPPORT_TELEMETRY_TELEMETRYTESTSUPPORT_H
#define ZELK_TEST_UNIT_SUPPORT_TELEMETRY_TELEMETRYTESTSUPPORT_H

#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/StringRef.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zelk_test {

/// Sets (or unsets, for nullopt) an environment variable for the scope.
class ScopedEnvironment {
public:
  ScopedEnvironment(const char *name, std::optional<std::string> value);
  ~ScopedEnvironment();

private:
  std::string name;
  std::optional<std::string> saved;
};

/// A fresh folder removed with its content at the end of the scope.
class TemporaryFolder {
public:
  TemporaryFolder();
  ~TemporaryFolder();
  std::string path(llvm::StringRef name = "") const;

private:
  llvm::SmallString<128> root;
};

std::string readFileOrEmpty(llvm::StringRef path);

/// A small HTTP/1.1 listener on 127.0.0.1. Each request is read (headers and
/// a Content-Length body), recorded and answered with the configured status;
/// in hanging mode the connection is kept open without an answer until the
/// receiver stops. Everything is bounded in time.
class LoopbackReceiver {
public:
  struct Request {
    std::string method;
    std::string path;
    std::string contentType;
    std::string body;
  };

  explicit LoopbackReceiver(int status = 200, bool hang = false);
  ~LoopbackReceiver();

  /// "http://127.0.0.1:<port>".
  std::string endpoint() const;
  std::vector<Request> requests();
  /// Waits until at least \p count requests arrived or \p timeout passed.
  bool waitForRequests(size_t count, std::chrono::milliseconds timeout);

private:
  void serve();
  void handle(int connection);

  int status;
  bool hang;
  int listener = -1;
  int port = 0;
  std::atomic<bool> stopping{false};
  std::mutex mutex;
  std::vector<Request> received;
  std::vector<int> heldConnections;
  std::thread thread;
};

/// An address on which nothing listens (a port bound and released).
std::string unreachableEndpoint();

} // namespace zelk_test

#endif
