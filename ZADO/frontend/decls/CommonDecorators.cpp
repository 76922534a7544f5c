//===- CommonDecorators.cpp - Decorators every declaration shares ---------===//
//
// `@deprecated`, `@unavailable`, `@stable` and `@doc_hidden` mean the same
// on functions, structs, traits and comptime members: they are recorded on
// the declaration's operation, where uses read them. Each declaration kind
// then gets the decorators the pass leaves, for its own, and what nobody
// consumes is either reported or kept for the body.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/signatures/Signatures.h"

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/frontend/conformance/ConformanceLists.h"
#include "ZADO/frontend/decls/ApiStability.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/ExprNodes.h"
#include "ZADO/frontend/parse/AST.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/statements/StatementParser.h"

#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/FormatVariadic.h"

using namespace V;
using namespace V::ZADO;

/// The bare name a decorator is, or calls; empty otherwise.
static llvm::StringRef getDecoratorName(const ASTNode *expr, bool &isCall) {
  // The flag is set before any test, so callers can read it even when the name comes back empty.
  // One call layer is unwrapped: `@stable(since="1.0")` gives "stable" with isCall true, while a
  // dotted decorator or a call of a call gives an empty name, which matches none of the shared
  // decorators.
  isCall = false;
  if (const auto *call = llvm::dyn_cast<CallExpr>(expr)) {
    isCall = true;
    expr = call->callee;
  }
  if (const auto *ref = llvm::dyn_cast<DeclRefExpr>(expr))
    return ref->name;
  return {};
}

/// Where messages about a decorator as a whole point: its first token.
static llvm::SMLoc getDecoratorLoc(const ASTNode *expr) {
  return expr->getSourceRange().getBegin();
}

// The op is tested first because dyn_cast must not be given null. A node without an op and an op
// without the interface both give an interface that tests false, so callers need one check for the
// two cases.
static LIT::StabilityDecoratorInterface getStability(DeclNode *node) {
  return node->getOp()
             ? llvm::dyn_cast<LIT::StabilityDecoratorInterface>(node->getOp())
             : LIT::StabilityDecoratorInterface();
}

/// The name a declaration is shown with in a message.
static std::string getDisplayName(mlir::Operation *op) {
  if (auto symbol = op->getAttrOfType<mlir::StringAttr>("sym_name"))
    return symbol.getValue().str();
  if (auto fn = llvm::dyn_cast<LIT::FnOp>(op))
    return fn.getSourceName().value_or("<anonymous function>").str();
  // An alias name may carry a suffix after a backtick; the message shows the part before it, so
  // "N`2" is shown as "N". A name without a backtick is kept whole.
  if (auto alias = llvm::dyn_cast<LIT::AliasDeclOp>(op))
    return alias.getParamDecl().getName().getValue().split('`').first.str();
  return "<unhandled case>";
}

