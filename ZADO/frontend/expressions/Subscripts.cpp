//===- Subscripts.cpp - What `base[arguments]` means ----------------------===//
//
// Brackets bind compile-time parameters on an overload set (a callable
// value's `__call__` members among them), attach attributes to an inline
// MLIR operation name, assemble inline MLIR types and attributes from their
// arguments, or access elements through the type's special methods. Slices and lists written in source stay
// unresolved initializers until their target type is known.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/overloads/CallInference.h"
#include "ZADO/frontend/calls/CallOperands.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/ExprNodes.h"
#include "ZADO/frontend/types/ImplicitConversion.h"
#include "ZADO/frontend/expressions/InlineMLIR.h"
#include "ZADO/frontend/types/TypeClassification.h"
#include "ZADO/support/ir/MLIRText.h"
#include "ZADO/frontend/session/ParserListener.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/emit/SemanticServices.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/Diagnostics.h"
#include "llvm/Support/raw_ostream.h"

using namespace V;
using namespace V::ZADO;

// Evaluates a bracket expression by emitting its base first and letting the kind of value that
// comes back choose the path. emitSubscript tries the meanings in a fixed order: overload sets and
// callable values, inline operation names, generators and struct types, inline MLIR magic, and
// finally element access, so an earlier match hides the later ones. The parameter paths share
// bindParameterList, which evaluates arguments at compile time and collects them as operands for
// inference. The MLIR paths share a text assembler that joins the printed arguments before parsing
// them. An empty value or null attribute tells the caller to stop.
static mlir::Type stripParamSugar(mlir::Type type) {
  return type ? stripSugarFromParamType(type, /*aliasesOnly=*/false) : type;
}

//===----------------------------------------------------------------------===//
// Inline MLIR text
//===----------------------------------------------------------------------===//

/// A name written in backticks contributes its text unevaluated.
static const DeclRefExpr *asQuotedName(const ASTNode *node) {
  // Null covers both a node that is no name and a name without backticks, so callers treat either
  // one as an expression to evaluate.
  const auto *name = llvm::dyn_cast<DeclRefExpr>(node);
  return name && name->isQuoted ? name : nullptr;
}

/// Whether \p argument is passed by position, as every operand of an MLIR
/// magic subscript must be; reports otherwise.
static bool checkPositionalMagicOperand(const SubscriptExpr *node,
                                        const CallArgument &argument,
                                        ParserSession &session) {
  // Both text builders ask this before they look at the operand itself. A keyword operand
  // therefore fails the whole subscript instead of contributing its value with the name silently
  // dropped.
  if (argument.passKind == PassKind::Positional)
    return true;
  session.emitError(node->getLoc(),
                    "only positional operands allowed in mlir magic")
      << argument.expr->getSourceRange();
  return false;
}

