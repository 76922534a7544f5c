//===- DeclResolver.h - Declaration nodes and their resolver ----*- C++ -*-===//
//
// Every declaration the front end knows is a DeclNode: a module, a function,
// a struct, a field, an import, a name bound to a compile-time value, or an
// anonymous scope. Nodes form the scope tree that name lookup walks and
// carry the state of lazy resolution: the statement parser records where a
// declaration's text starts and ends, and the text is parsed again when the
// declaration is first needed. The resolver owns every node of a session.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_DECLRESOLVER_H
#define ZADO_FRONTEND_DECLRESOLVER_H

#include "ZADO/frontend/Lexer.h"

#include "mlir/IR/Attributes.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "llvm/ADT/MapVector.h"
#include "llvm/ADT/SetVector.h"
#include "llvm/ADT/SmallVector.h"

#include <memory>
#include <vector>

namespace mlir {
class Operation;
} // namespace mlir

namespace V::ZADO {

class ParserSession;

/// What a declaration's operation makes of the statements inside it.
enum class DeclContext : uint8_t {
  None,
  FileModule,
  Package,
  Struct,
  Trait,
  Extension,
  Function,
  Region,
};

/// The context of the statements inside \p op.
DeclContext getDeclContext(mlir::Operation *op);

class DeclNode {
public:
  enum : uint8_t {
    LevelMask = 0x7,
    Invalid = 0x10,
    BodyDecoratorsPending = 0x20,
    Loaded = 0x40,
    EmitterCreated = 0x80,
  };
  /// How far the declaration is resolved.
  enum Level : uint8_t { Unresolved = 0, SignatureResolved = 1, Complete = 2 };

  DeclNode(ParserSession &session, mlir::Operation *op, mlir::Attribute value,
           llvm::SMLoc loc, DeclNode *parent, const LexerState &lexState,
           llvm::SMLoc declEnd, int64_t lineLimit);

  ParserSession &getSession() const { return *session; }
  mlir::Operation *getOp() const { return op; }
  void setOp(mlir::Operation *newOp) { op = newOp; }
  /// The compile-time value a name is bound to, when the node holds one.
  mlir::Attribute getValue() const { return value; }
  DeclContext getContext() const { return getDeclContext(op); }
  DeclNode *getParent() const { return parent; }
  llvm::SMLoc getLoc() const { return loc; }

  /// The declaration's text starts here; no source when curPtr is null.
  bool hasSource() const { return lexState.curPtr != nullptr; }
  const LexerState &getLexState() const { return lexState; }
  void setLexState(const LexerState &state) { lexState = state; }
  llvm::SMLoc getDeclEnd() const { return declEnd; }
  /// The statement column of the declaration: the indentation limit of the
  /// expressions parsed again from its text.
  int64_t getLineLimit() const { return lineLimit; }

  Level getLevel() const { return static_cast<Level>(flags & LevelMask); }
  void setLevel(Level level) {
    flags = static_cast<uint8_t>((flags & ~LevelMask) | level);
  }
  bool isInvalid() const { return flags & Invalid; }
  void markInvalid() { flags |= Invalid; }

  //===--------------------------------------------------------------------===//
  // Members
  //===--------------------------------------------------------------------===//

  using MemberList = llvm::SmallVector<DeclNode *, 1>;
  /// The declarations registered under \p name, in registration order.
  llvm::ArrayRef<DeclNode *> lookupMember(mlir::StringAttr name) const;
  /// Every name with its declarations, in insertion order.
  const llvm::MapVector<mlir::StringAttr, MemberList> &getMembers() const;
  void appendMember(mlir::StringAttr name, DeclNode *node);

  /// A module imported with `*`, performed when names are looked up.
  struct WildcardImport {
    mlir::StringAttr module;
    bool flag;
    llvm::SMLoc loc;
  };
  void addWildcardImport(mlir::StringAttr module, bool flag, llvm::SMLoc loc);
  llvm::ArrayRef<WildcardImport> getWildcardImports() const;
  /// Names imported under `@stable(recursive=True)`.
  void addStableImportName(mlir::StringAttr name);
  bool isStableImportName(mlir::StringAttr name) const;

