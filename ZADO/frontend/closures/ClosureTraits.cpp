//===- ClosureTraits.cpp - One trait per function type --------------------===//
//
// A function type used as the type of run-time values stands for a trait:
// every closure of that signature conforms to it through its `__call__`.
// The trait is keyed by the function type with the outer parameters it
// mentions lifted into its own parameter list and the capturing flag
// dropped, so a capturing and a plain function type of one signature share
// it. Outer parameters become associated aliases of the trait, and inferred
// parameters of its `__call__`.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/closures/Closures.h"
#include "ZADO/frontend/closures/ClosureSynthesis.h"

#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADODataOps.h"
#include "ZADO/dialects/zado/ZADODeclOps.h"
#include "ZADO/dialects/zado/ZADOValueBuilders.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/dialects/zado/ZADOWalks.h"
#include "ZADO/frontend/closures/ClosureSignatures.h"
#include "ZADO/frontend/conformance/ConformanceCheck.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/statements/LITBuilders.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/parse/SignatureSyntax.h"
#include "ZADO/frontend/printing/SourcePrinter.h"
#include "ZADO/frontend/members/SynthesizedFunctions.h"
#include "ZADO/frontend/types/TypeClassification.h"
#include "ZADO/support/ir/IRUtils.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Builders.h"
#include "llvm/ADT/MapVector.h"
#include "llvm/ADT/SetVector.h"
#include "llvm/Support/raw_ostream.h"

using namespace V;
using namespace V::ZADO;

//===----------------------------------------------------------------------===//
// The builder and its prelude traits
//===----------------------------------------------------------------------===//

ClosureBuilder::ClosureBuilder(ParserSession &session)
    : session(session), state(std::make_unique<State>()) {}

// The destructor is defined here because destroying the `unique_ptr` to `State` needs the complete
// type, which ClosureSynthesis.h supplies.
ClosureBuilder::~ClosureBuilder() = default;

// Looks the trait up on first use and keeps the operation in `trait`. A failed lookup or
// resolution leaves `trait` null, so the next call tries again; an entry with an empty name yields
// null without any lookup.
LIT::TraitDeclOp PreludeTraitRef::getTraitDecl(ParserSession &session,
                                               llvm::SMLoc loc) {
  // `trait` is set only once the declaration has resolved to `Complete`, so a cached answer needs
  // no further resolving.
  if (trait || traitName.empty())
    return llvm::dyn_cast_or_null<LIT::TraitDeclOp>(trait);
  if (DeclNode *decl = session.lookupPreludeTrait(traitName, loc))
    if (session.getDeclResolver().resolveDecl(decl, DeclNode::Complete, loc))
      trait = llvm::dyn_cast_or_null<LIT::TraitDeclOp>(decl->getOp());
  return llvm::dyn_cast_or_null<LIT::TraitDeclOp>(trait);
}

// Separates two causes of a missing trait: with the prelude disabled the message says what a
// function value needs, while with the prelude enabled the absence is reported as an internal
// error. The caller decides when to report; the lookups of this class that return null do not call
// this method.
void PreludeTraitRef::reportMissing(ParserSession &session,
                                    llvm::SMLoc loc) const {
  if (!session.isPreludeEnabled()) {
    session.emitError(loc, "a function value is a closure, which needs the "
                           "prelude trait '" +
                               traitName +
                               "'; the prelude is disabled");
    return;
  }
  session.emitError(loc, "internal error: cannot find the prelude trait '" +
                             traitName + "' a closure conforms to");
}

// Finds the member through `findTraitMember`, so a member the trait declares itself wins over an
// inherited one. Null means the entry names no member, the trait is not available, it has no such
// function, or its signature did not resolve.
LIT::FnOp PreludeTraitRef::getMember(ParserSession &session, llvm::SMLoc loc) {
  if (member || memberName.empty())
    return llvm::dyn_cast_or_null<LIT::FnOp>(member);
  if (LIT::TraitDeclOp decl = getTraitDecl(session, loc))
    member = findTraitMember(decl, memberName);
  // A member of a library trait is resolved when first needed.
  DeclResolver &resolver = session.getDeclResolver();
  // A member without a declaration node is returned as found. When resolving fails the cached
  // member is cleared again, so that the early return above cannot hand out a function with an
  // unresolved signature on a later call.
  if (DeclNode *node = member ? resolver.lookupDeclForOp(member) : nullptr)
    if (!resolver.resolveDecl(node, DeclNode::SignatureResolved, loc))
      member = nullptr;
  return llvm::dyn_cast_or_null<LIT::FnOp>(member);
}

// Null when the trait cannot be found or resolved. `createSyntheticTrait` relies on this and
// leaves such a parent out of its list.
mlir::SymbolRefAttr PreludeTraitRef::getQualifiedSymbol(ParserSession &session,
                                                        llvm::SMLoc loc) {
  LIT::TraitDeclOp decl = getTraitDecl(session, loc);
  return decl ? LIT::getQualifiedSymbolRef(decl) : mlir::SymbolRefAttr();
}