/// The MLIR text the arguments of \p node spell; empty after a report.
static std::string assembleMLIRMagicText(const SubscriptExpr *node,
                                         ExprEmitter &emitter) {
  ParserSession &session = emitter.getSession();
  // Pieces are joined without separators, so any spacing has to come from the quoted names. For
  // example, a quoted `array<`, then `+n` where n is the index attribute 4, then a quoted `>` give
  // `array<4>`.
  std::string text;
  llvm::raw_string_ostream os(text);
  for (const CallArgument &argument : node->arguments) {
    if (!checkPositionalMagicOperand(node, argument, session))
      return {};
    if (const DeclRefExpr *quoted = asQuotedName(argument.expr)) {
      os << quoted->name;
      continue;
    }
    const ASTNode *expr = argument.expr;
    ExprKind kind = expr->getKind();
    // Unary `+` and `~` are printing marks here, not arithmetic: they are peeled off before
    // evaluation, so the operator is never applied. For an index attribute 4, the bare operand
    // prints `4 : index`, `+` prints `4`, and `~` prints `:index 4`.
    bool elideType = kind == ExprKind::Pos, typed = kind == ExprKind::Invert;
    if (elideType || typed)
      expr = llvm::cast<UnaryOpExpr>(expr)->operand;
    mlir::TypedAttr value =
        emitter.emitExprAsComptimeValue(expr, ExprContextKind::InMLIRMagic);
    if (!value)
      return {};
    mlir::Type type = value.getType();
    // This test comes first so that `~` wins over the type-specific branches below: even a value
    // that denotes a type is then printed as an attribute behind its own type.
    if (typed) {
      os << ':' << type << ' ';
      value.print(os, /*elideType=*/true);
    } else if (llvm::isa<LIT::TraitType>(stripParamSugar(type))) {
      // A type known only through a trait is written with that trait in front, unless `+` asked to
      // leave it out. The value is turned back into a type so that the type is printed rather than
      // its attribute form.
      if (!elideType)
        os << ':' << type << ' ';
      os << attrToType(value);
    } else if (isTypeDenotingType(type)) {
      // Nothing is written in front of an ordinary type, so `+` makes no difference in this
      // branch.
      os << attrToType(value);
    } else if (mlir::TypedAttr origin = getOriginOfOriginStruct(type)) {
      // An `Origin` value is not known before run time, but its type
      // carries the origin it stands for, which is what MLIR text means.
      origin.print(os, elideType);
    } else {
      value.print(os, elideType);
    }
  }
  // Callers recognise failure by empty text alone. An argument list that prints nothing must
  // therefore be reported here, or they would give up without any diagnostic.
  if (text.empty())
    session.emitError(node->getLoc(), "mlir magic expanded to an empty string");
  return text;
}

/// The text of a subscript whose values are not known yet, to be assembled
/// once they are; null after a report.
static mlir::TypedAttr buildDeferredMLIRText(const SubscriptExpr *node,
                                             ExprEmitter &emitter) {
  ParserSession &session = emitter.getSession();
  mlir::MLIRContext *context = session.getContext();
  // Each argument becomes one piece, in source order: quoted names as plain strings, all others as
  // values still to be printed. Callers have already run assembleMLIRMagicText on the same node,
  // so the arguments are evaluated a second time here.
  llvm::SmallVector<mlir::TypedAttr> pieces;
  for (const CallArgument &argument : node->arguments) {
    if (!checkPositionalMagicOperand(node, argument, session))
      return {};
    if (const DeclRefExpr *quoted = asQuotedName(argument.expr)) {
      pieces.push_back(mlir::StringAttr::get(context, quoted->name));
      continue;
    }
    const ASTNode *expr = argument.expr;
    bool elideType = expr->getKind() == ExprKind::Pos;
    if (elideType)
      expr = llvm::cast<UnaryOpExpr>(expr)->operand;
    mlir::TypedAttr value =
        emitter.emitExprAsComptimeValue(expr, ExprContextKind::InMLIRMagic);
    if (!value)
      return {};
    // The unit attribute works as a flag that remembers a leading `+`: present means the type is
    // left out when the value is printed, null means it is kept.
    pieces.push_back(llvm::cast<mlir::TypedAttr>(mlir::Attribute(
        ToStringDeferredAttr::get(context, value,
                                  elideType ? mlir::UnitAttr::get(context)
                                            : mlir::UnitAttr()))));
  }
  if (pieces.empty())
    session.emitError(node->getLoc(), "mlir magic expanded to an empty string");
  return llvm::cast<mlir::TypedAttr>(
      mlir::Attribute(AttrCtorDeferredAttr::get(context, pieces)));
}

