//===- SpillDebugVariables.cpp - Stack slots for debugged variables -------===//
//
// With `tradeoff-perf`, each variable described by llvm.intr.dbg.value gets
// a stack slot that every value it takes is written to with a volatile
// store, and the variable is described by the slot. Debuggers then see the
// variable everywhere, at the cost of a store per assignment.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/debuginfo/DebugInfoTypes.h"
#include "ZADO/dialects/debuginfo/Transforms/LLVMTranslation.h"

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/Interfaces/FunctionInterfaces.h"
#include "llvm/ADT/MapVector.h"
#include "llvm/BinaryFormat/Dwarf.h"

using namespace mlir;
using namespace V::DebugInfo;

namespace {
// Moves the values of debugged variables into stack slots, one function at a time. A function's
// debug values are gathered per variable in walk order, their expressions are checked, and the
// kills and derefs found choose how the variable is rewritten. Where a later kill or mixed
// expressions rule out one description for the whole scope, the debug values stay and read through
// slots; otherwise debug declares replace them. Slots are allocated at the start of the entry
// block, so that they dominate the stores. Stores are placed relative to the old debug values,
// which are therefore erased last.
enum class SpillMode { Indirect, DeclareInPlace, SingleSlot };

// The records of one variable in one function. The flags are filled in by analyse(), which stops
// at the first expression it cannot handle, so the other flags mean nothing once unsupported is
// set.
struct VariableDebugRecord {
  LLVM::DILocalVariableAttr variable;
  SmallVector<LLVM::DbgValueOp, 6> values;
  // Set when the variable's first record is a kill. It ends no earlier value, so chooseMode() does
  // not count it.
  LLVM::DbgValueOp leadingKill;
  SmallVector<LLVM::DbgValueOp, 6> kills;
  bool hasFragment = false;
  bool hasDeref = false;
  bool sameDerefCount = true;
  bool unsupported = false;
};

// Only an llvm.mlir.undef operand makes a kill. A block argument has no defining op and so is a
// value.
bool isKill(LLVM::DbgValueOp op) {
  return op.getValue().getDefiningOp<LLVM::UndefOp>() != nullptr;
}

// A missing expression reads as an empty one. The elements live in the context's attribute
// storage, so the array stays valid after the op is given another expression.
ArrayRef<LLVM::DIExpressionElemAttr> elementsOf(LLVM::DbgValueOp op) {
  if (LLVM::DIExpressionAttr expr = op.getLocationExprAttr())
    return expr.getOperations();
  return {};
}

// The ops that storeBuilder() steps over, so that storing an argument of the entry block happens
// below the slot's constant and alloca.
bool isSlotPrologueOp(Operation *op) {
  return llvm::isa<LLVM::DbgValueOp, LLVM::DbgDeclareOp, LLVM::AllocaOp,
                   LLVM::ConstantOp>(op);
}

// Accepts only leading derefs followed by fragments: [deref, deref, fragment] counts 2 derefs,
// while [fragment, deref] or any other opcode marks the variable unsupported.
void analyse(VariableDebugRecord &record) {
  std::optional<unsigned> referenceCount;
  for (LLVM::DbgValueOp op : record.values) {
    unsigned derefs = 0;
    bool sawOther = false;
    for (LLVM::DIExpressionElemAttr element : elementsOf(op)) {
      if (element.getOpcode() == llvm::dwarf::DW_OP_deref) {
        record.hasDeref = true;
        if (sawOther) {
          record.unsupported = true;
          return;
        }
        ++derefs;
      } else if (element.getOpcode() == llvm::dwarf::DW_OP_LLVM_fragment) {
        record.hasFragment = true;
        sawOther = true;
      } else {
        record.unsupported = true;
        return;
      }
    }
    if (!referenceCount)
      referenceCount = derefs;
    else if (*referenceCount != derefs)
      record.sameDerefCount = false;
  }
}

SpillMode chooseMode(const VariableDebugRecord &record) {
  bool killed = !record.kills.empty();
  if (record.hasDeref) {
    // A declare holds for the variable's whole scope, so it cannot express a later kill or values
    // with differing deref counts.
    if (!record.sameDerefCount || record.hasFragment || killed)
      return SpillMode::Indirect;
    // Equal counts and at least one deref mean that each expression starts with a deref, which
    // runDeclareInPlace() relies on when it drops the first element.
    return SpillMode::DeclareInPlace;
  }
  return killed ? SpillMode::Indirect : SpillMode::SingleSlot;
}

/// Rewrites the debug values of one variable of one function.
class VariableSpiller {
public:
  VariableSpiller(FunctionOpInterface function, VariableDebugRecord &record)
      : function(function), record(record), mode(chooseMode(record)),
        context(function->getContext()) {}

