//===- SignatureResolution.cpp - Run-time signatures resolved -------------===//
//
// Arguments resolve one by one into a value type, a convention and the type
// the function receives; arguments lent in memory receive a reference whose
// origin is a compiler-made declaration, so that the caller's origin flows
// into the callee's type. Results that do not travel in registers, and the
// errors of a raising function, are written through trailing slots that the
// signature gains after its written arguments. No failure stops the
// signature: each leaves a substitute, so one pass reports everything.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/signatures/Signatures.h"

#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/lit/LITOrigins.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/calls/AsyncCalls.h"
#include "ZADO/frontend/comptime/ConstraintEvaluation.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/parse/AST.h"
#include "ZADO/frontend/session/ParserListener.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/types/TypeClassification.h"

using namespace V;
using namespace V::ZADO;

// Falls back to the row of kind 0, so callers can use the result without a null test even before
// the name has been looked at.
const LIT::SpecialFnInfo &ResolvedSignature::getSpecial() const {
  return special ? *special : LIT::getSpecialFnInfoForKind(0);
}

// Used after a failed check as well: the function then resolves as an ordinary one, and the rules
// of its special kind cause no follow-up errors.
void ResolvedSignature::resetSpecial() {
  special = &LIT::getSpecialFnInfoForKind(0);
}

// Synthesized slots sit at the end and carry the RefResult convention, so a scan from the back
// finds where the written arguments stop. Two written arguments with an error and a result slot
// give 4, then 3, then 2. An empty list ends the loop before any element is read.
unsigned ResolvedSignature::getNumWrittenArgs() const {
  unsigned count = syntax->args.size();
  while (count && syntax->args[count - 1].convention ==
                      ParamConvention::RefResult)
    --count;
  return count;
}

namespace {
/// What a reference's origin specifier belongs to.
enum class RefOriginMode { RefArgument, OutArgument, RefResult };

/// The state of one `resolveSignature` call.
class SignatureResolver {
public:
  // The session is reached through params, whose session pointer must therefore be set by now. The
  // context and the error type are read from the session member, which works because that member
  // is declared ahead of both.
  SignatureResolver(ResolvedSignature &signature, ResolvedParamList &params,
                    SignatureSyntax &syntax, DeclNode *fn,
                    mlir::StringAttr name)
      : signature(signature), params(params), syntax(syntax), fn(fn),
        name(name), session(*params.session),
        context(session.getContext()),
        errorType(session.getTypeCheckErrorType()) {}

  void run(const ASTNode *origins);

private:
  // Null for a function type, which has no declaration, and for a node with another kind of
  // operation. Callers take null to mean that there is no body and no static flag.
  LIT::FnOp getFnOp() const {
    return fn ? llvm::dyn_cast_or_null<LIT::FnOp>(fn->getOp()) : LIT::FnOp();
  }
  ParserDiagnostic emitDeclError(const llvm::Twine &message) {
    return session.emitError(fn ? fn->getLoc() : llvm::SMLoc(), message);
  }
  void markInvalid() {
    if (fn)
      fn->markInvalid();
  }
  // Types are resolved in the scope of the parameter list, where the compile-time parameters and
  // the arguments declared so far have their nodes.
  ExprEmitter makeEmitter() {
    return ExprEmitter::withoutBuilder(params.decl,
                                       ExprContextKind::InTypeSpecification);
  }

  void recognizeSpecialFn();
  void runFirstSpecialChecks();
  void resolveArgument(unsigned index);
  mlir::Type resolveArgumentType(ParamSyntax &entry, unsigned index,
                                 ExprEmitter &emitter);
  void checkDeinitConvention(ParamSyntax &entry, mlir::Type type);
  mlir::Type resolveRefArgument(ParamSyntax &entry, mlir::Type type);
  /// The reference over \p type whose origin and address space the
  /// bracketed \p specifier names (null or `_` when none is written);
  /// without an origin, a `ref` argument gets an inferred origin and
  /// mutability, an `out` argument a mutable inferred origin, and a result
  /// an error. The error reference after a report.
  mlir::Type resolveRefOrigin(const ASTNode *specifier, mlir::Type type,
                              llvm::StringRef name, RefOriginMode mode);
  void declareArgument(const ParamSyntax &entry, mlir::Type passedType,
                       bool readByValue);
  mlir::BlockArgument addEntryArgument(mlir::Type type, llvm::SMLoc loc);

  void resolveResult(const ASTNode *origins);
  /// Reports a result that names the origin of an argument that may be
  /// passed in a register (a reference to it would outlive its value).
  void checkResultOriginEscape(mlir::Type resultType);
  /// The origin set written after a function type's arguments.
  void resolveFunctionOrigins(const ASTNode *origins);
  void addErrorSlot();
  void addResultSlot(mlir::Type resultType, bool raises);

  /// A reference over \p type whose origin is a new implicit origin
  /// declaration named after argument \p entry at \p index.
  mlir::Type makeImplicitOriginRef(const ParamSyntax &entry, unsigned index,
                                   mlir::Type type, bool isMutable);

  ResolvedSignature &signature;
  ResolvedParamList &params;
  // Held by reference and changed during resolution: conventions are filled in, effects are
  // adjusted, and the error and result slots are appended to the arguments.
  SignatureSyntax &syntax;
  // Null when a function type rather than a declaration is resolved.
  DeclNode *fn;
  mlir::StringAttr name;
  ParserSession &session;
  mlir::MLIRContext *context;
  mlir::Type errorType;
};
} // namespace

//===----------------------------------------------------------------------===//
// Special methods
//===----------------------------------------------------------------------===//

void SignatureResolver::recognizeSpecialFn() {
  // A missing name gives kind 0. The argument count tested below is that of the source, since no
  // slot has been appended yet. A lone keyword-only `copy` turns kind 2 into 3, and `move` turns
  // it into 4.
  LIT::SpecialFnKind kind =
      name ? LIT::getSpecialFnKindForName(name.getValue()) : 0;
  // `__init__` taking one keyword-only `move` or `copy` moves or copies.
  if (kind == 2 && syntax.args.size() == 1 &&
      syntax.args[0].kwArgHandling == KwArgHandling::KeywordOnly &&
      syntax.args[0].name) {
    if (syntax.args[0].name.getValue() == "move")
      kind = 4;
    else if (syntax.args[0].name.getValue() == "copy")
      kind = 3;
  }
  signature.special = &LIT::getSpecialFnInfoForKind(kind);
}

