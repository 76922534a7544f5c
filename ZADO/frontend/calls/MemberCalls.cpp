//===- MemberCalls.cpp - Calls by member name, through values, of types ---===//
//
// Every call that does not name its overloads directly ends up here: an
// operator or a dunder method is looked up among the members of its
// receiver's type and extensions, a value of function type is bound like a
// single candidate without declaration, a value of any other type is called
// through its `__call__`, and a type is constructed through its `__init__`
// overloads seen from the type's own call site. Emitting the chosen call is
// the call emitter's work; these functions choose what it calls.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/overloads/OverloadResolution.h"

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/conformance/Conformance.h"
#include "ZADO/frontend/decls/ApiStability.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/overloads/TraitBinding.h"
#include "ZADO/frontend/session/ParserListener.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/types/ImplicitConversion.h"
#include "ZADO/frontend/types/TypeClassification.h"

#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/ScopeExit.h"
#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/ADT/SmallString.h"

using namespace V;
using namespace V::ZADO;

static mlir::Type strip(mlir::Type type) {
  return type ? stripSugarFromParamType(type, /*aliasesOnly=*/false) : type;
}

llvm::SmallVector<DeclNode *, 4>
V::ZADO::lookupTypeAndExtensionDecls(DeclNode *scope, DeclNode *typeDecl,
                                     llvm::SMLoc loc) {
  llvm::SmallVector<DeclNode *, 4> decls;
  if (!typeDecl)
    return decls;
  decls.push_back(typeDecl);
  mlir::Operation *op = typeDecl->getOp();
  // A composition of traits gathers its members when it is completed.
  if (!op)
    (void)typeDecl->getSession().getDeclResolver().resolveDecl(
        typeDecl, DeclNode::Complete, loc);
  if (!llvm::isa_and_nonnull<LIT::StructDeclOp, LIT::TraitDeclOp>(op))
    return decls;
  auto symbol = op->getAttrOfType<mlir::StringAttr>(
      mlir::SymbolTable::getSymbolAttrName());
  if (!symbol || !scope)
    return decls;
  ParserSession &session = typeDecl->getSession();
  LookupResult extensions = session.lookupNameInAllScopes(
      session.getExtensionListName(symbol), scope, /*placeholderFlag=*/false);
  // Extensions are registered by the struct's own name; a resolved one
  // names its struct by the full symbol, so another module's struct of the
  // same name does not take its members.
  mlir::SymbolRefAttr qualified;
  if (!extensions.decls.empty())
    qualified = LIT::getQualifiedSymbolRef(op);
  // A scope and one around it can both have imported the same extension
  // (a wildcard import in a body and again in a function nested in it): it
  // adds its members once, or each of its methods would be ambiguous with
  // itself.
  llvm::SmallPtrSet<mlir::Operation *, 4> seen;
  for (DeclNode *extension : extensions.decls) {
    if (!session.getDeclResolver().resolveDecl(extension, DeclNode::Complete,
                                               loc))
      continue;
    auto extensionOp =
        llvm::dyn_cast_or_null<LIT::ExtensionDeclOp>(extension->getOp());
    if (!extensionOp)
      continue;
    mlir::SymbolRefAttr target = extensionOp.getTargetStructAttr();
    if (qualified && target && target != qualified)
      continue;
    if (!seen.insert(extensionOp).second)
      continue;
    decls.push_back(extension);
  }
  return decls;
}

void V::ZADO::notifySignatureListener(ParserSession &session,
                                      llvm::ArrayRef<DeclNode *> candidates,
                                      CallKind kind, llvm::SMLoc endLoc,
                                      const CallOperands &operands) {
  switch (kind) {
  case CallKind::ImplicitConvert:
  case CallKind::ImplicitCopy:
  case CallKind::ImplicitMove:
  case CallKind::MethodCallSynthetic:
    return;
  default:
    break;
  }
  ParserListener *listener = session.getListener();
  if (listener && listener->acceptsPosition(endLoc))
    listener->onOverloadedCall(candidates, nullptr, endLoc, operands);
}

//===----------------------------------------------------------------------===//
// Member overload sets
//===----------------------------------------------------------------------===//

namespace {
/// What one scope lookup added to a set.
enum class MemberLookup { NotFound, Added, Stop };
} // namespace