mlir::StringAttr PreludeTraitRef::getQualifiedNameAttr(ParserSession &session,
                                                       llvm::SMLoc loc) {
  // Goes through the symbol so that a missing trait gives a null name. For a trait that exists the
  // text equals that of `getTraitNameAttr`, so either can be used to name a conformance.
  mlir::SymbolRefAttr symbol = getQualifiedSymbol(session, loc);
  if (!symbol)
    return {};
  return mlir::StringAttr::get(session.getContext(), stringifySymbolRef(symbol));
}

LIT::FnOp V::ZADO::findTraitMember(LIT::TraitDeclOp trait,
                                   llvm::StringRef name) {
  if (!trait || trait.getFields().empty())
    return {};
  // Constructors of a trait are all named "__init__" in source; the first
  // declared one is the requirement.
  for (LIT::FnOp fn : trait.getFields().front().getOps<LIT::FnOp>())
    if (!fn.getInheritedFrom() && fn.getSourceName() == name)
      return fn;
  // An own function of this name would have been returned by the first pass, so whatever matches
  // here is inherited.
  for (LIT::FnOp fn : trait.getFields().front().getOps<LIT::FnOp>())
    if (fn.getSourceName() == name)
      return fn;
  return {};
}

DebugInfo::SourceNameAttr V::ZADO::makePlainSourceName(mlir::StringAttr name) {
  return DebugInfo::SourceNameAttr::get(name, {}, {}, {}, {},
                                        DebugInfo::SourceNameKind::unknown, {});
}

// Unlike `PreludeTraitRef::getQualifiedNameAttr` this does no lookup and no null check: `trait`
// must be an existing trait operation. Witness references and conformances both take their trait
// name from here, so the two must keep agreeing on the format.
mlir::StringAttr V::ZADO::getTraitNameAttr(mlir::Operation *trait) {
  mlir::SymbolRefAttr symbol = LIT::getQualifiedSymbolRef(trait);
  return mlir::StringAttr::get(trait->getContext(), stringifySymbolRef(symbol));
}

//===----------------------------------------------------------------------===//
// Signature text
//===----------------------------------------------------------------------===//

/// The names of \p decls, in order.
static llvm::SmallVector<mlir::StringAttr>
getParamNames(llvm::ArrayRef<ParamDeclAttr> decls) {
  llvm::SmallVector<mlir::StringAttr> names;
  for (ParamDeclAttr decl : decls)
    names.push_back(decl.getName());
  return names;
}

// Writes the text in one pass, and the text doubles as the symbol name of a closure trait, so a
// change of format renames those traits. With parameters printed as A and B, no arguments, the
// throwing flag, no result and a marker of 1, it gives "def[A, #, B]() raises -> None".
void V::ZADO::printFunctionTypeSignature(llvm::raw_ostream &os,
                                         FuncTypeGeneratorType generator,
                                         ParserSession *session,
                                         unsigned marker) {
  os << "def";
  llvm::SmallVector<ParamDeclAttr> decls;
  // Parameters are referred to by position inside the type. The namer is built from named
  // declarations of the same parameters, so that `nameType` can put names in place of the
  // positions before a type is printed.
  buildNamedParamDecls(decls, generator);
  PositionalParamNamer namer(getParamNames(decls));
  llvm::ArrayRef<mlir::Type> params = generator.getInputParams();
  PogListAttr pogs = generator.getPogListAttr();
  if (!params.empty()) {
    os << "[";
    for (auto [i, param] : llvm::enumerate(params)) {
      if (i)
        os << ", ";
      // The metadata list may be absent, shorter than the parameter list or hold an empty name; in
      // those cases the parameter is printed as its type alone.
      if (pogs && i < pogs.getPogs().size() &&
          !pogs.getPogs()[i].getName().getValue().empty())
        os << pogs.getPogs()[i].getName().getValue() << ": ";
      os << printTypeAsIdentifier(namer.nameType(param, 0), session);
      // `marker` counts parameters from 1 while `i` counts from 0. A marker of 2 therefore prints
      // after the parameter at index 1; a marker of 0, or one beyond the last parameter, prints
      // nothing.
      if (marker >= 1 && i == marker - 1)
        os << ", #";
    }
    os << "]";
  }
  FuncType funcType = generator.getFuncType();
  os << "(";
  SignatureArgPrinter printer{os, funcType, namer, session};
  // The separator cannot depend on the index, because slots are skipped below. If input 0 is a
  // result slot and input 1 an ordinary argument, testing `i` would put a comma before the first
  // printed argument.
  bool first = true;
  llvm::ArrayRef<uint32_t> conventions = funcType.getArgConventions();
  for (auto [i, type] : llvm::enumerate(funcType.getInputs())) {
    uint32_t convention = i < conventions.size() ? conventions[i] : 0;
    // The slots for an indirect result and an error are inputs of the function type but not
    // arguments in source. They show up after the parentheses instead, as the result type and
    // "raises".
    if (convention == uint32_t(ArgConvention::byref_result) ||
        convention == uint32_t(ArgConvention::byref_error))
      continue;
    if (!first)
      os << ", ";
    first = false;
    printSignatureArgument(printer, i, convention, type);
  }
  os << ")";
  if (funcType.hasFlag(FuncTypeFlags::Throws))
    os << " raises";
  if (funcType.hasFlag(FuncTypeFlags::Async))
    os << " async";
  os << " -> ";
  // A missing result type and `NoneType` are both printed as "None", so the arrow is followed by a
  // type in either case.
  mlir::Type result = LIT::getFnResultType(funcType);
  if (!result || llvm::isa<NoneType>(result))
    os << "None";
  else
    os << printTypeAsIdentifier(namer.nameType(result, 0), session);
}

