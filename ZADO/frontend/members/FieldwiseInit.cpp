//===- FieldwiseInit.cpp - The initializer `@fieldwise_init` asks for -----===//
//
// `@fieldwise_init` writes the struct's `__init__` that takes one argument
// per field, in field order, and stores each into its field. Fields passed
// in registers trivially are taken by value; the others are taken owned in
// memory and moved in. A struct passed in registers returns the new value,
// built in a local `self`; any other is built in place through the
// `self` result slot.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/members/ImplicitMembers.h"

#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/frontend/conformance/ConformanceLists.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/ExprNodes.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/members/SynthesizedFunctions.h"
#include "ZADO/frontend/parse/AST.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/signatures/Signatures.h"
#include "ZADO/frontend/types/TypeClassification.h"

#include "mlir/IR/Builders.h"

using namespace V;
using namespace V::ZADO;

/// The fields of \p structOp in declaration order.
static llvm::SmallVector<LIT::StructFieldOp>
getFieldOps(LIT::StructDeclOp structOp) {
  // `front()` needs a block, so a struct whose fields region has none is answered with an empty
  // list first.
  if (structOp.getFields().empty())
    return {};
  // Functions and aliases are appended to this same block by `declareInStructBody` and
  // `declareTrivialityAlias`. Filtering by op type keeps them out, so a field's position in the
  // result stays its index among the fields alone.
  return llvm::to_vector(
      structOp.getFields().front().getOps<LIT::StructFieldOp>());
}

/// The type a fieldwise argument of \p convention carries its field as;
/// null for a convention a fieldwise initializer never has.
static mlir::Type getFieldwiseArgType(mlir::Type type, uint32_t convention) {
  // The first group carries the field type directly. The `_mem` group carries a reference to it,
  // which has to be unwrapped before it can be compared with a field's type.
  switch (ArgConvention(convention)) {
  case ArgConvention::read:
  case ArgConvention::owned:
  case ArgConvention::ref:
  case ArgConvention::mutref:
    return type;
  case ArgConvention::read_mem:
  case ArgConvention::owned_in_mem:
  case ArgConvention::deinit_mem:
    if (auto ref = llvm::dyn_cast<LIT::RefType>(type))
      return ref.getElementType();
    // A memory convention whose type is not a reference cannot carry a field. The null makes
    // `isFieldwiseInit` answer false.
    return {};
  default:
    return {};
  }
}

/// Whether \p fn takes exactly the fields' types, in order, as a
/// fieldwise initializer would.
static bool isFieldwiseInit(LIT::FnOp fn,
                            llvm::MutableArrayRef<LIT::StructFieldOp> fields) {
  FuncType funcType = fn.getFuncTypeGenerator().getFuncType();
  llvm::ArrayRef<mlir::Type> inputs = funcType.getFunctionType().getInputs();
  llvm::ArrayRef<uint32_t> conventions = funcType.getArgConventions();
  // The trailing result and error slots are not arguments the caller writes, so they are cut off
  // before counting. For a struct of two fields built in place, the inputs are two fields and the
  // `self` slot: 3 shrinks to 2 and matches the field count.
  size_t count = std::min(inputs.size(), conventions.size());
  while (count &&
         (conventions[count - 1] == uint32_t(ArgConvention::byref_result) ||
          conventions[count - 1] == uint32_t(ArgConvention::byref_error)))
    --count;
  // For a struct without fields this accepts an `__init__` that takes no arguments, since both
  // counts are 0.
  if (count != fields.size())
    return false;
  // A variadic argument can have the right type at the right position and still accept other
  // argument counts, so its presence rules the function out.
  if (PogListAttr pogs = funcType.getPogList())
    for (PogMetadataAttr pog : pogs.getPogs())
      if (pog.getVariadic() != VariadicKind::not_vararg)
        return false;
  for (size_t i = 0; i < count; ++i) {
    mlir::Type type = getFieldwiseArgType(inputs[i], conventions[i]);
    // Equivalence is asked for rather than identity, so two spellings of one type still count as
    // the same field type.
    if (!type || !typesAreEquivalent(type, fields[i].getType()))
      return false;
  }
  return true;
}

