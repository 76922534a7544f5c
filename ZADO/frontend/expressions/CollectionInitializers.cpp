//===- CollectionInitializers.cpp - Constructing collection literals ------===//
//
// List, set, dictionary and slice literals keep their elements unconverted
// until they reach a destination. There they become a constructor call: of
// the destination's type when it has one, else of the standard library's
// default collection. The literal kind reaches the constructor as one more
// keyword operand, `None` under a marker name, so that the library's types
// can tell their literal constructors apart.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/calls/CallOperands.h"
#include "ZADO/frontend/emit/ExprEmitter.h"

#include "ZADO/frontend/emit/ExprNodes.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/overloads/OverloadResolution.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/session/SharedParseState.h"
#include "ZADO/frontend/types/BranchMerging.h"
#include "ZADO/frontend/types/TypeClassification.h"

using namespace V;
using namespace V::ZADO;

static llvm::StringRef getMarkerName(InitializerKind kind) {
  switch (kind) {
  case InitializerKind::SliceLiteral:
    return "__slice_literal__";
  case InitializerKind::ListLiteral:
    return "__list_literal__";
  case InitializerKind::DictLiteral:
    return "__dict_literal__";
  case InitializerKind::SetInitLiteral:
    return "__set_literal__";
  }
  llvm_unreachable("unknown initializer kind");
}

/// Appends the keyword operand `marker=None` the library's literal
/// constructors are selected by.
static void addMarker(CallOperands &operands, llvm::StringRef marker,
                      ParserSession &session) {
  operands.addOperand(
      mlir::StringAttr::get(session.getContext(), marker),
      UValue::param(llvm::cast<mlir::TypedAttr>(session.getNoneAttr())),
      operands.node, PassKind::Keyword);
}

static bool hasKeywordOperand(const CallOperands &operands) {
  return llvm::any_of(operands.operands, [](const CallOperand &operand) {
    return bool(operand.keyword);
  });
}

static mlir::Type lookupStdType(ParserSession &session, llvm::StringRef module,
                                llvm::StringRef name, llvm::SMLoc loc) {
  ModuleEntry *entry = session.importModule(module, session.getRootDecl(), loc);
  if (!entry || !entry->decl)
    return LIT::TypeCheckErrorType::get(session.getContext());
  return session.lookupTypeInModule(name, entry->decl, loc);
}

mlir::Type V::ZADO::getDefaultInitializerType(const UValue &initializer,
                                              ParserSession &session) {
  InitializerRecord *record = initializer.getInitializer();
  if (!record)
    return {};
  llvm::SMLoc loc = record->operands.getLoc();
  switch (initializer.getInitializerKind()) {
  case InitializerKind::ListLiteral:
    return lookupStdType(session, "std.collections", "List", loc);
  case InitializerKind::DictLiteral:
    return lookupStdType(session, "std.collections", "Dict", loc);
  case InitializerKind::SetInitLiteral:
    return lookupStdType(session, "std.collections", "Set", loc);
  case InitializerKind::SliceLiteral: {
    // Without a step the slice is contiguous.
    const auto &operands = record->operands.operands;
    bool noStep = operands.size() == 3 && operands[2].value.is(UValue::Param) &&
                  isNoneType(operands[2].value.getAttr().getType());
    return lookupStdType(session, "std.builtin.builtin_slice",
                         noStep ? "ContiguousSlice" : "Slice", loc);
  }
  }
  return {};
}

UValue V::ZADO::makeEmptyListInitializer(const ASTNode *node) {
  return makeInitializerValue(
      InitializerKind::ListLiteral,
      CallOperands(CallKind::TypeCall, node,
                   LValue(ExprContextKind::InCollectionLiteral)));
}

CallOperands V::ZADO::buildInitializerOperands(const UValue &initializer,
                                               mlir::Type target, LValue &&dest,
                                               ExprEmitter &emitter) {
  ParserSession &session = emitter.getSession();
  const CallOperands &literal = initializer.getInitializer()->operands;
  CallOperands operands = literal;
  operands.dest = std::move(dest);
  InitializerKind kind = initializer.getInitializerKind();
  if (kind != InitializerKind::SetInitLiteral) {
    addMarker(operands, getMarkerName(kind), session);
    return operands;
  }
  // Entries with names initialise the target's fields: no literal form.
  if (hasKeywordOperand(operands))
    return operands;
  mlir::Type constructed = target;
  if (literal.operands.empty()) {
    // `{}` is an empty dictionary when the target takes one.
    CallOperands dictionary(CallKind::TypeCall, literal.node,
                            LValue(operands.dest.getContext()),
                            {{makeEmptyListInitializer(literal.node),
                              literal.node},
                             {makeEmptyListInitializer(literal.node),
                              literal.node}});
    addMarker(dictionary, "__dict_literal__", session);
    if (canConstructFrom(constructed, dictionary, emitter.getOwner()).callee) {
      dictionary.dest = std::move(operands.dest);
      return dictionary;
    }
  }
  // A copy of the operands has no destination of its own: the one given
  // goes with the operands returned.
  CallOperands set = operands;
  addMarker(set, "__set_literal__", session);
  if (canConstructFrom(constructed, set, emitter.getOwner()).callee) {
    set.dest = std::move(operands.dest);
    return set;
  }
  return operands;
}