  /// Constraints (`#zado.constraint`) that the code of this scope may
  /// assume; added without duplicates.
  void addUniqueDependencies(llvm::ArrayRef<mlir::Attribute> constraints);
  llvm::ArrayRef<mlir::Attribute> getScopeConstraints() const;

  /// \p name made unique for the nesting depth of this node: the depth in
  /// scopes up to the file module, after a backtick.
  mlir::StringAttr makeNestedName(mlir::StringAttr name) const;

private:
  ParserSession *session;
  mlir::Operation *op;
  mlir::Attribute value;
  llvm::SMLoc loc;
  DeclNode *parent;
  LexerState lexState;
  llvm::SMLoc declEnd;
  int64_t lineLimit;
  uint8_t flags = 0;
  std::unique_ptr<llvm::MapVector<mlir::StringAttr, MemberList>> members;
  std::unique_ptr<llvm::SmallVector<WildcardImport, 1>> wildcardImports;
  std::unique_ptr<llvm::SmallVector<mlir::StringAttr, 2>> stableImportNames;
  std::unique_ptr<llvm::SetVector<mlir::Attribute>> scopeConstraints;
};

/// Creates, registers and resolves the declaration nodes of one session.
class DeclResolver {
public:
  explicit DeclResolver(ParserSession &session) : session(session) {}
  DeclResolver(const DeclResolver &) = delete;
  DeclResolver &operator=(const DeclResolver &) = delete;
  ~DeclResolver();

  /// An unresolved declaration with source, parsed when first needed;
  /// registered under \p name in \p parent when both are given.
  DeclNode *createDecl(mlir::Operation *op, llvm::SMLoc loc,
                       mlir::StringAttr name, DeclNode *parent,
                       int64_t lineLimit, const LexerState &start,
                       const LexerState &end);
  /// A resolved declaration without source: an operation, a compile-time
  /// value (\p value) or, with neither, an anonymous scope.
  DeclNode *createResolvedDecl(mlir::Operation *op, mlir::Attribute value,
                               mlir::StringAttr name, llvm::SMLoc loc,
                               DeclNode *parent);
  /// A struct field's node, registered under no name.
  DeclNode *createFieldDecl(mlir::Operation *op, llvm::SMLoc loc,
                            DeclNode *parent, int64_t lineLimit,
                            const LexerState &start, const LexerState &end);
  /// Binds \p name in \p parent to a resolved node that stands for nothing,
  /// so that later uses of the name report nothing further.
  DeclNode *createPlaceholderDecl(mlir::StringAttr name, llvm::SMLoc loc,
                                  DeclNode *parent);
  void registerMember(DeclNode *node, mlir::StringAttr name);
  /// Appends an extension to the list its parent keeps under "extension:".
  void addExtension(DeclNode *parent, DeclNode *node);

  /// Raises \p node to at least \p level; false when it is invalid.
  bool resolveDecl(DeclNode *node, DeclNode::Level level, llvm::SMLoc usePos);
  /// Resolves \p node and every node nested in it.
  void resolveTree(DeclNode *node);

  /// Reports a declaration whose text was not parsed up to its end.
  void checkDeclBodyEnd(DeclNode *node, Lexer &lexer);

  llvm::ArrayRef<DeclNode *> getAllDecls() const { return allDecls; }

private:
  DeclNode *allocate(mlir::Operation *op, mlir::Attribute value,
                     llvm::SMLoc loc, DeclNode *parent,
                     const LexerState &start, llvm::SMLoc declEnd,
                     int64_t lineLimit);

  ParserSession &session;
  std::vector<DeclNode *> allDecls;
};

} // namespace V::ZADO

#endif // ZADO_FRONTEND_DECLRESOLVER_H