void V::ZADO::applyFieldwiseInitDecorator(DeclNode *structDecl,
                                          llvm::SMLoc loc, bool isImplicit) {
  auto structOp = llvm::cast<LIT::StructDeclOp>(structDecl->getOp());
  ParserSession &session = structDecl->getSession();
  llvm::SmallVector<LIT::StructFieldOp> fields = getFieldOps(structOp);

  // Only the struct's own scope is searched, since an `__init__` further out says nothing about
  // this struct. The overloads are asked for resolved because `isFieldwiseInit` reads their
  // function types.
  LookupResult found = session.lookupNameInScope(
      "__init__", loc, structDecl, /*walkOuterScopes=*/false,
      /*resolveAllFound=*/true);
  if (found.found()) {
    for (DeclNode *decl : found.decls) {
      auto fn = llvm::dyn_cast_or_null<LIT::FnOp>(decl->getOp());
      // Other overloads of `__init__` may stand beside the synthesised one. Only one with exactly
      // the fieldwise argument list conflicts, and then nothing is synthesised.
      if (!fn || !isFieldwiseInit(fn, fields))
        continue;
      session
          .emitError(loc, "'" + structOp.getSymName() +
                              "' has an explicitly declared fieldwise "
                              "initializer")
          .attachNote(decl->getLoc())
          << "initializer declared here";
      return;
    }
  }

  StructMemberSynthesizer synthesizer(structDecl);
  LIT::FnOp init = synthesizer.synthesizeFieldwiseInit();
  // A null `init` means synthesis stopped, so there is nothing to mark as an implicit conversion.
  if (!init || !isImplicit)
    return;
  // An implicit conversion starts from one value, so it needs exactly one argument and thus one
  // field. With two fields the error is reported, but the initializer declared just above stays in
  // the struct without the mark.
  if (fields.size() == 1)
    init.setImplicitConversion(LIT::ImplicitConversionKind::implicit);
  else
    session.emitError(loc, "@fieldwise_init(\"implicit\") is only valid on "
                           "structs with a single field");
}

// Returns true when the decorator's name is one handled here, even if its arguments were reported
// as wrong, and false to leave it to the caller.
bool V::ZADO::handleStructDecorator(DeclNode *structDecl,
                                    const ASTNode *decorator) {
  const auto *call = llvm::dyn_cast<CallExpr>(decorator);
  // The decorator comes either as a bare name or as a call on that name. For
  // `@fieldwise_init("implicit")` the name is the callee; for `@fieldwise_init` it is the node
  // itself.
  const auto *ref =
      llvm::dyn_cast<DeclRefExpr>(call ? call->callee : decorator);
  if (!ref)
    return false;
  // The name is accepted, but nothing is recorded or emitted for it at this point.
  if (ref->name == "explicit_destroy")
    return true;
  if (ref->name != "fieldwise_init")
    return false;
  bool isImplicit = false;
  if (call) {
    // The text stays empty unless there is exactly one positional argument. An empty optional
    // compares unequal to "implicit", so no arguments, two arguments or a keyword argument all
    // reach the same error.
    std::optional<std::string> text;
    if (call->arguments.size() == 1 &&
        call->arguments.front().passKind == PassKind::Positional)
      text = getStringLiteralText(call->arguments.front().expr);
    if (text != "implicit")
      structDecl->getSession().emitError(
          decorator->getStartLoc(),
          "@fieldwise_init only allows an \"implicit\" argument");
    isImplicit = true;
  }
  applyFieldwiseInitDecorator(structDecl, decorator->getStartLoc(),
                              isImplicit);
  return true;
}

// Builds the signature only and leaves the body to `emitFieldwiseInit`. The result is null if the
// struct has no self type or the op is not a struct declaration.
LIT::FnOp StructMemberSynthesizer::synthesizeFieldwiseInit() {
  mlir::Type self = structDecl->getSelfType();
  auto structDeclOp = llvm::dyn_cast_or_null<LIT::StructDeclOp>(structOp);
  if (!self || !structDeclOp)
    return {};
  mlir::MLIRContext *context = session.getContext();
  DeclResolver &resolver = session.getDeclResolver();
  llvm::SmallVector<mlir::Type> types;
  llvm::SmallVector<uint32_t> conventions;
  llvm::SmallVector<PogMetadataAttr> pogs;
  // Grows the three lists together, so that one index names the same argument in each of them.
  // `emitFieldwiseInit` depends on this when it reads `conventions[index]` next to entry argument
  // `index`.
  auto addArg = [&](mlir::Type type, ArgConvention convention,
                    llvm::StringRef name, PassingKind kind) {
    types.push_back(type);
    conventions.push_back(uint32_t(convention));
    pogs.push_back(PogMetadataAttr::get(context,
                                        mlir::StringAttr::get(context, name),
                                        kind, VariadicKind::not_vararg, {}, {}));
  };
  // Fields are added first and in declaration order, because the body pairs argument i with field
  // i.
  for (LIT::StructFieldOp field : getFieldOps(structDeclOp)) {
    DeclNode *node = resolver.lookupDeclForOp(field);
    llvm::SMLoc loc = node ? node->getLoc() : structDecl->getLoc();
    mlir::Type type = field.getType();
    // Kind 2 passes the field type itself under `read`. Any other kind passes a reference to the
    // field under `owned_in_mem`, which lets the body move the value out of it.
    if (getRegisterPassableKind(type, loc, session) == 2)
      addArg(type, ArgConvention::read, field.getName(),
             PassingKind::pos_or_kw);
    else
      addArg(makeRefToSyntheticOrigin(type, field.getName(), true),
             ArgConvention::owned_in_mem, field.getName(),
             PassingKind::pos_or_kw);
  }
  mlir::Type result = self;
  // The `self` slot must come last, as `emitFieldwiseInit` recognises in-place construction by the
  // last convention. With two fields, an in-place struct gets three arguments and a none result; a
  // register-passable one gets two arguments and returns its own type.
  if (!isRegisterPassable(self, structDecl->getLoc(), session)) {
    addArg(makeRefToSyntheticOrigin(self, "self", true),
           ArgConvention::byref_result, "self", PassingKind::implicit);
    result = session.getNoneType();
  }
  return emitFieldwiseInit(types, conventions,
                           PogListAttr::get(context, pogs, {},
                                            PogListAttr::getEmpty(context).getConvention()),
                           result);
}