/// Adds the functions \p name denotes in \p scope. Outside a struct a
/// member that is not a function ends the set (\p stopAtNonFunction).
static MemberLookup addMembersNamed(OverloadSet &set, DeclNode *scope,
                                    llvm::StringRef name, llvm::SMLoc loc,
                                    bool stopAtNonFunction) {
  if (!scope)
    return MemberLookup::NotFound;
  LookupResult lookup = scope->getSession().lookupNameInScope(
      name, loc, scope, /*walkOuterScopes=*/false, /*resolveAllFound=*/true);
  if (lookup.kind == LookupResult::Failed) {
    set.erroneous = true;
    return MemberLookup::Stop;
  }
  if (!lookup.found())
    return MemberLookup::NotFound;
  for (DeclNode *decl : lookup.decls) {
    mlir::Operation *op = decl->getOp();
    if (llvm::isa_and_nonnull<LIT::FnOp>(op)) {
      set.functions.push_back(decl);
      continue;
    }
    if (!stopAtNonFunction || (!op && !decl->getValue()))
      continue;
    return MemberLookup::Stop;
  }
  return MemberLookup::Added;
}

/// Adds to \p set the functions \p name denotes among the members of
/// \p type and of its extensions visible from \p context; false when the
/// lookup stopped (a failure, or a member that is not a function).
static bool collectMemberOverloads(OverloadSet &set, DeclNode *context,
                                   mlir::Type type, llvm::StringRef name,
                                   llvm::SMLoc loc, CallSyntaxKind syntax,
                                   ParserSession &session) {
  DeclNode *typeDecl = lookupDeclOfType(type, session);
  // A value of a type parameter also has the members of the traits that
  // the `where` clauses in scope say it conforms to.
  if (typeDecl && syntax != CallKind::TypeCall)
    if (DeclNode *known = lookupDeclOfFactTraits(type, context, session))
      typeDecl = known;
  if (llvm::isa<LIT::StructType>(strip(type))) {
    for (DeclNode *scope : lookupTypeAndExtensionDecls(context, typeDecl, loc))
      if (addMembersNamed(set, scope, name, loc, /*stopAtNonFunction=*/false) ==
          MemberLookup::Stop)
        return false;
  } else if (addMembersNamed(set, typeDecl, name, loc,
                             /*stopAtNonFunction=*/true) ==
             MemberLookup::Stop) {
    return false;
  }
  // A type that cannot be materialised (a literal struct) lends the members
  // of the type its values become, those of its visible extensions among
  // them (`7 / 2` is `Int`'s `/`), except to its own construction and
  // conversions.
  if (syntax != CallKind::TypeCall && syntax != CallKind::ImplicitConvert)
    if (mlir::Type target = getNonMaterializableTarget(type, session))
      if (DeclNode *targetDecl = lookupDeclOfType(target, session))
        for (DeclNode *scope :
             lookupTypeAndExtensionDecls(context, targetDecl, loc))
          if (addMembersNamed(set, scope, name, loc,
                              /*stopAtNonFunction=*/true) ==
              MemberLookup::Stop)
            return false;
  return true;
}

/// Whether the member lookups made from \p scope see only what those made
/// from its parent see: it lists no extension, has no wildcard import to
/// perform and assumes no fact, which is all a lookup reads of the scopes
/// it starts from.
static bool addsNothingToMemberLookups(const DeclNode *scope) {
  return scope->getExtensionMemberNames().empty() &&
         scope->getWildcardImports().empty() &&
         scope->getScopeConstraints().empty();
}

/// Whether a member lookup on \p type reads the scopes it starts from only
/// for the extensions of the struct: a struct type, with no parameter
/// behind an alias whose facts the lookup would read.
static bool isPlainStructType(mlir::Type type) {
  return llvm::isa<LIT::StructType>(strip(type)) &&
         !llvm::isa<ParamType>(
             stripSugarFromParamType(type, /*aliasesOnly=*/true));
}