  void run() {
    switch (mode) {
    case SpillMode::Indirect:
      return runIndirect();
    case SpillMode::DeclareInPlace:
      return runDeclareInPlace();
    case SpillMode::SingleSlot:
      return runSingleSlot();
    }
  }

private:
  // With create false this only looks up, and may return null. When creating, call it before
  // changing the op: the slot's type comes from the operand, and in Indirect mode the expression
  // is the key for sharing.
  Value getOrCreateVariableSlot(LLVM::DbgValueOp op, bool create) {
    if (mode != SpillMode::Indirect && sharedSlot)
      return sharedSlot;
    if (Value slot = slotOfOp.lookup(op))
      return slot;
    if (!create)
      return {};
    Attribute expr = op.getLocationExprAttr();
    // Values with equal expressions share a slot, while fragments at bits 0 and 32 get one each.
    if (mode == SpillMode::Indirect)
      if (Value slot = slotOfExpr.lookup(expr)) {
        slotOfOp[op] = slot;
        return slot;
      }
    Block &entry = function->getRegion(0).front();
    OpBuilder builder = OpBuilder::atBlockBegin(&entry);
    Location unknown = UnknownLoc::get(context);
    Type elementType = op.getValue().getType();
    int64_t count = 1;
    // A fragment's value is not the whole variable, so the slot becomes a byte array sized from
    // the debug type: 65 bits need 9 bytes.
    if (mode == SpillMode::SingleSlot && record.hasFragment) {
      elementType = IntegerType::get(context, 8);
      count = llvm::divideCeil(getSizeInBits(record.variable.getType()), 8);
    }
    Value size = LLVM::ConstantOp::create(
        builder, unknown, IntegerType::get(context, 32), count);
    Value slot = LLVM::AllocaOp::create(
        builder, unknown, LLVM::LLVMPointerType::get(context), elementType,
        size, /*alignment=*/1);
    if (mode == SpillMode::Indirect) {
      slotOfOp[op] = slot;
      slotOfExpr[expr] = slot;
    } else {
      sharedSlot = slot;
    }
    return slot;
  }

  static uint64_t getSizeInBits(LLVM::DITypeAttr type) {
    if (auto basic = llvm::dyn_cast_if_present<LLVM::DIBasicTypeAttr>(type))
      return basic.getSizeInBits();
    if (auto composite =
            llvm::dyn_cast_if_present<LLVM::DICompositeTypeAttr>(type))
      return composite.getSizeInBits();
    if (auto derived = llvm::dyn_cast_if_present<LLVM::DIDerivedTypeAttr>(type))
      return derived.getSizeInBits();
    return 0;
  }

  /// Where a store of \p value coming from \p op goes.
  OpBuilder storeBuilder(Value value, LLVM::DbgValueOp op, Location &loc) {
    if (value.getDefiningOp()) {
      loc = value.getLoc();
      return OpBuilder(op);
    }
    // A block argument has no op to store after, so it is stored in its own block, before the
    // first op that is not a prologue op.
    loc = UnknownLoc::get(context);
    Block *block = llvm::cast<BlockArgument>(value).getOwner();
    auto it = llvm::find_if(*block,
                            [](Operation &o) { return !isSlotPrologueOp(&o); });
    OpBuilder builder(context);
    builder.setInsertionPoint(block, it);
    return builder;
  }

  void store(Value value, Value address, LLVM::DbgValueOp op,
             uint64_t byteOffset = 0) {
    Location loc = UnknownLoc::get(context);
    OpBuilder builder = storeBuilder(value, op, loc);
    // The i8 element type makes the GEP index count bytes.
    if (byteOffset != 0)
      address = LLVM::GEPOp::create(
          builder, UnknownLoc::get(context), LLVM::LLVMPointerType::get(context),
          IntegerType::get(context, 8), address,
          ArrayRef<LLVM::GEPArg>{static_cast<int32_t>(byteOffset)});
    // Volatile keeps optimizations from removing a store that the program itself never reads.
    LLVM::StoreOp::create(builder, loc, value, address, /*alignment=*/1,
                          /*isVolatile=*/true);
  }

  // Call only after the stores are placed, since they use these ops as insertion points. The modes
  // that get here have no later kills, so the leading one is all that remains.
  void eraseValues() {
    if (record.leadingKill)
      record.leadingKill->erase();
    for (LLVM::DbgValueOp op : record.values)
      op->erase();
  }

  // Keeps the debug values, so later kills still take effect, but points them at slots:
  // [fragment(32, 16)] becomes [deref, fragment(32, 16)].
  void runIndirect() {
    llvm::SmallDenseMap<Operation *, Value> oldValues;
    for (LLVM::DbgValueOp op : record.values) {
      ArrayRef<LLVM::DIExpressionElemAttr> elements = elementsOf(op);
      // A leading deref means the operand is already an address, so the op stays as it is and gets
      // no slot.
      if (!elements.empty() &&
          elements.front().getOpcode() == llvm::dwarf::DW_OP_deref)
        continue;
      // Saved because the operand is about to become the slot, while the store below needs the old
      // value.
      oldValues[op] = op.getValue();
      Value slot = getOrCreateVariableSlot(op, /*create=*/true);
      op->setOperand(0, slot);
      SmallVector<LLVM::DIExpressionElemAttr> newElements{
          LLVM::DIExpressionElemAttr::get(context, llvm::dwarf::DW_OP_deref,
                                          {})};
      llvm::append_range(newElements, elements);
      op.setLocationExprAttr(LLVM::DIExpressionAttr::get(context, newElements));
    }
    for (LLVM::DbgValueOp op : record.values)
      if (Value slot = getOrCreateVariableSlot(op, /*create=*/false))
        if (Value old = oldValues.lookup(op))
          store(old, slot, op);
  }

