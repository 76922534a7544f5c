//===- SpecialMethodChecks.cpp - Rules of special methods -----------------===//
//
// Constructors, the destructor, conversions and operators are found by the
// compiler through their names, so their signatures must have the shape
// the language calls them with. A method that breaks its rules is reported
// and becomes an ordinary method, so that nothing later treats it as what
// it failed to be.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/signatures/Signatures.h"

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/parse/AST.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/types/TypeClassification.h"

using namespace V;
using namespace V::ZADO;

namespace {
// Checks a resolved signature against the rules of the special function kind recorded on it and
// stores that kind on the op when it still holds at the end. The run method goes through the
// checks in a fixed order, and a broken rule goes through fail, which resets the record in the
// signature. Later steps therefore read flags and kind from the signature again instead of
// trusting earlier copies. A wrong 'self' type is handled apart: it marks the declaration invalid
// without giving up the special role.
class SpecialMethodChecker {
public:
  // The op of the declaration must be a function, since the cast asserts it. The signature is held
  // by reference, so what the checks change in it is seen by the caller.
  SpecialMethodChecker(ResolvedSignature &signature, DeclNode *fn,
                       mlir::StringAttr name)
      : signature(signature), fn(fn), name(name), session(fn->getSession()),
        op(llvm::cast<LIT::FnOp>(fn->getOp())) {}

  void run();

private:
  /// Reports \p message at the function after giving up its special role.
  ParserDiagnostic fail(const llvm::Twine &message,
                        llvm::SMLoc at = llvm::SMLoc()) {
    signature.resetSpecial();
    fn->markInvalid();
    // The diagnostic is returned so that a caller can add to it; without a valid location it
    // points at the function.
    return session.emitError(at.isValid() ? at : fn->getLoc(), message);
  }
  std::string quotedName() const {
    return "'" + name.getValue().str() + "'";
  }
  void checkSelfArgumentType(mlir::Type actual, ParamSyntax &entry);
  void checkDeinitArgument(llvm::StringRef word);
  void checkOperandCount(unsigned count);

  ResolvedSignature &signature;
  DeclNode *fn;
  mlir::StringAttr name;
  ParserSession &session;
  LIT::FnOp op;
};
} // namespace

void SpecialMethodChecker::checkSelfArgumentType(mlir::Type actual,
                                                 ParamSyntax &entry) {
  // An entry already marked as wrong is left alone, which avoids a second error for the same
  // argument.
  if (entry.hasError || typesAreEquivalent(actual, signature.selfType))
    return;
  // The error type gets no message here; flagging the entry is enough to silence later checks of
  // it.
  if (actual == session.getTypeCheckErrorType()) {
    entry.hasError = true;
    return;
  }
  // Comparing declarations lets 'self' be written with other parameter values: in a struct S with
  // parameter T, a 'self' of type S[Int] passes because both lead to S.
  if (lookupDeclOfType(actual, session) ==
      lookupDeclOfType(signature.selfType, session))
    return;
  fn->markInvalid();
  ParserDiagnostic diagnostic =
      session.emitError(entry.loc, "'self' argument must have type ");
  DeclNode *parent = fn->getParent();
  if (parent && parent->getContext() == DeclContext::Trait)
    diagnostic << "'Self' in trait method declaration";
  else
    diagnostic.appendType(signature.selfType);
  diagnostic << ", but actually has type ";
  diagnostic.appendType(actual);
  if (entry.typeExpr)
    diagnostic << entry.typeExpr->getSourceRange();
  entry.hasError = true;
}

void SpecialMethodChecker::checkDeinitArgument(llvm::StringRef word) {
  // This guard keeps front() from being called on an empty list.
  if (signature.syntax->args.empty())
    return;
  ParamSyntax &first = signature.syntax->args.front();
  if (first.convention == ParamConvention::Var ||
      first.convention == ParamConvention::Deinit)
    return;
  fail("'" + word + "' argument must be passed as 'deinit'", first.loc);
  // The convention is replaced after the error, so code that reads the syntax later sees an
  // argument passed as 'deinit'.
  first.convention = ParamConvention::Deinit;
}

void SpecialMethodChecker::checkOperandCount(unsigned count) {
  const LIT::SpecialFnInfo &info = signature.getSpecial();
  unsigned min = info.minOperands;
  // A negative maximum means there is no upper limit, so its sign is tested before each conversion
  // to unsigned. With minimum 1 and maximum 2, a count of 3 reports "at most 2 operands"; with
  // both at 1, a count of 2 reports "requires 1 operand".
  int32_t max = info.maxOperands;
  auto plural = [](uint64_t n) { return n == 1 ? "" : "s"; };
  if (max >= 0 && min == unsigned(max) && count != min)
    fail(quotedName() + " requires " + llvm::Twine(min) + " operand" +
         plural(min));
  else if (count < min)
    fail(quotedName() + " requires at least " + llvm::Twine(min) +
         " operand" + plural(min));
  else if (max >= 0 && count > unsigned(max))
    fail(quotedName() + " requires at most " + llvm::Twine(max) +
         " operand" + plural(max));
}