// Runs when selfType is known and before any argument is resolved, because it may set the static
// flag that argument resolution reads. The tests form a chain, so one initializer gets at most one
// of these messages. A failure marks the declaration invalid and drops the special kind, but
// resolution continues.
void SignatureResolver::runFirstSpecialChecks() {
  const LIT::SpecialFnInfo &info = signature.getSpecial();
  // The row's name pointer can be null, from which a StringRef must not be built.
  llvm::StringRef rowName = info.name ? info.name : "";
  if (info.isInitializer()) {
    const ParamSyntax &result = syntax.result;
    bool noneResult =
        !result.typeExpr ||
        result.typeExpr->getKind() == ExprKind::NoneLiteral;
    const char *message = nullptr;
    // This test comes first for a second reason: selfType is set only when there is a declaration,
    // so the branches after it may use fn.
    if (!signature.selfType) {
      emitDeclError("'" + rowName + "' must be a method");
    } else if (!result.name && noneResult) {
      message = "__init__ method must return Self type with 'out' argument";
    } else if (bitEnumContainsAny(syntax.effects, FuncTypeFlags::Async)) {
      // With the flag gone, the async checks on arguments and results further on do not add
      // reports about the same constructor.
      syntax.effects &= ~FuncTypeFlags::Async;
      message = "TODO: async constructors are not yet supported";
    } else if (info.kind == 4 &&
               isRegisterPassable(signature.selfType, fn->getLoc(), session)) {
      message = "'RegisterPassable' types must not declare explicit move "
                "constructors; values of these types have no identity, and "
                "the compiler can freely move them between registers";
    } else if (info.kind == 3 &&
               isTrivialRegisterPassable(signature.selfType, fn->getLoc(),
                                         session)) {
      message = "trivial types must not declare explicit copy constructors; "
                "they are trivially copyable";
    } else {
      // In a static function a first argument without a type is an error rather than an implicit
      // self. The object under construction is the named `out` result, so an initializer's
      // argument list has no self to fill in.
      if (LIT::FnOp op = getFnOp())
        op.setIsStatic(true);
      return;
    }
    // The message is null when the missing self type was already reported above.
    if (message)
      emitDeclError(message);
    markInvalid();
    signature.resetSpecial();
    return;
  }
  if (info.flags & LIT::MayBeStatic)
    if (LIT::FnOp op = getFnOp())
      op.setIsStatic(true);
  if ((info.flags & LIT::MustBeMethod) && !signature.selfType) {
    emitDeclError("'" + rowName + "' must be a method, not a global function");
    markInvalid();
    signature.resetSpecial();
    return;
  }
  if (info.kind == 5 && signature.selfType &&
      isTrivialRegisterPassable(signature.selfType, fn->getLoc(), session)) {
    markInvalid();
    emitDeclError("trivial types must not declare '" + rowName +
                  "' methods; they are trivially destroyable")
            .attachNote(fn->getLoc())
        << "trivial types have no identity; the compiler destroys them "
           "automatically with no observable effect";
    signature.resetSpecial();
  }
}

//===----------------------------------------------------------------------===//
// Arguments
//===----------------------------------------------------------------------===//

mlir::Type SignatureResolver::makeImplicitOriginRef(const ParamSyntax &entry,
                                                    unsigned index,
                                                    mlir::Type type,
                                                    bool isMutable) {
  // An unnamed argument at index 2 gives the base name `2_unnamed`. The error and result slots
  // pass index 0, which has no effect because both carry a name.
  std::string base = entry.name ? entry.name.getValue().str()
                                : std::to_string(index) + "_unnamed";
  mlir::StringAttr originName = params.decl->makeNestedName(
      mlir::StringAttr::get(context, base));
  mlir::Type originType = LIT::OriginType::get(context, isMutable);
  // The reference type and this list must hold the same name and type, since the recorded
  // declarations are what the finished function type is abstracted over. One entry here also rules
  // out the memo for plain signatures.
  signature.implicitOrigins.push_back(
      ParamDeclAttr::get(context, originName, originType));
  return LIT::RefType::getWithAddressSpace(
      type, ParamDeclRefAttr::get(context, originName, originType), 0);
}

mlir::BlockArgument SignatureResolver::addEntryArgument(mlir::Type type,
                                                        llvm::SMLoc loc) {
  mlir::Block *block;
  // A function type has no body, so its arguments go to the session's scratch block, which still
  // gives their names a value to stand for. For a function, the body must already have its entry
  // block.
  if (LIT::FnOp op = getFnOp())
    block = &op.getBodyRegion().front();
  else
    block = &session.getScratchBlock();
  // Arguments go before the synthesized slots' arguments only by order of
  // resolution, which is argument order.
  return block->addArgument(type, session.getLoc(loc));
}

// The block argument is added for unnamed arguments too, so that block arguments stay in step with
// the passed types. Only a named argument gets a node that later types and the body can find.
void SignatureResolver::declareArgument(const ParamSyntax &entry,
                                        mlir::Type passedType,
                                        bool readByValue) {
  mlir::BlockArgument argument = addEntryArgument(passedType, entry.loc);
  if (!entry.name || entry.name.getValue().empty())
    return;
  // An argument passed by value is marked as borrowed, so it is not taken for a value the callee
  // owns. For the others the kind is derived from the block argument itself.
  UValue value = readByValue
                     ? UValue::ssa(UValue::BorrowedRegister, argument)
                     : UValue::fromSSAValue(argument);
  DeclNode *node = session.getDeclResolver().createResolvedDecl(
      nullptr, {}, entry.name, entry.loc, params.decl);
  node->setSSAValue(argument, value.getKind());
  notifySignature(session, node, entry.name.getValue(), entry.loc);
}

