//===- SpecialMethodAccess.cpp - Subscripts and undeclared members --------===//
//
// `x[i]` and an attribute the type does not declare are served by special
// methods of the base's type: the compile-time `__getitem_param__` /
// `__getattr_param__`, which take the indices as parameters, or the run-time
// getter and setter pair, which take them as arguments.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/calls/CallOperands.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/ExprNodes.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/overloads/OverloadResolution.h"
#include "ZADO/frontend/session/ParserSession.h"

using namespace V;
using namespace V::ZADO;

namespace {
// One row of method names for a kind of access. The code below is shared by subscripts and
// attributes and differs mainly in which row it picks.
struct SpecialMethodNames {
  llvm::StringRef comptime, getter, setter;
};
} // namespace

/// The printed type of a base in "no such method" messages: the instance
/// type of a type value.
static mlir::Type getReportedType(mlir::Type type) {
  // Sugar is stripped only to recognise a metatype. A type that is not one is returned as it came,
  // so the message keeps the spelling the user knows.
  mlir::Type stripped = stripSugarFromParamType(type, /*aliasesOnly=*/false);
  if (auto meta = llvm::dyn_cast<LIT::MetaType>(stripped))
    return meta.getType();
  return type;
}

/// The text of the string literal \p node holds, looking through
/// parentheses.
static std::string getStringArgument(const ASTNode *node) {
  // An expression that is not a string literal yields an empty string, which the caller prints as
  // an empty attribute name.
  if (const auto *literal =
          llvm::dyn_cast<StringLiteralExpr>(stripParens(node)))
    return getStringLiteralValue(literal);
  return {};
}

/// The compile-time form: `base.__getitem_param__[args]`, called unless the
/// member is a compile-time value itself.
static UValue emitComptimeAccess(const ASTNode *node, const UValue &base,
                                 llvm::StringRef method, DeclNode *found,
                                 llvm::ArrayRef<CallArgument> arguments,
                                 LValue &dest, ExprEmitter &emitter) {
  ParserSession &session = emitter.getSession();
  llvm::SMLoc loc = node->getLoc();
  LocRange range = node->getSourceRange();
  // The base has already been emitted, so its value is wrapped in a synthetic node. Building the
  // member access on the original base expression would emit it, and its side effects, a second
  // time.
  auto *self = session.create<SyntheticExpr>(base, range);
  auto *member =
      session.create<AttributeRefExpr>(method, /*isQuoted=*/false, self, loc);
  // The node gets the session's copy of the argument list instead of a view into the caller's
  // storage.
  ASTNode *access = session.create<SubscriptExpr>(
      member, loc, session.copyArray(arguments), range.getEnd());
  // With index 3, an alias member is complete as `base.__getitem_param__[3]`, while any other
  // member becomes `base.__getitem_param__[3]()`. A declaration without an operation takes the
  // call form too.
  if (!llvm::isa_and_nonnull<LIT::AliasDeclOp>(found->getOp()))
    access = session.create<CallExpr>(access, loc, llvm::ArrayRef<CallArgument>(),
                                      range.getEnd());
  return emitter.emitExprIntoDest(access, dest);
}