/// Records in \p kept what the lookup of \p name on the struct type \p type
/// from \p scope read (see ParserSession::KeptStructMemberSet): the scopes
/// out to the root, the declarations of the type and, for a call that is
/// not a construction or conversion, of the type its values become; their
/// extensions listed in those scopes, and each of their declarations of
/// \p name.
static void recordStructMemberLookup(ParserSession::KeptStructMemberSet &kept,
                                     DeclNode *scope, mlir::Type type,
                                     llvm::StringRef name,
                                     CallSyntaxKind syntax,
                                     ParserSession &session) {
  llvm::SmallPtrSet<DeclNode *, 16> seen;
  auto read = [&](DeclNode *node) {
    if (seen.insert(node).second)
      kept.reads.push_back({node, node->getChangeCount()});
  };
  for (DeclNode *each = scope; each; each = each->getParent()) {
    kept.scopes.push_back(each);
    read(each);
  }
  auto member = mlir::StringAttr::get(session.getContext(), name);
  auto readScope = [&](DeclNode *node) {
    read(node);
    for (DeclNode *decl : node->lookupMember(member))
      read(decl);
  };
  auto readType = [&](mlir::Type each) {
    DeclNode *decl = lookupDeclOfType(each, session);
    kept.typeDecls.push_back({each, decl});
    if (!decl)
      return;
    readScope(decl);
    mlir::Operation *op = decl->getOp();
    if (!llvm::isa_and_nonnull<LIT::StructDeclOp, LIT::TraitDeclOp>(op))
      return;
    auto symbol = op->getAttrOfType<mlir::StringAttr>(
        mlir::SymbolTable::getSymbolAttrName());
    if (!symbol)
      return;
    mlir::StringAttr list = session.getExtensionListName(symbol);
    for (DeclNode *each : kept.scopes)
      for (DeclNode *extension : each->lookupMember(list))
        readScope(extension);
  };
  readType(type);
  if (syntax != CallKind::TypeCall && syntax != CallKind::ImplicitConvert)
    if (mlir::Type target = getNonMaterializableTarget(type, session))
      readType(target);
}

/// Whether what \p kept recorded is as it was (see recordStructMemberLookup).
/// Found so, it holds at the session's present count of node changes,
/// which it then keeps (unless the check itself changed a node): until
/// another change, it is not read again.
static bool stillHolds(ParserSession::KeptStructMemberSet &kept,
                       ParserSession &session) {
  uint64_t now = session.declChangeCount;
  if (kept.count == now)
    return true;
  for (size_t index = 0; index + 1 < kept.scopes.size(); ++index)
    if (kept.scopes[index]->getParent() != kept.scopes[index + 1])
      return false;
  if (kept.scopes.back()->getParent())
    return false;
  for (auto [node, count] : kept.reads)
    if (node->getChangeCount() != count)
      return false;
  for (auto [type, decl] : kept.typeDecls)
    if (lookupDeclOfType(type, session) != decl)
      return false;
  if (session.declChangeCount == now)
    kept.count = now;
  return true;
}

OverloadSet V::ZADO::lookupMemberOverloadSet(DeclNode *context,
                                             mlir::Type type,
                                             llvm::StringRef name,
                                             const ASTNode *node,
                                             CallSyntaxKind syntax,
                                             llvm::function_ref<void()> notFound) {
  OverloadSet set(name, {}, CallSiteInfo(context, node), syntax);
  if (!type || isTypeCheckErrorType(type)) {
    set.erroneous = true;
    return set;
  }
  ParserSession &session = context->getSession();
  llvm::SMLoc loc = node ? node->getLoc() : llvm::SMLoc();
  llvm::SmallString<64> key;
  auto addPointer = [&](const void *pointer) {
    appendKeyPointer(key, pointer);
  };
  bool stopped;
  // The same question comes back many times (an operator, then the
  // conversions its binding probes), in one body and in the next. The
  // answer reads the member tables, extension lists, pending imports,
  // constraints and resolution state of declaration nodes, the types and
  // the IR of resolved declarations only; a lookup that changed no node did
  // no resolution whose position or reports matter, so its answer holds
  // while the nodes it read are unchanged. Of the scopes it starts from it
  // reads their extension lists, their pending imports and their facts:
  // one without any sees what the one around it sees. For a struct type
  // the nodes read are known, and the answer is kept by them; for any other
  // it is kept until some node changes.
  bool byReads = isPlainStructType(type);
  DeclNode *scope = context;
  if (byReads) {
    while (scope->getParent() && addsNothingToMemberLookups(scope))
      scope = scope->getParent();
  } else if (session.memberSetsCount != session.declChangeCount) {
    if (!session.memberSets.empty())
      session.memberSets.clear();
    session.memberSetsCount = session.declChangeCount;
  }
  addPointer(scope);
  // Of a struct type the lookup reads only the declaration its symbol names
  // and what that declaration says its values become: the instances of one
  // struct, whatever their parameter values (a literal's type for each
  // value), share one entry.
  if (byReads)
    addPointer(llvm::cast<LIT::StructType>(strip(type))
                   .getSymbol()
                   .getAsOpaquePointer());
  else
    addPointer(type.getAsOpaquePointer());
  key.push_back(static_cast<char>(syntax));
  key += name;
  // Looks the set up; true when the lookup changed no node, so that what
  // it found may be kept.
  auto lookUp = [&] {
    uint64_t before = session.declChangeCount;
    stopped = !collectMemberOverloads(set, context, type, name, loc, syntax,
                                      session);
    return !set.erroneous && session.declChangeCount == before;
  };
  if (byReads) {
    auto kept = session.structMemberSets.find(key);
    if (kept != session.structMemberSets.end() &&
        stillHolds(kept->second, session)) {
      set.functions = kept->second.functions;
      stopped = kept->second.stopped;
    } else if (lookUp()) {
      ParserSession::KeptStructMemberSet &entry = session.structMemberSets[key];
      entry = {set.functions, stopped, session.declChangeCount, {}, {}, {}};
      recordStructMemberLookup(entry, scope, type, name, syntax, session);
    }
  } else {
    auto kept = session.memberSets.find(key);
    if (kept != session.memberSets.end()) {
      set.functions = kept->second.functions;
      stopped = kept->second.stopped;
    } else if (lookUp()) {
      session.memberSets[key] = {set.functions, stopped};
    }
  }
  if (!stopped && set.functions.empty() && notFound)
    notFound();
  return set;
}