// Does not return null: a failure yields the error type with hasError set. A missing type is
// accepted in one place only, the first argument of a non-static method, which takes the type of
// self.
mlir::Type SignatureResolver::resolveArgumentType(ParamSyntax &entry,
                                                  unsigned index,
                                                  ExprEmitter &emitter) {
  // Read at this point because the special checks may have set the flag on the operation.
  bool isStatic = false;
  if (LIT::FnOp op = getFnOp())
    isStatic = op.getIsStatic();
  if (entry.typeExpr) {
    mlir::Type type;
    if (entry.vararg == VariadicKind::pos_vararg) {
      type = resolveVariadicListType(entry, emitter, params);
    } else if (entry.vararg == VariadicKind::pack_vararg) {
      type = resolveVariadicPackType(entry, emitter, params);
    } else {
      type = emitter.resolveTypeExpr(entry.typeExpr,
                                     /*allowParametric=*/true);
    }
    if (!type) {
      entry.hasError = true;
      entry.vararg = VariadicKind::not_vararg;
      type = errorType;
    }
    // Open values of the type become implicit parameters, bound at each
    // call from the operand's type.
    type = hoistGeneratorParams(entry.name, type, params,
                                /*implicitMode=*/true, entry.loc,
                                /*expandGenerators=*/true);
    if (!type) {
      entry.hasError = true;
      return errorType;
    }
    return type;
  }
  // In a struct, `f(self, x)` passes for self at index 0 and fails for x at index 1. The same self
  // in a static method or outside a type has no self type to take and fails as well.
  if (index > 0 || isStatic || !signature.selfType) {
    session.emitError(entry.loc, "argument type must be specified")
        << llvm::SMRange(entry.loc, entry.loc);
    // Without a variadic kind, the list, pack and dictionary steps in resolveArgument leave the
    // failed argument alone.
    entry.vararg = VariadicKind::not_vararg;
    entry.hasError = true;
    return errorType;
  }
  // Reported, but the argument keeps the type of self, so that the body can still be checked
  // against it.
  if (entry.vararg != VariadicKind::not_vararg) {
    session.emitError(entry.loc, "'self' argument must not be variadic; "
                                 "remove '*' before 'self'");
    entry.vararg = VariadicKind::not_vararg;
    entry.hasError = true;
  }
  return signature.selfType;
}

// Keeps `deinit` only on a non-variadic argument whose type is equivalent to Self. Both sides go
// through getStructSelfType before they are compared. An argument that already has an error is
// downgraded without another message.
void SignatureResolver::checkDeinitConvention(ParamSyntax &entry,
                                              mlir::Type type) {
  if (entry.convention != ParamConvention::Deinit)
    return;
  const char *message = nullptr;
  if (entry.hasError)
    ;
  else if (!signature.selfType)
    message = "'deinit' convention is only valid on struct method arguments";
  else if (!typesAreEquivalent(getStructSelfType(type, session),
                               getStructSelfType(signature.selfType, session)))
    message = "'deinit' must only be applied to arguments of Self type";
  else if (entry.vararg != VariadicKind::not_vararg)
    message = "'deinit' arguments must not be variadic";
  else
    return;
  if (message)
    session.emitError(entry.loc, message);
  // Var is an owning convention as well, so the argument goes on as owned_in_mem instead of
  // deinit_mem.
  entry.convention = ParamConvention::Var;
}

// The result is a RefType on each path, the error paths included, because the caller casts it
// without a test.
mlir::Type SignatureResolver::resolveRefArgument(ParamSyntax &entry,
                                                 mlir::Type type) {
  if (entry.vararg != VariadicKind::not_vararg) {
    session.emitError(entry.loc,
                      "TODO: variadic isn't supported with 'ref' convention "
                      "yet");
    entry.vararg = VariadicKind::not_vararg;
  }
  if (type == errorType) {
    entry.hasError = true;
    return LIT::RefType::getWithMutability(type, true, 0);
  }
  return resolveRefOrigin(entry.refOriginExpr, type,
                          entry.name ? entry.name.getValue() : "",
                          RefOriginMode::RefArgument);
}

// Reads a field of a compile-time struct value by name. It reports nothing itself: a type that is
// no struct, a name that is not found or not unique, and a member that is not a field all give
// null, which callers take as not applicable.
mlir::TypedAttr V::ZADO::lookupStructFieldValue(mlir::TypedAttr value,
                                                llvm::StringRef name,
                                                llvm::SMLoc loc,
                                                ParserSession &session) {
  auto structType = llvm::dyn_cast<LIT::StructType>(
      stripSugarFromParamType(value.getType(), /*aliasesOnly=*/false));
  DeclNode *decl = lookupDeclOfType(value.getType(), session);
  if (!structType || !decl)
    return {};
  // Outer scopes are left out, so that a name visible around the struct is not mistaken for one of
  // its fields.
  LookupResult found = session.lookupNameInScope(
      name, loc, decl, /*walkOuterScopes=*/false, /*resolveAllFound=*/true);
  if (!found.found() || found.decls.size() != 1)
    return {};
  auto field =
      llvm::dyn_cast_or_null<LIT::StructFieldOp>(found.decls.front()->getOp());
  if (!field)
    return {};
  // The value's type may be sugar over the struct. It is rebound to the plain struct type, so that
  // the extraction and the field's type refer to one and the same type.
  if (structType != value.getType())
    value = ParamOperatorAttr::getWithType(POC::rebind, {value}, structType);
  return LIT::getStructExtract(value, field.getDeclName(),
                               field.getTypeIn(structType));
}

/// The address space \p value gives: an `index` value, or the library's
/// address-space wrapper around one; null for any other value.
static mlir::TypedAttr getAddressSpaceValue(const UValue &value,
                                            llvm::SMLoc loc,
                                            ParserSession &session) {
  if (!value.is(UValue::Param))
    return {};
  mlir::TypedAttr attr = value.getAttr();
  if (attr.getType().isIndex())
    return attr;
  // The wrapper is opened in two steps, `_value` and then `_mlir_value`, and counts only if an
  // index comes out. Any other struct falls through to null and is tried as an origin by the
  // caller.
  if (mlir::TypedAttr inner =
          lookupStructFieldValue(attr, "_value", loc, session))
    if (mlir::TypedAttr index =
            lookupStructFieldValue(inner, "_mlir_value", loc, session))
      if (index.getType().isIndex())
        return index;
  return {};
}

/// The origin \p value stands for: itself when it is an origin, else the
/// origin of the memory holding it; null after a report.
static mlir::TypedAttr getOriginOfValue(ExprEmitter &emitter,
                                        const UValue &value,
                                        const ASTNode *node) {
  if (value.is(UValue::Param) &&
      llvm::isa<LIT::OriginType>(
          stripSugarFromParamType(value.getAttr().getType(),
                                  /*aliasesOnly=*/false)))
    return value.getAttr();
  // Any other value is asked for the memory it lives in. Naming an argument that was lent in
  // memory thus gives the origin carried by that argument's reference type.
  mlir::Value memory =
      emitter.getMemoryOrigin(value, node, ExprContextKind::InOriginSpecifier);
  if (!memory)
    return {};
  auto ref = llvm::dyn_cast<LIT::RefType>(memory.getType());
  return ref ? ref.getOrigin() : mlir::TypedAttr();
}