// Tries the compile-time method first, then the run-time pair. The run-time path either calls the
// getter at once or returns a place that holds the operands until it is read or written. An empty
// result means the access failed.
UValue V::ZADO::emitSubscriptAccess(const ASTNode *node, const UValue &base,
                                    llvm::ArrayRef<CallArgument> arguments,
                                    LValue &dest, ExprEmitter &emitter) {
  ParserSession &session = emitter.getSession();
  llvm::SMLoc loc = node->getLoc();
  bool isSubscript = node->getKind() == ExprKind::Subscript;
  SpecialMethodNames names =
      isSubscript ? SpecialMethodNames{"__getitem_param__", "__getitem__",
                                       "__setitem__"}
                  : SpecialMethodNames{"__getattr_param__", "__getattr__",
                                       "__setattr__"};
  mlir::Type type = base.getTypeInfo();
  if (isSubscript && base.getAsType()) {
    session.emitError(loc, "types are not subscriptable")
        << node->getSourceRange();
    return {};
  }

  // Outer scopes are excluded so that a function of the same name around the type is not mistaken
  // for its member. A type without a declaration goes straight to the run-time methods.
  if (DeclNode *typeDecl = lookupDeclOfType(type, session)) {
    LookupResult lookup = session.lookupNameInScope(
        names.comptime, loc, typeDecl, /*walkOuterScopes=*/false,
        /*resolveAllFound=*/true);
    if (lookup.found() && !lookup.decls.empty()) {
      // A type that offers both forms takes the compile-time one when every
      // index is a compile-time value, which a trial emission tells.
      bool comptime = true;
      if (session.typeHasMember(type, "__getitem__", loc)) {
        // Counts the callbacks, which tells an index that failed from one that is merely a
        // run-time value. For `x[1, n]` with a run-time `n`, the count is 2 and `comptime` ends
        // false, so the getter path is taken. An empty index list leaves `comptime` true.
        size_t reported = 0;
        for (const CallArgument &argument : arguments)
          emitter.emitInScratchBlock(
              argument.expr, ExprContextKind::InOriginSpecifier,
              [&](UValue &value, ExprEmitter &) {
                ++reported;
                comptime = comptime && value.is(UValue::Param);
              });
        // An index that did not emit has been reported.
        if (reported < arguments.size())
          return {};
      }
      if (comptime)
        return emitComptimeAccess(node, base, names.comptime,
                                  lookup.decls.front(), arguments, dest,
                                  emitter);
    }
  }

  // A null result ends the access, whereas an empty list means that the type has no such method.
  // The checks below depend on that difference.
  auto getters = lookupMemberCandidates(emitter, type, names.getter, node);
  if (!getters)
    return {};
  auto setters = lookupMemberCandidates(emitter, type, names.setter, node);
  if (!setters)
    return {};
  const ASTNode *baseNode = nullptr;
  if (const auto *subscript = llvm::dyn_cast<SubscriptExpr>(node))
    baseNode = subscript->base;
  else if (const auto *attribute = llvm::dyn_cast<AttributeRefExpr>(node))
    baseNode = attribute->base;
  LocRange baseRange =
      (baseNode ? baseNode : node)->getSourceRange();
  if (getters->empty() && setters->empty()) {
    ParserDiagnostic diagnostic = session.emitError(loc, "");
    diagnostic.appendType(getReportedType(type));
    if (isSubscript)
      diagnostic << " is not subscriptable, it does not implement the "
                    "`__getitem__`/`__setitem__` methods";
    else
      diagnostic << " value has no attribute '"
                 << (arguments.empty() ? std::string()
                                       : getStringArgument(arguments[0].expr))
                 << "'";
    diagnostic << baseRange;
    return {};
  }
  // A setter alone is not enough, even for a store, because the type of the place is taken from
  // the getter.
  if (getters->empty()) {
    ParserDiagnostic diagnostic = session.emitError(loc, "");
    diagnostic.appendType(type) << " has '" << names.setter << "' but no '"
                                << names.getter << "' method"
                                << node->getSourceRange();
    diagnostic.attachNote(loc) << "used in an expression here"
                               << node->getSourceRange();
    return {};
  }

  // The operands start with a fresh destination that has only the context of `dest`. The real one
  // is moved in only when the getter is called at once, since the place path still needs `dest` at
  // the end.
  CallOperands operands(CallKind::MethodCall, node, LValue(dest.getContext()));
  operands.insertSelfOperand(base, baseNode ? baseNode : node);
  // The indices are emitted once here, in source order, and the same values serve whichever method
  // runs later.
  for (const CallArgument &argument : arguments) {
    UValue value =
        emitter.emitExpr(argument.expr, ExprContextKind::InSubscript);
    if (!value)
      return {};
    operands.addOperand(argument.name, value, argument.expr,
                        argument.passKind);
  }
  // The getter is called immediately when there is no setter to write through, no builder to emit
  // run-time code, or a destination already waiting for the value.
  if (setters->empty() || !emitter.hasIRBuilder() || !dest.is(LValue::NoDest)) {
    operands.dest = std::move(dest);
    auto set = llvm::makeIntrusiveRefCnt<OverloadSetRecord>(
        mlir::StringAttr::get(session.getContext(), names.getter), *getters,
        emitter.getOwner(), node);
    set->callKind = CallKind::MethodCall;
    return emitOverloadedCall(*set, operands, emitter);
  }

  // A place read through the getter and written through the setter: which
  // one runs is known only once the place is used, so neither is called
  // here. The getter is chosen now, for the place's type.
  auto getter = llvm::dyn_cast_or_null<mlir::TypedAttr>(resolveMemberCall(
      type, names.getter, operands, {}, /*emitDiagnostics=*/true, emitter));
  if (!getter)
    return {};
  mlir::Type valueType = getCalleeResultType(getter);
  // A getter that returns a reference gives a place of the referenced type: a reference to `Int`
  // makes an `Int` place.
  if (auto ref = llvm::dyn_cast_or_null<LIT::RefType>(valueType))
    valueType = stripSugarFromParamType(ref.getElementType(),
                                        /*aliasesOnly=*/false);
  // The setter is not resolved here. Its signature is read only to find the name of the parameter
  // that receives the new value.
  DeclNode *setter = setters->front();
  auto setterFn = llvm::dyn_cast_or_null<LIT::FnOp>(setter->getOp());
  if (!setterFn)
    return {};
  FuncType setterType = setterFn.getFuncTypeGenerator().getFuncType();
  llvm::ArrayRef<uint32_t> conventions = setterType.getArgConventions();
  size_t inputs = setterType.getInputs().size();
  // Trailing result and error slots are not parameters the user wrote. For inputs self, index,
  // value, byref_result, byref_error the count drops from 5 to 3, so the value is at index 2. The
  // comparison with the size of `conventions` keeps the lookup in bounds.
  while (inputs > 1 && inputs <= conventions.size() &&
         (conventions[inputs - 1] == uint32_t(ArgConvention::byref_result) ||
          conventions[inputs - 1] == uint32_t(ArgConvention::byref_error)))
    --inputs;
  // A count of 1 leaves only self, with nothing to receive the assigned value.
  if (inputs <= 1) {
    ParserDiagnostic diagnostic = session.emitError(
        setter->getLoc(),
        names.setter + " must take at least one argument for the value to set");
    diagnostic << node->getSourceRange();
    diagnostic.attachNote(loc) << "used in an expression here"
                               << node->getSourceRange();
    return {};
  }
  mlir::StringAttr valueKeyword = setterType.getArgName(inputs - 1);
  // If the setter's last parameter is named `value`, then `x[value=1]` would bind it twice on a
  // write. Positional operands have no keyword and pass. This must run before the operands are
  // moved into the place.
  for (const CallOperand &operand : operands.operands)
    if (operand.keyword && operand.keyword == valueKeyword) {
      session.emitError(loc, "keyword argument '" + valueKeyword.getValue() +
                                 "' may not be specified in the index list, "
                                 "it is needed for the new value")
          << node->getSourceRange();
      return {};
    }
  return emitter.emitIntoDest(
      UValue::dynamicLValue(makeMemberLValue(getter, valueKeyword,
                                             std::move(operands), valueType)),
      node, dest);
}