/// `__mlir_type[...]`, `__mlir_deferred_type[...]`, `__mlir_attr[...]` and
/// `__mlir_deferred_attr[...]`.
static UValue emitMagicSubscript(const SubscriptExpr *node, mlir::Type magic,
                                 LValue &dest, ExprEmitter &emitter) {
  ParserSession &session = emitter.getSession();
  llvm::SMLoc loc = node->getLoc();
  // A null attribute comes out as an empty value and leaves dest untouched, which lets the
  // branches below pass on a parse result in one step.
  auto deliver = [&](mlir::TypedAttr value) {
    return value ? emitter.emitIntoDest(UValue::param(value), node, dest)
                 : UValue();
  };
  if (llvm::isa<LIT::MagicMLIRTypeType>(magic)) {
    std::string text = assembleMLIRMagicText(node, emitter);
    if (text.empty())
      return {};
    return deliver(getTypeValueAttr(parseMLIRType(text, node, session)));
  }
  // There are three outcomes. Text that the check objects to goes to the ordinary reporting
  // parser, text that already parses becomes the concrete type with a warning, and only what is
  // left is stored as pieces in a deferred type.
  if (llvm::isa<LIT::MagicMLIRDeferredTypeType>(magic)) {
    std::string text = assembleMLIRMagicText(node, emitter);
    if (text.empty())
      return {};
    // Text that MLIR's parser cannot be given is an error now, as it would
    // be later.
    if (checkMLIRTextForParser(text))
      return deliver(getTypeValueAttr(parseMLIRType(text, node, session)));
    // Declared outside the block so that the handler is gone before the result is examined. While
    // it lives, it marks every MLIR diagnostic of this context on this thread as handled, which
    // would also hide errors raised while the deferred text is built.
    mlir::Type parsed;
    {
      // A text that does not parse now is kept for later.
      mlir::ScopedDiagnosticHandler silent(
          session.getContext(),
          [](mlir::Diagnostic &) { return mlir::success(); });
      parsed = mlir::parseType(text, session.getContext());
    }
    if (parsed) {
      session.emitWarning(
          loc, "trivially constructable type. Use `__mlir_type` instead.");
      return deliver(getTypeValueAttr(parsed));
    }
    mlir::TypedAttr deferred = buildDeferredMLIRText(node, emitter);
    if (!deferred)
      return {};
    return deliver(getTypeValueAttr(
        MLIRDeferredType::get(session.getContext(), deferred)));
  }
  // Both attribute forms arrive here and differ only in how they take a parse failure: the plain
  // form reports it, the deferred form falls back to pieces.
  std::string text = assembleMLIRMagicText(node, emitter);
  if (text.empty())
    return {};
  // A deferred text that MLIR's parser cannot be given is reported now.
  bool deferred = llvm::isa<LIT::MagicMLIRDeferredAttrType>(magic) &&
                  !checkMLIRTextForParser(text);
  // Reporting is turned off only for deferred text that passed the check, because there a failed
  // parse is the expected sign that values are still missing.
  mlir::TypedAttr value =
      parseMLIRAttribute(text, loc, session, /*report=*/!deferred);
  // A deferred attribute that parses right away keeps the parsed value and only earns a warning.
  // Otherwise the null value is replaced by the deferred pieces, or stays null if building them
  // fails.
  if (deferred) {
    if (value)
      warnDeferredMLIRAttr(loc, session);
    else
      value = buildDeferredMLIRText(node, emitter);
  }
  return deliver(value);
}

//===----------------------------------------------------------------------===//
// Attributes of inline operations
//===----------------------------------------------------------------------===//