/// `@deprecated(...)` or `@unavailable(...)`; false when \p expr is neither
/// a bare \p name nor a call of it.
static bool applyReasonOrUseDecorator(const ASTNode *expr, DeclNode *node,
                                      llvm::StringRef name) {
  ParserSession &session = node->getSession();
  mlir::MLIRContext *context = session.getContext();
  bool isCall;
  // The name is compared before anything is reported or stored, so the caller can try one name
  // after the other on the same decorator. From here on every path returns true, errors included:
  // the decorator counts as consumed and is not reported a second time as unsupported.
  if (getDecoratorName(expr, isCall) != name)
    return false;
  if (!isCall) {
    // The fix-it turns a bare `@deprecated` into `@deprecated("insert deprecated message here")`,
    // which has the form accepted below.
    session.emitError(getDecoratorLoc(expr),
                      llvm::formatv("@{0} requires a reason message or a "
                                    "replacement symbol (with 'use')",
                                    name))
        .addFixIt(FixIt::createPostTokenInsertion(
            expr->getLoc(),
            llvm::formatv("(\"insert {0} message here\")", name).str(),
            session));
    return true;
  }
  // This test also guarantees a non-null op for the isa check and the display name below, since a
  // node without an op has no interface.
  LIT::StabilityDecoratorInterface stability = getStability(node);
  if (!stability) {
    session.emitError(getDecoratorLoc(expr), "@" + name +
                                          " decorator is not supported on "
                                          "this declaration");
    return true;
  }
  if (name == "unavailable" && !llvm::isa<LIT::FnOp>(node->getOp())) {
    session.emitError(getDecoratorLoc(expr),
                      "@unavailable can only be applied to functions and "
                      "methods");
    return true;
  }
  const auto *call = llvm::cast<CallExpr>(expr);
  // The count is checked before front() is taken, as `@deprecated()` has an empty argument list.
  if (call->arguments.size() != 1) {
    session.emitError(getDecoratorLoc(expr),
                      llvm::formatv("@{0} accepts either a reason message or "
                                    "a replacement symbol (with 'use')",
                                    name));
    return true;
  }
  const CallArgument &argument = call->arguments.front();
  mlir::StringAttr message, replacement;
  // A positional argument is read as the reason, so `@deprecated("old")` and
  // `@deprecated(reason="old")` record the same thing. The replacement stays null on this path,
  // and uses then get the message without a fix-it.
  if (!argument.name || argument.name.getValue() == "reason") {
    std::optional<std::string> text = getStringLiteralText(argument.expr);
    if (!text) {
      session.emitError(argument.expr->getLoc(),
                        "'reason' argument must be a string literal");
      return true;
    }
    message = mlir::StringAttr::get(context, *text);
  } else if (argument.name.getValue() == "use") {
    const auto *ref = llvm::dyn_cast<DeclRefExpr>(argument.expr);
    if (!ref) {
      session.emitError(argument.expr->getLoc(),
                        "'use' must reference a symbol");
      return true;
    }
    // The replacement is looked up from the scope that holds the declaration. For a member of a
    // struct, trait or extension the outer scopes are not walked, so a function of the enclosing
    // module does not satisfy `use=` on a method. A node without a parent is searched from itself.
    DeclNode *parent = node->getParent();
    DeclContext parentContext =
        parent ? parent->getContext() : DeclContext::None;
    bool isMethod = parentContext == DeclContext::Struct ||
                    parentContext == DeclContext::Trait ||
                    parentContext == DeclContext::Extension;
    LookupResult found = session.lookupNameInScope(
        ref->name, argument.expr->getLoc(), parent ? parent : node,
        /*walkOuterScopes=*/!isMethod, /*resolveAllFound=*/true);
    // A failed lookup ends here without a further message; a lookup that ran but found nothing
    // gets the unknown value error below.
    if (found.kind == LookupResult::Failed)
      return true;
    if (!found.found() || found.decls.empty()) {
      session.emitError(argument.expr->getLoc(),
                        "cannot reference unknown value '" + ref->name + "'");
      return true;
    }
    // The sentence is built now and stored, because uses print the stored text as it is:
    // `@deprecated(use=bar)` on foo gives "'foo' is deprecated, use 'bar' instead". The bare name
    // is kept apart from it, as the text a fix-it puts over the old name.
    message = mlir::StringAttr::get(
        context, llvm::formatv("'{0}' is {1}, use '{2}' instead",
                               getDisplayName(node->getOp()), name,
                               ref->name)
                     .str());
    replacement = mlir::StringAttr::get(context, ref->name);
  } else {
    session.emitError(getDecoratorLoc(expr),
                      llvm::formatv("{0} must specify either a message or a "
                                    "symbol (with the 'use' argument)",
                                    name));
    return true;
  }
  // The else branch stands for "unavailable": those two names are the ones applyCommonDecorators
  // passes. A new name would need its own branch here.
  if (name == "deprecated")
    stability.setDeprecationInfoAttr(
        LIT::DeprecationInfoAttr::get(context, message, replacement));
  else
    stability.setUnavailableInfoAttr(
        LIT::UnavailableInfoAttr::get(context, message, replacement));
  return true;
}

/// Whether \p text names a version: ASCII letters, digits and dots.
static bool isValidVersionString(llvm::StringRef text) {
  // An empty text passes this test, so the caller checks for emptiness itself.
  return llvm::all_of(text, [](char c) {
    return llvm::isAlnum(c) || c == '.';
  });
}

// Marks the declaration stable. A null version means a bare `@stable`: the flag is set and no
// version is recorded.
static void applyStableDecorator(DeclNode *node, const ASTNode *expr,
                                 mlir::StringAttr version) {
  LIT::StabilityDecoratorInterface stability = getStability(node);
  if (!stability) {
    node->getSession().emitError(
        getDecoratorLoc(expr), "@stable decorator is not supported on this "
                        "declaration");
    return;
  }
  // A member of an unstable library struct or trait stays unstable.
  if (checkStableMemberContainer(node, getDecoratorLoc(expr),
                                 node->getSession()))
    return;
  // The flag is set after the container check, since use checks read it directly and would
  // otherwise treat the member of an unstable struct or trait as stable.
  stability.setHasStableDecorator(true);
  if (version)
    stability.setStableSinceVersionAttr(version);
}