mlir::Attribute V::ZADO::resolveMemberCall(mlir::Type type,
                                           llvm::StringRef name,
                                           CallOperands &operands,
                                           llvm::function_ref<void()> notFound,
                                           bool emitDiagnostics,
                                           ExprEmitter &emitter) {
  OverloadSet set = lookupMemberOverloadSet(emitter.getOwner(), type, name,
                                            operands.node, operands.kind,
                                            notFound);
  if (set.functions.empty())
    return {};
  return set.resolveCall(operands, emitDiagnostics, emitter);
}

static UValue materializeClosureSelf(const UValue &typeValue,
                                     const ASTNode *node,
                                     ExprEmitter &emitter);

UValue V::ZADO::emitOverloadSetCall(OverloadSet &set, CallOperands &operands,
                                    ExprEmitter &emitter) {
  if (set.selfValue) {
    // A closure-bound type whose `__call__` was named by a subscript is
    // called on an instance of it, as a call of the type itself is.
    const ASTNode *selfNode = set.selfNode ? set.selfNode : operands.node;
    UValue self = set.selfValue;
    if (isClosureBoundTypeValue(emitter.getSession(), self))
      self = materializeClosureSelf(self, selfNode, emitter);
    if (!self) {
      operands.dest.finalize(emitter);
      return {};
    }
    operands.insertSelfOperand(self, selfNode);
  }
  auto callee = llvm::dyn_cast_or_null<mlir::TypedAttr>(
      set.resolveCall(operands, /*emitDiagnostics=*/true, emitter));
  if (!callee) {
    operands.dest.finalize(emitter);
    return {};
  }
  return emitResolvedCall(emitter, UValue::param(callee), operands);
}

OverloadSet V::ZADO::makeOverloadSet(OverloadSetRecord &record,
                                     const ASTNode *node, CallSyntaxKind kind,
                                     ExprEmitter &emitter) {
  DeclNode *owner = record.owner ? record.owner : emitter.getOwner();
  CallSiteInfo site(owner, node);
  site.bindMode = record.bindingMode;
  for (const CallOperand &binding : record.paramBindings.operands)
    site.operands.addOperand(binding.keyword, binding.value, binding.node,
                             binding.passKind);
  OverloadSet set(record.name.getValue(), record.candidates, std::move(site),
                  kind);
  set.selfValue = record.self;
  set.selfNode = record.selfNode;
  return set;
}

UValue V::ZADO::emitOverloadedCall(OverloadSetRecord &record,
                                   CallOperands &operands,
                                   ExprEmitter &emitter) {
  // A method bound to a value is called on that value.
  if (record.self && operands.kind == CallKind::DirectCall)
    operands.kind = CallKind::MethodCall;
  OverloadSet set = makeOverloadSet(record, operands.node, operands.kind,
                                    emitter);
  return emitOverloadSetCall(set, operands, emitter);
}

//===----------------------------------------------------------------------===//
// Calls by member name
//===----------------------------------------------------------------------===//

/// "'T' does not implement the 'name' method", pointing at the operand the
/// method was looked up on.
static void reportMissingMethod(ParserSession &session, mlir::Type type,
                                llvm::StringRef name,
                                const CallOperands &operands) {
  ParserDiagnostic diagnostic = session.emitError(operands.getLoc(), "");
  diagnostic.appendType(type);
  diagnostic << " does not implement the '" << name << "' method";
  const CallOperand *operand = nullptr;
  switch (operands.kind) {
  case CallKind::MethodCall:
  case CallKind::Operator:
  case CallKind::MethodCallSynthetic:
    if (!operands.operands.empty())
      operand = &operands.operands[0];
    break;
  case CallKind::ReversedOperator:
    if (operands.operands.size() > 1)
      operand = &operands.operands[1];
    break;
  default:
    break;
  }
  if (operand && operand->node)
    diagnostic << operand->node->getSourceRange();
}

