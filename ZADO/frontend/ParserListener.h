//===- ParserListener.h - An observer of one front-end run ------*- C++ -*-===//
//
// An editor service learns from a session which declarations, references,
// imports and calls appear at which source positions. The session forwards
// each event only when an observer is attached and its position filter
// accepts the position; the observer decides what to do with it.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_PARSERLISTENER_H
#define ZADO_FRONTEND_PARSERLISTENER_H

#include "mlir/IR/Location.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/SMLoc.h"

namespace mlir {
class Attribute;
} // namespace mlir

namespace V::ZADO {

class CallOperands;
class DeclNode;
class UValue;

/// Yields a declaration on demand, so that an observer that declines an
/// event costs nothing.
using DeclProducer = llvm::function_ref<DeclNode *()>;

class ParserListener {
public:
  virtual ~ParserListener();

  /// Whether events at \p position are wanted at all.
  virtual bool acceptsPosition(llvm::SMLoc position) = 0;

  virtual void onComptimeMember(DeclNode *decl, llvm::SMLoc position) {}
  virtual void onSignature(const void *first, const void *second,
                           const void *third, llvm::SMLoc position) {}
  virtual void onFunctionDecl(DeclNode *decl, llvm::SMLoc position) {}
  virtual void onImportModuleName(llvm::SMLoc position) {}
  virtual void onImportModuleLazy(DeclProducer module, llvm::SMLoc position) {}
  virtual void onNameReference(DeclProducer decl, llvm::SMLoc position,
                               bool flag) {}
  /// Reserved; the front end never raises it.
  virtual void onReserved() {}
  virtual void onParameterList(DeclNode *decl, llvm::SMLoc position) {}
  virtual void onImportComponent(DeclNode *module, llvm::StringRef component,
                                 llvm::SMLoc position) {}
  virtual void onStructDecl(DeclNode *decl, llvm::SMLoc position) {}
  virtual void onStructField(DeclNode *decl, llvm::SMLoc position) {}
  virtual void onTraitDecl(DeclNode *decl, llvm::SMLoc position) {}
  virtual void onDeclaredName(DeclNode *decl, llvm::SMLoc position) {}
  virtual void onNamedReference(llvm::StringRef name,
                                llvm::ArrayRef<DeclNode *> decls,
                                const void *extra, mlir::Location range) {}
  virtual void onOverloadedCall(llvm::ArrayRef<DeclNode *> candidates,
                                const void *extra, llvm::SMLoc position,
                                const CallOperands &operands) {}
  virtual void onParameterBinding(llvm::ArrayRef<DeclNode *> candidates,
                                  const void *extra, llvm::SMLoc position,
                                  llvm::ArrayRef<const UValue *> arguments) {}
};

} // namespace V::ZADO

#endif // ZADO_FRONTEND_PARSERLISTENER_H