/// `__mlir_op.name[key = value, ...]`: the operation with its attributes.
static UValue emitOperationAttributes(const SubscriptExpr *node,
                                      LIT::UnboundMLIROperationAttr request,
                                      LValue &dest, ExprEmitter &emitter) {
  ParserSession &session = emitter.getSession();
  mlir::MLIRContext *context = session.getContext();
  // Attributes are given in one pair of brackets: in `op[a = 1][b = 2]` the second pair finds a
  // non-empty dictionary and is refused. A first pair that added nothing does not trip this test.
  if (!request.getAttrs().empty()) {
    session.emitError(node->getLoc(), "operation already has attributes")
        << LocRange(node->base->getStartLoc(), node->rSquareLoc);
    return {};
  }
  llvm::SmallVector<mlir::NamedAttribute> attrs;
  for (const CallArgument &argument : node->arguments) {
    // The keyword becomes the attribute's name further down, so an argument without one has
    // nothing to be stored under.
    if (argument.passKind != PassKind::Keyword) {
      ParserDiagnostic diagnostic = session.emitError(
          node->getLoc(), "attribute spec requires a keyword parameter");
      // `name: value` was probably meant as `name = value`.
      const auto *slice = llvm::dyn_cast<SliceLiteralExpr>(argument.expr);
      // The hint needs a plain name before the colon, something after it and no second colon.
      // `value: 3` qualifies, while `value:` and `value: 3: 2` do not. The lower bound is missing
      // in `:3`, hence the cast that accepts null.
      const auto *name =
          slice ? llvm::dyn_cast_or_null<DeclRefExpr>(slice->lower) : nullptr;
      if (name && slice->upper && !slice->secondColon.isValid()) {
        diagnostic << "; did you mean '" << name->name << "=...'?";
        diagnostic.addFixIt(
            FixIt::createTokenSubstitution(slice->firstColon, "="));
      }
      diagnostic << argument.expr->getSourceRange();
      return {};
    }
    const ASTNode *expr = argument.expr;
    // Held as a plain mlir::Attribute because an operation's attribute need not have a type, while
    // emitExprAsComptimeValue can only hand back a TypedAttr.
    mlir::Attribute value;
    // Spotting `__mlir_attr` by name lets both of its forms, `.text` and `[...]`, be parsed
    // straight into an attribute here. Any other expression, `__mlir_deferred_attr[...]` included,
    // is evaluated as a compile-time value.
    auto isMagicAttrName = [](const ASTNode *base) {
      const auto *name = llvm::dyn_cast<DeclRefExpr>(base);
      return name && name->name == "__mlir_attr";
    };
    if (const auto *member = llvm::dyn_cast<AttributeRefExpr>(expr);
        member && isMagicAttrName(member->base)) {
      value = parseMLIRAttributeOrReport(member->name, member->getLoc(),
                                         session);
    } else if (const auto *subscript = llvm::dyn_cast<SubscriptExpr>(expr);
               subscript && isMagicAttrName(subscript->base)) {
      std::string text = assembleMLIRMagicText(subscript, emitter);
      if (!text.empty())
        value = parseMLIRAttributeOrReport(text, subscript->getLoc(), session);
    } else {
      value = emitter.emitExprAsComptimeValue(expr,
                                              ExprContextKind::InMLIRMagic);
    }
    if (!value)
      return {};
    // Aliases and other sugar are removed so that the operation carries the underlying attribute.
    // Attributes without a type are stored as parsed.
    if (auto typed = llvm::dyn_cast<mlir::TypedAttr>(value))
      value = stripSugarAttr(typed, /*aliasesOnly=*/false);
    attrs.emplace_back(argument.name, value);
  }
  // A new attribute is built with the same operation name, since MLIR attributes are immutable.
  // DictionaryAttr sorts its entries by name, so the order written in the brackets does not
  // matter.
  auto bound = LIT::UnboundMLIROperationAttr::get(
      context, request.getName(), mlir::DictionaryAttr::get(context, attrs));
  return emitter.emitIntoDest(UValue::param(bound), node, dest);
}

//===----------------------------------------------------------------------===//
// Parameter lists
//===----------------------------------------------------------------------===//