  void runDeclareInPlace() {
    for (LLVM::DbgValueOp op : record.values) {
      Value pointer = op.getValue();
      OpBuilder builder(context);
      builder.setInsertionPointAfter(op);
      ArrayRef<LLVM::DIExpressionElemAttr> elements = elementsOf(op);
      if (pointer.getDefiningOp()) {
        // A declare takes the variable's address, which accounts for one deref: [deref, deref]
        // becomes [deref].
        LLVM::DbgDeclareOp::create(
            builder, op.getLoc(), pointer, op.getVarInfo(),
            LLVM::DIExpressionAttr::get(context, elements.drop_front()));
      } else {
        // The slot holds the pointer, one more level of indirection. That uses up the deref
        // implied by the declare, so the expression stays whole.
        Value slot = getOrCreateVariableSlot(op, /*create=*/true);
        LLVM::DbgDeclareOp::create(builder, op.getLoc(), slot, op.getVarInfo(),
                                   op.getLocationExprAttr());
      }
    }
    // One block argument is enough to create the slot, and then the pointers of all the values are
    // stored in it.
    if (sharedSlot)
      for (LLVM::DbgValueOp op : record.values)
        store(op.getValue(), sharedSlot, op);
    eraseValues();
  }

  void runSingleSlot() {
    for (LLVM::DbgValueOp op : record.values) {
      Value slot = getOrCreateVariableSlot(op, /*create=*/true);
      OpBuilder builder(context);
      builder.setInsertionPointAfter(op);
      // The slot holds the whole variable, so the expression is empty; fragments turn into store
      // offsets below.
      LLVM::DbgDeclareOp::create(builder, op.getLoc(), slot, op.getVarInfo(),
                                 LLVM::DIExpressionAttr::get(context, {}));
    }
    for (LLVM::DbgValueOp op : record.values) {
      uint64_t offset = 0;
      // A fragment's first argument is its offset in bits: fragment(32, 16) is stored 4 bytes into
      // the slot.
      for (LLVM::DIExpressionElemAttr element : elementsOf(op))
        if (element.getOpcode() == llvm::dwarf::DW_OP_LLVM_fragment &&
            !element.getArguments().empty())
          offset += element.getArguments().front();
      store(op.getValue(), sharedSlot, op, offset / 8);
    }
    eraseValues();
  }

  FunctionOpInterface function;
  VariableDebugRecord &record;
  SpillMode mode;
  MLIRContext *context;
  // Stays null in Indirect mode, which uses the two maps instead.
  Value sharedSlot;
  llvm::DenseMap<Operation *, Value> slotOfOp;
  llvm::DenseMap<Attribute, Value> slotOfExpr;
};

void spillFunction(FunctionOpInterface function) {
  if (function->getNumRegions() == 0 || function->getRegion(0).empty())
    return;
  // Iterates in the order the walk met the variables, so the output does not depend on pointer
  // values.
  llvm::MapVector<Attribute, VariableDebugRecord> records;
  function->walk([&](LLVM::DbgValueOp op) {
    // A token cannot be stored in memory, so its debug value is dropped.
    if (V::DebugInfo::isTokenType(op.getValue().getType())) {
      op->erase();
      return;
    }
    auto [it, inserted] = records.try_emplace(op.getVarInfo());
    VariableDebugRecord &record = it->second;
    record.variable = op.getVarInfo();
    if (isKill(op)) {
      if (inserted)
        record.leadingKill = op;
      else
        record.kills.push_back(op);
    } else {
      record.values.push_back(op);
    }
  });
  for (auto &entry : records) {
    VariableDebugRecord &record = entry.second;
    if (record.values.empty())
      continue;
    analyse(record);
    if (record.unsupported)
      continue;
    if (record.values.size() == 1) {
      auto constant =
          record.values.front().getValue().getDefiningOp<LLVM::ConstantOp>();
      // A lone scalar constant can be shown from its debug value without a slot. With two or more
      // values the variable is spilled even if all are constants.
      if (constant && llvm::isa<IntegerType, FloatType>(constant.getType()))
        continue;
    }
    VariableSpiller(function, record).run();
  }
}
} // namespace

void V::DebugInfo::spillDebugVariables(ModuleOp module) {
  for (Operation &op : module.getBody()->getOperations())
    if (auto function = llvm::dyn_cast<FunctionOpInterface>(op))
      spillFunction(function);
}
