//===- DebugScopes.h - Debug scopes open while code is emitted --*- C++ -*-===//
//
// With debug information, the locations the front end makes are wrapped in
// the innermost debug scope the session has open: a file while module-level
// declarations are made, a function's subprogram while its body is emitted.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_DEBUGSCOPES_H
#define ZADO_FRONTEND_DEBUGSCOPES_H

#include "ZADO/dialects/debuginfo/DebugInfoAttributes.h"
#include "llvm/Support/SMLoc.h"

namespace V::DebugInfo {
class DebugInfoBuilder;
} // namespace V::DebugInfo

namespace V::ZADO {

class ParserSession;

/// Keeps a debug scope open for as long as it lives; opens nothing without
/// a builder or a scope.
class OpenDebugScope {
public:
  OpenDebugScope() = default;
  OpenDebugScope(DebugInfo::DebugInfoBuilder *builder,
                 DebugInfo::DIScopeAttr scope) {
    open(builder, scope);
  }
  ~OpenDebugScope();
  OpenDebugScope(const OpenDebugScope &) = delete;
  OpenDebugScope &operator=(const OpenDebugScope &) = delete;

  /// Opens \p scope; at most once per guard.
  void open(DebugInfo::DebugInfoBuilder *builder, DebugInfo::DIScopeAttr scope);
  bool isOpen() const { return builder != nullptr; }

private:
  DebugInfo::DebugInfoBuilder *builder = nullptr;
};

/// The file scope of the source position \p loc; null without debug
/// information or when \p loc is no position in a file.
DebugInfo::DIFileAttr getFileScope(ParserSession &session, llvm::SMLoc loc);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_DEBUGSCOPES_H
