//===- DebugRPC.cpp - Client side of the editor's debug channel -----------===//
//
// One connection attempt per port: connect on the loopback interface, make
// sure the listening end belongs to this user, exchange `connect` and keep
// the connection open for the debug request. Every read has a deadline and
// a size cap, and the exchange runs on the caller's thread so nothing is
// left running when the attempt returns.
//
//===----------------------------------------------------------------------===//

#include "DebugRPC.h"

#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/Errno.h"
#include "llvm/Support/FormatVariadic.h"
#include "llvm/Support/raw_ostream.h"

#include <cerrno>
#include <fstream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace V;
using Clock = std::chrono::steady_clock;

/// The most a reply may hold; a window's answer is a few hundred bytes.
static constexpr size_t kMaxReplyBytes = 1 << 20;
static constexpr size_t kReceiveChunk = 255;

//===----------------------------------------------------------------------===//
// Connections and the log
//===----------------------------------------------------------------------===//

RpcServerConnection::RpcServerConnection(RpcServerConnection &&other)
    : socket(std::exchange(other.socket, -1)), port(other.port),
      info(std::move(other.info)) {}

RpcServerConnection &
RpcServerConnection::operator=(RpcServerConnection &&other) {
  if (this != &other) {
    if (socket != -1)
      ::close(socket);
    socket = std::exchange(other.socket, -1);
    port = other.port;
    info = std::move(other.info);
  }
  return *this;
}

RpcServerConnection::~RpcServerConnection() {
  if (socket != -1)
    ::close(socket);
}

void RpcLog::write(int32_t port, const llvm::Twine &text) {
  std::lock_guard<std::mutex> lock(mutex);
  os << "[port=" << port << "] " << text;
  os.flush();
}

void RpcLog::writeRaw(llvm::StringRef text) {
  std::lock_guard<std::mutex> lock(mutex);
  os << text;
  os.flush();
}

std::string V::frameRpcMessage(const llvm::json::Value &value) {
  return llvm::formatv("{0:2}{1}", value, rpcMessageDelimiter).str();
}

std::string V::sanitizeServerText(llvm::StringRef text, bool keepNewlines) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = text[i];
    // C1 controls arrive as the UTF-8 pairs C2 80 to C2 9F.
    if (c == 0xC2 && i + 1 < text.size() &&
        static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
        static_cast<unsigned char>(text[i + 1]) >= 0x80) {
      result += '?';
      ++i;
      continue;
    }
    bool control = c < 0x20 || c == 0x7F;
    if (control && !(keepNewlines && c == '\n') && c != '\t')
      result += '?';
    else
      result += static_cast<char>(c);
  }
  return result;
}

//===----------------------------------------------------------------------===//
// Sending and receiving
//===----------------------------------------------------------------------===//

ErrorOrSuccess V::sendRpcMessage(int32_t socket, llvm::StringRef message) {
  // A peer that went away must give an error, not a SIGPIPE that ends zelk;
  // a short send is continued rather than leaving half a message behind.
  while (!message.empty()) {
    ssize_t sent = ::send(socket, message.data(), message.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR)
        continue;
      return ErrorOrSuccess("can't send data to the RPC debug server: " +
                            llvm::sys::StrError(errno));
    }
    message = message.drop_front(sent);
  }
  return ErrorOrSuccess::success();
}

ErrorOr<std::string> V::receiveRpcMessage(int32_t socket,
                                          Clock::time_point deadline) {
  auto failure = [] {
    return ErrorOrSuccess("can't receive response from the RPC debug server: " +
                          llvm::sys::StrError(errno));
  };
  std::string text;
  char buffer[kReceiveChunk];
  while (!llvm::StringRef(text).ends_with(rpcMessageDelimiter)) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - Clock::now());
    if (left.count() <= 0)
      return ErrorOrSuccess::staticError(
          "timeout when waiting for the response of the RPC debug server");
    pollfd descriptor{socket, POLLIN, 0};
    int ready = ::poll(&descriptor, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready < 0)
      return failure();
    if (ready == 0)
      continue;
    ssize_t received = ::recv(socket, buffer, sizeof(buffer), 0);
    if (received < 0 && errno == EINTR)
      continue;
    if (received < 0)
      return failure();
    if (received == 0)
      break;
    if (text.size() + received > kMaxReplyBytes)
      return ErrorOrSuccess(llvm::formatv("the response of the RPC debug "
                                          "server exceeds {0} bytes",
                                          kMaxReplyBytes)
                                .str());
    text.append(buffer, received);
  }
  return text;
}

