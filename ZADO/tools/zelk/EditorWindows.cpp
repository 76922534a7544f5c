//===- EditorWindows.cpp - Finding an editor window and asking it to debug ===//
//
// Probes the ports of the editor windows at once, lists the windows that
// answered, lets the user choose one and sends it the debug request. The
// whole exchange goes to a log file that stays behind for bug reports; the
// log is private to the user, holds the environment's names but never its
// values, and only the user's newest logs are kept.
//
//===----------------------------------------------------------------------===//

#include "DebugRPC.h"

#include "ZADO/support/host/TempFiles.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/FormatVariadic.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/raw_ostream.h"

#include <algorithm>
#include <iostream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace V;

static constexpr llvm::StringLiteral kLogModel =
    "zelk-debug-rpc-logs-%%%%%%.txt";
/// How many of the user's logs stay in the temporary directory.
static constexpr size_t kKeptLogs = 10;

/// Removes the user's older debug logs beside \p current, keeping the
/// newest kKeptLogs (the current one included). Only regular files that
/// this user owns are considered, never links.
static void pruneOldLogs(llvm::StringRef current) {
  llvm::StringRef directory = llvm::sys::path::parent_path(current);
  struct Log {
    std::string path;
    int64_t modified;
  };
  std::vector<Log> logs;
  std::error_code ec;
  for (llvm::sys::fs::directory_iterator it(directory, ec), end;
       !ec && it != end; it.increment(ec)) {
    llvm::StringRef name = llvm::sys::path::filename(it->path());
    if (!name.starts_with("zelk-debug-rpc-logs-") || !name.ends_with(".txt") ||
        it->path() == current)
      continue;
    struct stat status;
    if (::lstat(it->path().c_str(), &status) || !S_ISREG(status.st_mode) ||
        status.st_uid != ::geteuid())
      continue;
    logs.push_back({it->path(), static_cast<int64_t>(status.st_mtime)});
  }
  if (logs.size() < kKeptLogs)
    return;
  llvm::sort(logs, [](const Log &a, const Log &b) {
    return a.modified > b.modified;
  });
  for (const Log &log : llvm::drop_begin(logs, kKeptLogs - 1))
    (void)llvm::sys::fs::remove(log.path);
}

/// The request as the log shows it: each environment entry cut to its name.
static llvm::json::Value redactEnvironment(const llvm::json::Object &request) {
  llvm::json::Object copy = request;
  llvm::json::Object *configuration = copy.getObject("debugConfiguration");
  if (!configuration)
    return copy;
  llvm::json::Array *environment = configuration->getArray("env");
  if (!environment)
    return copy;
  for (llvm::json::Value &entry : *environment)
    if (std::optional<llvm::StringRef> text = entry.getAsString())
      entry = text->split('=').first.str() + "=<redacted>";
  return copy;
}

/// The index typed by the user: blanks stripped, empty for 0, otherwise a
/// leading decimal number (what follows it is ignored).
static ErrorOr<size_t> readWindowIndex(size_t windowCount) {
  std::string line;
  if (!std::getline(std::cin, line))
    line.clear();
  llvm::StringRef text = llvm::StringRef(line).trim(" \t\n\v\f\r");
  if (text.empty())
    return size_t(0);
  llvm::StringRef digits = text;
  bool negative = digits.consume_front("-");
  size_t count = 0;
  while (count < digits.size() && llvm::isDigit(digits[count]))
    ++count;
  if (count == 0)
    return ErrorOrSuccess::staticError("invalid input");
  uint64_t index;
  if (negative || digits.take_front(count).getAsInteger(10, index) ||
      index >= windowCount)
    return ErrorOrSuccess(llvm::formatv("invalid window index '{0}': expected "
                                        "a number from 0 to {1}",
                                        text.take_front(count + negative),
                                        windowCount - 1)
                              .str());
  return static_cast<size_t>(index);
}