// Goes through the specifier's elements, sorts each into address space or origin, and infers an
// origin at the end if none was found. The result is always a reference type, if need be one that
// only stands in for a failure.
mlir::Type SignatureResolver::resolveRefOrigin(const ASTNode *specifier,
                                               mlir::Type type,
                                               llvm::StringRef name,
                                               RefOriginMode mode) {
  // Keeps the element type and is mutable, so that uses of the argument do not raise mutability
  // errors on top of the first report.
  auto errorRef = [&] {
    return LIT::RefType::getWithMutability(type, true, 0);
  };
  // The specifier is not evaluated for a type that already failed.
  if (type == errorType)
    return errorRef();
  // A single expression is treated like a tuple of one element, and a missing specifier like an
  // empty one.
  llvm::SmallVector<const ASTNode *, 2> elements;
  if (const auto *tuple = llvm::dyn_cast_or_null<TupleExpr>(specifier))
    elements.append(tuple->elements.begin(), tuple->elements.end());
  else if (specifier)
    elements.push_back(specifier);

  ExprEmitter emitter = ExprEmitter::withoutBuilder(
      params.decl, ExprContextKind::InOriginSpecifier);
  mlir::TypedAttr origin, addressSpace;
  for (const ASTNode *element : elements) {
    // A bare `_` thus ends up like no specifier at all, while `_` beside an address space fixes
    // the space and leaves the origin to be inferred.
    if (element->getKind() == ExprKind::DiscardLiteral)
      continue;
    UValue value =
        emitter.emitExpr(element, ExprContextKind::InOriginSpecifier);
    if (!value)
      return errorRef();
    // The address space has to be tried first: getOriginOfValue would look for memory behind such
    // a value and could report an error for a valid specifier.
    if (mlir::TypedAttr space =
            getAddressSpaceValue(value, element->getLoc(), session)) {
      if (addressSpace)
        session.emitError(element->getLoc(),
                          "address space must be specified once; remove "
                          "duplicate address space specifications")
            << element->getSourceRange();
      // After a duplicate has been reported the last one written is used.
      addressSpace = space;
      continue;
    }
    mlir::TypedAttr elementOrigin = getOriginOfValue(emitter, value, element);
    if (!elementOrigin)
      return errorRef();
    // Several origins are united from left to right: for three elements a, b and c the result is
    // the union of the union of a and b with c.
    origin = origin
                 ? LIT::OriginUnionAttr::get(context, {origin, elementOrigin})
                 : elementOrigin;
  }

  // An address space alone does not count as an origin, so inference also applies when only a
  // space was written.
  if (!origin) {
    llvm::SMLoc loc = specifier ? specifier->getLoc() : llvm::SMLoc();
    switch (mode) {
    case RefOriginMode::RefResult: {
      ParserDiagnostic diagnostic =
          session.emitError(specifier ? specifier->getLoc() : syntax.result.loc,
                            "cannot infer origin for a function result");
      if (specifier)
        diagnostic << specifier->getSourceRange();
      return errorRef();
    }
    case RefOriginMode::OutArgument:
      // An `out` slot is written by the callee, so only the origin is left open and its mutability
      // is the constant true. For a slot named self the parameter is called `self_is_origin`.
      origin = params.addImplicitParam(
          loc, (name + "_is_origin").str(),
          LIT::OriginType::get(SIMDAttr::getScalar(context, true)));
      break;
    case RefOriginMode::RefArgument: {
      // Both the origin and its mutability are inferred at each call.
      mlir::TypedAttr isMutable = params.addImplicitParam(
          loc, (name + "_is_mut").str(), SIMDType::getScalarBool(context));
      // The origin's type refers to the mutability parameter, which must therefore come first in
      // the list. An argument x adds `x_is_mut` and then `x_is_origin`.
      origin = params.addImplicitParam(loc, (name + "_is_origin").str(),
                                       LIT::OriginType::get(isMutable));
      break;
    }
    }
  }
  // Inferred origins have an origin type by construction, so a failure here comes from a written
  // specifier, and the pointer can be used for the report.
  if (!llvm::isa<LIT::OriginType>(
          stripSugarFromParamType(origin.getType(), /*aliasesOnly=*/false))) {
    ParserDiagnostic diagnostic = session.emitError(
        specifier->getLoc(), "result reference origin has unexpected type ");
    appendType(diagnostic, origin.getType()) << specifier->getSourceRange();
    return errorRef();
  }
  // The address space is null when none was written.
  return LIT::RefType::get(type, origin, addressSpace);
}