//===----------------------------------------------------------------------===//
// Keys
//===----------------------------------------------------------------------===//

/// Each distinct named parameter reference of \p type, in the order met.
static llvm::SmallVector<ParamDeclRefAttr> collectNamedRefs(mlir::Type type) {
  // The set drops repeats but keeps insertion order. That order becomes the order of the lifted
  // parameters in the key, so it must be the same for equal types; a set ordered by pointer would
  // make keys and trait names vary between runs.
  llvm::SetVector<ParamDeclRefAttr> refs;
  mlir::AttrTypeWalker walker;
  walker.addWalk([&](ParamDeclRefAttr ref) { refs.insert(ref); });
  walker.walk(type);
  return llvm::SmallVector<ParamDeclRefAttr>(refs.begin(), refs.end());
}

// Builds the key in three steps: lift the named references into parameters, strip sugar, then drop
// the capturing flag. An empty key, whose `type` is null, is returned for a null type or when a
// step fails, and callers must test for it.
FunctionTypeTraitKey
V::ZADO::getFunctionTypeTraitKey(FuncTypeGeneratorType funcType) {
  if (!funcType)
    return {};
  llvm::SmallVector<ParamDeclRefAttr> refs = collectNamedRefs(funcType);
  FuncTypeGeneratorType lifted = funcType;
  if (!refs.empty()) {
    llvm::SmallVector<ParamDeclAttr> decls;
    for (ParamDeclRefAttr ref : refs)
      decls.push_back(ParamDeclAttr::get(ref.getContext(), ref.getName(),
                                         ref.getType()));
    // One declaration is made per distinct reference. A type naming outer parameters T and U, with
    // T used twice, gives two declarations and a `liftedCount` of 2.
    lifted = LIT::substituteFuncTypeParams(funcType, decls);
    if (!lifted)
      return {};
  }
  // Sugar is removed so that two spellings of one type, for instance through an alias, reach the
  // same key and so the same trait.
  auto desugared =
      llvm::dyn_cast_or_null<FuncTypeGeneratorType>(getDesugaredType(lifted));
  if (!desugared)
    return {};
  FuncType inner = desugared.getFuncType();
  // The generator is rebuilt from the desugared parts because types are immutable and uniqued.
  // Both the throwing and the async flag stay, so function types that differ in either get
  // separate traits.
  auto key = llvm::dyn_cast<FuncTypeGeneratorType>(GeneratorType::get(
      funcType.getContext(), desugared.getInputParams(),
      // The key keeps every flag but capturing.
      inner.withFlags(inner.getFlags() & ~FuncTypeFlags::Capturing),
      desugared.getPogList()));
  return {key, static_cast<uint32_t>(refs.size())};
}

//===----------------------------------------------------------------------===//
// Synthesised traits
//===----------------------------------------------------------------------===//

DeclNode *ClosureBuilder::createSyntheticTrait(
    DeclNode *scope, llvm::StringRef name,
    llvm::MutableArrayRef<PreludeTraitRef> parents, llvm::SMLoc loc,
    llvm::function_ref<void(DeclNode *)> body) {
  // Synthetic traits live in the root declaration's body whatever the scope; `scope` supplies just
  // the location of the node. Nothing is created when the root has no operation or no region to
  // hold the trait.
  DeclNode *root = session.getRootDecl();
  if (!root || !root->getOp() || root->getOp()->getNumRegions() == 0)
    return nullptr;
  mlir::Block &rootBody = root->getOp()->getRegion(0).front();
  mlir::OpBuilder builder = mlir::OpBuilder::atBlockEnd(&rootBody);
  mlir::MLIRContext *context = session.getContext();
  auto trait = llvm::cast<LIT::TraitDeclOp>(createTraitDecl(
      builder, session.getLoc(loc), mlir::StringAttr::get(context, name)));
  // The field region needs its block before anything else runs, since the callback and the code
  // after it take `front()` of the region to add or find members.
  if (trait.getFields().empty())
    trait.getFields().emplaceBlock();
  DeclResolver &resolver = session.getDeclResolver();
  DeclNode *node = resolver.createResolvedDecl(
      trait, {}, trait.getSymNameAttr(), scope ? scope->getLoc() : loc, root);
  resolver.registerSymbol(node);

  // Parents that cannot be found are left out and a symbol listed twice is kept once, in order of
  // first appearance. No error is reported here for a missing parent.
  llvm::SmallVector<mlir::SymbolRefAttr> symbols;
  llvm::SmallPtrSet<mlir::Attribute, 4> seen;
  for (PreludeTraitRef &parent : parents)
    if (mlir::SymbolRefAttr symbol = parent.getQualifiedSymbol(session, loc))
      if (seen.insert(symbol).second)
        symbols.push_back(symbol);
  if (!resolver.setUpTraitHeader(node, symbols, /*explicitDestroyMessage=*/""))
    return nullptr;
  // This mark is what `forEachClosureTrait` and `checkClosureCallConformance` test to tell closure
  // traits from ordinary ones.
  trait.setDefinesClosure(true);
  // The callback adds the trait's own members after the header names the parents; the parents'
  // members are brought in after it returns.
  body(node);
  resolver.inheritTraitMembers(node);
  // The lookup is made for its effect, resolving what it finds, and its result is dropped. For the
  // parents Movable and ImplicitlyDeletable the names are "__init__" and "__del__"; a parent with
  // an empty member name has nothing to look up. Outer scopes are left out so that no unrelated
  // function of that name is touched.
  for (PreludeTraitRef &parent : parents)
    if (!parent.memberName.empty())
      (void)session.lookupNameInScope(parent.memberName, loc, node,
                                      /*walkOuterScopes=*/false,
                                      /*resolveAllFound=*/true);
  return node;
}