bool V::ZADO::bindParameterList(llvm::ArrayRef<CallArgument> arguments,
                                ExprEmitter &emitter, CallOperands &target,
                                uint32_t &mode) {
  ParserSession &session = emitter.getSession();
  // Operands are appended to target as the loop runs, so a false return can leave it partly filled
  // and the caller must drop it. mode is changed only by `...`, so the caller has to set its
  // starting value.
  bool sawEllipsis = false;
  for (const CallArgument &argument : arguments) {
    // Each argument gets an emitter without a builder, so evaluating it has nowhere to insert
    // run-time operations.
    ExprEmitter checking = ExprEmitter::withoutBuilder(
        emitter.getOwner(), ExprContextKind::InTypeParameter,
        emitter.getScope());
    const ASTNode *expr = argument.expr;
    UValue value;
    if (expr->getKind() == ExprKind::Unpack) {
      const ASTNode *operand = llvm::cast<UnaryOpExpr>(expr)->operand;
      if (operand->getKind() == ExprKind::DiscardLiteral) {
        session.emitError(argument.loc, "'*_' not supported on parameter "
                                        "list, using '...' instead")
            << expr->getSourceRange();
        return false;
      }
      mlir::TypedAttr packed = checking.emitExprAsComptimeValue(
          operand, ExprContextKind::InTypeParameter);
      if (!packed)
        return false;
      // `*xs` stays a single operand that wraps the whole pack; it is not expanded into its
      // elements here.
      value = UValue::param(LIT::UnpackedAttr::get(
          session.getContext(), packed, /*isKeyword=*/false,
          packed.getType()));
    } else if (expr->getKind() == ExprKind::DiscardLiteral) {
      if (argument.passKind == PassKind::StarStar) {
        session.emitError(argument.loc, "'**_' not supported on parameter "
                                        "list, using '...' instead")
            << expr->getSourceRange();
        return false;
      }
      // `_` leaves one parameter open. Its type is unresolved because the parameter it will match
      // is not known yet, and with a keyword, as in `n=_`, it is passed under that name.
      value = UValue::param(UnboundAttr::get(
          session.getContext(), LIT::UnresolvedType::get(session.getContext())));
    } else {
      value = checking.emitExpr(expr, ExprContextKind::InTypeParameter);
      if (!value)
        return false;
    }
    // This runs before the `...` test below, so it catches a second `...` as well. `[A, ..., n=3]`
    // is accepted, while `[A, ..., 3]` and `[..., ...]` are errors.
    if (sawEllipsis && !argument.name) {
      session.emitError(argument.loc,
                        "parameter after `...` must be passed by keyword")
          << expr->getSourceRange();
      return false;
    }
    if (value.is(UValue::Param) &&
        llvm::isa<LIT::EllipsisAttr>(value.getAttr())) {
      // The ellipsis never becomes an operand; it is recorded only in the mode. A starting mode of
      // 0 turns into 2, while a caller's 3 stays 3.
      if (mode < 3)
        mode = 2;
      sawEllipsis = true;
      continue;
    }
    // The pass kind is derived from the presence of a name, so only Keyword and Positional reach
    // the operand list from here.
    target.addOperand(argument.name, value, expr,
                      argument.name ? PassKind::Keyword
                                    : PassKind::Positional);
  }
  return true;
}

/// \p value (a generator or a struct type) with the parameters the
/// subscript's arguments give it inferred and bound; empty after a report.
static UValue bindParametersOnValue(const SubscriptExpr *node,
                                    const UValue &value,
                                    ExprEmitter &emitter) {
  ParserSession &session = emitter.getSession();
  // site carries both the operands and the bind mode. bindParameterList has to fill it before
  // ParamInf is constructed from it, in the generator path and the struct path alike.
  CallSiteInfo site(emitter.getOwner(), node);
  // A declaration's header proves the constraints of its bindings once its
  // own constraints are known.
  DeclResolver::BindingList *bindingSink =
      session.getDeclResolver().getBindingSink(emitter.getOwner());
  // A generator brings its parameter list in its own type, so inference runs without a declaration
  // and no listener is notified. The struct path below needs the declaration for both.
  if (auto generator = llvm::dyn_cast<GeneratorType>(
          stripParamSugar(value.getTypeInfo()))) {
    if (!bindParameterList(node->arguments, emitter, site.operands,
                           site.bindMode))
      return {};
    ParamInf state(site, generator.getInputParams(), generator.getPogList(),
                   /*allowConversions=*/true, /*decl=*/nullptr,
                   /*quiet=*/false, bindingSink);
    InferredParams inferred = state.inferForStruct();
    if (!inferred.values)
      return {};
    mlir::TypedAttr bound = BindParamsAttr::getDefault(
        value.getAttr(), inferred.values.getValue(), inferred.evaluator);
    return bound ? UValue::param(bound) : UValue();
  }

  auto structType =
      llvm::dyn_cast_or_null<LIT::StructType>(stripParamSugar(value.getAsType()));
  DeclNode *decl = structType ? lookupDeclOfType(structType, session) : nullptr;
  if (!decl)
    return {};
  // The listener is told before the arguments are checked, so it also hears about brackets that
  // later fail to bind.
  notifyParameterBinding(session, {decl}, node->rSquareLoc, node->arguments);
  if (!bindParameterList(node->arguments, emitter, site.operands,
                         site.bindMode))
    return {};
  LIT::TypeSignatureType signature = structType.getSignature();
  ParamInf state(site, signature.getParamTypes(), signature.getParamListAttrs(),
                 /*allowConversions=*/true, decl, /*quiet=*/false, bindingSink);
  InferredParams inferred = state.inferForStruct();
  if (!inferred.values)
    return {};
  mlir::Type bound = structType.bindUnboundParams(inferred.values.getValue());
  return bound ? makeTypeValue(bound) : UValue();
}

