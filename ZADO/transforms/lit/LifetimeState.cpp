//===- LifetimeState.cpp - Tracked values of check-lifetimes ---------------===//

#include "ZADO/transforms/lit/LifetimeState.h"

#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOrigins.h"
#include "ZADO/dialects/lit/LITOwnership.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/dialects/zado/ZADOSugar.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/SmallPtrSet.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::LIT;
namespace ZADO = V::ZADO;

//===----------------------------------------------------------------------===//
// Declarations
//===----------------------------------------------------------------------===//

static Type stripSugar(Type type) {
  return stripSugarFromParamType(type, /*aliasesOnly=*/false);
}

const DeclarationIndex::StructEntry *
DeclLookupContext::lookupStruct(StructType type) const {
  auto it = index->structs.find(type.getSymbol());
  return it == index->structs.end() ? nullptr : &it->second;
}

SmallVector<std::pair<StructFieldOp, Type>>
DeclLookupContext::getFields(StructType type) {
  SmallVector<std::pair<StructFieldOp, Type>> fields;
  const DeclarationIndex::StructEntry *entry = lookupStruct(type);
  StructDeclOp decl = entry ? entry->decl : StructDeclOp();
  if (!decl || decl.getFields().empty())
    return fields;
  ParamBinder binder = ParamBinder::init(decl.getParamDecls(), type.getParams());
  for (auto field : decl.getFields().front().getOps<StructFieldOp>()) {
    Type fieldType = binder.substituteType(field.getType(), 0);
    fields.push_back({field, fieldType ? fieldType : field.getType()});
  }
  return fields;
}

unsigned DeclLookupContext::getNumTrackedBits(Type type) {
  auto structType = dyn_cast<StructType>(stripSugar(type));
  if (!structType)
    return 1;
  auto it = numBits.find(structType);
  if (it != numBits.end())
    return it->second;
  // A struct that holds itself has no finite layout. The check reports it
  // before any function; should one still be met, it counts as one bit.
  constexpr size_t kMaxNesting = 512;
  if (countingBits.size() >= kMaxNesting ||
      !countingBits.insert(structType).second)
    return 1;
  unsigned count = 0;
  SmallVector<std::pair<StructFieldOp, Type>> fields = getFields(structType);
  for (auto &[field, fieldType] : fields) {
    fieldOffsets[{structType, field.getNameAttr()}] = count;
    count += getNumTrackedBits(fieldType);
  }
  countingBits.erase(structType);
  unsigned result = fields.empty() ? 1 : count + 1;
  numBits[structType] = result;
  return result;
}

std::optional<unsigned> DeclLookupContext::getFieldOffset(Type type,
                                                          StringAttr field) {
  type = stripSugar(type);
  (void)getNumTrackedBits(type);
  auto it = fieldOffsets.find({type, field});
  if (it == fieldOffsets.end())
    return std::nullopt;
  return it->second;
}

std::optional<DeclLookupContext::FieldAtBit>
DeclLookupContext::findFieldAtBit(StructType type, unsigned bit) {
  unsigned start = 0;
  for (auto &[field, fieldType] : getFields(type)) {
    unsigned bits = getNumTrackedBits(fieldType);
    if (bit >= start && bit < start + bits)
      return FieldAtBit{bits, start, field, fieldType};
    start += bits;
  }
  return std::nullopt;
}

bool DeclLookupContext::isTrivialType(Type type) {
  type = stripSugar(type);
  if (auto structType = dyn_cast<StructType>(type)) {
    const DeclarationIndex::StructEntry *entry = lookupStruct(structType);
    if (!entry)
      return true;
    StructDeclOp decl = entry->decl;
    return decl.getConvention() == TypeConvention::register_passable_trivial;
  }
  if (auto param = dyn_cast<ParamType>(type)) {
    auto traits = dyn_cast<TraitType>(param.getParam().getType());
    if (!traits)
      return true;
    for (SymbolRefAttr trait : traits.getTraits()) {
      auto it = index->traits.find(trait);
      if (it == index->traits.end())
        continue;
      TraitDeclOp decl = it->second;
      if (decl.getConvention() == TypeConvention::register_passable_trivial)
        return true;
    }
    return false;
  }
  return true;
}

//===----------------------------------------------------------------------===//
// Tracked values
//===----------------------------------------------------------------------===//

TypedAttr V::ZADO::LIT::getRefOrigin(Type type) {
  auto ref = dyn_cast<RefType>(type);
  return ref ? ref.getOrigin() : TypedAttr();
}