// Takes one argument from its written type to its passed type. It adds one element each to
// valueTypes, defaults and passedTypes and one block argument, on failure too, so that the index
// of an argument is valid in all of them. The entry's conventions are settled on the way and read
// again when the function type is built.
void SignatureResolver::resolveArgument(unsigned index) {
  ParamSyntax &entry = syntax.args[index];
  ExprEmitter emitter = makeEmitter();
  mlir::Type type = resolveArgumentType(entry, index, emitter);
  // This is the type of the value itself, recorded before a `ref` convention or a lent reference
  // wraps it.
  signature.valueTypes.push_back(type);

  // A function with open parameters has no single address to pass.
  if (auto generator = llvm::dyn_cast<GeneratorType>(type))
    if (llvm::isa<FuncType>(generator.getResultType()) &&
        !generator.getInputParams().empty()) {
      // The argument is flagged and reported, but resolution goes on with the generator type to
      // keep the lists complete.
      entry.hasError = true;
      llvm::SMLoc at = entry.typeExpr ? entry.typeExpr->getLoc() : entry.loc;
      session.emitError(at, "parametric functions must not be used as "
                            "arguments; pass as a parameter instead")
              .attachNote(at)
          << "alternatively, bind its type parameters to create a concrete "
             "function";
    }

  checkDeinitConvention(entry, type);
  // Comes after the `deinit` check, which may have rewritten the convention. Collected keyword
  // arguments default to Var because the callee owns the dictionary; everything else defaults to
  // Read.
  if (entry.convention == ParamConvention::Unspec)
    entry.convention = entry.vararg == VariadicKind::kw_vararg
                           ? ParamConvention::Var
                           : ParamConvention::Read;

  // The default is checked against the value type, so this has to happen before the `ref` case
  // below replaces the type by a reference.
  signature.defaults.push_back(resolveParamDefault(
      syntax.args, index, type, emitter, /*forParams=*/false));

  switch (entry.convention) {
  case ParamConvention::Mut:
    entry.implicitConvention = uint32_t(ArgConvention::mut);
    break;
  case ParamConvention::Var:
    entry.implicitConvention = uint32_t(ArgConvention::owned_in_mem);
    break;
  case ParamConvention::Read: {
    entry.implicitConvention = uint32_t(ArgConvention::read_mem);
    // The error type is not classified; it stays read_mem.
    if (type == errorType)
      break;
    // Kind 2 travels by value in a register. Kind 1 is register-passable but not trivial; it is
    // still lent in memory and is rejected in async functions, packs excepted. Other kinds simply
    // stay read_mem.
    unsigned kind = getRegisterPassableKind(type, entry.loc, session);
    if (kind == 2) {
      entry.implicitConvention = uint32_t(ArgConvention::read);
    } else if (kind == 1 && entry.vararg != VariadicKind::pack_vararg &&
               bitEnumContainsAny(syntax.effects, FuncTypeFlags::Async)) {
      session.emitError(entry.loc,
                        "TODO: read-only non-trivial register-passable "
                        "arguments are not yet supported in async functions");
    }
    break;
  }
  case ParamConvention::Ref: {
    // The type itself becomes the reference here, and the passed type below starts out from it.
    type = resolveRefArgument(entry, type);
    auto ref = llvm::cast<LIT::RefType>(type);
    entry.implicitConvention = uint32_t(
        ref.getMutabilityKind() == 0 ? ArgConvention::mutref
                                     : ArgConvention::ref);
    break;
  }
  case ParamConvention::Deinit:
    entry.implicitConvention = uint32_t(ArgConvention::deinit_mem);
    break;
  default:
    break;
  }

  // A variadic argument has two conventions: one for its elements and one for the list or pack
  // that holds them. With `mut` the elements are mutable while the container is only read. With
  // Read, a container that was classified as passed by value above goes back to read_mem.
  if (entry.vararg == VariadicKind::pos_vararg ||
      entry.vararg == VariadicKind::pack_vararg) {
    switch (entry.convention) {
    case ParamConvention::Mut:
      entry.elementConvention = uint32_t(ArgConvention::mut);
      entry.implicitConvention = uint32_t(ArgConvention::read_mem);
      break;
    case ParamConvention::Var:
      entry.elementConvention = uint32_t(ArgConvention::owned_in_mem);
      entry.implicitConvention = uint32_t(ArgConvention::owned_in_mem);
      break;
    case ParamConvention::Read:
      entry.elementConvention = uint32_t(ArgConvention::read_mem);
      entry.implicitConvention = uint32_t(ArgConvention::read_mem);
      break;
    default:
      break;
    }
  }

  mlir::Type passedType = type;
  // The reference is immutable for read_mem and mutable for the other lending conventions. Keyword
  // collections are left out because their reference is made over the dictionary type just below.
  if (LIT::lendsMemory(entry.implicitConvention) &&
      entry.vararg != VariadicKind::kw_vararg)
    passedType = makeImplicitOriginRef(
        entry, index, type,
        entry.implicitConvention != uint32_t(ArgConvention::read_mem));
  if (entry.vararg == VariadicKind::kw_vararg) {
    // Keyword arguments collect into a library dictionary owned by the
    // callee. A failed one still records a passed type, so that the lists
    // stay aligned with the arguments.
    // The convention lends memory either way, so the passed type is a
    // reference even over the error type.
    mlir::Type dict = resolveKwargsDictType(entry, type, emitter);
    // Replaces whatever the written convention gave, since the collected dictionary is handed over
    // to the callee.
    entry.implicitConvention = uint32_t(ArgConvention::owned_in_mem);
    passedType = makeImplicitOriginRef(entry, index, dict ? dict : errorType,
                                       /*isMutable=*/true);
  }
  signature.passedTypes.push_back(passedType);
  // Done last, once the final convention is known, as that decides whether the name stands for a
  // register value or for memory.
  declareArgument(entry, passedType,
                  entry.implicitConvention == uint32_t(ArgConvention::read));
}

//===----------------------------------------------------------------------===//
// Results
//===----------------------------------------------------------------------===//

void SignatureResolver::addErrorSlot() {
  ExprEmitter emitter = makeEmitter();
  // Three candidates in turn: the type written after `raises`, the prelude's `Error`, and the
  // error type. A written type that does not resolve also moves on to `Error`, so the slot always
  // has a type.
  mlir::Type raised;
  if (syntax.raisesTypeExpr)
    raised = emitter.resolveTypeExpr(syntax.raisesTypeExpr);
  if (!raised)
    raised = session.lookupPreludeType("Error", params.decl, syntax.result.loc);
  if (!raised)
    raised = errorType;
  // RefResult is what getNumWrittenArgs recognizes a slot by, and byref_error makes its passing
  // kind implicit. Being keyword-only, it takes no part in positional matching.
  ParamSyntax slot;
  slot.loc = syntax.result.loc;
  slot.name = mlir::StringAttr::get(context, "__error__");
  slot.convention = ParamConvention::RefResult;
  slot.implicitConvention = uint32_t(ArgConvention::byref_error);
  slot.kwArgHandling = KwArgHandling::KeywordOnly;
  slot.typeExpr = syntax.raisesTypeExpr;
  mlir::Type passed = makeImplicitOriginRef(slot, 0, raised, true);
  // The argument list and the three signature lists grow together. This append may reallocate the
  // arguments, so no reference to one of them may be held across the call.
  syntax.args.push_back(slot);
  signature.valueTypes.push_back(raised);
  signature.defaults.push_back({});
  signature.passedTypes.push_back(passed);
  // The body gets an argument for the slot but no node, so source code cannot refer to it as
  // `__error__`.
  if (getFnOp())
    addEntryArgument(passed, syntax.result.loc);
}