bool V::ZADO::isClosureBoundTypeValue(ParserSession &session,
                                      const UValue &value) {
  if (!value.is(UValue::Param) || !value.getAttr())
    return false;
  auto traits =
      llvm::dyn_cast<LIT::TraitType>(strip(value.getAttr().getType()));
  return traits && findClosureTraitDecl(session, traits);
}

/// An instance of the closure-bound type \p typeValue to call `__call__`
/// on. The types bound there are function-pointer wrappers, which have no
/// fields and whose `__call__` reads nothing of `self`, so a temporary
/// marked initialised without contents stands for the instance.
static UValue materializeClosureSelf(const UValue &typeValue,
                                     const ASTNode *node,
                                     ExprEmitter &emitter) {
  if (!emitter.hasIRBuilder())
    return emitter.emitDynamicValueError(node);
  mlir::Location loc = emitter.getSession().getLoc(node->getLoc());
  mlir::Operation *decl = emitter.emitVarDecl(
      "anonymous*", typeValue.getAsType(), loc, VarDeclKind::synth);
  if (!decl)
    return {};
  mlir::Value reference = decl->getResult(0);
  LIT::OwnershipMarkInitializedOp::create(emitter.getBuilder(), loc, reference);
  return UValue::ssa(UValue::OwnedMemory, reference);
}

/// \p value in a form a call can take: the read of a place whose reads run
/// code, an instance of a type called as a closure, or the value itself.
static UValue materializeOperand(const UValue &value, const ASTNode *node,
                                 ExprEmitter &emitter) {
  if (DynamicLValue *lvalue = value.getDynamicLValue()) {
    LValue dest;
    return lvalue->read(dest, emitter);
  }
  if (node && isClosureBoundTypeValue(emitter.getSession(), value))
    return materializeClosureSelf(value, node, emitter);
  return value;
}

UValue V::ZADO::emitCallToNamedMember(ExprEmitter &emitter,
                                      llvm::StringRef name,
                                      CallOperands &operands) {
  ParserSession &session = emitter.getSession();
  auto fail = [&] {
    operands.dest.finalize(emitter);
    return UValue();
  };
  if (operands.operands.empty())
    return fail();
  CallOperand &receiver = operands.operands.front();
  if (receiver.value.isUnresolved()) {
    LValue dest(ExprContextKind::InAttributeBaseValue);
    receiver.value = emitter.resolveForDest(receiver.value, receiver.node,
                                            dest);
  } else {
    receiver.value = materializeOperand(receiver.value, receiver.node, emitter);
  }
  if (!receiver.value)
    return fail();
  mlir::Type type = receiver.value.getTypeInfo();
  auto callee = llvm::dyn_cast_or_null<mlir::TypedAttr>(resolveMemberCall(
      type, name, operands,
      [&] { reportMissingMethod(session, type, name, operands); },
      /*emitDiagnostics=*/true, emitter));
  if (!callee)
    return fail();
  // The resolution bound these operands to the member it chose; only a
  // member with parameters left to bind is bound again, as a value.
  UValue member = UValue::param(callee);
  if (isFullyBoundFunctionRef(member))
    return emitResolvedCall(emitter, member, operands);
  return emitIndirectCall(emitter, member, operands);
}

UValue V::ZADO::tryResolveMemberCall(ExprEmitter &emitter,
                                     mlir::Type receiverType,
                                     llvm::StringRef name,
                                     CallOperands &operands) {
  return UValue::param(llvm::dyn_cast_or_null<mlir::TypedAttr>(
      resolveMemberCall(receiverType, name, operands, {},
                        /*emitDiagnostics=*/false, emitter)));
}

std::optional<llvm::SmallVector<DeclNode *, 4>>
V::ZADO::lookupMemberCandidates(ExprEmitter &emitter, mlir::Type type,
                                llvm::StringRef name, const ASTNode *node) {
  OverloadSet set = lookupMemberOverloadSet(emitter.getOwner(), type, name,
                                            node, CallKind::MethodCall);
  if (set.erroneous)
    return std::nullopt;
  return llvm::SmallVector<DeclNode *, 4>(set.functions.begin(),
                                          set.functions.end());
}

//===----------------------------------------------------------------------===//
// Calls through values
//===----------------------------------------------------------------------===//

