//===- TestPlugin.cpp - A compiler plug-in for the loader's tests ---------===//
//
// Built several times: PLUGIN_TRIPLE names the triple it serves; without
// PLUGIN_TRIPLE it exports no entry point at all.

#include "ZADO/support/async/ErrorOr.h"

#include <cstring>

#ifdef PLUGIN_TRIPLE
extern "C" __attribute__((visibility("default"))) void
V_ZADO_isPluginForTarget(V::ErrorOrValue<bool> *result, const char *triple,
                         size_t length) {
  if (length == 5 && std::memcmp(triple, "error", 5) == 0) {
    *result = V::ErrorOrSuccess::staticError("asked for an error");
    return;
  }
  *result = V::ErrorOrValue<bool>(length == std::strlen(PLUGIN_TRIPLE) &&
                                  std::memcmp(triple, PLUGIN_TRIPLE, length) == 0);
}
#endif