void SignatureResolver::addResultSlot(mlir::Type resultType, bool raises) {
  // Works on a copy, so a name given to the slot leaves syntax.result unnamed, which is tested
  // further down.
  ParamSyntax slot = syntax.result;
  if (!slot.name)
    slot.name = mlir::StringAttr::get(context, "__result__");
  // An `out` result with a written origin gets its reference from that specifier. Any other slot
  // gets a fresh mutable origin of its own.
  mlir::Type passed =
      slot.refOriginExpr && slot.convention == ParamConvention::Out
          ? resolveRefOrigin(slot.refOriginExpr, resultType,
                             slot.name.getValue(), RefOriginMode::OutArgument)
          : makeImplicitOriginRef(slot, 0, resultType, true);
  // Overwritten only now, because the choice above still needs to see the written `out`
  // convention.
  slot.convention = ParamConvention::RefResult;
  slot.implicitConvention = uint32_t(ArgConvention::byref_result);
  slot.kwArgHandling = KwArgHandling::KeywordOnly;
  // What the written result may have carried as initializer or variadic kind must not make the
  // slot look optional or variadic.
  slot.initExpr = nullptr;
  slot.vararg = VariadicKind::not_vararg;
  syntax.args.push_back(slot);
  signature.valueTypes.push_back(resultType);
  signature.defaults.push_back({});
  signature.passedTypes.push_back(passed);
  if (getFnOp()) {
    mlir::BlockArgument argument = addEntryArgument(passed, syntax.result.loc);
    DeclNode *node = session.getDeclResolver().createResolvedDecl(
        nullptr, {}, slot.name, syntax.result.loc, params.decl);
    node->setSSAValue(argument, UValue::fromSSAValue(argument).getKind());
    // The slot of an unnamed result is no name the source declares.
    if (syntax.result.name)
      notifySignature(session, node, slot.name.getValue(), syntax.result.loc);
  }
  // The value leaves through memory, so the function itself returns None. A raising function keeps
  // the boolean result that the caller has set.
  if (!raises)
    signature.mlirResultType = session.getNoneType();
}

/// Whether \p type is, or may turn out to be, passed in registers: a type
/// that a parameter bounded only by traits stands for may be instantiated
/// with a register-passable one.
static bool mightBeRegisterPassable(mlir::Type type, llvm::SMLoc loc,
                                    ParserSession &session) {
  // A type already known to be register-passable needs no look at its bounds.
  if (isRegisterPassable(type, loc, session))
    return true;
  auto param = llvm::dyn_cast<ParamType>(
      stripSugarFromParamType(type, /*aliasesOnly=*/false));
  if (!param)
    return false;
  mlir::TypedAttr value = param.getParam();
  // A downcast states a narrower bound for the same parameter; its input leads back to the type
  // value whose own bound is tested.
  if (auto downcast = llvm::dyn_cast<DowncastAttr>(stripAllSugar(value)))
    value = downcast.getInputTypeValue();
  // The type of a type value is its bound. If that is a trait, the concrete type is not fixed yet
  // and may turn out to fit in a register.
  return llvm::isa<LIT::AnyTraitType, LIT::TraitType>(
      stripSugarFromParamType(value.getType(), /*aliasesOnly=*/false));
}

// Matches the origins found in the result type against those of the lent arguments. It is called
// before the slots are appended, so only written arguments are compared.
void SignatureResolver::checkResultOriginEscape(mlir::Type resultType) {
  // The session's set of elements that reach no origin: every signature
  // returns much the same few types.
  llvm::SmallVector<mlir::TypedAttr, 3> reached =
      LIT::collectReachableAttrs(session.originFreeElements, {resultType});
  if (reached.empty())
    return;
  // The arguments lent by reference whose value may live in a register:
  // the reference the callee receives is to a copy of the caller's value.
  llvm::DenseMap<mlir::Attribute, unsigned> lentOrigins;
  for (auto [index, entry] : llvm::enumerate(syntax.args)) {
    if (index >= signature.passedTypes.size())
      break;
    // An argument passed by value has no reference, so the result cannot name an origin made for
    // it.
    if (!LIT::lendsMemory(entry.implicitConvention))
      continue;
    // Attributes are uniqued by MLIR, so the origin in the result type and the one in the
    // argument's reference are the same key. If two arguments share an origin, the first one is
    // kept and reported.
    auto ref = llvm::dyn_cast_or_null<LIT::RefType>(signature.passedTypes[index]);
    if (ref && mightBeRegisterPassable(ref.getElementType(), entry.loc, session))
      lentOrigins.try_emplace(ref.getOrigin(), index);
  }
  for (mlir::TypedAttr origin : reached) {
    // A cast that only changes mutability still names the argument's origin, so it is looked
    // through before the lookup.
    if (auto cast = llvm::dyn_cast<LIT::OriginMutCastAttr>(origin))
      origin = cast.getOperand();
    auto found = lentOrigins.find(origin);
    if (found == lentOrigins.end())
      continue;
    const ParamSyntax &entry = syntax.args[found->second];
    mlir::Type element = llvm::cast<LIT::RefType>(
                             signature.passedTypes[found->second])
                             .getElementType();
    const ASTNode *typeExpr = syntax.result.typeExpr;
    ParserDiagnostic diagnostic = session.emitError(
        typeExpr ? typeExpr->getLoc() : syntax.result.loc, "cannot return ");
    diagnostic.appendQuotedName(entry.name) << "s origin, because it ";
    // The wording separates a type known to be register-passable from one that an instantiation
    // may make so.
    if (isRegisterPassable(element, entry.loc, session)) {
      diagnostic << "has RegisterPassable type ";
      diagnostic.appendType(element);
    } else {
      diagnostic << "might expand to a RegisterPassable type";
    }
    if (typeExpr)
      diagnostic << typeExpr->getSourceRange();
    // The whole argument, from its convention to its type.
    diagnostic << LocRange(entry.loc, entry.typeExpr
                                          ? entry.typeExpr->getSourceRange()
                                                .getEnd()
                                          : entry.loc);
    // The first offending argument ends the search; a result gets one such report.
    return;
  }
}