Type LifetimeState::getValueType(unsigned index) const {
  const TrackedValue &entry = values[index];
  if (!entry.value)
    return {};
  Type type = entry.value.getType();
  if (entry.inMemory)
    if (auto ref = dyn_cast<RefType>(type))
      return ref.getElementType();
  return type;
}

void LifetimeState::trackValue(Value value, const ValueDescription &info,
                               Attribute debugVariable) {
  unsigned bits = 1;
  TypedAttr origin;
  if (value && info.isMemory) {
    auto ref = dyn_cast<RefType>(value.getType());
    if (!ref) {
      mlir::emitError(value.getLoc())
          << "INTERNAL ERROR: trackable IR value of type " << value.getType()
          << " should have type '!lit.ref': " << value;
      // The function cannot be checked soundly without the value.
      if (!values.empty())
        values.front().diagnosed = true;
      return;
    }
    bits = decls.getNumTrackedBits(ref.getElementType());
    origin = ref.getOrigin();
  } else if (value && decls.isTrivialType(value.getType())) {
    return;
  }
  TrackedValue entry;
  entry.value = value;
  entry.firstBit = getNumBits();
  entry.endBit = entry.firstBit + bits;
  entry.startsUninitialized = info.uninitializedOnEntry;
  entry.kind = info.ownership;
  entry.inMemory = info.isMemory;
  entry.isInitializerSelf = info.isInitializerSelf;
  entry.debugVariable = debugVariable;
  unsigned index = values.size();
  if (value)
    valueIndex[value] = index;
  if (origin && !isa<AnyOriginAttr>(origin))
    originIndex[origin].push_back(index);
  values.push_back(entry);
}

TrackedRange LifetimeState::lookup(Value value, bool throughMemory) {
  if (!value)
    return {};
  if (!throughMemory && isa<RefType>(value.getType()))
    return {};
  auto it = valueIndex.find(value);
  if (it != valueIndex.end()) {
    TrackedValue &entry = values[it->second];
    entry.used = true;
    return getRange(it->second);
  }
  Operation *op = value.getDefiningOp();
  if (!op)
    return {};
  if (auto ger = dyn_cast<RefStructGEROp>(op)) {
    StringAttr field = ger.getFieldAttr();
    if (!field)
      return {};
    TrackedRange base = lookup(ger.getContainer(), throughMemory);
    if (!base.isTracked() || !base.inMemory)
      return {};
    Type structType =
        cast<RefType>(ger.getContainer().getType()).getElementType();
    std::optional<unsigned> offset = decls.getFieldOffset(structType, field);
    if (!offset)
      return {};
    unsigned bits = decls.getNumTrackedBits(
        cast<RefType>(ger.getType()).getElementType());
    return {base.index, base.firstBit + *offset,
            base.firstBit + *offset + bits, true};
  }
  if (auto load = dyn_cast<RefLoadOp>(op)) {
    TrackedRange loaded = lookup(load.getRef(), /*throughMemory=*/true);
    if (!loaded.isTracked() || !loaded.inMemory ||
        decls.isTrivialType(load.getType()))
      return {};
    loaded.inMemory = false;
    return loaded;
  }
  if (isa<RebindOp, RefImmutOp>(op))
    return lookup(op->getOperand(0), throughMemory);
  return {};
}

/// The origin without sugar and mutability casts.
static TypedAttr stripOriginCast(TypedAttr origin, bool &castRemoved) {
  castRemoved = false;
  while (true) {
    origin = stripSugarAttr(origin, /*aliasesOnly=*/false);
    auto cast = dyn_cast<OriginMutCastAttr>(origin);
    if (!cast)
      return origin;
    castRemoved = true;
    origin = cast.getOperand();
  }
}

/// Whether `decl` is in effect at `at`: it comes before `at` in a block
/// enclosing `at`, or encloses `at`. A declaration inside the regions of an
/// earlier operation, of `at` itself, or of another region of an operation
/// enclosing both is not.
static bool isDeclaredBefore(Operation *decl, Operation *at) {
  for (Operation *ancestor = at; ancestor; ancestor = ancestor->getParentOp()) {
    Block *block = ancestor->getBlock();
    if (!block)
      break;
    if (Operation *declAncestor = block->findAncestorOpInBlock(*decl))
      return declAncestor == decl &&
             (decl == ancestor ? decl != at : decl->isBeforeInBlock(ancestor));
  }
  return false;
}