bool V::ZADO::isFullyBoundFunctionRef(const UValue &callee) {
  if (!callee.is(UValue::Param) ||
      !llvm::isa_and_nonnull<SymbolConstantAttr>(callee.getAttr()))
    return false;
  auto generator = llvm::dyn_cast_or_null<GeneratorType>(
      stripSugarFromParamType(callee.getTypeInfo(), /*aliasesOnly=*/false));
  return generator && generator.isFuncTypeGenerator() &&
         generator.getInputParams().empty();
}

/// The call of \p calleeValue; \p copiesMade after the operands' implicit
/// copies were made once.
static UValue emitIndirectCallImpl(ExprEmitter &emitter,
                                   const UValue &calleeValue,
                                   CallOperands &operands, bool copiesMade) {
  ParserSession &session = emitter.getSession();
  auto fail = [&] {
    operands.dest.finalize(emitter);
    return UValue();
  };
  UValue callee = calleeValue;
  auto generator =
      llvm::dyn_cast_or_null<GeneratorType>(strip(callee.getTypeInfo()));
  if (generator && generator.isFuncLiteralGenerator()) {
    callee = UValue::param(generator.getFuncLiteralSymbolConstant());
    generator =
        llvm::dyn_cast_or_null<GeneratorType>(strip(callee.getTypeInfo()));
  }
  if (!generator || !generator.isFuncTypeGenerator()) {
    // Anything else that is called is called through its `__call__`.
    operands.insertSelfOperand(callee, operands.node);
    return emitCallToNamedMember(emitter, "__call__", operands);
  }
  callee = materializeOperand(callee, nullptr, emitter);
  if (!callee)
    return fail();

  llvm::SMLoc loc = operands.getLoc();
  LocRange range = operands.node->getSourceRange();
  OverloadSet set("callee", {}, CallSiteInfo(emitter.getOwner(), operands.node),
                  operands.kind);
  llvm::SmallVector<CandidateEntry, 1> entries(1);
  CandidateBinding &binding = entries.front().binding;
  binding = bindCandidate(generator, nullptr, set, operands,
                          /*allowConversions=*/true);
  CandidateStatus status = getCandidateStatus(binding);
  if (status == CandidateStatus::Inconclusive ||
      status == CandidateStatus::Deferrable) {
    reportLackingEvidence(session, loc, range, "", /*isCall=*/true,
                          status == CandidateStatus::Inconclusive, entries,
                          /*allowBodyNote=*/false);
    return fail();
  }
  if (binding.failure) {
    ParserDiagnostic diagnostic =
        session.emitError(loc, "invalid indirect call: ");
    binding.failure->mergeInto(diagnostic);
    binding.failure.reset();
    return fail();
  }
  if (binding.getNumParamValues() != 0) {
    if (!callee.is(UValue::Param)) {
      ParserDiagnostic diagnostic = session.emitError(
          loc, "cannot call dynamic function with parameterized type ");
      diagnostic.appendType(callee.getTypeInfo());
      return fail();
    }
    mlir::TypedAttr specialised = BindParamsAttr::getDefault(
        callee.getAttr(),
        llvm::cast<ParameterExprArrayAttr>(binding.paramValues).getValue());
    if (!specialised)
      return fail();
    callee = UValue::param(specialised);
  }
  // A second binding after the copies binds owned operands; should it still
  // ask for copies, the call is emitted as it stands rather than copying
  // again.
  if (binding.implicitCopies.empty() || copiesMade)
    return emitResolvedCall(emitter, callee, operands);
  if (!emitImplicitCopies(binding.implicitCopies,
                          llvm::cast<FuncType>(generator.getResultType()),
                          operands, emitter))
    return fail();
  return emitIndirectCallImpl(emitter, callee, operands, /*copiesMade=*/true);
}

UValue V::ZADO::emitIndirectCall(ExprEmitter &emitter, const UValue &callee,
                                 CallOperands &operands) {
  return emitIndirectCallImpl(emitter, callee, operands,
                              /*copiesMade=*/false);
}

//===----------------------------------------------------------------------===//
// Construction
//===----------------------------------------------------------------------===//

mlir::Type V::ZADO::refineTypeInScope(mlir::Type type, DeclNode *) {
  // The traits the enclosing declarations' constraints give a type are
  // known only once the constraint chain can be proved; until then the
  // type is used as written.
  return type;
}

/// Whether the constructor \p decl chose is an implicit conversion that
/// warns at each use.
static bool isDeprecatedConversion(DeclNode *decl) {
  auto fn = decl ? llvm::dyn_cast_or_null<LIT::FnOp>(decl->getOp())
                 : LIT::FnOp();
  return fn &&
         fn.getImplicitConversion() == LIT::ImplicitConversionKind::deprecated;
}

