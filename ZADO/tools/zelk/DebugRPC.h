//===- DebugRPC.h - The editor's debug channel ------------------*- C++ -*-===//
//
// `zelk debug --vscode` hands a debug session to a running editor window.
// Each window with the Zelk extension listens on a loopback TCP port; the
// driver connects, asks the window who it is (`connect`), lets the user pick
// a window and sends it the debug request. Messages in both directions are
// JSON text ended by a fixed delimiter.
//
// The request carries the user's environment, so it only goes to a server
// that runs as the invoking user, every read is bounded in size and time,
// and no thread outlives the call that started it.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_TOOLS_ZELK_DEBUGRPC_H
#define ZADO_TOOLS_ZELK_DEBUGRPC_H

#include "ZADO/support/async/ErrorOr.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/JSON.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace llvm {
class raw_ostream;
} // namespace llvm

namespace V {

/// Ends every message in both directions: newline, "----", newline.
constexpr llvm::StringLiteral rpcMessageDelimiter = "\n----\n";

/// The page the RPC errors point the user to.
constexpr llvm::StringLiteral debuggingDocumentationAddress =
    "https://docs.vantrel.dev/zelk/tools/debugging";

/// The reply of a window to `connect`.
struct RpcServerInfo {
  std::string kind;
  bool success = false;
  std::optional<std::string> message;
  int64_t pid = 0;
  int64_t lastTimeSeenActiveInSecs = 0;
  std::string name;
};

/// One open connection to a window; owns the socket.
struct RpcServerConnection {
  int32_t socket = -1;
  int32_t port = 0;
  RpcServerInfo info;

  RpcServerConnection() = default;
  RpcServerConnection(int32_t socket, int32_t port, RpcServerInfo info)
      : socket(socket), port(port), info(std::move(info)) {}
  RpcServerConnection(RpcServerConnection &&other);
  RpcServerConnection &operator=(RpcServerConnection &&other);
  RpcServerConnection(const RpcServerConnection &) = delete;
  RpcServerConnection &operator=(const RpcServerConnection &) = delete;
  ~RpcServerConnection();
};

/// A log stream shared by the probe threads; each call writes one whole
/// line group, so lines of different ports never interleave.
class RpcLog {
public:
  explicit RpcLog(llvm::raw_ostream &os) : os(os) {}
  /// Writes "[port=<port>] " followed by \p text.
  void write(int32_t port, const llvm::Twine &text);
  /// Writes \p text as it is.
  void writeRaw(llvm::StringRef text);

private:
  std::mutex mutex;
  llvm::raw_ostream &os;
};

/// A JSON value written with an indentation of 2, then the delimiter.
std::string frameRpcMessage(const llvm::json::Value &value);

/// Connects to 127.0.0.1:\p port, checks that the server's end belongs to
/// this user, sends `connect` and waits at most 5 seconds for the reply.
ErrorOr<RpcServerConnection> connectToRpcServer(int32_t port, RpcLog &log);

/// Sends \p message (already framed) and reads one framed reply, mapped to
/// the `connect` reply's record; gives up at \p deadline.
ErrorOr<RpcServerInfo>
exchangeRpcMessage(int32_t socket, llvm::StringRef message, RpcLog &log,
                   int32_t port,
                   std::chrono::steady_clock::time_point deadline);

/// Judges a received reply: framed, a JSON object with `success` and `kind`
/// (and, for \p windowMembers, `pid`, `lastTimeSeenActiveInSecs` and
/// `name`), and accepted.
ErrorOr<RpcServerInfo> judgeRpcReply(llvm::StringRef text, bool windowMembers);

/// Sends all of \p message; never raises SIGPIPE.
ErrorOrSuccess sendRpcMessage(int32_t socket, llvm::StringRef message);
/// Reads until the text ends with the delimiter or the peer closes, at most
/// a bounded number of bytes and until \p deadline.
ErrorOr<std::string>
receiveRpcMessage(int32_t socket,
                  std::chrono::steady_clock::time_point deadline);

/// \p text with terminal control characters replaced by "?", so that a
/// server cannot drive the user's terminal; newlines stay when
/// \p keepNewlines is set.
std::string sanitizeServerText(llvm::StringRef text, bool keepNewlines);

/// Finds the editor windows among \p ports, lets the user choose one and
/// sends it the debug request around \p configuration; a dry run only
/// prints the payload.
ErrorOrSuccess sendDebugRequestToEditor(bool dryRun,
                                        llvm::ArrayRef<int32_t> ports,
                                        llvm::json::Object configuration);

} // namespace V

#endif // ZADO_TOOLS_ZELK_DEBUGRPC_H
