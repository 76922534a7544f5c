//===- SROA.cpp - Scalar replacement of aggregates -------------------------===//
//
// A stack allocation of several elements (a count above one, one
// constant-size array, or one struct) whose address is only loaded, stored,
// indexed by constants and named by lifetime markers becomes one allocation
// per element or field, so that mem-2-reg can promote them one by one. A
// split can produce new aggregate allocations (an array of arrays), so the
// function is swept again, a bounded number of times. Debug values of a
// split struct are restated per field.
//
//===----------------------------------------------------------------------===//

#include "ZADO/support/ir/InlineWalk.h"
#include "ZADO/dialects/debuginfo/DebugInfoOps.h"
#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/dialects/zado/ZADODataOps.h"
#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/transforms/CFGAnalysis.h"
#include "ZADO/transforms/PassStatistic.h"
#include "ZADO/transforms/Passes.h"
#include "ZADO/transforms/PostElaborationUtils.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/Matchers.h"
#include "llvm/ADT/DenseMap.h"

namespace V::ZADO {
#define GEN_PASS_DEF_SROA
#include "ZADO/transforms/TransformsPasses.h.inc"
} // namespace V::ZADO

using namespace mlir;
using namespace V::ZADO;

namespace {

// Upper bound on passes over the function. Each sweep peels one level of nesting, so aggregates
// nested more deeply than this keep their innermost levels unsplit, which leaves valid IR.
constexpr unsigned kMaxSweeps = 10;

using LifetimeMarker =
    std::pair<POP::StackAllocLifetimeStartOp, POP::StackAllocLifetimeEndOp>;

// A marker is rewritten in place by the split instead of being erased, because its operand list
// may also name other allocations.
bool isLifetimeMarker(Operation *op) {
  return llvm::isa<POP::StackAllocLifetimeStartOp,
                   POP::StackAllocLifetimeEndOp>(op);
}

/// The value of a constant index operand, when it lies in [0, bound).
std::optional<uint64_t> getIndexInRange(Value index, uint64_t bound) {
  // Tests run in this order because getZExtValue is only valid on a value that fits 64 bits. With
  // bound 4, index 3 yields 3, while 4, -1 and a non-constant index yield nullopt.
  APInt value;
  if (!matchPattern(index, m_ConstantInt(&value)) || value.isNegative() ||
      value.getActiveBits() > 64 || value.getZExtValue() >= bound)
    return std::nullopt;
  return value.getZExtValue();
}

// Tells a store of the pointer itself, which lets the address escape, from a store through it,
// which is an ordinary access.
bool isStoreOf(Operation *user, Value value) {
  auto store = llvm::dyn_cast<POP::StoreOp>(user);
  return store && store.getValue() == value;
}

//===----------------------------------------------------------------------===//
// Debug expressions of split structs
//===----------------------------------------------------------------------===//

using V::DebugInfo::DIExprAttr;
using ExprOrError = V::ErrorOr<DIExprAttr>;

/// Field \p field of the struct value a leaf of type \p leafType stands for.
ExprOrError convertStructValueLeaf(Type leafType, unsigned field) {
  auto structType = llvm::dyn_cast<StructType>(leafType);
  if (!structType)
    return V::ErrorOrSuccess::staticError("expected ir type to be a struct type");
  // The element types are optional: a struct whose types are not resolved has none, and the
  // conversion fails instead of guessing a field type.
  std::optional<SmallVector<Type>> fields = structType.getElementTypes();
  if (!fields || field >= fields->size())
    return V::ErrorOrSuccess::staticError(
        "expected struct type to have resolved element types");
  return DIExprAttr(V::DebugInfo::DIAggregatesIntoExprAttr::get(
      V::DebugInfo::DIIRValueExprAttr::get((*fields)[field]), field, leafType));
}

/// The struct pointer a leaf of type \p leafType stands for, restated
/// through the pointer to field \p field.
ExprOrError convertStructPointerLeaf(Type leafType, unsigned field) {
  auto pointerType = llvm::dyn_cast<PointerType>(leafType);
  if (!pointerType)
    return V::ErrorOrSuccess::staticError("expected ir type to be a pointer type");
  auto structType = llvm::dyn_cast<StructType>(pointerType.getElementType());
  if (!structType)
    return V::ErrorOrSuccess::staticError(
        "expected ir type to be a pointer to a struct type");
  std::optional<SmallVector<Type>> fields = structType.getElementTypes();
  if (!fields || field >= fields->size())
    return V::ErrorOrSuccess::staticError(
        "expected struct type to have resolved element types");
  Type fieldType = (*fields)[field];
  // The leaf type must match the pointer type splitStruct gives the new field allocation: address
  // space 0 and not marked non-null.
  DIExprAttr leaf = V::DebugInfo::DIIRValueExprAttr::get(
      PointerType::get(fieldType, /*addressSpace=*/0, /*nonNull=*/false));
  // Built from the inside out: dereference the field pointer, place the result at its field in the
  // struct, then take a reference to that struct. The outermost expression thus has leafType
  // again, and whatever surrounded the old leaf still fits.
  DIExprAttr value = V::DebugInfo::DIDerefExprAttr::get(leaf, fieldType);
  DIExprAttr aggregate =
      V::DebugInfo::DIAggregatesIntoExprAttr::get(value, field, structType);
  return V::DebugInfo::DIRefOfExprAttr::get(aggregate, leafType);
}

/// Rewrites every leaf of a debug expression for one field of a split
/// struct. One attribute replacer per field index serves the whole run, so
/// an expression met again is rebuilt from its cache.
class LeafReplacer {
public:
  using Conversion = ExprOrError (*)(Type, unsigned);
  explicit LeafReplacer(Conversion conversion) : conversion(conversion) {}