/// Fills the body of the closure trait \p traitNode of \p funcType: an
/// alias per outer parameter the type mentions, and the `__call__`
/// requirement taking `self` before the type's own arguments.
static void buildClosureTraitCallRequirement(ParserSession &session,
                                             FuncTypeGeneratorType funcType,
                                             DeclNode *traitNode,
                                             llvm::SMLoc loc) {
  mlir::MLIRContext *context = session.getContext();
  auto trait = llvm::cast<LIT::TraitDeclOp>(traitNode->getOp());
  mlir::Type self = traitNode->getSelfType();
  auto selfParam = llvm::dyn_cast_or_null<ParamType>(self);
  auto selfRef = selfParam ? llvm::dyn_cast<ParamDeclRefAttr>(selfParam.getParam())
                           : ParamDeclRefAttr();
  mlir::StringAttr traitName = getTraitNameAttr(trait);

  // Names that belong to the requirement itself: the function type's own parameters and `Self`.
  // The replacement below takes a reference to any other name to be an outer parameter, so a name
  // missing here would wrongly become an associated alias.
  llvm::DenseSet<mlir::StringAttr> inUse;
  if (PogListAttr pogs = funcType.getPogListAttr())
    for (PogMetadataAttr pog : pogs.getPogs())
      inUse.insert(pog.getName());
  if (selfRef)
    inUse.insert(selfRef.getName());

  // Outer parameters are reached as `Self`'s witnesses for this trait.
  llvm::MapVector<mlir::StringAttr, mlir::Type> foreign;
  // For an outer parameter T, a reference to T becomes the witness named T of `Self` for this
  // trait, and T is noted in `foreign` with its type. The map keeps one entry per name in order of
  // first use, and that order is reused for the aliases, the inferred parameters and their
  // metadata.
  mlir::TypedAttr selfValue = getTypeValueAttr(self);
  mlir::AttrTypeReplacer toWitness;
  toWitness.addReplacement(
      [&](ParamDeclRefAttr ref) -> std::optional<mlir::Attribute> {
        if (inUse.contains(ref.getName()))
          return std::nullopt;
        foreign.insert({ref.getName(), ref.getType()});
        return GetWitnessAttr::get(context, selfValue, traitName, ref.getName(),
                                   ref.getType());
      });
  auto f1 = llvm::dyn_cast_or_null<FuncTypeGeneratorType>(
      toWitness.replace(getDesugaredType(funcType)));
  if (!f1)
    return;

  mlir::OpBuilder builder =
      mlir::OpBuilder::atBlockEnd(&trait.getFields().front());
  DeclResolver &resolver = session.getDeclResolver();
  // Each alias is declared without a value, because it is a requirement: a conforming struct gives
  // the value. When the type mentions no outer parameter the loop adds nothing and the trait has
  // `__call__` as its one own requirement.
  for (auto [name, type] : foreign) {
    auto alias = LIT::AliasDeclOp::create(
        builder, trait.getLoc(), ParamDeclAttr::get(context, name, type),
        mlir::TypedAttr());
    resolver.createNamedResolvedDecl(alias, {}, name.getValue(), loc,
                                     traitNode);
  }

  // `__call__`'s own function type: `self`, then the type's arguments.
  FuncType inner = f1.getFuncType();
  // Types, conventions and metadata are three parallel lists, and each gets its entry for `self`
  // first. Adding an argument to one of them means adding it to the others at the same place.
  mlir::Type selfArg = makeRefToSyntheticOrigin(self, "self", true);
  llvm::SmallVector<mlir::Type> argTypes{selfArg};
  llvm::append_range(argTypes, inner.getInputs());
  llvm::SmallVector<uint32_t> conventions{uint32_t(ArgConvention::read_mem)};
  llvm::append_range(conventions, inner.getArgConventions());
  auto emptyName = mlir::StringAttr::get(context, "");
  llvm::SmallVector<PogMetadataAttr> argPogs{PogMetadataAttr::get(
      context, emptyName, PassingKind::pos, VariadicKind::not_vararg, {}, {})};
  PogListAttr innerArgs = inner.getPogList();
  if (innerArgs)
    llvm::append_range(argPogs, innerArgs.getPogs());
  // Without argument metadata in the type, only the entry for `self` exists. For two arguments
  // there are then three conventions and one metadata entry, so two unnamed positional entries are
  // added.
  while (argPogs.size() < conventions.size())
    argPogs.push_back(PogMetadataAttr::get(context, emptyName, PassingKind::pos,
                                           VariadicKind::not_vararg, {}, {}));
  auto argPogList = PogListAttr::get(
      context, argPogs,
      innerArgs ? innerArgs.getBodyConstraints() : llvm::ArrayRef<ConstraintAttr>(),
      innerArgs ? innerArgs.getConvention()
                : PogListAttr::getEmpty(context).getConvention());

  llvm::SmallVector<ParamDeclAttr> decls;
  buildNamedParamDecls(decls, f1);
  PositionalParamNamer namer(getParamNames(decls));

  // Inside `__call__` an outer parameter is an inferred parameter with an underscore in front: T
  // becomes the alias T of the trait and the parameter `_T` of the method. The prefix keeps the
  // two apart, and `witnessParams` maps the alias name to the parameter.
  llvm::DenseMap<mlir::StringAttr, ParamDeclAttr> witnessParams;
  llvm::SmallVector<ParamDeclAttr> params;
  llvm::SmallVector<PogMetadataAttr> paramPogs;
  for (auto [name, type] : foreign) {
    auto decl = ParamDeclAttr::get(
        context, mlir::StringAttr::get(context, "_" + name.getValue()), type);
    witnessParams[name] = decl;
    params.push_back(decl);
    paramPogs.push_back(PogMetadataAttr::get(context, decl.getName(),
                                             PassingKind::inferred,
                                             VariadicKind::not_vararg, {}, {}));
  }
  // The type's own metadata follows that of the inferred parameters, just as `decls` is appended
  // to `params` further down. The two lists are matched by position, so both must put the lifted
  // ones first.
  PogListAttr ownPogs = f1.getPogListAttr();
  if (ownPogs)
    llvm::append_range(paramPogs, ownPogs.getPogs());
  auto paramPogList = PogListAttr::get(
      context, paramPogs,
      ownPogs ? ownPogs.getBodyConstraints() : llvm::ArrayRef<ConstraintAttr>(),
      ownPogs ? ownPogs.getConvention()
              : PogListAttr::getEmpty(context).getConvention());

  // Turns the witnesses introduced above into references to the inferred parameters, so the
  // signature speaks of `_T` instead of a witness of `Self`. A witness whose name was not lifted
  // is left as it is.
  mlir::AttrTypeReplacer toParam;
  toParam.addReplacement(
      [&](GetWitnessAttr witness) -> std::optional<mlir::Attribute> {
        auto it = witnessParams.find(witness.getWitnessName());
        if (it == witnessParams.end())
          return std::nullopt;
        return ParamDeclRefAttr::get(context, it->second.getName(),
                                     it->second.getType());
      });
  // Positions are named before witnesses are replaced. Parameter types, argument types and the
  // result all go through this one function, so that they refer to the method's parameters in the
  // same way.
  auto rewriteType = [&](mlir::Type type) {
    return toParam.replace(namer.nameType(type, 0));
  };
  for (ParamDeclAttr decl : decls)
    params.push_back(ParamDeclAttr::get(context, decl.getName(),
                                        rewriteType(decl.getType())));
  for (mlir::Type &type : argTypes)
    type = rewriteType(type);
  mlir::Type result = inner.getResults().empty()
                          ? session.getNoneType()
                          : rewriteType(inner.getResults().front());

  SynthesizedFnShape shape;
  shape.name = mlir::StringAttr::get(context, "__call__");
  shape.explicitParams = params;
  shape.paramPogList = paramPogList;
  shape.argTypes = argTypes;
  shape.argConventions = conventions;
  shape.argPogList = argPogList;
  shape.resultType = result;
  shape.loc = loc;
  // The capturing flag is set whether or not the function type had it. The key ignores that flag,
  // so the requirement must not depend on which of the two function types was met first.
  shape.funcTypeFlags = inner.getFlags() | FuncTypeFlags::Capturing;
  shape.inlineLevel = InlineLevel(1);
  auto [fn, node] = declareSynthesizedFunction(session, traitNode, shape, builder);
  if (!fn)
    return;
  // The requirement has no code of its own, but its block still needs a terminator, and this
  // operation serves as one.
  mlir::OpBuilder body = mlir::OpBuilder::atBlockEnd(&fn.getBodyRegion().front());
  UnreachableOp::create(body, fn.getLoc(), /*isAfterUnreachableCall=*/false);
}

