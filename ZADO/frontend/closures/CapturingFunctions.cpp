//===- CapturingFunctions.cpp - Nested functions that reach outer values --===//
//
// A `capturing` nested function (or one marked `@parameter`) uses the
// values of the functions around it directly. It stays in the body of the
// enclosing function as a compile-time value of that function: it has no
// symbol, it declares a parameter of its name and function type, and its
// function type lists the origins of everything it captures, so that the
// lifetimes of those values cover each use of the function.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/decls/DeclResolver.h"

#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOpInterfaces.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/lit/LITOrigins.h"
#include "ZADO/dialects/lit/LITOwnership.h"
#include "ZADO/dialects/zado/ZADODataOps.h"
#include "ZADO/frontend/closures/Closures.h"
#include "ZADO/frontend/session/ParserSession.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/SetVector.h"

using namespace V;
using namespace V::ZADO;

/// The values \p fn's body uses that are defined outside it.
static llvm::SetVector<mlir::Value> collectCapturedValues(LIT::FnOp fn) {
  llvm::SetVector<mlir::Value> captured;
  fn->walk([&](mlir::Operation *op) {
    for (mlir::Value operand : op->getOperands()) {
      mlir::Region *region = operand.getParentRegion();
      mlir::Operation *owner = region ? region->getParentOp() : nullptr;
      if (owner && !fn->isAncestor(owner))
        captured.insert(operand);
    }
  });
  return captured;
}

/// The types of \p captured and of the compile-time parameters \p fn's
/// function type mentions.
static llvm::SmallVector<mlir::Type>
collectCapturedTypes(const llvm::SetVector<mlir::Value> &captured,
                     FuncTypeGeneratorType generator) {
  llvm::SmallVector<mlir::Type> types;
  for (mlir::Value value : captured)
    types.push_back(value.getType());
  llvm::SetVector<mlir::Attribute> params;
  mlir::AttrTypeWalker walker;
  walker.addWalk([&](ParamDeclRefAttr ref) { params.insert(ref); });
  walker.walk(generator);
  for (mlir::Attribute ref : params)
    types.push_back(llvm::cast<ParamDeclRefAttr>(ref).getType());
  return types;
}

/// The storage among \p captured that \p fn's body may write: a mutable
/// reference to it reaches an operation that does more than read through
/// it, or names its origin mutably. Views derived from a reference (fields,
/// re-typings, immutable views) are judged by their own uses.
static llvm::SetVector<mlir::Value>
collectWrittenStorage(LIT::FnOp fn, const DeclNode *node,
                      const llvm::SetVector<mlir::Value> &captured,
                      const DeclResolver &resolver) {
  llvm::SetVector<mlir::Value> written;
  llvm::DenseMap<mlir::Attribute, mlir::Value> byOrigin;
  for (mlir::Value value : captured)
    if (auto ref = llvm::dyn_cast<LIT::RefType>(value.getType()))
      byOrigin.try_emplace(LIT::stripOriginCasts(ref.getOrigin()), value);
  fn->walk([&](mlir::Operation *op) {
    if (op == fn.getOperation() ||
        llvm::isa<LIT::RefImmutOp, LIT::RefStructGEROp, RebindOp>(op))
      return;
    // A call of another capturing function writes what that one writes.
    if (auto call = llvm::dyn_cast<LIT::CallOp>(op)) {
      mlir::AttrTypeWalker walker;
      walker.addWalk([&](ParamDeclRefAttr ref) {
        if (const llvm::SmallVector<mlir::Value, 2> *writes =
                resolver.getCapturedWrites(node, ref))
          for (mlir::Value storage : *writes)
            if (captured.contains(storage))
              written.insert(storage);
      });
      walker.walk(call.getCallee());
    }
    LIT::OwnershipEffects effects;
    LIT::ControlRole role = LIT::classifyForLifetimes(op, effects);
    for (mlir::Value operand : op->getOperands()) {
      auto ref = llvm::dyn_cast<LIT::RefType>(operand.getType());
      if (!ref || ref.getMutabilityKind() == 1)
        continue;
      mlir::Value base = LIT::getRefBaseValue(operand);
      if (!base || !captured.contains(base))
        continue;
      bool reads = role == LIT::ControlRole::Described;
      bool listed = false;
      for (auto [value, use] : effects.operands)
        if (value == operand) {
          listed = true;
          reads &= use == LIT::OperandUse::ReadMemory ||
                   use == LIT::OperandUse::ReadValue;
        }
      if (!reads || !listed)
        written.insert(base);
    }
    for (const LIT::OriginArgument &argument : effects.origins) {
      if (!argument.origin || LIT::originHasMutability(argument.origin, false))
        continue;
      auto it = byOrigin.find(LIT::stripOriginCasts(argument.origin));
      if (it != byOrigin.end())
        written.insert(it->second);
    }
  });
  return written;
}

bool DeclResolver::makeCapturingFunctionValue(DeclNode *node) {
  auto fn = llvm::dyn_cast_or_null<LIT::FnOp>(node->getOp());
  if (!fn || fn.getParamDeclAttr() || !fn.getSymNameAttr())
    return true;
  // The function becomes a compile-time value defined by its body: a body
  // that names it would define it by itself.
  if (session.getClosureBuilder().reportSelfReferences(
          node, "capturing function")) {
    node->markInvalid();
    return false;
  }
  mlir::MLIRContext *context = fn.getContext();
  FuncTypeGeneratorType generator = fn.getFuncTypeGenerator();

  llvm::SetVector<mlir::Value> captured = collectCapturedValues(fn);
  llvm::SetVector<mlir::Value> written =
      collectWrittenStorage(fn, node, captured, *this);
  llvm::DenseSet<const void *> excluded;
  llvm::SmallVector<mlir::TypedAttr, 3> origins = LIT::collectReachableAttrs(
      excluded, collectCapturedTypes(captured, generator));
  auto originSet = LIT::OriginSetAttr::get(
      context, origins, LIT::OriginSetType::get(context));
  if (FuncTypeGeneratorType withOrigins =
          LIT::withCaptureOrigins(generator, originSet))
    generator = withOrigins;
  fn.setFuncTypeGenerator(generator);

  // The function is no symbol any more: it leaves its table, and its name
  // denotes the parameter it declares.
  mlir::StringAttr name = fn.getSymNameAttr();
  if (mlir::Operation *table = fn->getParentOp();
      table && table->hasTrait<mlir::OpTrait::SymbolTable>())
    session.getSymbolTables().getSymbolTable(table).remove(fn);
  auto decl = ParamDeclAttr::get(context, name, generator);
  fn.setParamDeclAttr(decl);
  fn.removeSymNameAttr();
  auto value = ParamDeclRefAttr::get(context, name, generator);
  node->setValue(value);
  // What the body reaches in memory must outlive every call. The calls
  // are in the body around the function, whose declaration keys the
  // records.
  std::pair<const DeclNode *, mlir::Attribute> key{node->getParent(), value};
  llvm::SmallVector<mlir::Value, 2> &storage = capturedStorage[key];
  for (mlir::Value reached : captured)
    if (llvm::isa<LIT::RefType>(reached.getType()))
      storage.push_back(reached);
  capturedWrites[key].assign(written.begin(), written.end());
  return true;
}

const llvm::SmallVector<mlir::Value, 2> *
DeclResolver::findCaptured(const CapturedValueMap &map, const DeclNode *scope,
                           mlir::Attribute fnValue) {
  for (const DeclNode *node = scope; node; node = node->getParent()) {
    auto it = map.find({node, fnValue});
    if (it != map.end())
      return &it->second;
  }
  return nullptr;
}
