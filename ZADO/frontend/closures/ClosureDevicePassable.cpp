//===- ClosureDevicePassable.cpp - Trivial closures passed to devices -----===//
//
// A closure whose struct is trivially register-passable holds nothing but
// plain bits, so an accelerator's code can receive it as it is: the closure
// struct conforms to the library's DevicePassable, its device type is
// itself, its device copy copies the wrapped value to the target address,
// and its type-name queries answer "closure". The members are recognised by
// name and shape among those the library's trait declares.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/closures/ClosureSynthesis.h"

#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/dialects/zado/ZADODeclOps.h"
#include "ZADO/dialects/zado/ZADOValueBuilders.h"
#include "ZADO/frontend/calls/CallOperands.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/ExprNodes.h"
#include "ZADO/frontend/emit/LValue.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/members/MemberRewriters.h"
#include "ZADO/frontend/members/SynthesizedFunctions.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/types/TypeClassification.h"

#include "mlir/IR/Builders.h"

using namespace V;
using namespace V::ZADO;

namespace {

/// What synthesising one conformance to DevicePassable needs.
struct DevicePassableSynthesis {
  ClosureBuilder &builder;
  ParserSession &session;
  DeclNode *structNode;
  LIT::StructFieldOp field;
  mlir::TypedAttr implRef;
  mlir::Type implType;
  llvm::SMLoc loc;

  /// The body of `_to_device_type`: the wrapped value copy-constructed at
  /// the target's address. False when the requirement has no target of a
  /// shape this knows (a pointer, or a struct with an "address" field).
  bool emitDeviceCopy(LIT::FnOp method);
  /// A body returning the String "closure"; false when String or
  /// StringLiteral cannot be found.
  bool emitTypeName(LIT::FnOp method);
};

} // namespace

/// The address a `_to_device_type` target gives: the argument itself when
/// it is a pointer, else the "address" field of a struct argument that
/// declares one; null for any other shape.
static mlir::Value getTargetAddress(mlir::OpBuilder &builder, mlir::Location loc,
                                    mlir::BlockArgument target,
                                    mlir::Type element,
                                    ParserSession &session) {
  mlir::Type type = target.getType();
  if (llvm::isa<PointerType>(type))
    return target;
  auto structType = llvm::dyn_cast<LIT::StructType>(type);
  if (!structType)
    return {};
  // Reading a field the struct does not declare would leave invalid IR.
  DeclNode *decl = lookupDeclOfType(structType, session);
  auto structDecl = llvm::dyn_cast_or_null<LIT::StructDeclOp>(
      decl ? decl->getOp() : nullptr);
  if (!structDecl ||
      llvm::none_of(structDecl.getBody()->getOps<LIT::StructFieldOp>(),
                    [](LIT::StructFieldOp field) {
                      return field.getName() == "address";
                    }))
    return {};
  auto pointerType = PointerType::get(element, 0, false);
  return LIT::StructExtractOp::create(builder, loc, pointerType, target,
                                      "address");
}

bool DevicePassableSynthesis::emitDeviceCopy(LIT::FnOp method) {
  mlir::Block &entry = method.getBodyRegion().front();
  if (entry.getNumArguments() < 2)
    return false;
  mlir::OpBuilder body = mlir::OpBuilder::atBlockEnd(&entry);
  mlir::Location irLoc = method.getLoc();
  mlir::MLIRContext *context = session.getContext();
  // The target follows self (the std trait passes a pointer directly; a
  // struct carrying the address may stand third).
  mlir::BlockArgument target = entry.getArgument(entry.getNumArguments() > 2 &&
                                                         !llvm::isa<PointerType>(
                                                             entry.getArgument(1)
                                                                 .getType())
                                                     ? 2
                                                     : 1);
  mlir::Value address =
      getTargetAddress(body, irLoc, target, NoneType::get(context), session);
  if (!address)
    return false;
  auto implPointer = PointerType::get(implType, 0, false);
  mlir::Value typed =
      POP::PointerBitcastOp::create(body, irLoc, implPointer, address);
  mlir::Value destination = LIT::RefFromPointerOp::create(
      body, irLoc, typed, LIT::AnyOriginAttr::getWithMutability(context, true),
      /*startUninit=*/false, /*endUninit=*/false);
  mlir::Value source = LIT::RefStructGEROp::create(body, irLoc,
                                                   entry.getArgument(0),
                                                   field.getOperation());
  PreludeTraitRef copyable{"Copyable", "__init__", ClosureMemberKind::CopyInit,
                           nullptr, nullptr};
  LIT::FnOp requirement = copyable.getMember(session, loc);
  LIT::TraitDeclOp trait = copyable.getTraitDecl(session, loc);
  mlir::Type calleeType =
      requirement ? bindSelfInMethodType(requirement, implType, session)
                  : mlir::Type();
  if (!calleeType)
    return false;
  mlir::TypedAttr callee = GetWitnessAttr::get(
      context, implRef, getTraitNameAttr(trait), requirement.getSymNameAttr(),
      calleeType);
  mlir::TypedAttr origins[] = {
      llvm::cast<LIT::RefType>(source.getType()).getOrigin(),
      llvm::cast<LIT::RefType>(destination.getType()).getOrigin()};
  auto funcType = llvm::cast<FuncTypeGeneratorType>(calleeType).getFuncType();
  LIT::CallOp::create(body, irLoc, funcType.getResults(), callee, origins,
                      mlir::ValueRange{source, destination});
  emitFnReturnSequence(method, body, session);
  LIT::EndFnOp::create(body, irLoc, /*unresolved=*/false);
  return true;
}