DeclNode *
ClosureBuilder::getOrCreateFunctionTypeTrait(llvm::SMLoc loc,
                                             FuncTypeGeneratorType funcType) {
  // A type without a key yields null and leaves no entry in the table, unlike a failed trait
  // creation below, which is remembered.
  FunctionTypeTraitKey key = getFunctionTypeTraitKey(funcType);
  if (!key.type)
    return nullptr;
  // An entry holding null is an answer too: creation failed for this key before, and it is not
  // tried again from here.
  auto found = state->traitsByKey.find(key.type);
  if (found != state->traitsByKey.end())
    return found->second;

  std::string name;
  {
    llvm::raw_string_ostream os(name);
    printFunctionTypeSignature(os, key.type, &session, key.liftedCount);
  }
  // A trait of this name made for another key would be shadowed by the
  // new one: keep names apart by key.
  if (llvm::is_contained(state->traitNames, name)) {
    // The first clash gives the name with "_0" appended, the next one "_1", and so on, each tested
    // against the names already taken. Different keys can print alike, which is why the text alone
    // does not identify a trait.
    unsigned counter = 0;
    std::string base = name;
    while (llvm::is_contained(state->traitNames, name))
      name = base + "_" + std::to_string(counter++);
  }
  PreludeTraitRef parents[] = {state->movable, state->deletable};
  DeclNode *node = createSyntheticTrait(
      findFileModuleDecl(nullptr), name, parents, loc, [&](DeclNode *trait) {
        buildClosureTraitCallRequirement(session, funcType, trait, loc);
      });
  // The result is stored before the null test so that a failure is kept as well. The name, in
  // contrast, is taken only when a trait exists.
  state->traitsByKey[key.type] = node;
  if (!node)
    return nullptr;
  state->traitNames.push_back(name);
  auto trait = llvm::cast<LIT::TraitDeclOp>(node->getOp());
  // The key is stored on the trait so that it can be recovered from the operation alone:
  // `adoptImportedClosureTrait` reads this attribute to enter an imported trait in the table.
  trait.setClosureSignatureAttr(mlir::TypeAttr::get(key.type));
  // Messages name the trait as the source writes its function type: the
  // parameters a variadic argument hoists stay hidden and the argument keeps
  // its star, as they do where the type is printed itself.
  std::string sourceName;
  {
    llvm::raw_string_ostream os(sourceName);
    printType(os, funcType, &session);
  }
  trait.setSourceNameAttr(makePlainSourceName(
      mlir::StringAttr::get(session.getContext(), sourceName)));
  return node;
}

