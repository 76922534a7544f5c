//===- MemberRewriters.cpp - Rewrites for compiler-written members --------===//
//
// Each rewriter only states which references it replaces; the memoised
// walk, the depth counting and the checked rebuilds are the shared
// parameter-rewriter core's.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/members/MemberRewriters.h"

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/emit/UValue.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/session/SharedParseState.h"

#include "llvm/ADT/Twine.h"

using namespace V::ZADO;

// A reference counts as `Self` only when its index is 0 and its own depth is one less than the
// walk's: at walk depth 1 it must have depth 0, at walk depth 2 depth 1. At walk depth 0 nothing
// matches. The null result means "not replaced here".
mlir::Attribute SelfParamSubstituter::replaceParamRef(mlir::Attribute attr,
                                                      uint64_t depth) {
  auto ref = llvm::dyn_cast<ParamIndexRefAttr>(attr);
  if (!self || !ref || ref.getIndex() != 0 || ref.getDepth() + 1 != depth)
    return {};
  return self;
}

mlir::Attribute ImplicitOriginNamer::replaceParamRef(mlir::Attribute attr,
                                                     uint64_t depth) {
  auto origin = llvm::dyn_cast<LIT::ImplicitOriginRefAttr>(attr);
  if (!origin || origin.getDepth() != depth)
    return {};
  // The map lives as long as the rewriter, so buildSynthesizedFnOp, which runs one namer over all
  // argument types, gets the same parameter when a later argument repeats an origin.
  if (mlir::Attribute known = replacements.lookup(attr))
    return known;
  mlir::MLIRContext *context = attr.getContext();
  // The number is the count of declarations so far, so the name must be built before the push
  // below: with two already recorded, the next is "2_unnamed`".
  auto name = mlir::StringAttr::get(
      context, llvm::Twine(decls.size()) + "_unnamed`");
  // Declaration and reference carry the same name and type; getNamedOriginDecl later rebuilds an
  // equal declaration from the reference alone.
  decls.push_back(ParamDeclAttr::get(context, name, origin.getType()));
  mlir::Attribute replacement =
      ParamDeclRefAttr::get(context, name, origin.getType());
  replacements.insert({attr, replacement});
  return replacement;
}

mlir::Attribute IndexRefNamer::replaceParamRef(mlir::Attribute attr,
                                               uint64_t depth) {
  auto ref = llvm::dyn_cast<ParamIndexRefAttr>(attr);
  // The bounds test has to come before the list is indexed: with two declarations, index 1 can be
  // named while index 2 stays positional.
  if (!ref || ref.getDepth() != depth || ref.getIndex() >= decls.size())
    return {};
  ParamDeclAttr decl = decls[ref.getIndex()];
  if (!decl)
    return {};
  return ParamDeclRefAttr::get(decl.getContext(), decl.getName(),
                               decl.getType());
}

bool V::ZADO::isNonStructOrFuncLiteralType(mlir::Type type) {
  if (!type)
    return false;
  // All sugar is removed, not just aliases, since the casts below look only at the outermost type.
  type = stripSugarFromParamType(type, /*aliasesOnly=*/false);
  if (llvm::isa<NonStructTypeType>(type))
    return true;
  auto meta = llvm::dyn_cast<LIT::MetaType>(type);
  return meta && GeneratorType::isFuncLiteralGenerator(meta.getType());
}

// Works in two steps: `Self` is first written into the generator's types, then the generator is
// bound with one value per input parameter.
mlir::Type V::ZADO::bindSelfInMethodType(LIT::FnOp method, mlir::Type selfType,
                                         ParserSession &session) {
  mlir::TypedAttr self = getTypeValueAttr(selfType);
  FuncTypeGeneratorType generator = method.getFullFuncTypeGenerator();
  if (!self || !generator)
    return {};
  // A `Self` that is a trait-typed parameter is seen as a value of its
  // trait.
  if (auto param = llvm::dyn_cast<ParamType>(
          stripSugarFromParamType(selfType, /*aliasesOnly=*/false))) {
    mlir::Type kind = stripSugarFromParamType(param.getParam().getType(),
                                              /*aliasesOnly=*/false);
    // The upcast must precede the substituter, which keeps its own copy of `self`.
    if (auto anyTrait = llvm::dyn_cast<LIT::AnyTraitType>(kind))
      self = UpcastAttr::getFolded(anyTrait, self);
  }

  SelfParamSubstituter substituter(self);
  auto rewritten = llvm::dyn_cast_or_null<GeneratorType>(
      substituter.substituteType(generator, 0));
  if (!rewritten)
    return {};

  // `Self` is known to exist but has no value here; the method's own
  // parameters stay open.
  llvm::SmallVector<mlir::TypedAttr> values;
  ParamBinder fresh = session.makeParamBinder();
  for (auto [index, paramType] : llvm::enumerate(rewritten.getInputParams())) {
    if (index == 0) {
      // Matching references were already replaced above, so this slot only needs a placeholder to
      // keep the values aligned with the parameters; three inputs give one unknown and two unbound
      // values.
      values.push_back(UnknownAttr::get(session.getContext(), paramType));
      continue;
    }
    mlir::Type open = fresh.substituteType(paramType, 0);
    // When the substitution yields null, the parameter's type is used as it stands.
    values.push_back(
        UnboundAttr::get(session.getContext(), open ? open : paramType));
  }
  return rewritten.bindParams(values, session.getParamEvaluator(),
                              method.getLoc());
}