bool DevicePassableSynthesis::emitTypeName(LIT::FnOp method) {
  mlir::MLIRContext *context = session.getContext();
  mlir::Block &entry = method.getBodyRegion().front();
  if (entry.getNumArguments() == 0)
    return false;
  mlir::Type literalGeneric =
      session.lookupPreludeType("StringLiteral", structNode, loc);
  mlir::Type stringType = session.lookupPreludeType("String", structNode, loc);
  DeclNode *literalDecl =
      literalGeneric ? lookupDeclOfType(literalGeneric, session) : nullptr;
  auto literalStruct =
      literalDecl ? llvm::dyn_cast_or_null<LIT::StructDeclOp>(literalDecl->getOp())
                  : LIT::StructDeclOp();
  if (!literalStruct || !stringType)
    return false;
  mlir::TypedAttr text = mlir::StringAttr::get(
      "closure", StringType::get(context));
  mlir::Type literalType = literalStruct.getStructType({text});

  DeclNode *methodNode = session.getDeclResolver().lookupDeclForOp(method);
  mlir::OpBuilder body = mlir::OpBuilder::atBlockEnd(&entry);
  ExprEmitter emitter(methodNode ? methodNode : structNode, body);
  const ASTNode *site =
      session.create<SyntheticExpr>(UValue(), LocRange(loc, loc));
  CallOperands literalOperands(CallKind::TypeCall, site,
                               LValue(ExprContextKind::InCallArgument));
  UValue literal = emitConstructorCall(emitter, literalType, literalOperands);
  if (!literal)
    return false;
  // The result slot is the method's last argument.
  mlir::Value slot = entry.getArguments().back();
  LValue dest = LValue::place(UValue::ssa(UValue::MutableMemory, slot),
                              ExprContextKind::InCallArgument);
  CallOperands operands(CallKind::TypeCall, site, std::move(dest),
                        {{literal, site}});
  if (emitConstructorCall(emitter, stringType, operands).isEmpty() &&
      session.hadErrors())
    return false;
  mlir::OpBuilder &ir = emitter.getBuilder();
  emitFnReturnSequence(method, ir, session);
  LIT::EndFnOp::create(ir, method.getLoc(), /*unresolved=*/false);
  return true;
}

void ClosureBuilder::addDevicePassableConformance(DeclNode *structNode,
                                                  LIT::StructFieldOp field,
                                                  ParamDeclAttr implDecl,
                                                  llvm::SMLoc loc) {
  mlir::MLIRContext *context = session.getContext();
  DeclResolver &resolver = session.getDeclResolver();
  DeclNode *traitNode = session.lookupDevicePassableDecl(loc);
  if (!traitNode || !resolver.resolveDecl(traitNode, DeclNode::Complete, loc))
    return;
  auto trait = llvm::dyn_cast_or_null<LIT::TraitDeclOp>(traitNode->getOp());
  if (!trait)
    return;
  // Every member must resolve, or the conformance is left out.
  for (auto &[name, list] : traitNode->getMembers())
    for (DeclNode *member : list)
      if (!resolver.resolveDecl(member, DeclNode::Complete, loc))
        return;
  mlir::SymbolRefAttr traitSymbol = LIT::getQualifiedSymbolRef(trait);
  auto ownOrThis = [&](mlir::Operation *op) {
    auto from = op->getAttrOfType<mlir::SymbolRefAttr>("inheritedFrom");
    return !from || from == traitSymbol;
  };

  auto implRef =
      ParamDeclRefAttr::get(context, implDecl.getName(), implDecl.getType());
  DevicePassableSynthesis synthesis{*this,   session, structNode, field,
                                    implRef, ParamType::getFromParam(implRef),
                                    loc};
  mlir::Type stringType = session.lookupPreludeType("String", structNode, loc);
  mlir::Type self = structNode->getSelfType();

  llvm::SmallVector<std::pair<mlir::StringAttr, mlir::TypedAttr>> witnesses;
  for (mlir::Operation &op : trait.getFields().front()) {
    if (auto alias = llvm::dyn_cast<LIT::AliasDeclOp>(op)) {
      if (ownOrThis(alias))
        witnesses.push_back({mlir::StringAttr::get(context, "device_type"),
                             getTypeValueAttr(self)});
      continue;
    }
    auto requirement = llvm::dyn_cast<LIT::FnOp>(op);
    if (!requirement || !ownOrThis(requirement))
      continue;
    llvm::StringRef name = requirement.getSourceName().value_or("");
    bool isCopy = name == "_to_device_type";
    bool isName = !isCopy && requirement.getIsStatic() &&
                  LIT::getFnResultType(
                      requirement.getFuncTypeGenerator().getFuncType()) ==
                      stringType;
    if (!isCopy && !isName)
      continue;
    LIT::FnOp method = createConformingMethod(session, requirement, structNode,
                                              {}, InlineLevel::none);
    if (!method)
      return;
    bool emitted = isCopy ? synthesis.emitDeviceCopy(method)
                          : synthesis.emitTypeName(method);
    // A member of a shape this does not know leaves the closure without
    // the conformance; the closure itself stays valid.
    if (!emitted) {
      resolver.eraseOpWithDecls(method, /*markInvalid=*/true);
      return;
    }
    witnesses.push_back(
        {requirement.getSymNameAttr(),
         SymbolConstantAttr::get(context, LIT::getQualifiedSymbolRef(method),
                                 {}, method.getFullFuncTypeGenerator())});
  }
  addStructConformance(session, structNode, trait, witnesses);
  auto structOp = llvm::cast<LIT::StructDeclOp>(structNode->getOp());
  llvm::SmallVector<mlir::SymbolRefAttr> traits(
      structOp.getCanonicalTrait().getTraits());
  traits.push_back(traitSymbol);
  structOp.setCanonicalTrait(
      LIT::TraitType::getWithConstraints(context, traits, {}));
}