// Returns the trait already held for `key`, or enters `imported` and returns that. A stored null
// counts as no entry here, so an imported trait can replace an earlier failure; a null `imported`
// leaves the table unchanged.
DeclNode *ClosureBuilder::getOrAddFunctionTypeTrait(mlir::Type key,
                                                    DeclNode *imported) {
  auto found = state->traitsByKey.find(key);
  if (found != state->traitsByKey.end() && found->second)
    return found->second;
  if (imported)
    state->traitsByKey[key] = imported;
  return imported;
}

// The search starts at `decl` itself and climbs the parents, so a file module is its own answer.
// It returns null when no ancestor is one, and also when started from null.
DeclNode *V::ZADO::findFileModuleDecl(DeclNode *decl) {
  for (; decl; decl = decl->getParent())
    if (llvm::isa_and_nonnull<LIT::FileModuleOp>(decl->getOp()))
      return decl;
  return nullptr;
}

// Takes a closure trait over into this session, unless the session has one for the same key, in
// which case that one is returned and `op` stays where it is. Null is returned for an operation
// that is not a trait or carries no closure signature, and when its name is taken by another key.
DeclNode *ClosureBuilder::adoptImportedClosureTrait(mlir::Operation *op) {
  auto trait = llvm::dyn_cast<LIT::TraitDeclOp>(op);
  mlir::TypeAttr signature = trait ? trait.getClosureSignatureAttr()
                                   : mlir::TypeAttr();
  DeclNode *root = session.getRootDecl();
  if (!signature || !root || !root->getOp())
    return nullptr;
  mlir::Type key = signature.getValue();
  auto found = state->traitsByKey.find(key);
  if (found != state->traitsByKey.end() && found->second)
    return found->second;
  // A name the session gave another key already cannot be taken twice.
  std::string name = trait.getSymName().str();
  if (llvm::is_contained(state->traitNames, name))
    return nullptr;
  mlir::Block &rootBody = root->getOp()->getRegion(0).front();
  // From here on the operation belongs to the root body. The checks that can refuse the trait or
  // find an existing one come before this point, so a refused trait is not moved.
  trait->moveBefore(&rootBody, rootBody.end());
  DeclResolver &resolver = session.getDeclResolver();
  DeclNode *node = resolver.createResolvedOpDecl(
      trait, trait.getSymNameAttr(), root, DeclNode::Complete);
  resolver.registerSymbol(node);
  if (!trait.getFields().empty())
    for (mlir::Operation &member : trait.getFields().front()) {
      // Members become reachable by name through these nodes: a function under its source name,
      // such as "__call__", and an alias under the name of its parameter. Operations of other
      // kinds, or without a name, get no node. Everything is entered as `Complete`, so nothing is
      // resolved a second time.
      mlir::StringAttr memberName;
      if (auto fn = llvm::dyn_cast<LIT::FnOp>(member))
        memberName = fn.getSourceNameAttr();
      else if (auto alias = llvm::dyn_cast<LIT::AliasDeclOp>(member))
        memberName = alias.getParamDecl().getName();
      if (!memberName)
        continue;
      DeclNode *memberNode = resolver.createResolvedOpDecl(
          &member, memberName, node, DeclNode::Complete);
      if (llvm::isa<LIT::FnOp>(member))
        resolver.registerSymbol(memberNode);
    }
  // The self type, as trait resolution gives it.
  if (!trait.getParamDecls().empty()) {
    ParamDeclAttr self = trait.getParamDecls().front();
    node->setSelfType(ParamType::getFromParam(ParamDeclRefAttr::get(
        session.getContext(), self.getName(), self.getType())));
  }
  // Taking the name makes `getOrCreateFunctionTypeTrait` choose another one if a different key
  // later prints the same text.
  state->traitNames.push_back(name);
  return getOrAddFunctionTypeTrait(key, node);
}