  // Replacers are created on first use and keyed by field index, because the field is baked into
  // the callback. Sharing one between fields would return expressions cached for the wrong field.
  ExprOrError replace(DIExprAttr expr, unsigned field) {
    std::unique_ptr<V::DebugInfo::LeafReplacer> &replacer = replacers[field];
    if (!replacer)
      replacer = std::make_unique<V::DebugInfo::LeafReplacer>(
          [conversion = conversion, field](Type type) {
            // The callback is stored in the replacer and outlives this call, so it holds copies of
            // the function pointer and the field, not references.
            return conversion(type, field);
          });
    return replacer->replace(expr);
  }

private:
  Conversion conversion;
  llvm::DenseMap<unsigned, std::unique_ptr<V::DebugInfo::LeafReplacer>>
      replacers;
};

//===----------------------------------------------------------------------===//
// Splitting
//===----------------------------------------------------------------------===//

class Splitter {
public:
  // Keeps references to the builder and erase list, so both must outlive the splitter. One
  // splitter serves all sweeps of a run, which lets the expression caches carry over.
  Splitter(OpBuilder &builder, unsigned maxNumElements,
           SmallVectorImpl<Operation *> &eraseList)
      : builder(builder), maxNumElements(maxNumElements),
        eraseList(eraseList) {}

  /// Splits \p allocation when it has one of the shapes above; reports
  /// whether it did.
  bool splitAllocation(POP::StackAllocationOp allocation);

private:
  // Each canSplit check must succeed before its split counterpart runs. The split functions rely
  // on what was checked, for example by dereferencing the constant index without testing it again.
  bool canSplitCount(Value pointer, uint64_t count);
  void splitCount(POP::StackAllocationOp allocation, uint64_t count);
  bool canSplitArray(Value pointer, uint64_t size);
  void splitArray(POP::StackAllocationOp allocation, POP::ArrayType type,
                  uint64_t size);
  void createAllocations(POP::StackAllocationOp allocation, Type type,
                         uint64_t count);
  void rewriteLifetimeMarker(Operation *marker, Value pointer);
  bool canSplitStruct(Value pointer);
  void splitStruct(POP::StackAllocationOp allocation, ArrayRef<Type> fields);
  void splitStructLoad(POP::LoadOp load, ArrayRef<Type> fields);
  void splitStructPointerDebugValue(V::DebugInfo::ValueOp value);