/// The checks of `@stable(...)`; applies a valid version.
static void applyStableCall(DeclNode *node, const CallExpr *call) {
  ParserSession &session = node->getSession();
  if (call->arguments.size() != 1) {
    session.emitError(getDecoratorLoc(call), "@stable accepts only one argument, "
                                      "either 'since' or 'recursive'");
    return;
  }
  const CallArgument &argument = call->arguments.front();
  llvm::SMLoc at = argument.expr->getLoc();
  if (!argument.name) {
    session.emitError(at, "@stable requires a keyword argument ('since' or "
                          "'recursive'), not a positional argument");
    return;
  }
  // Both outcomes are errors, because this code handles declarations and the recursive form
  // belongs to imports. The two messages separate a well-formed argument in the wrong place from a
  // value other than a literal True.
  if (argument.name.getValue() == "recursive") {
    if (llvm::isa<BoolLiteralExpr>(argument.expr) &&
        llvm::cast<BoolLiteralExpr>(argument.expr)->value)
      session.emitError(getDecoratorLoc(call), "@stable(recursive=True) is only "
                                        "valid on import statements");
    else
      session.emitError(at, "'recursive' argument to @stable must be True");
    return;
  }
  if (argument.name.getValue() != "since") {
    session.emitError(at, "@stable only accepts keyword arguments 'since' "
                          "or 'recursive'");
    return;
  }
  std::optional<std::string> text = getStringLiteralText(argument.expr);
  if (!text) {
    session.emitError(at, "'since' argument must be a string literal");
    return;
  }
  // The emptiness test must come first, as front() needs a character. "2.0rc1" passes; "v1.0"
  // fails on its first character and "1.0-beta" on the hyphen.
  if (text->empty() || !llvm::isDigit(text->front()) ||
      !isValidVersionString(*text)) {
    session.emitError(at, "'since' argument must be a valid version string "
                          "(e.g. \"1.0\", \"1.2.3\", \"2.0rc1\")");
    return;
  }
  applyStableDecorator(node, call,
                       mlir::StringAttr::get(session.getContext(), *text));
}

// Offers each decorator to the shared handlers first, then to the hook, and collects what neither
// took. An empty result can mean that nothing was left or, with reportUnsupported, that the
// leftovers were reported.
llvm::SmallVector<Decorator, 6> V::ZADO::applyCommonDecorators(
    DeclNode *node, llvm::ArrayRef<Decorator> decorators,
    llvm::function_ref<bool(const Decorator &)> hook,
    bool reportUnsupported) {
  ParserSession &session = node->getSession();
  llvm::SmallVector<Decorator, 6> unconsumed;
  for (const Decorator &decorator : decorators) {
    const ASTNode *expr = decorator.expr;
    if (applyReasonOrUseDecorator(expr, node, "deprecated") ||
        applyReasonOrUseDecorator(expr, node, "unavailable"))
      continue;
    bool isCall;
    llvm::StringRef name = getDecoratorName(expr, isCall);
    if (name == "stable") {
      if (isCall)
        applyStableCall(node, llvm::cast<CallExpr>(expr));
      else
        applyStableDecorator(node, expr, {});
      continue;
    }
    // Aliases and struct fields are marked here. On other ops, or when written as a call,
    // `@doc_hidden` falls through to the hook and may end up among the leftovers.
    if (name == "doc_hidden" && !isCall && node->getOp()) {
      if (auto alias = llvm::dyn_cast<LIT::AliasDeclOp>(node->getOp())) {
        alias.setHasDocHiddenDecorator(true);
        continue;
      }
      if (auto field = llvm::dyn_cast<LIT::StructFieldOp>(node->getOp())) {
        field.setIsDocHidden(true);
        continue;
      }
    }
    // The hook may be null. It never sees a decorator consumed above, so it cannot override the
    // shared meaning of those names.
    if (hook && hook(decorator))
      continue;
    unconsumed.push_back(decorator);
  }

  // One error covers all leftovers, highlighted from the start of the first to the end of the
  // last, which relies on the list being in source order. Returning here skips the conflict checks
  // below.
  if (!unconsumed.empty() && reportUnsupported) {
    session.emitError(getDecoratorLoc(unconsumed.front().expr),
                      "decorator on this statement is unsupported; remove, "
                      "replace, or correct the decorator")
        << LocRange(unconsumed.front().expr->getSourceRange().getBegin(),
                    unconsumed.back().expr->getSourceRange().getEnd());
    return {};
  }
  // Conflicts are read from the op after the loop, so the order in which the decorators were
  // written does not matter. What counts is what was recorded: a `@stable` refused because of its
  // container sets no flag and conflicts with nothing. All three together give three errors, and
  // the recorded attributes stay in place.
  if (LIT::StabilityDecoratorInterface stability = getStability(node)) {
    llvm::SMLoc at = decorators.empty() ? node->getLoc()
                                        : getDecoratorLoc(decorators.front().expr);
    bool deprecated = bool(stability.getDeprecationInfoAttr());
    bool unavailable = bool(stability.getUnavailableInfoAttr());
    bool stable = stability.getHasStableDecorator();
    if (stable && deprecated)
      session.emitError(at, "@deprecated and @stable cannot be used together");
    if (unavailable && deprecated)
      session.emitError(at,
                        "@unavailable and @deprecated cannot be used together");
    if (unavailable && stable)
      session.emitError(at, "@unavailable and @stable cannot be used together");
  }
  return unconsumed;
}