//===----------------------------------------------------------------------===//
// Closure types
//===----------------------------------------------------------------------===//

void V::ZADO::forEachClosureTrait(
    ParserSession &session, LIT::TraitType traits,
    llvm::function_ref<void(LIT::TraitDeclOp)> callback) {
  if (!traits)
    return;
  // Symbols that lead to no declaration, or to something other than a trait, are passed over
  // without a message, so callers see only closure traits that can be found.
  for (mlir::SymbolRefAttr symbol : traits.getTraits()) {
    DeclNode *decl = lookupDeclBySymbol(symbol, session);
    auto trait = decl ? llvm::dyn_cast_or_null<LIT::TraitDeclOp>(decl->getOp())
                      : LIT::TraitDeclOp();
    if (trait && trait.getDefinesClosure())
      callback(trait);
  }
}

bool V::ZADO::traitTypeDefinesClosure(ParserSession &session,
                                      LIT::TraitType traits) {
  bool found = false;
  forEachClosureTrait(session, traits, [&](LIT::TraitDeclOp) { found = true; });
  return found;
}

// A reference is judged by what it refers to, and a trait type by the traits it lists. A struct
// counts once its recorded traits include a closure trait; having a `__call__` is not enough until
// `recordCallConformance` has added the trait.
bool V::ZADO::isClosureType(ParserSession &session, mlir::Type type) {
  if (auto ref = llvm::dyn_cast_or_null<LIT::RefType>(type))
    return isClosureType(session, ref.getElementType());
  if (auto traits = llvm::dyn_cast_or_null<LIT::TraitType>(type))
    return traitTypeDefinesClosure(session, traits);
  auto structType = llvm::dyn_cast_or_null<LIT::StructType>(type);
  if (!structType)
    return false;
  DeclNode *decl = lookupDeclBySymbol(structType.getSymbol(), session);
  auto structOp = decl ? llvm::dyn_cast_or_null<LIT::StructDeclOp>(decl->getOp())
                       : LIT::StructDeclOp();
  return structOp && structOp.getCanonicalTraitAttr() &&
         traitTypeDefinesClosure(session, structOp.getCanonicalTrait());
}

void V::ZADO::collectClosureTraitAliases(
    ParserSession &session, ParamDeclAttr param,
    llvm::SmallVectorImpl<std::pair<ParamDeclAttr, LIT::AliasDeclOp>> &out) {
  // A parameter whose type is not a trait type gives a null `traits`, for which the walk does
  // nothing. Results are appended, so a caller may gather the aliases of several parameters in one
  // list.
  auto traits = llvm::dyn_cast_or_null<LIT::TraitType>(
      stripSugarFromParamType(param.getType(), /*aliasesOnly=*/false));
  forEachClosureTrait(session, traits, [&](LIT::TraitDeclOp trait) {
    for (LIT::AliasDeclOp alias : getOwnAliasDecls(trait))
      out.push_back({param, alias});
  });
}

//===----------------------------------------------------------------------===//
// Structs that are closures
//===----------------------------------------------------------------------===//

bool ClosureBuilder::checkCallConformanceStrict(mlir::Type type,
                                                DeclNode *closureTrait,
                                                llvm::SMLoc loc) {
  // With `record` set, a successful check changes the struct: the conformance stays in its body
  // and the trait joins its canonical traits. `checkCallConformance` asks the same question and
  // leaves the struct as it was.
  return checkClosureCallConformance(type, closureTrait, loc, /*record=*/true);
}

bool ClosureBuilder::checkCallConformance(mlir::Type type,
                                          DeclNode *closureTrait,
                                          llvm::SMLoc loc) {
  return checkClosureCallConformance(type, closureTrait, loc,
                                     /*record=*/false);
}