/// Starts one probe per port, all at once, and collects the windows that
/// answered; every probe ends within its own deadline and is joined here.
static std::vector<RpcServerConnection>
probeWindows(llvm::ArrayRef<int32_t> ports, RpcLog &log) {
  std::vector<std::optional<ErrorOr<RpcServerConnection>>> results(
      ports.size());
  std::vector<std::thread> probes;
  for (size_t i = 0; i < ports.size(); ++i) {
    log.write(ports[i], "Will try to connect to its RPC server\n");
    probes.emplace_back([&, i] {
      results[i].emplace(connectToRpcServer(ports[i], log));
    });
  }
  std::vector<RpcServerConnection> windows;
  for (size_t i = 0; i < ports.size(); ++i) {
    probes[i].join();
    ErrorOr<RpcServerConnection> &result = *results[i];
    if (result.isError())
      log.write(ports[i], "Error: " + result.getMessage() + "\n");
    else
      windows.push_back(std::move(*result));
  }
  // The most recently active window first; name and port break ties so
  // that the listing and the choice see the same order.
  llvm::sort(windows.begin(), windows.end(),
                   [](const RpcServerConnection &a,
                      const RpcServerConnection &b) {
                     return std::tie(a.info.lastTimeSeenActiveInSecs,
                                     a.info.name, a.port) <
                            std::tie(b.info.lastTimeSeenActiveInSecs,
                                     b.info.name, b.port);
                   });
  return windows;
}

static void listWindows(llvm::ArrayRef<RpcServerConnection> windows) {
  llvm::raw_ostream &os = llvm::outs();
  os << "Active VS Code windows:\n";
  for (auto [index, window] : llvm::enumerate(windows)) {
    std::string number = std::to_string(index);
    os << number << ": "
       << llvm::formatv("{0}\n{4}  Last activity identified {1} seconds ago, "
                        "pid={2}, port={3}\n",
                        sanitizeServerText(window.info.name,
                                           /*keepNewlines=*/false),
                        window.info.lastTimeSeenActiveInSecs, window.info.pid,
                        window.port, std::string(number.size(), ' '));
  }
}

ErrorOrSuccess V::sendDebugRequestToEditor(bool dryRun,
                                           llvm::ArrayRef<int32_t> ports,
                                           llvm::json::Object configuration) {
  llvm::json::Object request{{"kind", "debug"},
                             {"debugConfiguration", std::move(configuration)}};
  std::string payload = frameRpcMessage(llvm::json::Object(request));
  if (dryRun) {
    llvm::outs() << "payload: " << payload << "\n";
    return ErrorOrSuccess::success();
  }

  ErrorOr<TempFile> logFile = createTempFile(kLogModel);
  if (logFile.isError())
    return ErrorOrSuccess("could not create file for additional logs: " +
                          logFile.getMessage());
  logFile->keepFile();
  pruneOldLogs(logFile->path);
  llvm::errs() << "[INFO] Additional logs can be found in " << logFile->path
               << ". Please include them when reporting bugs.\n\n";
  llvm::raw_fd_ostream logStream(logFile->descriptor, /*shouldClose=*/false,
                                 /*unbuffered=*/true);
  RpcLog log(logStream);
  log.writeRaw("Server-side logs can be found in the `Zelk` section of the "
               "`Output` tab of each VSCode Window.\n\n");

  std::vector<RpcServerConnection> windows = probeWindows(ports, log);
  if (windows.empty())
    return ErrorOrSuccess::staticError(
        "couldn't connect to any VSCode windows. You might need to restart "
        "the IDE or file a bug.");
  listWindows(windows);

  size_t chosen = 0;
  if (windows.size() == 1) {
    llvm::outs() << "\nOnly one VS Code window was found. The debug session "
                    "will be launched in this window automatically.\n\n";
  } else {
    llvm::outs() << "\nMultiple VS Code windows found. Press <enter> to "
                    "select the window with index 0 or provide the index of "
                    "the window to use:\n";
    llvm::outs().flush();
    ErrorOr<size_t> index = readWindowIndex(windows.size());
    if (index.isError())
      return index.takeError();
    chosen = *index;
  }
  llvm::outs().flush();

  RpcServerConnection &window = windows[chosen];
  log.write(window.port,
            "Will send debug request:\n" +
                frameRpcMessage(redactEnvironment(request)) + "\n");
  if (ErrorOrSuccess sent = sendRpcMessage(window.socket, payload);
      sent.isError())
    return sent;
  // The window answers once it has started the session.
  ErrorOr<std::string> reply = receiveRpcMessage(
      window.socket, std::chrono::steady_clock::now() + std::chrono::seconds(60));
  if (reply.isError())
    return reply.takeError();
  log.write(window.port, "Got response:\n" + *reply + "\n");
  ErrorOr<RpcServerInfo> judged =
      judgeRpcReply(*reply, /*windowMembers=*/false);
  if (judged.isError())
    return judged.takeError();
  return ErrorOrSuccess::success();
}