/// The construction \p set resolves for \p operands, delivered to their
/// destination. A construction of constants (a literal's, its conversion to
/// `Int`) whose resolution is remembered evaluates to the same value every
/// time: the callee is the remembered one, the operands are in the key
/// (each constant by its attribute) and bound as they came, and the
/// builtin's evaluation reads nothing else but the extensions, which the
/// key counts. Once it has run without a word, the value is taken again
/// and only what each use does besides is done: the callee's use is
/// checked, the value delivered and the destination ended, as the call
/// itself does. A deprecated conversion, which warns at each use, is not
/// remembered.
static UValue emitRememberedConstruction(OverloadSet &set,
                                         CallOperands &operands,
                                         ExprEmitter &emitter) {
  ParserSession &session = emitter.getSession();
  llvm::SmallString<256> key;
  if (set.selfValue || !set.makeResolutionKey(operands, session, key))
    return emitOverloadSetCall(set, operands, emitter);
  // The key is hashed once for every look at the table.
  uint32_t keyHash = llvm::StringMapImpl::hash(key);
  auto resolved = session.resolvedConstructions.find(key, keyHash);
  if (resolved != session.resolvedConstructions.end() &&
      resolved->second.evaluated) {
    checkCalleeUse(resolved->second.decl, set.site.contextDecl,
                   *set.site.parser, unsigned(set.syntax),
                   set.site.operands.node);
    UValue value = emitter.materializeValueCopy(
        UValue::param(resolved->second.evaluated), operands.node,
        operands.dest);
    operands.dest.finalize(emitter);
    return value;
  }
  ReportWatch watch(session.getContext());
  // Nothing the key reads has changed since it was built: resolution takes
  // it as it is.
  set.knownResolutionKey = key;
  set.knownResolutionHash = keyHash;
  auto callee = llvm::dyn_cast_or_null<mlir::TypedAttr>(
      set.resolveCall(operands, /*emitDiagnostics=*/true, emitter));
  set.knownResolutionKey = {};
  if (!callee) {
    operands.dest.finalize(emitter);
    return {};
  }
  mlir::TypedAttr value;
  mlir::TypedAttr *outer = std::exchange(session.constructionValue, &value);
  UValue result = emitResolvedCall(emitter, UValue::param(callee), operands);
  session.constructionValue = outer;
  watch.stop();
  resolved = session.resolvedConstructions.find(key, keyHash);
  if (result && value && watch.quiet() &&
      resolved != session.resolvedConstructions.end() &&
      resolved->second.callee == callee &&
      !isDeprecatedConversion(resolved->second.decl))
    resolved->second.evaluated = value;
  return result;
}

UValue V::ZADO::emitConstructorCall(ExprEmitter &emitter, mlir::Type type,
                                    CallOperands &operands) {
  ParserSession &session = emitter.getSession();
  auto fail = [&] {
    operands.dest.finalize(emitter);
    return UValue();
  };
  if (!type || isTypeCheckErrorType(type))
    return fail();
  mlir::Type refined = refineTypeInScope(type, emitter.getOwner());
  OverloadSet set = lookupMemberOverloadSet(emitter.getOwner(), refined,
                                            "__init__", operands.node,
                                            operands.kind);
  notifySignatureListener(session, set.functions, operands.kind,
                          operands.node->getSourceRange().getEnd(), operands);
  if (set.erroneous)
    return fail();
  if (set.functions.empty()) {
    llvm::SMLoc loc = operands.getLoc();
    LocRange range = operands.node->getSourceRange();
    if (operands.kind != CallKind::ImplicitConvert) {
      if (!lookupDeclOfType(refined, session)) {
        ParserDiagnostic diagnostic = session.emitError(loc, "MLIR type ");
        diagnostic.appendType(type);
        diagnostic << " must be created with an MLIR operation, not "
                      "constructor syntax"
                   << range;
        return fail();
      }
    } else {
      ParserDiagnostic diagnostic = session.emitError(loc, "");
      if (llvm::isa<LIT::StructType>(strip(type))) {
        diagnostic << "invalid implicit conversion to ";
        diagnostic.appendType(type);
        diagnostic << ": no constructors found" << range;
        return fail();
      }
      mlir::Type operandType =
          operands.operands.empty()
              ? mlir::Type()
              : operands.operands.front().value.getTypeOrCandidateType();
      bool typeAsValue = operandType && operandType == getMetaTypeOfType(type);
      ExprContextKind context = operands.dest.getContext();
      bool convert = context != ExprContextKind::InCallArgument &&
                     context != ExprContextKind::InCallParameter;
      diagnostic << (convert ? "cannot implicitly convert " : "cannot pass ");
      bool closure =
          !typeAsValue && isClosureMeetingFunctionType(operandType, type, session);
      if (typeAsValue) {
        diagnostic.appendType(type);
        diagnostic << " type as a ";
      } else if (operandType) {
        appendClosureOrType(diagnostic, operandType, closure);
        diagnostic << " ";
      }
      diagnostic << "value" << (convert ? " to " : ", expected ");
      if (typeAsValue)
        diagnostic << "an instance of ";
      appendFunctionOrType(diagnostic, type, closure);
      diagnostic << getExprContextSuffix(context);
      if (typeAsValue) {
        diagnostic << "; did you mean to instantiate ";
        diagnostic.appendType(type);
        diagnostic << "?";
      }
      diagnostic << range;
      if (operandType && !typeAsValue)
        noteRuntimeTraitValue(diagnostic, operandType, type, loc,
                              /*argument=*/!convert, session);
      if (operandType && !typeAsValue)
        noteFunctionEffectMismatch(diagnostic, operandType, type, loc,
                                   /*compileTime=*/false);
      return fail();
    }
  }
  set.site = makeTypeCallSite(emitter.getOwner(), refined, operands.node);
  set.constructedType = refined;
  return emitRememberedConstruction(set, operands, emitter);
}