  OpBuilder &builder;
  unsigned maxNumElements;
  // Replaced operations are only queued here. The pass erases them after the walk, since erasing
  // during it could remove an operation the walk still has to visit.
  SmallVectorImpl<Operation *> &eraseList;
  // Pieces of the allocation being split, where entry k stands for element or field k.
  // splitAllocation empties it before returning, so no piece leaks into the next split.
  SmallVector<Value, 6> newAllocations;
  // Two replacers are needed because a debug value may describe the loaded struct or the pointer
  // to it, and the same field needs a different expression in each case.
  LeafReplacer structValueReplacer{convertStructValueLeaf};
  LeafReplacer structPointerReplacer{convertStructPointerLeaf};
};

void Splitter::createAllocations(POP::StackAllocationOp allocation, Type type,
                                 uint64_t count) {
  // Inserting at the old allocation makes the pieces dominate every use the old pointer had. Each
  // piece holds one element and takes over the alignment and marked-lifetimes attributes.
  builder.setInsertionPoint(allocation);
  TypedAttr one = builder.getIndexAttr(1);
  for (uint64_t i = 0; i < count; ++i)
    newAllocations.push_back(POP::StackAllocationOp::create(
        builder, allocation.getLoc(), type, one,
        allocation.getAlignmentAttr(), allocation.getMarkedLifetimesAttr()));
}

/// The marker names the new allocations instead of the split one.
void Splitter::rewriteLifetimeMarker(Operation *marker, Value pointer) {
  // Edits the marker in place. If it names (A, B) and A is split into A0 and A1, it ends up naming
  // (B, A0, A1), so B keeps its lifetime.
  SmallVector<Value> operands(marker->getOperands());
  auto it = llvm::find(operands, pointer);
  if (it != operands.end())
    operands.erase(it);
  operands.append(newAllocations.begin(), newAllocations.end());
  marker->setOperands(operands);
}

// Loads, stores and GEPs directly on the pointer address element 0, so they need no index check.
// Only an offset selects another element, and its index must be a constant below count, or the
// target allocation could not be chosen at compile time.
bool Splitter::canSplitCount(Value pointer, uint64_t count) {
  for (Operation *user : pointer.getUsers()) {
    if (!llvm::isa<POP::OffsetOp, POP::StoreOp, POP::LoadOp, POP::ArrayGEPOp,
                   StructGEPOp>(user) &&
        !isLifetimeMarker(user))
      return false;
    if (isStoreOf(user, pointer))
      return false;
    auto offset = llvm::dyn_cast<POP::OffsetOp>(user);
    if (!offset)
      continue;
    if (!getIndexInRange(offset.getIndex(), count))
      return false;
    Value element = offset.getResult();
    // The offset result may only be accessed directly. A second offset from it, for instance,
    // could step to a neighbouring element, which no longer lies next to it once each element has
    // its own allocation.
    for (Operation *elementUser : element.getUsers())
      if (!llvm::isa<POP::StoreOp, POP::LoadOp, POP::ArrayGEPOp, StructGEPOp>(
              elementUser) ||
          isStoreOf(elementUser, element))
        return false;
  }
  return true;
}

void Splitter::splitCount(POP::StackAllocationOp allocation, uint64_t count) {
  Value pointer = allocation.getResult();
  // The pointer type is reused unchanged, because a pointer to several elements already has the
  // type of a pointer to one.
  createAllocations(allocation, pointer.getType(), count);
  Value first = newAllocations.front();
  // Iterates over a copy, since rewriting a marker changes the use list of the pointer.
  SmallVector<Operation *> users(pointer.getUsers());
  for (Operation *user : users) {
    builder.setInsertionPoint(user);
    Location loc = user->getLoc();
    if (auto store = llvm::dyn_cast<POP::StoreOp>(user)) {
      createPlainStore(builder, loc, store.getValue(), first);
      eraseList.push_back(store);
    } else if (auto load = llvm::dyn_cast<POP::LoadOp>(user)) {
      load.getResult().replaceAllUsesWith(createPlainLoad(builder, loc, first));
      eraseList.push_back(load);
    } else if (auto offset = llvm::dyn_cast<POP::OffsetOp>(user)) {
      uint64_t k = *getIndexInRange(offset.getIndex(), count);
      // With count 4, an offset by constant 2 is replaced by the third allocation, so the users of
      // the offset address that piece directly.
      offset.getResult().replaceAllUsesWith(newAllocations[k]);
      eraseList.push_back(offset);
    } else if (auto gep = llvm::dyn_cast<POP::ArrayGEPOp>(user)) {
      auto replacement =
          POP::ArrayGEPOp::create(builder, loc, first, gep.getIndex());
      gep.getResult().replaceAllUsesWith(replacement.getResult());
      eraseList.push_back(gep);
    } else if (auto gep = llvm::dyn_cast<StructGEPOp>(user)) {
      auto replacement = StructGEPOp::create(builder, loc, gep.getType(), first,
                                             gep.getIndexAttr());
      gep.getResult().replaceAllUsesWith(replacement.getResult());
      eraseList.push_back(gep);
    } else {
      // Only lifetime markers reach this branch, because canSplitCount rejects every other kind of
      // user. A newly accepted kind of user needs its own branch above.
      rewriteLifetimeMarker(user, pointer);
    }
  }
  eraseList.push_back(allocation);
}

// Loads and stores of the whole array are accepted because they can be taken apart by element. An
// element address needs a constant index below size and simple users, which here include debug
// values, since these can refer to the new allocation as they are.
bool Splitter::canSplitArray(Value pointer, uint64_t size) {
  for (Operation *user : pointer.getUsers()) {
    if (!llvm::isa<POP::ArrayGEPOp, POP::StoreOp, POP::LoadOp>(user) &&
        !isLifetimeMarker(user))
      return false;
    if (isStoreOf(user, pointer))
      return false;
    auto gep = llvm::dyn_cast<POP::ArrayGEPOp>(user);
    if (!gep)
      continue;
    if (!getIndexInRange(gep.getIndex(), size))
      return false;
    Value element = gep.getResult();
    for (Operation *elementUser : element.getUsers()) {
      bool simple = llvm::isa<StructGEPOp, POP::ArrayGEPOp, POP::LoadOp,
                              V::DebugInfo::ValueOp>(elementUser);
      // A store is fine when it writes through the element address, but not when the address is
      // the value being stored, as it would then escape.
      if (auto store = llvm::dyn_cast<POP::StoreOp>(elementUser))
        simple = store.getPtr() == element && store.getValue() != element;
      if (!simple)
        return false;
    }
  }
  return true;
}

void Splitter::splitArray(POP::StackAllocationOp allocation,
                          POP::ArrayType type, uint64_t size) {
  Value pointer = allocation.getResult();
  Type elementType = type.getElementType();
  createAllocations(allocation,
                    PointerType::get(elementType, /*addressSpace=*/0,
                                     /*nonNull=*/false),
                    size);
  SmallVector<Operation *> users(pointer.getUsers());
  for (Operation *user : users) {
    builder.setInsertionPoint(user);
    Location loc = user->getLoc();
    if (auto store = llvm::dyn_cast<POP::StoreOp>(user)) {
      // A store of a whole array of size 3 becomes three extractions, each followed by a store
      // into the matching piece, all at the place of the old store.
      for (uint64_t i = 0; i < size; ++i) {
        Value element = POP::ArrayGetOp::create(builder, loc, store.getValue(),
                                                builder.getIndexAttr(i));
        createPlainStore(builder, loc, element, newAllocations[i]);
      }
      eraseList.push_back(store);
    } else if (auto gep = llvm::dyn_cast<POP::ArrayGEPOp>(user)) {
      uint64_t k = *getIndexInRange(gep.getIndex(), size);
      gep.getResult().replaceAllUsesWith(newAllocations[k]);
      eraseList.push_back(gep);
    } else if (auto load = llvm::dyn_cast<POP::LoadOp>(user)) {
      // Element loads are made only for the elements that are read.
      SmallVector<Value> elementLoads(size);
      // Creates the load of element i on first request and reuses it afterwards. It is inserted at
      // the old load, not at the reader, so that a store between the two cannot change the value
      // read.
      auto getElementLoad = [&](uint64_t i) {
        if (!elementLoads[i])
          elementLoads[i] = createPlainLoad(builder, loc, newAllocations[i]);
        return elementLoads[i];
      };
      SmallVector<Operation *> readers(load.getResult().getUsers());
      for (Operation *reader : readers) {
        auto get = llvm::dyn_cast<POP::ArrayGetOp>(reader);
        if (!get)
          continue;
        // An extraction whose index is not a constant within the array is left alone here and
        // reads from the rebuilt array below.
        auto index = llvm::dyn_cast<IntegerAttr>(get.getIndex());
        if (!index || index.getValue().isNegative() ||
            index.getValue().getActiveBits() > 64 ||
            index.getValue().getZExtValue() >= size)
          continue;
        get.getResult().replaceAllUsesWith(
            getElementLoad(index.getValue().getZExtValue()));
        // Drops the operand now, although the operation is erased later. Otherwise the queued
        // extraction would still count as a use of the load, and the use_empty test below would
        // cause a needless rebuild of the array.
        get->dropAllReferences();
        eraseList.push_back(get);
      }
      // What remains are readers needing the whole array, so it is rebuilt once from all its
      // elements. A load with no readers left gets neither element loads nor a rebuilt array.
      if (!load.getResult().use_empty()) {
        SmallVector<Value> elements;
        for (uint64_t i = 0; i < size; ++i)
          elements.push_back(getElementLoad(i));
        Value whole = POP::ArrayCreateOp::create(
            builder, loc, TypeRange{load.getType()}, elements);
        load.getResult().replaceAllUsesWith(whole);
      }
      eraseList.push_back(load);
    } else {
      rewriteLifetimeMarker(user, pointer);
    }
  }
  eraseList.push_back(allocation);
}

/// A field address may be used in any way: only the struct's own pointer
/// must not escape.
bool Splitter::canSplitStruct(Value pointer) {
  for (Operation *user : pointer.getUsers()) {
    if (!llvm::isa<StructGEPOp, POP::StoreOp, POP::LoadOp,
                   V::DebugInfo::ValueOp>(user) &&
        !isLifetimeMarker(user))
      return false;
    // The field number must already be a concrete integer. A symbolic index does not say which of
    // the new allocations to use.
    if (auto gep = llvm::dyn_cast<StructGEPOp>(user))
      if (!llvm::isa<IntegerAttr>(gep.getIndexAttr()))
        return false;
    if (isStoreOf(user, pointer))
      return false;
  }
  return true;
}

void Splitter::splitStruct(POP::StackAllocationOp allocation,
                           ArrayRef<Type> fields) {
  Value pointer = allocation.getResult();
  builder.setInsertionPoint(allocation);
  TypedAttr one = builder.getIndexAttr(1);
  // Unlike array elements, fields differ in type, so each allocation gets its own pointer type.
  // They are created in field order, which makes the position in newAllocations the field number.
  for (Type field : fields)
    newAllocations.push_back(POP::StackAllocationOp::create(
        builder, allocation.getLoc(),
        PointerType::get(field, /*addressSpace=*/0, /*nonNull=*/false), one,
        allocation.getAlignmentAttr(), allocation.getMarkedLifetimesAttr()));
  SmallVector<Operation *> users(pointer.getUsers());
  for (Operation *user : users) {
    builder.setInsertionPoint(user);
    Location loc = user->getLoc();
    if (auto store = llvm::dyn_cast<POP::StoreOp>(user)) {
      for (auto [index, field] : llvm::enumerate(newAllocations)) {
        Value element = StructExtractOp::create(builder, loc, store.getValue(),
                                                builder.getIndexAttr(index));
        createPlainStore(builder, loc, element, field);
      }
      eraseList.push_back(store);
    } else if (auto gep = llvm::dyn_cast<StructGEPOp>(user)) {
      uint64_t k = llvm::cast<IntegerAttr>(gep.getIndexAttr()).getInt();
      // The field address becomes the field's own allocation, so users of the GEP need no check or
      // rewrite of their own.
      gep.getResult().replaceAllUsesWith(newAllocations[k]);
      eraseList.push_back(gep);
    } else if (auto load = llvm::dyn_cast<POP::LoadOp>(user)) {
      splitStructLoad(load, fields);
      eraseList.push_back(load);
    } else if (auto value = llvm::dyn_cast<V::DebugInfo::ValueOp>(user)) {
      splitStructPointerDebugValue(value);
      eraseList.push_back(value);
    } else {
      rewriteLifetimeMarker(user, pointer);
    }
  }
  eraseList.push_back(allocation);
}

/// Readers of single fields get loads of those fields; a debug value gets
/// one per field; every other use gets the struct rebuilt from all fields.
void Splitter::splitStructLoad(POP::LoadOp load, ArrayRef<Type> fields) {
  Location loc = load.getLoc();
  SmallVector<Value> fieldLoads(fields.size());
  auto getFieldLoad = [&](uint64_t i) {
    if (!fieldLoads[i])
      fieldLoads[i] = createPlainLoad(builder, loc, newAllocations[i]);
    return fieldLoads[i];
  };
  Value rebuilt;
  // Works on a copy of the uses because use->set changes the list. Going by use and not by reader
  // means that an operation taking the struct twice has both operands replaced.
  SmallVector<OpOperand *> uses(llvm::make_pointer_range(load->getUses()));
  for (OpOperand *use : uses) {
    Operation *reader = use->getOwner();
    auto extract = llvm::dyn_cast<StructExtractOp>(reader);
    auto index = extract ? llvm::dyn_cast<IntegerAttr>(extract.getIndex())
                         : IntegerAttr();
    // The comparison is unsigned, so a negative index counts as too large. Such an extraction,
    // like one with a symbolic index, falls through and reads from the rebuilt struct.
    if (index && index.getValue().ult(fields.size())) {
      extract.getResult().replaceAllUsesWith(
          getFieldLoad(index.getValue().getZExtValue()));
      // Queued before the caller queues the load. The extraction still uses the load's result, so
      // it has to be erased first.
      eraseList.push_back(extract);
      continue;
    }
    if (auto value = llvm::dyn_cast<V::DebugInfo::ValueOp>(reader)) {
      // The new debug values go where the old one stood, so the variable changes at the same point
      // as before, while the field loads stay up at the original load.
      OpBuilder before(value);
      for (unsigned i = 0, e = fields.size(); i < e; ++i) {
        Value fieldLoad = getFieldLoad(i);
        ExprOrError expr =
            structValueReplacer.replace(value.getConversionExpr(), i);
        // If the expression cannot be restated for a field, that field gets no debug value, but
        // the split still goes ahead: missing debug information does not block it.
        if (!expr.isError())
          V::DebugInfo::ValueOp::create(before, value.getLoc(), fieldLoad,
                                        value.getValueInfo(), *expr);
      }
      eraseList.push_back(value);
      continue;
    }
    // Built on the first use that needs the whole struct and shared by later ones. When every
    // reader takes single fields or is a debug value, no struct is created.
    if (!rebuilt) {
      SmallVector<Value> elements;
      for (unsigned i = 0, e = fields.size(); i < e; ++i)
        elements.push_back(getFieldLoad(i));
      rebuilt = StructCreateOp::create(builder, loc, load.getType(), elements);
    }
    use->set(rebuilt);
  }
}

// Here the debug value describes the address of the struct, so it is restated on each field's
// allocation without any load. The builder already stands at the old debug value.
void Splitter::splitStructPointerDebugValue(V::DebugInfo::ValueOp value) {
  for (auto [index, field] : llvm::enumerate(newAllocations)) {
    ExprOrError expr =
        structPointerReplacer.replace(value.getConversionExpr(), index);
    if (!expr.isError())
      V::DebugInfo::ValueOp::create(builder, value.getLoc(), field,
                                    value.getValueInfo(), *expr);
  }
}

bool Splitter::splitAllocation(POP::StackAllocationOp allocation) {
  // The count is an attribute that need not be a plain integer yet. Without a known number, the
  // allocation is left as it is.
  auto countAttr = llvm::dyn_cast<IntegerAttr>(allocation.getCount());
  if (!countAttr)
    return false;
  // The count is brought to 64 bits with its sign kept, so -1 turns into the largest unsigned
  // value in the comparison below and exceeds the limit.
  int64_t count = countAttr.getValue().sextOrTrunc(64).getSExtValue();
  // Taken unsigned, so that a negative count is never split.
  if (uint64_t(count) > maxNumElements)
    return false;
  bool split = false;
  Value pointer = allocation.getResult();
  if (count > 1) {
    if (canSplitCount(pointer, count)) {
      splitCount(allocation, count);
      split = true;
    }
  } else if (count == 1) {
    // A count of 0 has no element to address: such an allocation is left.
    auto pointerType = llvm::dyn_cast<PointerType>(pointer.getType());
    auto structType = pointerType
                          ? llvm::dyn_cast<StructType>(pointerType.getElementType())
                          : StructType();
    // Parameter packs and structs with unresolved field types yield no field list, so they are not
    // split.
    std::optional<SmallVector<Type>> fields =
        structType && !structType.getIsParamPack() ? structType.getElementTypes()
                                                   : std::nullopt;
    // A struct is settled here whether or not it could be split. The element limit is not applied
    // to its number of fields.
    if (fields) {
      if (canSplitStruct(pointer)) {
        splitStruct(allocation, *fields);
        split = true;
      }
      newAllocations.clear();
      return split;
    }
    auto array = pointerType
                     ? llvm::dyn_cast<POP::ArrayType>(pointerType.getElementType())
                     : POP::ArrayType();
    std::optional<int64_t> size = array ? array.getConstantSize() : std::nullopt;
    // With a limit of 8, sizes 1 to 8 qualify. An empty array is left, and so is one whose size is
    // not yet constant.
    if (size && *size >= 1 && *size <= int64_t(maxNumElements) &&
        canSplitArray(pointer, *size)) {
      splitArray(allocation, array, *size);
      split = true;
    }
  }
  newAllocations.clear();
  return split;
}

struct SROA : public V::ZADO::impl::SROABase<SROA> {
  using SROABase::SROABase;