/// Whether `type` names `origin` anywhere: as a reference's origin, through
/// a mutability cast, or in a struct's parameters.
static bool mentionsOrigin(Type type, Attribute origin) {
  bool found = false;
  AttrTypeWalker walker;
  walker.addWalk([&](Attribute attr) {
    if (attr != origin)
      return WalkResult::advance();
    found = true;
    return WalkResult::interrupt();
  });
  (void)walker.walk(type);
  return found;
}

namespace {
/// Where values carrying an origin name come from, among the declarations
/// of that name in effect at a use. Temporaries of one nesting depth share
/// their origin's name, so the name alone does not tell them apart; the
/// values do. A reference whose own origin is the name points into its
/// base, or, when a call returned it, into the arguments whose parameters
/// carry the name (the list of `make()[0]`, the dictionary and not the key
/// of `table()[k]`). A value that carries the name inside its type (a
/// slice, a reference stored in a slot or a `ref` variable) refers to what
/// its content was made from: the values stored into its storage and the
/// arguments of the calls that filled it.
struct OriginSearch {
  OriginSearch(Attribute origin, llvm::function_ref<bool(Value)> isDeclared)
      : origin(origin), isDeclared(isDeclared) {}

  void push(Value value, bool inContent) {
    if (value && seen.insert({value, unsigned(inContent)}).second)
      queue.push_back({value, inContent});
  }
  /// The operands of `op` through which what it gives or fills may carry
  /// the origin, but `except`: for a call, those whose parameter in the
  /// callee's type names it, else, or when no parameter does, those whose
  /// own type names it.
  void pushCarriers(Operation *op, Value except = {});
  /// What was put into the storage `storage`.
  void pushContent(Value storage);
  void run();

  Attribute origin;
  /// Whether a value is one of the declarations the origin may mean.
  llvm::function_ref<bool(Value)> isDeclared;
  SmallVector<Value, 2> sources;
  /// A variable whose type carries the origin and whose content the search
  /// could not follow: where the origin was written.
  Operation *typeSite = nullptr;

private:
  SmallVector<std::pair<Value, bool>> queue;
  llvm::DenseSet<std::pair<Value, unsigned>> seen;
  SmallPtrSet<Operation *, 8> visited;
};
} // namespace

/// Whether the origin of `type`, a reference, is `origin` itself.
static bool isOwnOrigin(Type type, Attribute origin) {
  TypedAttr own = getRefOrigin(type);
  bool removed;
  return own && stripOriginCast(own, removed) == origin;
}

void OriginSearch::pushCarriers(Operation *op, Value except) {
  if (auto call = dyn_cast<LIT::CallOp>(op)) {
    auto generator =
        dyn_cast_or_null<FuncTypeGeneratorType>(getCalleeType(call));
    FuncType funcType = generator ? generator.getFuncType() : FuncType();
    bool any = false;
    if (funcType && funcType.getInputs().size() == call.getArgs().size())
      for (auto [arg, input] :
           llvm::zip(call.getArgs(), funcType.getInputs()))
        if (arg != except && mentionsOrigin(input, origin)) {
          // A parameter that names the origin only inside its type passes
          // a value that refers through it.
          push(arg, !isOwnOrigin(input, origin));
          any = true;
        }
    if (any)
      return;
  }
  for (Value operand : op->getOperands())
    if (operand != except && mentionsOrigin(operand.getType(), origin))
      push(operand, !isOwnOrigin(operand.getType(), origin));
}

void OriginSearch::pushContent(Value storage) {
  for (Operation *user : storage.getUsers()) {
    if (!visited.insert(user).second)
      continue;
    if (auto store = dyn_cast<RefStoreOp>(user)) {
      if (store.getDest() == storage)
        push(store.getValue(), !isOwnOrigin(store.getValue().getType(), origin));
    } else if (auto copy = dyn_cast<MemcpyOp>(user)) {
      if (copy.getDst() == storage)
        push(copy.getSrc(), /*inContent=*/true);
    } else if (isa<LIT::CallOp>(user)) {
      pushCarriers(user, storage);
    }
  }
}

void OriginSearch::run() {
  constexpr unsigned maxSteps = 64;
  for (unsigned next = 0; next < queue.size() && next < maxSteps; ++next) {
    auto [value, inContent] = queue[next];
    Value base = getRefBaseValue(value);
    if (!inContent && isDeclared(base)) {
      if (!llvm::is_contained(sources, base))
        sources.push_back(base);
      continue;
    }
    Operation *def = base.getDefiningOp();
    // Block arguments: what a function argument refers to is the caller's.
    if (!def)
      continue;
    if (isa<VarDeclOp>(def)) {
      if (!inContent)
        continue;
      size_t before = queue.size();
      pushContent(base);
      if (queue.size() == before && !typeSite &&
          mentionsOrigin(base.getType(), origin))
        typeSite = def;
      continue;
    }
    if (!visited.insert(def).second)
      continue;
    if (isa<RefLoadOp, LoadConsumeOp>(def)) {
      push(def->getOperand(0), /*inContent=*/true);
      continue;
    }
    pushCarriers(def);
  }
}