// The order matters: the type first, then its reference, the escape check, and last the slots. A
// raising function of one argument x ends with the arguments x, `__error__`, `__result__` and
// returns a boolean.
void SignatureResolver::resolveResult(const ASTNode *origins) {
  ParamSyntax &result = syntax.result;
  mlir::Type resultType;
  if (result.typeExpr) {
    ExprEmitter emitter = makeEmitter();
    resultType = emitter.resolveTypeExpr(result.typeExpr);
    if (!resultType)
      resultType = errorType;
  } else if (signature.getSpecial().isInitializer() &&
             result.convention == ParamConvention::Out && signature.selfType) {
    // An initializer may write `out self` without a type, and the slot then has the type of self.
    resultType = signature.selfType;
  } else {
    resultType = session.getNoneType();
  }

  if (result.convention == ParamConvention::Ref) {
    if (bitEnumContainsAny(syntax.effects, FuncTypeFlags::Async)) {
      llvm::SMLoc at =
          result.refOriginExpr ? result.refOriginExpr->getLoc() : result.loc;
      // The result stays the plain value type and the RefResult effect is not added.
      session.emitError(at, "TODO: ref results aren't supported in async "
                            "functions yet");
      result.refOriginExpr = nullptr;
    } else {
      resultType = resolveRefOrigin(result.refOriginExpr, resultType,
                                    "__result__", RefOriginMode::RefResult);
      if (llvm::isa<LIT::RefType>(resultType))
        syntax.effects |= FuncTypeFlags::RefResult;
      else
        syntax.effects &= FuncTypeFlags::Throws | FuncTypeFlags::Async |
                          FuncTypeFlags::Capturing | FuncTypeFlags::CABI;
    }
  }
  // Keeps the type the source asks for, since mlirResultType may become a boolean or None below.
  signature.sourceResultType = resultType;
  checkResultOriginEscape(resultType);

  // The error type is given kind 2 without being classified, so it does not by itself force a
  // result slot.
  unsigned passing = resultType == errorType
                         ? 2
                         : getRegisterPassableKind(resultType, result.loc,
                                                   session);
  bool raises = bitEnumContainsAny(syntax.effects, FuncTypeFlags::Throws);
  signature.mlirResultType = resultType;
  // The return value of a raising function is taken up by the boolean, so the real result has to
  // go through memory. Setting the kind to 0 forces its slot even for a type that would fit in a
  // register.
  if (raises) {
    addErrorSlot();
    signature.mlirResultType = SIMDType::getScalarBool(context);
    passing = 0;
  }
  // Three independent reasons for a slot: an `out` result with its own origin, an async function,
  // and a value that cannot be returned directly. Otherwise the result is returned as it is.
  if ((result.refOriginExpr && result.convention == ParamConvention::Out) ||
      bitEnumContainsAny(syntax.effects, FuncTypeFlags::Async) || passing == 0)
    addResultSlot(resultType, raises);

  if (origins)
    resolveFunctionOrigins(origins);
}

void SignatureResolver::resolveFunctionOrigins(const ASTNode *origins) {
  // `_` leaves the set open, for each use of the type to infer; anything
  // else is a compile-time origin set of the signature's scope.
  auto setType = LIT::OriginSetType::get(context);
  // The unbound value is distinct from null, which is what remains when no origins were written.
  if (origins->getKind() == ExprKind::DiscardLiteral) {
    signature.functionOrigins = UnboundAttr::get(context, setType);
    return;
  }
  constexpr ExprContextKind kContext = ExprContextKind::InOriginSpecifier;
  ExprEmitter emitter = ExprEmitter::withoutBuilder(params.decl, kContext);
  mlir::TypedAttr value =
      emitter.emitExprAsComptimeValue(origins, kContext, setType);
  // The expression may have another type that converts to an origin set. If the conversion fails,
  // null is stored.
  if (value && value.getType() != setType) {
    UValue converted = UValue::param(value);
    value = emitter.probeConversion(converted, origins, kContext, setType);
  }
  signature.functionOrigins = value;
}

// Each step relies on the one before it. The kind is known before the checks, the checks run
// before the arguments because they may set the static flag, and the result comes after the
// arguments because its type can name their origins.
void SignatureResolver::run(const ASTNode *origins) {
  recognizeSpecialFn();
  if (fn && getFnOp())
    if (DeclNode *parent = fn->getParent())
      signature.selfType = parent->getSelfType();
  runFirstSpecialChecks();
  {
    // The bindings in argument and result types are proven last, with the
    // trailing clauses.
    DeclResolver *resolver =
        params.decl ? &params.decl->getSession().getDeclResolver() : nullptr;
    // The bindings join those collected for the compile-time parameters in the same list, and one
    // pass proves them all.
    DeclResolver::BindingList *outer =
        resolver ? resolver->setBindingSink(params.decl, &params.bindings)
                 : nullptr;
    // The count is taken before the loop; the slots are appended later by resolveResult and are
    // not visited here.
    for (unsigned index = 0, e = syntax.args.size(); index < e; ++index)
      resolveArgument(index);
    resolveResult(origins);
    // Restored before the proofs start, so that emitting the trailing clauses does not add to
    // params.bindings through this sink while the list is in use.
    if (resolver)
      resolver->setBindingSink(params.decl, outer);
  }
  if (params.decl && params.session)
    resolveSignatureConstraints(params);
}

void V::ZADO::resolveSignature(ResolvedSignature &signature,
                               ResolvedParamList &params,
                               SignatureSyntax &syntax, const ASTNode *origins,
                               DeclNode *fn, mlir::StringAttr name) {
  // Starts from an empty signature, so an object can be used again. It keeps pointers to params
  // and syntax, which must outlive it because the function type is built from them later.
  signature = ResolvedSignature();
  signature.params = &params;
  signature.syntax = &syntax;
  signature.resetSpecial();
  SignatureResolver(signature, params, syntax, fn, name).run(origins);
}

//===----------------------------------------------------------------------===//
// Function types
//===----------------------------------------------------------------------===//

mlir::FunctionType ResolvedSignature::getFunctionType() const {
  mlir::MLIRContext *context = params->session->getContext();
  llvm::SmallVector<mlir::Type, 1> results;
  // A null result type gives a function type without results. The inputs include the slots, since
  // passedTypes does.
  if (mlirResultType)
    results.push_back(mlirResultType);
  return mlir::FunctionType::get(context, passedTypes, results);
}