  void runOnOperation() override {
    numReplacedAllocas = 0;
    OpBuilder builder(&getContext());
    SmallVector<Operation *, 32> eraseList;
    Splitter splitter(builder, maxNumElements, eraseList);
    bool changed = true;
    // An array of 2 arrays of 3 scalars, if its uses allow, becomes 2 allocations in the first
    // sweep and 6 in the second. The third changes nothing and ends the loop.
    for (unsigned sweep = 0; changed && sweep < kMaxSweeps; ++sweep) {
      changed = false;
      // The entries point to operations erased at the end of the previous sweep, so they must go
      // before the list is used again.
      eraseList.clear();
      // New allocations go before the one examined, which the post-order
      // walk has passed: the next sweep examines them.
      auto visit = [&](Operation *op) {
        if (auto allocation = dyn_cast<POP::StackAllocationOp>(op))
          changed |= splitter.splitAllocation(allocation);
      };
      V::walkInLine<WalkOrder::PostOrder>(getOperation(), visit);
      // Erases in the order queued. An operation must have no uses left when erased, which is why
      // the splits queue readers ahead of their load, and the allocation last.
      for (Operation *op : eraseList)
        op->erase();
    }
    // The splits only replace operations in place and leave blocks and branches alone, so the
    // control-flow analysis stays valid.
    markAnalysesPreserved<V::HLCF::CFGAnalysis>();
  }

  PassStatistic numReplacedAllocas{
      "num-replaced-allocas",
      "the number of aggregate allocations replaced with scalars"};
};

} // namespace

std::unique_ptr<Pass> V::ZADO::createSROAPass() {
  return std::make_unique<SROA>();
}
