//===- RpcReplyFuzzer.cpp - Replies of an editor's RPC debug server -------===//

#include "ZADO/tools/zelk/DebugRPC.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  // As a window's `connect` reply and as the reply to the debug request.
  (void)V::judgeRpcReply(text, /*windowMembers=*/true);
  (void)V::judgeRpcReply(text, /*windowMembers=*/false);
  return 0;
}
