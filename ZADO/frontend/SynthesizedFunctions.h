//===- SynthesizedFunctions.h - Functions no source text spells -*- C++ -*-===//
//
// The front end writes many functions itself: the implicit members of
// structs, copies of trait default methods, the members of closure
// structs. All are declared through one entry that builds a complete
// `lit.fn` from a compact description, derives the implicit origin
// parameters of its reference arguments, registers it with the resolver
// and hands it back ready for a body.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_SYNTHESIZEDFUNCTIONS_H
#define ZADO_FRONTEND_SYNTHESIZEDFUNCTIONS_H

#include "ZADO/dialects/lit/LITDialect.h"

#include "llvm/Support/SMLoc.h"

namespace mlir {
class OpBuilder;
} // namespace mlir

namespace V::ZADO {

class DeclNode;
class ParserSession;
namespace LIT {
class FnOp;
class StructDeclOp;
} // namespace LIT

/// The context through which a struct's members are synthesised: the
/// session, the struct's node and its op (null when the node holds none).
struct StructMemberSynthesizer {
  explicit StructMemberSynthesizer(DeclNode *structDecl);

  ParserSession &session;
  DeclNode *structDecl;
  mlir::Operation *structOp;
};

/// What a synthesised function is made of. The argument arrays run in
/// parallel, one entry per run-time argument.
struct SynthesizedFnShape {
  mlir::StringAttr name;
  llvm::ArrayRef<ParamDeclAttr> explicitParams;
  /// The compile-time parameters' metadata and the body constraints.
  PogListAttr paramPogList;
  llvm::ArrayRef<mlir::Type> argTypes;
  llvm::ArrayRef<uint32_t> argConventions;
  /// One entry per argument: its name and passing kind.
  PogListAttr argPogList;
  mlir::Type resultType;
  uint32_t specialFnKind = 0;
  llvm::SMLoc loc;
  uint16_t funcTypeFlags = 0;
  llvm::StringRef symbolSuffix;
  InlineLevel inlineLevel = InlineLevel::none;
};

/// Builds the `lit.fn` of \p shape at \p builder's position under \p parent;
/// null when the parent already holds a function of that symbol name (the
/// existing one is left alone) or when the signature does not verify.
LIT::FnOp buildSynthesizedFnOp(ParserSession &session, DeclNode *parent,
                               const SynthesizedFnShape &shape,
                               mlir::OpBuilder &builder);

/// buildSynthesizedFnOp, then an already resolved node for the function in
/// \p parent, registered in the symbol tables; (null, null) when nothing
/// was declared.
std::pair<LIT::FnOp, DeclNode *>
declareSynthesizedFunction(ParserSession &session, DeclNode *parent,
                           const SynthesizedFnShape &shape,
                           mlir::OpBuilder &builder);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_SYNTHESIZEDFUNCTIONS_H