/// The key of a signature's generator in the session's memo when nothing
/// but the arguments as written, the passed and result types, the effects
/// and the function origins make it: with no compile-time parameter the
/// parameter list and its origin set are the same empty ones for every
/// such signature, and no reference is abstracted. False when the
/// signature has more to it.
static bool makePlainSignatureKey(const ResolvedSignature &signature,
                                  llvm::SmallVectorImpl<uintptr_t> &key) {
  const ResolvedParamList &params = *signature.params;
  // Checked before anything is written, so a false return leaves the key empty. An argument lent
  // through an implicit origin is enough to fail this, and so is a raising function, whose error
  // slot makes such an origin.
  if (!params.paramDecls.empty() || !params.names.empty() ||
      !params.passingKinds.empty() || !params.variadicKinds.empty() ||
      !params.defaults.empty() || !params.constraintLists.empty() ||
      !params.bodyConstraints.empty() || !signature.implicitOrigins.empty())
    return false;
  const SignatureSyntax &syntax = *signature.syntax;
  auto pointer = [](const void *value) {
    return reinterpret_cast<uintptr_t>(value);
  };
  // The counts stand in front of the variable parts, so two different signatures cannot run
  // together into the same words. Two arguments and two passed types give 1 + 2 * 6 + 1 + 2 + 4 =
  // 20 words.
  key.push_back(syntax.args.size());
  for (auto [index, entry] : llvm::enumerate(syntax.args)) {
    // MLIR uniques attributes and types within a context, so equal ones have equal pointers. That
    // makes pointers valid keys, but only as long as the context lives.
    key.push_back(pointer(entry.name.getAsOpaquePointer()));
    key.push_back(entry.implicitConvention);
    key.push_back(entry.elementConvention);
    key.push_back(uintptr_t(entry.vararg));
    key.push_back(uintptr_t(entry.kwArgHandling));
    // An index past the end of the defaults gives the same word as an argument without a default.
    key.push_back(pointer(index < signature.defaults.size()
                              ? signature.defaults[index].getAsOpaquePointer()
                              : nullptr));
  }
  key.push_back(signature.passedTypes.size());
  for (mlir::Type type : signature.passedTypes)
    key.push_back(pointer(type.getAsOpaquePointer()));
  key.push_back(pointer(signature.mlirResultType.getAsOpaquePointer()));
  key.push_back(uintptr_t(syntax.effects));
  key.push_back(pointer(signature.functionOrigins.getAsOpaquePointer()));
  key.push_back(signature.nestedOriginCheckingDisabled);
  return true;
}

// Gathers the conventions and metadata of the arguments, builds a generator over the parameters,
// and then abstracts the implicit origins. The optional out parameter receives the plain function
// type, on a memo hit as well. A null result means that the build failed.
FuncTypeGeneratorType ResolvedSignature::buildFuncTypeGenerator(
    mlir::FunctionType *functionType) const {
  ParserSession &session = *params->session;
  mlir::MLIRContext *context = session.getContext();
  llvm::SmallVector<uintptr_t, 16> key;
  llvm::StringRef keyText;
  if (makePlainSignatureKey(*this, key)) {
    // A view of the key's bytes, not a copy, so the key must stay unchanged until the result is
    // stored below. A plain key has at least its counts and final words, so empty text means that
    // the signature is not plain.
    keyText = llvm::StringRef(reinterpret_cast<const char *>(key.data()),
                              key.size() * sizeof(uintptr_t));
    auto known = session.plainSignatureGenerators.find(keyText);
    if (known != session.plainSignatureGenerators.end()) {
      if (functionType)
        *functionType =
            llvm::cast<mlir::FunctionType>(known->second.builtinType);
      return llvm::cast<FuncTypeGeneratorType>(known->second.generator);
    }
  }
  llvm::SmallVector<PogMetadataAttr, 4> argPogs;
  llvm::SmallVector<uint32_t, 4> conventions;
  // Changed only by a variadic list or pack, which puts its element convention here; collected
  // keyword arguments leave it as it is.
  uint32_t packConvention = 9;
  for (auto [index, entry] : llvm::enumerate(syntax->args)) {
    PassingKind kind;
    // The slots say KeywordOnly in their syntax, so the convention has to be tested first to
    // record them as implicit.
    if (entry.implicitConvention == uint32_t(ArgConvention::byref_result) ||
        entry.implicitConvention == uint32_t(ArgConvention::byref_error)) {
      kind = PassingKind::implicit;
    } else {
      switch (entry.kwArgHandling) {
      case KwArgHandling::Inferred:
        kind = PassingKind::inferred;
        break;
      case KwArgHandling::PositionalOnly:
        kind = PassingKind::pos;
        break;
      case KwArgHandling::KeywordOnly:
        kind = PassingKind::kw;
        break;
      default:
        kind = PassingKind::pos_or_kw;
        break;
      }
    }
    mlir::StringAttr argName =
        entry.name ? entry.name : mlir::StringAttr::get(context, "");
    argPogs.push_back(PogMetadataAttr::get(
        context, argName, kind, entry.vararg,
        index < defaults.size() ? defaults[index] : mlir::TypedAttr(), {}));
    // One convention per argument, slots included, in the order of the function type's inputs.
    conventions.push_back(entry.implicitConvention);
    if (entry.vararg == VariadicKind::pos_vararg ||
        entry.vararg == VariadicKind::pack_vararg)
      packConvention = entry.elementConvention;
  }
  PogListAttr paramPogs = params->getPogList();
  auto argPogList = PogListAttr::get(context, argPogs, {}, packConvention);
  // The function keeps what its origin-set parameters name, and what its
  // written function origins add.
  auto metadata = LIT::FnMetadataAttr::get(
      context, implicitOrigins.size(),
      makeSignatureOriginSet(paramPogs, params->paramDecls, context,
                             functionOrigins),
      nestedOriginCheckingDisabled);
  // The location serves only the error callback. It is the first argument, else the last
  // compile-time parameter, else unknown for a signature that has neither.
  llvm::SMLoc at;
  if (!syntax->args.empty())
    at = syntax->args.front().loc;
  else if (!params->locations.empty())
    at = params->locations.back();
  mlir::Location loc = at.isValid() ? session.getLoc(at)
                                    : mlir::UnknownLoc::get(context);
  mlir::FunctionType builtinType = getFunctionType();
  // Written before the generator is built, so the caller has the function type even when the build
  // fails.
  if (functionType)
    *functionType = builtinType;
  GeneratorType generator = GeneratorType::getFuncGeneratorFromDecls(
      params->paramDecls, builtinType, conventions, syntax->effects,
      metadata, paramPogs, [&] { return mlir::emitError(loc); }, argPogList);
  if (!generator)
    return {};
  // Works on the same list of implicit origins whose size went into the metadata, so the two agree
  // as long as the list does not change in between.
  auto result = llvm::dyn_cast_or_null<FuncTypeGeneratorType>(
      LIT::abstractImplicitOriginDecls(generator, implicitOrigins));
  // Only a finished plain signature is stored. A failed one is built again on the next call.
  if (result && !keyText.empty())
    session.plainSignatureGenerators[keyText] = {builtinType, result};
  return result;
}