SmallVector<std::pair<TrackedRange, Type>, 1>
LifetimeState::resolveOrigin(TypedAttr origin, Operation *at, bool inType,
                             Value through) {
  TypedAttr written = origin;
  bool castRemoved;
  origin = stripOriginCast(origin, castRemoved);
  if (auto field = dyn_cast<OriginFieldAttr>(origin)) {
    SmallVector<std::pair<TrackedRange, Type>, 1> fields;
    for (auto [base, baseType] :
         resolveOrigin(field.getBase(), at, inType, through)) {
      auto structType = dyn_cast_or_null<StructType>(
          baseType ? stripSugarFromParamType(baseType, false) : Type());
      std::optional<unsigned> offset;
      if (structType)
        offset = decls.getFieldOffset(structType, field.getField());
      bool placed = false;
      if (offset)
        for (auto &[fieldOp, fieldType] : decls.getFields(structType)) {
          if (fieldOp.getNameAttr() != field.getField())
            continue;
          unsigned bits = decls.getNumTrackedBits(fieldType);
          fields.push_back({{base.index, base.firstBit + *offset,
                             base.firstBit + *offset + bits, base.inMemory},
                            fieldType});
          placed = true;
          break;
        }
      // A field that cannot be placed stands for the whole base.
      if (!placed)
        fields.push_back({base, Type()});
    }
    return fields;
  }
  auto it = originIndex.find(origin);
  if (it == originIndex.end())
    return {};
  auto resolved = [&](unsigned index) {
    return std::make_pair(getRange(index), getValueType(index));
  };
  if (!at || it->second.size() == 1)
    return {resolved(it->second.back())};

  ArrayRef<unsigned> candidates = it->second;
  // The tracked index of `value` when it is one of the declarations of the
  // name in effect at `at`, else 0. With `referentsOnly`, for an origin in
  // a type, not one whose own type names the origin: a value that refers
  // through the name is not what it was written for (the temporary a slice
  // points into, not the slice's own temporary).
  auto getCandidate = [&](Value value, bool referentsOnly) -> unsigned {
    auto found = valueIndex.find(value);
    if (found == valueIndex.end())
      return 0;
    unsigned index = found->second;
    const TrackedValue &entry = values[index];
    bool removed;
    TypedAttr own = getRefOrigin(value.getType());
    if (!entry.inMemory || !own || stripOriginCast(own, removed) != origin)
      return 0;
    if (referentsOnly && inType &&
        mentionsOrigin(getValueType(index), origin))
      return 0;
    Operation *decl = value.getDefiningOp();
    return decl && isDeclaredBefore(decl, at) ? index : 0;
  };
  auto isDeclared = [&](Value value) {
    return getCandidate(value, /*referentsOnly=*/true) != 0;
  };
  Operation *typeSite = nullptr;
  auto search = [&](ArrayRef<std::pair<Value, bool>> seeds) {
    OriginSearch found(origin, isDeclared);
    for (auto [seed, inContent] : seeds)
      found.push(seed, inContent);
    found.run();
    if (!typeSite)
      typeSite = found.typeSite;
    SmallVector<std::pair<TrackedRange, Type>, 1> ranges;
    for (Value source : found.sources)
      ranges.push_back(resolved(valueIndex.lookup(source)));
    return ranges;
  };
  auto carrying = [&](Value value) {
    return std::make_pair(value, !isOwnOrigin(value.getType(), origin));
  };
  // The reference whose origin this is.
  if (through)
    if (auto ranges = search(carrying(through)); !ranges.empty())
      return ranges;
  // An origin in the type of a variable: what the variable was filled with.
  if (inType && at->getNumResults() == 1)
    if (auto ranges = search({{at->getResult(0), true}}); !ranges.empty())
      return ranges;
  // The operands that carry the origin exactly as written, casts included:
  // the argument an implicit origin of a call belongs to (the element that
  // `copy` reads, not the result slot of the same name).
  SmallVector<std::pair<Value, bool>> exact;
  for (Value operand : at->getOperands())
    if (getRefOrigin(operand.getType()) == written)
      exact.push_back({operand, false});
  if (!exact.empty())
    if (auto ranges = search(exact); !ranges.empty())
      return ranges;
  // An operand of the using operation that is one of the declarations, the
  // latest of them (a literal still waiting for its conversion while the
  // target of an assignment is evaluated).
  unsigned operandCandidate = 0;
  for (Value operand : at->getOperands())
    operandCandidate = std::max(
        operandCandidate,
        getCandidate(getRefBaseValue(operand), /*referentsOnly=*/true));
  if (operandCandidate)
    return {resolved(operandCandidate)};
  SmallVector<std::pair<Value, bool>> carriers;
  for (Value operand : at->getOperands())
    if (mentionsOrigin(operand.getType(), origin))
      carriers.push_back(carrying(operand));
  if (auto ranges = search(carriers); !ranges.empty())
    return ranges;
  if (typeSite && !inType)
    return resolveOrigin(origin, typeSite, /*inType=*/true);
  // The last declaration in effect at `at`; block arguments come before
  // everything their region holds.
  for (bool referentsOnly : {true, false})
    for (unsigned candidate : llvm::reverse(candidates)) {
      Value value = values[candidate].value;
      if (!value.getDefiningOp() || getCandidate(value, referentsOnly))
        return {resolved(candidate)};
    }
  return {resolved(candidates.back())};
}