//===----------------------------------------------------------------------===//
// Nodes
//===----------------------------------------------------------------------===//

static bool hasMemberNamed(ExprEmitter &emitter, mlir::Type type,
                           const ASTNode *node, llvm::StringRef name) {
  // A lookup without a result and one with an empty list both count as having no such member.
  std::optional<llvm::SmallVector<DeclNode *, 4>> found =
      lookupMemberCandidates(emitter, type, name, node);
  return found && !found->empty();
}

/// The `__call__` members of what \p base's type calls, bound to \p base as
/// their receiver, when the brackets can only mean parameters of that call:
/// the type neither indexes nor has attributes of its own, and is no struct
/// type whose own parameters the brackets would bind. Null otherwise.
static llvm::IntrusiveRefCntPtr<OverloadSetRecord>
getCallMembersToBind(const SubscriptExpr *node, const UValue &base,
                     ExprEmitter &emitter) {
  mlir::Type type = base.getTypeOrCandidateType();
  if (!type)
    return nullptr;
  // A struct type with parameters of its own, or one whose signature is not available, keeps its
  // brackets. Only a struct type known to take no parameters goes on to the `__call__` lookup.
  if (isStructMetaType(type))
    if (auto signature = llvm::dyn_cast_or_null<LIT::TypeSignatureType>(
            getStructSignatureOfType(type));
        !signature || !signature.getParamTypes().empty())
      return nullptr;
  // One of these members is enough to rule out `__call__`: a type with both `__getitem__` and
  // `__call__` is indexed by its brackets.
  for (llvm::StringRef name : {"__getitem__", "__setitem__", "__getattr__"})
    if (hasMemberNamed(emitter, type, node, name))
      return nullptr;
  std::optional<llvm::SmallVector<DeclNode *, 4>> calls =
      lookupMemberCandidates(emitter, type, "__call__", node);
  if (!calls || calls->empty())
    return nullptr;
  auto set = llvm::makeIntrusiveRefCnt<OverloadSetRecord>(
      mlir::StringAttr::get(emitter.getSession().getContext(), "__call__"),
      *calls, emitter.getOwner(), node);
  // The receiver travels with the set, so binding parameters in the brackets does not lose the
  // object the member belongs to.
  set->self = base;
  set->selfNode = node->base;
  set->mode = 3;
  set->callKind = CallKind::MethodCall;
  return set;
}