FuncType V::ZADO::getCalleeFuncType(mlir::TypedAttr callee) {
  auto generator =
      llvm::dyn_cast_or_null<GeneratorType>(strip(callee.getType()));
  if (generator && generator.isFuncLiteralGenerator())
    return getCalleeFuncType(generator.getFuncLiteralSymbolConstant());
  if (!generator || !generator.isFuncTypeGenerator())
    return {};
  mlir::Type result = generator.getResultType();
  if (auto symbol = llvm::dyn_cast<SymbolConstantAttr>(callee))
    if (!symbol.getParamValues().empty())
      result = ParamBinder::initPositional(symbol.getParamValues())
                   .substituteType(result, 0);
  return llvm::dyn_cast_or_null<FuncType>(result);
}

mlir::Type V::ZADO::getCalleeResultType(mlir::TypedAttr callee) {
  FuncType funcType = getCalleeFuncType(callee);
  return funcType ? LIT::getFnResultType(funcType) : mlir::Type();
}

mlir::Type V::ZADO::getFirstArgValueType(mlir::TypedAttr callee) {
  FuncType func = getCalleeFuncType(callee);
  if (!func || func.getInputs().empty() || func.getArgConventions().empty())
    return {};
  return LIT::getValueTypeForConvention(func.getInputs().front(),
                                        func.getArgConventions().front());
}

ConstructorProbe V::ZADO::canConstructFrom(mlir::Type type,
                                           CallOperands &operands,
                                           DeclNode *context) {
  // Binding an operand to a constructor may probe constructors again (of
  // an argument's type, of a struct a parameter pattern reads): a probe
  // that needs itself, or a chain this deep, cannot end in a constructor.
  constexpr size_t kMaxNestedProbes = 32;
  ParserSession &session = context->getSession();
  mlir::Type operandType = operands.operands.empty()
                               ? mlir::Type()
                               : operands.operands.front().value.getTypeInfo();
  std::pair<const void *, const void *> key{operandType.getAsOpaquePointer(),
                                            type.getAsOpaquePointer()};
  if (session.constructorProbes.size() >= kMaxNestedProbes ||
      !session.constructorProbes.insert(key).second)
    return {{}, true};
  auto done = llvm::scope_exit([&] { session.constructorProbes.erase(key); });

  mlir::Type refined = refineTypeInScope(type, context);
  OverloadSet set = lookupMemberOverloadSet(context, refined, "__init__",
                                            operands.node, operands.kind);
  if (set.functions.empty())
    return {{}, !set.erroneous};
  set.site = makeTypeCallSite(context, refined, operands.node);
  set.constructedType = refined;
  ExprEmitter probe =
      ExprEmitter::withoutBuilder(context, ExprContextKind::InCallee);
  auto callee = llvm::dyn_cast_or_null<mlir::TypedAttr>(
      set.resolveCall(operands, /*emitDiagnostics=*/false, probe,
                      /*probeOnly=*/true));
  if (set.erroneous)
    return {{}, false};
  if (!callee)
    return {{}, true};
  mlir::Type result = getCalleeResultType(callee);
  bool constructsType =
      result && (typesAreEquivalent(result, refined) ||
                 typesMatchIgnoringUnbound(result, refined, session));
  return {callee, constructsType};
}