CallOperands V::ZADO::buildCommonTypeElementOperands(
    ExprEmitter &emitter, LValue &&dest, const UValue &initializer,
    const CallOperands &elements) {
  constexpr ExprContextKind context = ExprContextKind::InCollectionLiteral;
  auto empty = [&](const ASTNode *node) {
    return CallOperands(CallKind::TypeCall, node, LValue(context));
  };
  llvm::SmallVector<UValue, 4> values;
  for (const CallOperand &element : elements.operands) {
    UValue value = emitter.resolveToType(element.value, element.node, context);
    if (!value)
      return empty(element.node);
    values.push_back(value);
  }
  const ASTNode *firstNode = elements.operands.front().node;
  auto noArm = [](bool) {};
  for (size_t j = 1; j < values.size(); ++j)
    if (!mergeBranchValues(emitter, firstNode->getLoc(), values[0], firstNode,
                           values[j], elements.operands[j].node, noArm, {}))
      return empty(firstNode);
  // A type that cannot be stored at run time (a literal's: `[3]`, `[5, 5]`)
  // is no element type: the elements become the type it stands for, as a
  // variable initialised with one would.
  if (mlir::Type target = getNonMaterializableTarget(values[0].getTypeInfo(),
                                                     emitter.getSession()))
    for (auto [value, element] : llvm::zip(values, elements.operands)) {
      value = emitter.convertToType(value, element.node, context, target);
      if (!value)
        return empty(element.node);
    }
  CallOperands operands(CallKind::TypeCall, elements.node, std::move(dest));
  for (size_t j = 0; j < values.size(); ++j) {
    const ASTNode *node = elements.operands[j].node;
    // Merging again brings elements met before the last widening to the
    // common type too.
    if (j > 0 && !mergeBranchValues(emitter, firstNode->getLoc(), values[0],
                                    firstNode, values[j], node, noArm, {}))
      return empty(node);
    operands.addOperand({}, values[j], node, PassKind::Positional);
  }
  return operands;
}

UValue ExprEmitter::emitInitializer(const UValue &initializer, LValue &dest) {
  InitializerRecord *record = initializer.getInitializer();
  const CallOperands &literal = record->operands;
  const ASTNode *node = literal.node;
  if (mlir::Type target = dest.getType()) {
    CallOperands operands =
        buildInitializerOperands(initializer, target, std::move(dest), *this);
    return emitConstructorCall(*this, target, operands);
  }
  auto fail = [&](const llvm::Twine &message) {
    session->emitError(node->getLoc(), message);
    dest.finalize(*this);
    return UValue();
  };
  InitializerKind kind = initializer.getInitializerKind();
  auto construct = [&](CallOperands &operands) {
    addMarker(operands, getMarkerName(kind), *session);
    mlir::Type type = getDefaultInitializerType(initializer, *session);
    return emitConstructorCall(*this, type, operands);
  };
  // The elements converted to the type they have in common.
  auto constructOfCommonType = [&] {
    CallOperands operands = buildCommonTypeElementOperands(
        *this, std::move(dest), initializer, literal);
    if (operands.operands.empty()) {
      operands.dest.finalize(*this);
      return UValue();
    }
    return construct(operands);
  };
  switch (kind) {
  case InitializerKind::SliceLiteral:
    return fail("cannot emit slice expression without a contextual type");
  case InitializerKind::ListLiteral: {
    if (literal.operands.empty())
      return fail("cannot emit an empty list without a contextual type");
    return constructOfCommonType();
  }
  case InitializerKind::DictLiteral: {
    CallOperands operands = literal;
    operands.dest = std::move(dest);
    return construct(operands);
  }
  case InitializerKind::SetInitLiteral: {
    if (literal.operands.empty() || hasKeywordOperand(literal))
      return fail(dest.getContext() == ExprContextKind::InDefaultArgument
                      ? "cannot infer initializer list type for default "
                        "value from parametric type; use an explicit "
                        "constructor call"
                      : "cannot emit initializer list without a contextual "
                        "type");
    return constructOfCommonType();
  }
  }
  dest.finalize(*this);
  return {};
}