bool ClosureBuilder::checkClosureCallConformance(mlir::Type type,
                                                 DeclNode *closureTrait,
                                                 llvm::SMLoc loc,
                                                 bool record) {
  auto trait = closureTrait ? llvm::dyn_cast_or_null<LIT::TraitDeclOp>(
                                  closureTrait->getOp())
                            : LIT::TraitDeclOp();
  DeclNode *structNode = type ? lookupDeclOfType(type, session) : nullptr;
  auto structOp = structNode ? llvm::dyn_cast_or_null<LIT::StructDeclOp>(
                                   structNode->getOp())
                             : LIT::StructDeclOp();
  if (!trait || !trait.getDefinesClosure() || !structOp)
    return false;
  mlir::SymbolRefAttr symbol = LIT::getQualifiedSymbolRef(trait);
  auto traitsOf = [&]() {
    return structOp.getCanonicalTraitAttr()
               ? llvm::dyn_cast<LIT::TraitType>(structOp.getCanonicalTrait())
               : LIT::TraitType();
  };
  // A trait the struct already lists needs no check. This also ends repeated calls early after a
  // conformance has been recorded.
  if (LIT::TraitType traits = traitsOf();
      traits && llvm::is_contained(traits.getTraits(), symbol))
    return true;
  std::pair<mlir::Operation *, mlir::Operation *> key{structOp, trait};
  if (state->refusedCallConformances.contains(key))
    return false;
  // Only lasting answers go through `refuse`. The plain `return false` cases below concern a
  // struct that is not complete or has no body yet, and caching those would block a later check
  // that could succeed. The table is shared by both modes, so a refusal found without recording
  // also holds for a recording check.
  auto refuse = [&] {
    state->refusedCallConformances.insert(key);
    return false;
  };

  DeclResolver &resolver = session.getDeclResolver();
  // A struct still being resolved may conform once it is complete.
  if (!resolver.resolveDecl(structNode, DeclNode::Complete, loc))
    return false;
  // A struct read from a package file has its body only once it is
  // complete.
  if (structOp.getFields().empty())
    return false;
  // A closure named by its type is called on an instance nobody
  // initialised: only a struct without fields reads nothing of it.
  if (!structOp.getFields().front().getOps<LIT::StructFieldOp>().empty())
    return refuse();
  // Members are resolved only as far as their signature, which is enough to know that a function
  // named `__call__` exists; whether it fits the requirement is decided by the conformance check.
  bool hasCall = false;
  for (DeclNode *member : structNode->lookupMember(
           mlir::StringAttr::get(session.getContext(), "__call__")))
    if (resolver.resolveDecl(member, DeclNode::SignatureResolved, loc) &&
        llvm::isa_and_nonnull<LIT::FnOp>(member->getOp()))
      hasCall = true;
  if (!hasCall)
    return refuse();

  // The struct's members are checked against the trait as if the struct
  // had declared it; what does not conform is taken back without a word.
  // A check that records nothing works on a conformance outside the
  // struct, which it leaves empty.
  mlir::MLIRContext *context = session.getContext();
  // A builder without an insertion point creates a detached operation, so when `record` is false
  // the struct's body is not touched.
  mlir::OpBuilder builder(context);
  if (record)
    builder.setInsertionPointToEnd(&structOp.getFields().front());
  auto conformance = ConformanceOp::create(
      builder, structOp.getLoc(), getTraitNameAttr(trait), symbol,
      trait.getImmediateParents(), getTrueConstraint(context));
  conformance.getBody().emplaceBlock();
  std::optional<ParserDiagnostic> pending;
  bool conforms = checkStructConformance(structNode, symbol, pending,
                                         conformance, /*checkOnly=*/!record);
  // The trial conformance is removed both after a failure and after a mere check, and its pending
  // diagnostic is silenced first. It must be erased before the attempt through aliases, so that no
  // half-filled conformance to the same trait remains in the struct meanwhile.
  if (!conforms || !record) {
    if (pending)
      pending->deactivate();
    conformance->erase();
    if (conforms)
      return true;
    // A trait over outer parameters asks the struct for aliases it does
    // not declare: its `__call__` gives them.
    if (!getOwnAliasDecls(trait).empty() &&
        checkCallThroughAliases(structNode, closureTrait, loc, record))
      return true;
    return refuse();
  }
  recordCallConformance(structNode, conformance, symbol);
  return true;
}

// Makes a checked conformance visible in two places: as a resolved declaration under the struct,
// and as an entry in the struct's canonical traits. The trait is appended without looking for a
// duplicate, so it must not be listed yet; `checkClosureCallConformance` ensures this by returning
// early for a listed trait.
void ClosureBuilder::recordCallConformance(DeclNode *structNode,
                                           mlir::Operation *conformance,
                                           mlir::SymbolRefAttr trait) {
  auto structOp = llvm::cast<LIT::StructDeclOp>(structNode->getOp());
  auto op = llvm::cast<ConformanceOp>(conformance);
  DeclNode *decl = session.getDeclResolver().createResolvedDecl(
      op, {}, op.getSymNameAttr(), structNode->getLoc(), structNode);
  decl->setLevel(DeclNode::Complete);
  auto traits = structOp.getCanonicalTraitAttr()
                    ? llvm::dyn_cast<LIT::TraitType>(structOp.getCanonicalTrait())
                    : LIT::TraitType();
  // Trait types are immutable, so a new one is built from the old symbols plus the new one. The
  // existing constraints are carried over; a struct that had no trait type starts with this trait
  // alone and no constraints.
  llvm::SmallVector<mlir::SymbolRefAttr> symbols;
  if (traits)
    llvm::append_range(symbols, traits.getTraits());
  symbols.push_back(trait);
  structOp.setCanonicalTrait(LIT::TraitType::getWithConstraints(
      session.getContext(), symbols,
      traits ? traits.getConstraints() : llvm::ArrayRef<ConstraintAttr>()));
}