SmallVector<TrackedRange>
LifetimeState::collectOriginRanges(TypedAttr origin, Operation *at,
                                   bool inType, Value through) {
  SmallVector<TrackedRange> ranges;
  if (!origin)
    return ranges;
  bool castRemoved;
  TypedAttr stripped = stripOriginCast(origin, castRemoved);
  SmallVector<TypedAttr> origins;
  if (auto unionAttr = dyn_cast<OriginUnionAttr>(stripped)) {
    for (TypedAttr operand : unionAttr.getOperands()) {
      if (castRemoved)
        if (auto originType = dyn_cast<OriginType>(origin.getType()))
          operand = castOriginTo(operand, originType);
      origins.push_back(operand);
    }
  } else {
    origins.push_back(origin);
  }
  for (TypedAttr each : origins)
    for (auto [range, type] : resolveOrigin(each, at, inType, through)) {
      if (!range.isTracked())
        continue;
      values[range.index].used = true;
      ranges.push_back(range);
    }
  return ranges;
}

//===----------------------------------------------------------------------===//
// Naming parts of values
//===----------------------------------------------------------------------===//

void V::ZADO::LIT::describeBitRange(const TrackedRange &range,
                                    const BitVector &set, LifetimeState &state,
                                    InFlightDiagnostic &diag) {
  const TrackedValue &entry = state.values[range.index];
  StringAttr name = describeValue(entry.value).name;
  diag << "'" << (name ? name.getValue() : StringRef("<unknown>"));
  unsigned c = entry.firstBit, e = entry.endBit;
  bool anySet = false;
  for (unsigned bit = c; bit < e && !anySet; ++bit)
    anySet = bit < set.size() && set.test(bit);
  if (!anySet || e - c == 1) {
    diag << "'";
    return;
  }
  auto isSet = [&](unsigned bit) { return bit < set.size() && set.test(bit); };
  unsigned last = std::min(e - 1, range.endBit);
  unsigned h = range.firstBit;
  while (h < last - 1 && isSet(h))
    ++h;
  unsigned l = h + 1;
  while (l < last && !isSet(l))
    ++l;
  Type type = state.getValueType(range.index);
  if (!range.inMemory && entry.inMemory)
    type = state.getValueType(range.index);
  unsigned s = h - c, t = l - c;
  DeclLookupContext &decls = state.decls;
  bool done = false;
  while (s != 0) {
    auto structType = dyn_cast<StructType>(stripSugarFromParamType(type, false));
    if (!structType || s + 1 == decls.getNumTrackedBits(type)) {
      done = true;
      break;
    }
    std::optional<DeclLookupContext::FieldAtBit> field =
        decls.findFieldAtBit(structType, s);
    if (!field) {
      done = true;
      break;
    }
    diag << "." << field->field.getName();
    type = field->type;
    s -= field->start;
    t -= field->start;
  }
  while (!done && t < decls.getNumTrackedBits(type)) {
    auto structType = dyn_cast<StructType>(stripSugarFromParamType(type, false));
    if (!structType)
      break;
    auto fields = decls.getFields(structType);
    if (fields.empty())
      break;
    diag << "." << fields.front().first.getName();
    type = fields.front().second;
  }
  diag << "'";
}