UValue V::ZADO::emitSubscript(const SubscriptExpr *node, LValue &dest,
                              ExprEmitter &emitter) {
  ParserSession &session = emitter.getSession();
  UValue base = emitter.emitExpr(node->base, ExprContextKind::InSubscriptBase);
  if (!base)
    return {};
  OverloadSetRecord *set = base.getOverloadSet();
  // A callable value (a closure-bound type parameter, a callable struct's
  // instance) takes the brackets as the parameters of its `__call__`.
  llvm::IntrusiveRefCntPtr<OverloadSetRecord> callMembers =
      getCallMembersToBind(node, base, emitter);
  // If the base was an overload set already, the `__call__` members take its place from here on.
  if (callMembers)
    set = callMembers.get();
  if (set) {
    notifyParameterBinding(session, set->candidates, node->rSquareLoc,
                           node->arguments);
    // The set is shared with the value it came from; bind on a copy.
    auto bound = llvm::makeIntrusiveRefCnt<OverloadSetRecord>(*set);
    // The copy starts from 0, so its mode reflects these brackets alone: 2 if they contain `...`,
    // otherwise 0.
    bound->bindingMode = 0;
    if (!bindParameterList(node->arguments, emitter, bound->paramBindings,
                           bound->bindingMode))
      return {};
    return emitter.emitIntoDest(UValue::overloadSet(std::move(bound)), node,
                                dest);
  }
  // Overload sets have returned by now, so the remaining paths can rely on one resolved value with
  // a type.
  UValue resolved = emitter.resolveToType(base, node->base,
                                          ExprContextKind::InSubscriptBase);
  if (!resolved)
    return {};
  if (resolved.is(UValue::Param)) {
    // Stripping sugar lets an alias of an operation name be recognised too. The other paths still
    // receive the value with its sugar.
    mlir::TypedAttr attr =
        stripSugarAttr(resolved.getAttr(), /*aliasesOnly=*/false);
    if (auto request = llvm::dyn_cast<LIT::UnboundMLIROperationAttr>(attr))
      return emitOperationAttributes(node, request, dest, emitter);
    mlir::Type type = stripParamSugar(resolved.getTypeInfo());
    // For a struct the value must itself be a type: `List[Int]` binds a parameter, while
    // `items[0]` on an instance falls through to element access.
    if (llvm::isa<GeneratorType>(type) ||
        (resolved.getAsType() && isStructMetaType(type))) {
      UValue bound = bindParametersOnValue(node, resolved, emitter);
      return bound ? emitter.emitIntoDest(bound, node, dest) : UValue();
    }
  }
  // The value need not be a type, in which case there is nothing to strip and the null-tolerant
  // test below sends it to element access.
  mlir::Type magic = stripParamSugar(resolved.getAsType());
  if (llvm::isa_and_nonnull<LIT::MagicMLIRTypeType,
                            LIT::MagicMLIRDeferredTypeType,
                            LIT::MagicMLIRAttrType,
                            LIT::MagicMLIRDeferredAttrType>(magic))
    return emitMagicSubscript(node, magic, dest, emitter);
  return emitSubscriptAccess(node, resolved, node->arguments, dest, emitter);
}

UValue V::ZADO::emitSliceLiteral(const SliceLiteralExpr *node, LValue &dest,
                                 ExprEmitter &emitter) {
  constexpr ExprContextKind context = ExprContextKind::InSliceIndex;
  // There are always three operands, in the order lower, upper, stride, with None for a part left
  // out. `a:b` gives a, b, None and `::2` gives None, None, 2.
  CallOperands operands(CallKind::TypeCall, node, LValue(context));
  for (const ASTNode *index : {node->lower, node->upper, node->stride}) {
    UValue value =
        index ? emitter.emitExpr(index, context)
              : UValue::param(llvm::cast<mlir::TypedAttr>(
                    emitter.getSession().getNoneAttr()));
    if (!value)
      return {};
    // A part left out has no node of its own, so the slice itself stands in as the operand's
    // source.
    operands.addOperand({}, value, index ? index : node,
                        PassKind::Positional);
  }
  return emitter.emitIntoDest(
      makeInitializerValue(InitializerKind::SliceLiteral, std::move(operands)),
      node, dest);
}

UValue V::ZADO::emitListInitializer(const ASTNode *node,
                                    llvm::ArrayRef<ASTNode *> elements,
                                    ExprEmitter &emitter) {
  constexpr ExprContextKind context = ExprContextKind::InCollectionLiteral;
  // Elements are emitted in source order without an expected type, and the first failure ends the
  // list. An empty list gives an initializer with no operands. Unlike a slice, the result is
  // returned without being delivered, because there is no destination here.
  CallOperands operands(CallKind::TypeCall, node, LValue(context));
  for (const ASTNode *element : elements) {
    UValue value = emitter.emitExpr(element, context);
    if (!value)
      return {};
    operands.addOperand({}, value, element, PassKind::Positional);
  }
  return makeInitializerValue(InitializerKind::ListLiteral,
                              std::move(operands));
}
