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

namespace V {
struct LocRange;
} // namespace V

namespace V::ZADO {

class ASTNode;
struct CallArgument;
class CallOperands;
class DeclNode;
class ParserSession;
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
  /// An argument (or named result) that a signature declares under
  /// \p name.
  virtual void onSignature(DeclNode *decl, llvm::StringRef name,
                           llvm::SMLoc position) {}
  virtual void onFunctionDecl(DeclNode *decl, llvm::SMLoc position) {}
  /// The end of the first component of an import's module name.
  virtual void onImportModuleName(llvm::SMLoc position) {}
  virtual void onImportModuleLazy(DeclProducer module, llvm::SMLoc position) {}
  virtual void onNameReference(DeclProducer decl, llvm::SMLoc position,
                               bool flag) {}
  /// Reserved; the front end never raises it.
  virtual void onReserved() {}
  /// A compile-time parameter that a parameter list declares.
  virtual void onParameterList(DeclNode *decl, llvm::SMLoc position) {}
  virtual void onImportComponent(DeclNode *module, llvm::StringRef component,
                                 llvm::SMLoc position) {}
  virtual void onStructDecl(DeclNode *decl, llvm::SMLoc position) {}
  virtual void onStructField(DeclNode *decl, llvm::SMLoc position) {}
  virtual void onTraitDecl(DeclNode *decl, llvm::SMLoc position) {}
  virtual void onDeclaredName(DeclNode *decl, llvm::SMLoc position) {}
  /// \p range is a file range location: from the first character of the
  /// name to just past its last (backticks included).
  virtual void onNamedReference(llvm::StringRef name,
                                llvm::ArrayRef<DeclNode *> decls,
                                const void *extra, mlir::Location range) {}
  virtual void onOverloadedCall(llvm::ArrayRef<DeclNode *> candidates,
                                const void *extra, llvm::SMLoc position,
                                const CallOperands &operands) {}
  /// \p arguments are the expressions written between the brackets, in
  /// order (for «name = x», x).
  virtual void onParameterBinding(llvm::ArrayRef<DeclNode *> candidates,
                                  const void *extra, llvm::SMLoc position,
                                  llvm::ArrayRef<const ASTNode *> arguments) {}
};

//===----------------------------------------------------------------------===//
// Forwarding
//===----------------------------------------------------------------------===//
//
// Each does nothing when the session has no observer or the observer's
// filter declines the position, so that a run without an observer pays for
// no more than the test.

void notifyComptimeMember(ParserSession &session, DeclNode *decl,
                          llvm::SMLoc position);
void notifySignature(ParserSession &session, DeclNode *decl,
                     llvm::StringRef name, llvm::SMLoc position);
void notifyFunctionDecl(ParserSession &session, DeclNode *decl,
                        llvm::SMLoc position);
void notifyImportModuleName(ParserSession &session, llvm::SMLoc position);
void notifyParameterList(ParserSession &session, DeclNode *decl,
                         llvm::SMLoc position);
void notifyStructDecl(ParserSession &session, DeclNode *decl,
                      llvm::SMLoc position);
void notifyStructField(ParserSession &session, DeclNode *decl,
                       llvm::SMLoc position);
void notifyTraitDecl(ParserSession &session, DeclNode *decl,
                     llvm::SMLoc position);
/// Parameters about to be bound to \p candidates by the subscript
/// \p arguments that ends at \p position.
void notifyParameterBinding(ParserSession &session,
                            llvm::ArrayRef<DeclNode *> candidates,
                            llvm::SMLoc position,
                            llvm::ArrayRef<CallArgument> arguments);
/// Reports \p decls as what \p name, written as \p node, refers to; the
/// range shown is that of referenceRange. Without a node, the token at
/// \p position is the range.
void notifyNamedReference(ParserSession &session, llvm::StringRef name,
                          llvm::ArrayRef<DeclNode *> decls,
                          const ASTNode *node, llvm::SMLoc position);

/// The range an observer is shown for a reference written as \p node: a
/// call or subscript shows its callee or base; a member access its member
/// name's token, backticks included; anything else its own range.
LocRange referenceRange(const ASTNode *node);
/// \p range as a file range location, its end just past the last
/// character; an unknown location when the range lies in no buffer.
mlir::Location getRangeLocation(ParserSession &session, LocRange range);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_PARSERLISTENER_H