//===----------------------------------------------------------------------===//
// Reply mapping
//===----------------------------------------------------------------------===//

/// Maps the members of a reply, in the order the protocol checks them; the
/// first missing or mistyped member fails the whole reply.
static std::optional<RpcServerInfo> mapServerInfo(const llvm::json::Value &value,
                                                  bool windowMembers) {
  const llvm::json::Object *object = value.getAsObject();
  if (!object)
    return std::nullopt;
  RpcServerInfo info;
  std::optional<bool> success = object->getBoolean("success");
  std::optional<llvm::StringRef> kind = object->getString("kind");
  if (!success || !kind)
    return std::nullopt;
  std::optional<int64_t> pid = object->getInteger("pid");
  if (!pid && windowMembers)
    return std::nullopt;
  if (const llvm::json::Value *message = object->get("message");
      message && message->kind() != llvm::json::Value::Null) {
    std::optional<llvm::StringRef> text = message->getAsString();
    if (!text)
      return std::nullopt;
    info.message = text->str();
  }
  std::optional<int64_t> lastSeen =
      object->getInteger("lastTimeSeenActiveInSecs");
  std::optional<llvm::StringRef> name = object->getString("name");
  info.success = *success;
  info.kind = kind->str();
  if (!windowMembers)
    return info;
  if (!lastSeen || !name)
    return std::nullopt;
  info.pid = *pid;
  info.lastTimeSeenActiveInSecs = *lastSeen;
  info.name = name->str();
  return info;
}

ErrorOr<RpcServerInfo> V::judgeRpcReply(llvm::StringRef text,
                                        bool windowMembers) {
  if (!text.ends_with(rpcMessageDelimiter))
    return ErrorOrSuccess("response from the RPC server doesn't follow the "
                          "expected protocol: " +
                          sanitizeServerText(text, /*keepNewlines=*/true));
  llvm::StringRef body = text.drop_back(rpcMessageDelimiter.size());
  llvm::Expected<llvm::json::Value> parsed = llvm::json::parse(body);
  std::optional<RpcServerInfo> info;
  if (parsed)
    info = mapServerInfo(*parsed, windowMembers);
  else
    llvm::consumeError(parsed.takeError());
  if (!info)
    return ErrorOrSuccess("invalid RPC server response: " +
                          sanitizeServerText(body, /*keepNewlines=*/true));
  if (info->success)
    return std::move(*info);
  if (info->message)
    return ErrorOrSuccess("RPC Server response:\n" +
                          sanitizeServerText(*info->message,
                                             /*keepNewlines=*/true));
  return ErrorOrSuccess("couldn't get a valid response from the RPC server, "
                        "see " +
                        debuggingDocumentationAddress + " for possible fixes");
}

ErrorOr<RpcServerInfo> V::exchangeRpcMessage(int32_t socket,
                                             llvm::StringRef message,
                                             RpcLog &log, int32_t port,
                                             Clock::time_point deadline) {
  if (ErrorOrSuccess sent = sendRpcMessage(socket, message); sent.isError())
    return std::move(sent);
  ErrorOr<std::string> received = receiveRpcMessage(socket, deadline);
  if (received.isError())
    return received.takeError();
  log.write(port, "Got response:\n" + *received + "\n");
  return judgeRpcReply(*received, /*windowMembers=*/true);
}

//===----------------------------------------------------------------------===//
// Who owns the server
//===----------------------------------------------------------------------===//

