//===- MemberRewriters.h - Rewrites for compiler-written members -*- C++ -*-===//
//
// Functions the front end writes for a struct (implicit members, copies of
// trait default methods, closure members) are typed with types written for
// another scope. These rewriters make such types valid in the new function:
// they replace the trait's `Self`, give implicit origins named origin
// parameters, and turn positional references into references by name. All
// follow the memoised walk of the parameter rewriters, so shared
// sub-structures are rewritten once and unchanged types keep their identity.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_MEMBERREWRITERS_H
#define ZADO_FRONTEND_MEMBERREWRITERS_H

#include "ZADO/dialects/zado/ZADOWalks.h"

#include "llvm/ADT/MapVector.h"
#include "llvm/ADT/SmallVector.h"

namespace V::ZADO {

class ParserSession;
namespace LIT {
class FnOp;
} // namespace LIT

/// Replaces the first parameter of the scope the walk starts inside (a
/// method's `Self`: index 0, one scope out from where the walk starts) by a
/// value; with a null value nothing is replaced.
class SelfParamSubstituter : public ParamRefRewriter {
public:
  explicit SelfParamSubstituter(TypedAttr self) : self(self) {}

protected:
  ::mlir::Attribute replaceParamRef(::mlir::Attribute attr,
                                    uint64_t depth) override;

private:
  TypedAttr self;
};

/// Gives every implicit origin of the starting scope a named origin
/// parameter: "0_unnamed`", "1_unnamed`", ... in order of first occurrence;
/// one origin met twice gets one parameter.
class ImplicitOriginNamer : public ParamRefRewriter {
public:
  ::llvm::ArrayRef<ParamDeclAttr> getOriginDecls() const { return decls; }

protected:
  ::mlir::Attribute replaceParamRef(::mlir::Attribute attr,
                                    uint64_t depth) override;

private:
  ::llvm::SmallVector<ParamDeclAttr, 4> decls;
  ::llvm::MapVector<::mlir::Attribute, ::mlir::Attribute> replacements;
};

/// Turns positional references to the starting scope into references by
/// name to the declaration at the same index; a null entry (or an index past
/// the list) leaves the reference positional.
class IndexRefNamer : public ParamRefRewriter {
public:
  explicit IndexRefNamer(::llvm::ArrayRef<ParamDeclAttr> decls)
      : decls(decls.begin(), decls.end()) {}

protected:
  ::mlir::Attribute replaceParamRef(::mlir::Attribute attr,
                                    uint64_t depth) override;

private:
  ::llvm::SmallVector<ParamDeclAttr, 4> decls;
};

/// Whether a type, sugar stripped, is a non-struct type or the meta type of
/// a function literal: types that bind to traits without a declaration.
bool isNonStructOrFuncLiteralType(::mlir::Type type);

/// The function type of \p method as seen for the \p selfType `Self`, its
/// own compile-time parameters left open; null when it does not bind. A
/// `Self` that is itself a trait-typed parameter is upcast to its trait.
::mlir::Type bindSelfInMethodType(LIT::FnOp method, ::mlir::Type selfType,
                                  ParserSession &session);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_MEMBERREWRITERS_H