void SpecialMethodChecker::run() {
  SignatureSyntax &syntax = *signature.syntax;
  // The count includes 'self', which is why 0 means that an instance method lacks it.
  unsigned written = signature.getNumWrittenArgs();

  // A function without a parent gets the context None and is treated as no method. Inside a
  // struct, trait or extension a self type is needed as well.
  DeclNode *parent = fn->getParent();
  DeclContext context = parent ? parent->getContext() : DeclContext::None;
  // An extension's methods are the struct's own.
  bool isMethod = (context == DeclContext::Struct ||
                   context == DeclContext::Trait ||
                   context == DeclContext::Extension) &&
                  signature.selfType;
  if (isMethod) {
    // A function that initialises self has it as its result, so the declared result type is
    // compared, if there is one, instead of the first argument.
    if (signature.getSpecial().flags & LIT::InitializesSelf) {
      if (signature.sourceResultType)
        checkSelfArgumentType(signature.sourceResultType, syntax.result);
    } else if (!op.getIsStatic()) {
      if (written == 0)
        fail("self argument must be present in instance method");
      else
        checkSelfArgumentType(signature.valueTypes.front(),
                              syntax.args.front());
    }
  }

  if (signature.getSpecial().kind != 0)
    checkOperandCount(written);

  uint32_t flags = signature.getSpecial().flags;
  if (flags & LIT::MustBeMethod) {
    if (!isMethod)
      fail(quotedName() + " must be a method");
    else if (op.getIsStatic() && !(flags & LIT::MayBeStatic))
      fail("special method must not be a static method; remove the static "
           "method decorator");
  }
  // The failure above may have reset the record. Using the earlier copy of the flags would report
  // further special rules against a method that has already become an ordinary one.
  flags = signature.getSpecial().flags;
  // Both a missing result type and an explicit None satisfy this rule.
  if ((flags & LIT::NoResult) && signature.sourceResultType &&
      signature.sourceResultType != session.getNoneType())
    fail(quotedName() + " result type must be elided (or None)");
  flags = signature.getSpecial().flags;
  if (bitEnumContainsAny(syntax.effects, FuncTypeFlags::Throws) &&
      (flags & LIT::MustNotRaise)) {
    uint32_t kind = signature.getSpecial().kind;
    const char *what = kind == 3   ? "copy constructor"
                       : kind == 4 ? "move constructor"
                                   : "destructor";
    fail(llvm::Twine(what) +
         " must not declare 'raises'; remove the 'raises' keyword");
  }

  // The kind is read again here, so a method that lost its role in an earlier check falls through
  // to the default.
  switch (signature.getSpecial().kind) {
  case 1:
    fail("'__new__' is not supported on structs; use '__init__' instead");
    break;
  case 3: {
    if (syntax.args.empty())
      break;
    ParamSyntax &first = syntax.args.front();
    if (first.convention == ParamConvention::Read)
      break;
    if (first.convention == ParamConvention::Ref) {
      // The passed type decides, not the written word: the argument is accepted if it is a
      // reference type whose mutability kind is not 0.
      auto ref = llvm::dyn_cast<LIT::RefType>(signature.passedTypes.front());
      if (ref && ref.getMutabilityKind() != 0)
        break;
      fail("existing value argument must be passed as an immutable 'ref'",
           first.loc);
      break;
    }
    fail("existing value argument must be passed as 'read'", first.loc);
    break;
  }
  case 4:
    checkDeinitArgument("existing");
    break;
  case 5:
    checkDeinitArgument("self");
    break;
  // A missing result type fails too, since the language has to get an i1 back.
  case 7:
    if (!signature.sourceResultType ||
        !signature.sourceResultType.isInteger(1))
      fail(quotedName() + " result type must be __mlir_type.i1");
    break;
  default:
    break;
  }
  // The kind is written to the op last, once no check has reset it; after a failure it reads as 0
  // and the op is left as it was.
  if (uint32_t kind = signature.getSpecial().kind)
    op.setSpecialFnKindValue(kind);
}

// The signature is changed in place: its special record may be reset, entries flagged and the
// first argument's convention replaced. Callers go on with the same object afterwards.
void V::ZADO::checkSpecialMethodSignature(ResolvedSignature &signature,
                                          DeclNode *fn,
                                          mlir::StringAttr name) {
  SpecialMethodChecker(signature, fn, name).run();
}