// Declares the function and fills its body at once, unlike the copy and move constructors, whose
// bodies wait. `conventions` must start with one entry per field, in field order.
LIT::FnOp StructMemberSynthesizer::emitFieldwiseInit(
    llvm::ArrayRef<mlir::Type> argTypes, llvm::ArrayRef<uint32_t> conventions,
    PogListAttr argPogList, mlir::Type resultType) {
  mlir::MLIRContext *context = session.getContext();
  auto structDeclOp = llvm::cast<LIT::StructDeclOp>(structOp);
  SynthesizedFnShape shape;
  shape.name = mlir::StringAttr::get(context, "__init__");
  shape.argTypes = argTypes;
  shape.argConventions = conventions;
  shape.argPogList = argPogList;
  shape.resultType = resultType;
  // Copy and move constructors are also named `__init__` and use kinds 3 and 4. A different number
  // here keeps searches by kind from taking this function for one of them.
  shape.specialFnKind = 2;
  // `shape` is passed by reference and gets its `loc` filled in by this call. The fallback
  // location for fields further down reads it.
  auto [fn, node] = declareInStructBody(shape);
  if (!fn)
    return {};

  mlir::Block &entry = fn.getBodyRegion().front();
  ExprEmitter emitter(node, mlir::OpBuilder::atBlockEnd(&entry));
  mlir::Location loc = fn.getLoc();
  const ASTNode *site = session.create<SyntheticExpr>(
      UValue(), LocRange(structDecl->getLoc(), structDecl->getLoc()));
  // The empty check protects `back()`: a register-passable struct without fields has no arguments
  // at all.
  bool inPlace = !conventions.empty() &&
                 conventions.back() == uint32_t(ArgConvention::byref_result);
  // In place, `self` is the caller's storage, passed as the last argument. Otherwise it is a local
  // variable whose value is loaded and returned at the end. The field loop treats both alike, as a
  // reference to a struct being initialised.
  mlir::Value self =
      inPlace ? mlir::Value(entry.getArguments().back())
              : emitter
                    .emitVarDecl("self", structDecl->getSelfType(), loc,
                                 VarDeclKind::initoutarg)
                    ->getResult(0);

  DeclResolver &resolver = session.getDeclResolver();
  for (auto [index, field] : llvm::enumerate(getFieldOps(structDeclOp))) {
    DeclNode *fieldNode = resolver.lookupDeclForOp(field);
    llvm::SMLoc fieldLoc = fieldNode ? fieldNode->getLoc() : shape.loc;
    mlir::Type type = field.getType();
    // Storing the argument needs an implicit copy or a move. A field type that can only be copied
    // explicitly fails here, because no explicit copy call is emitted.
    if (!conformsToImplicitlyCopyable(type, fieldLoc, session) &&
        !conformsToMovable(type, fieldLoc, session)) {
      ParserDiagnostic diagnostic = session.emitError(
          fieldLoc, "cannot synthesize fieldwise init because field '" +
                        field.getName() +
                        "' has non-copyable and non-movable type ");
      diagnostic.appendType(type);
      return {};
    }
    mlir::Value argument = entry.getArgument(index);
    // The convention decides what the store may do with its source: owned memory may be given up
    // to the field, while the two `read` forms are only borrowed.
    UValue::Kind kind = UValue::OwnedMemory;
    if (conventions[index] == uint32_t(ArgConvention::read))
      kind = UValue::BorrowedRegister;
    else if (conventions[index] == uint32_t(ArgConvention::read_mem))
      kind = UValue::BorrowedMemory;
    // Addresses the field inside `self`, so the value is written straight into its final place.
    mlir::Value dest =
        LIT::RefStructGEROp::create(emitter.getBuilder(), loc, self, field);
    LValue place = LValue::place(UValue::ssa(UValue::MutableMemory, dest),
                                 ExprContextKind::InFieldInitializer);
    // An empty result means the store could not be emitted, and the synthesis stops there.
    if (emitter.emitIntoDest(UValue::ssa(kind, argument), site, place)
            .isEmpty())
      return {};
  }

  mlir::OpBuilder &ir = emitter.getBuilder();
  if (inPlace) {
    emitFnReturnSequence(fn, ir, session);
  } else {
    mlir::Value value =
        // The local `self` is handed out, not copied: a type that is only
        // explicitly copyable returns the same way.
        emitter.loadIntoRegister(UValue::ssa(UValue::OwnedMemory, self),
                                 site, ExprContextKind::NoContext);
    if (!value)
      return {};
    LIT::ReturnOp::create(ir, loc, value);
  }
  // Marked as resolved because the body is complete. `resolveSynthesizedFnBody` passes over
  // functions marked this way.
  LIT::EndFnOp::create(ir, loc, /*unresolved=*/false);
  return fn;
}
