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

#include <utility>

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

struct SynthesizedFnShape;

/// The context through which a struct's members are synthesised: the
/// session, the struct's node and its op (null when the node holds none).
struct StructMemberSynthesizer {
  explicit StructMemberSynthesizer(DeclNode *structDecl);

  /// A not yet computed triviality alias named \p name in the struct's
  /// body; its value is computed when it is resolved.
  DeclNode *declareTrivialityAlias(llvm::StringRef name);
  /// Whether the copy (kind 3), move (4) or destruction (5) of the struct
  /// is trivial, as a compile-time `Bool`; null when it cannot be told.
  mlir::TypedAttr computeTrivialityValue(uint32_t kind);
  /// The implicit `__del__`; null when the struct cannot have one.
  LIT::FnOp synthesizeDestructor(ConstraintAttr condition);
  /// The implicit move or copy constructor, its body pending; null when
  /// it cannot be declared.
  LIT::FnOp declareCopyOrMoveInit(bool isMove, ConstraintAttr condition);
  /// The fieldwise `__init__`; null when it cannot be declared.
  LIT::FnOp synthesizeFieldwiseInit();
  /// Declares `__init__` with the given arguments and emits its body,
  /// which stores each argument into its field; null when nothing was
  /// declared.
  LIT::FnOp emitFieldwiseInit(llvm::ArrayRef<mlir::Type> argTypes,
                              llvm::ArrayRef<uint32_t> conventions,
                              PogListAttr argPogList, mlir::Type resultType);
  /// Declares \p shape at the end of the struct's body, located at the
  /// struct and always inlined without debug info; (null, null) when
  /// nothing was declared.
  std::pair<LIT::FnOp, DeclNode *> declareInStructBody(SynthesizedFnShape &shape);
  /// Emits the pending body of a copy of a trait default method: a call of
  /// the default with `Self` bound to the struct; false (and the copy
  /// marked invalid) when the default cannot be bound.
  bool emitInheritedMethodBody(DeclNode *copyDecl);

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
  FuncTypeFlags funcTypeFlags = FuncTypeFlags::None;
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

/// Ends the body of a function whose result is None (or is written through
/// its named result) with a return, unless it already ends the function.
void emitFnReturnSequence(LIT::FnOp fn, mlir::OpBuilder &builder,
                          ParserSession &session);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_SYNTHESIZEDFUNCTIONS_H
