//===- DebugScopes.cpp - Debug scopes open while code is emitted ----------===//

#include "ZADO/frontend/session/DebugScopes.h"

#include "ZADO/dialects/debuginfo/DebugInfoBuilder.h"
#include "ZADO/frontend/session/ParserSession.h"

#include "mlir/IR/Location.h"

using namespace V;
using namespace V::ZADO;

// Ties pushes and pops on the debug scope stack to a guard's lifetime, and finds the file scope
// for a source position. The stored builder doubles as the open flag, so a pop happens only after
// a push.
OpenDebugScope::~OpenDebugScope() {
  if (builder)
    builder->popScope();
}

void OpenDebugScope::open(DebugInfo::DebugInfoBuilder *scopeBuilder,
                          DebugInfo::DIScopeAttr scope) {
  // A second call is ignored, since the destructor pops just one scope.
  if (builder || !scopeBuilder || !scope)
    return;
  builder = scopeBuilder;
  builder->pushScope(scope);
}

DebugInfo::DIFileAttr V::ZADO::getFileScope(ParserSession &session,
                                            llvm::SMLoc loc) {
  DebugInfo::DebugInfoBuilder *debugInfo = session.getDebugInfo();
  if (!debugInfo || !loc.isValid())
    return {};
  auto file =
      llvm::dyn_cast<mlir::FileLineColLoc>(session.getLocation(loc));
  if (!file)
    return {};
  return debugInfo->getFile(file.getFilename().getValue(), "");
}