/// The owner of the TCP socket whose local port is \p localPort and whose
/// peer port is \p remotePort, as the kernel lists it in \p table
/// (/proc/net/tcp or tcp6 of this network namespace).
static std::optional<uint32_t> findSocketOwner(const char *table,
                                               uint16_t localPort,
                                               uint16_t remotePort) {
  std::ifstream file(table);
  std::string line;
  std::getline(file, line); // The heading.
  while (std::getline(file, line)) {
    llvm::SmallVector<llvm::StringRef, 12> fields;
    llvm::StringRef(line).split(fields, ' ', -1, /*KeepEmpty=*/false);
    // sl local rem st queues timer retransmits uid ...
    if (fields.size() < 8)
      continue;
    auto portOf = [](llvm::StringRef address) -> std::optional<uint16_t> {
      uint16_t port;
      size_t colon = address.rfind(':');
      if (colon == llvm::StringRef::npos ||
          address.drop_front(colon + 1).getAsInteger(16, port))
        return std::nullopt;
      return port;
    };
    if (portOf(fields[1]) != localPort || portOf(fields[2]) != remotePort)
      continue;
    uint32_t uid;
    if (fields[7].getAsInteger(10, uid))
      return std::nullopt;
    return uid;
  }
  return std::nullopt;
}

/// Succeeds when the server's end of the connected \p socket belongs to the
/// effective user of this process. Another local user could otherwise
/// listen on the port and receive the environment of the debug request.
static ErrorOrSuccess checkServerOwner(int socket, int32_t port) {
  sockaddr_in local{};
  socklen_t length = sizeof(local);
  if (::getsockname(socket, reinterpret_cast<sockaddr *>(&local), &length))
    return ErrorOrSuccess("can't identify the RPC server with port " +
                          llvm::Twine(port) + ": " +
                          llvm::sys::StrError(errno));
  uint16_t serverPort = static_cast<uint16_t>(port);
  uint16_t clientPort = ntohs(local.sin_port);
  std::optional<uint32_t> owner =
      findSocketOwner("/proc/net/tcp", serverPort, clientPort);
  if (!owner)
    owner = findSocketOwner("/proc/net/tcp6", serverPort, clientPort);
  if (owner && *owner == ::geteuid())
    return ErrorOrSuccess::success();
  return ErrorOrSuccess(
      llvm::formatv("the RPC server with port {0} does not run as the current "
                    "user; nothing was sent to it",
                    port)
          .str());
}

//===----------------------------------------------------------------------===//
// Connecting
//===----------------------------------------------------------------------===//

ErrorOr<RpcServerConnection> V::connectToRpcServer(int32_t port, RpcLog &log) {
  int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0)
    return ErrorOrSuccess(
        llvm::formatv("can't open socket to communicate with the RPC debug "
                      "server with port {0}: {1}",
                      port, llvm::sys::StrError(errno))
            .str());
  // Owns the socket from here on; closed on every failure.
  RpcServerConnection connection(socket, port, {});

  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(socket, reinterpret_cast<sockaddr *>(&address),
                sizeof(address)))
    return ErrorOrSuccess(
        llvm::formatv("can't connect to the RPC server with port {0}: {1}. "
                      "See {2} for possible fixes.",
                      port, llvm::sys::StrError(errno),
                      debuggingDocumentationAddress)
            .str());
  log.write(port, "TCP connection successful\n");
  if (ErrorOrSuccess owned = checkServerOwner(socket, port); owned.isError())
    return std::move(owned);

  std::string request =
      frameRpcMessage(llvm::json::Object{{"kind", "connect"}});
  log.write(port, "Will send:\n" + request + "\n");
  Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
  ErrorOr<RpcServerInfo> info =
      exchangeRpcMessage(socket, request, log, port, deadline);
  if (info.isError() && Clock::now() >= deadline)
    return ErrorOrSuccess::staticError(
        "timeout when waiting for the `connect` response");
  log.write(port, "Server info successfully obtained.\n");
  if (info.isError())
    return info.takeError();
  connection.info = std::move(*info);
  return std::move(connection);
}
