//===- LifetimeState.cpp - Tracked values of check-lifetimes ---------------===//

#include "ZADO/transforms/lit/LifetimeState.h"

#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOrigins.h"
#include "ZADO/dialects/lit/LITOwnership.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/dialects/zado/ZADOSugar.h"

#include "mlir/IR/AttrTypeSubElements.h"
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
  unsigned count = 0;
  SmallVector<std::pair<StructFieldOp, Type>> fields = getFields(structType);
  for (auto &[field, fieldType] : fields) {
    fieldOffsets[{structType, field.getNameAttr()}] = count;
    count += getNumTrackedBits(fieldType);
  }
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

/// The operands of `def` through which a value it gives may carry
/// `origin`: for a call, those whose parameter in the callee's type names
/// it (the `self` of `Dict.__getitem__`, not its key, when both are
/// temporaries of one name), else, or when no parameter does, those whose
/// own type names it. `except` is left out.
static SmallVector<Value> getOriginCarriers(Operation *def, Attribute origin,
                                            Value except = {}) {
  SmallVector<Value> carriers;
  if (auto call = dyn_cast<LIT::CallOp>(def)) {
    auto generator =
        dyn_cast_or_null<FuncTypeGeneratorType>(getCalleeType(call));
    FuncType funcType = generator ? generator.getFuncType() : FuncType();
    if (funcType && funcType.getInputs().size() == call.getArgs().size())
      for (auto [arg, input] : llvm::zip(call.getArgs(), funcType.getInputs()))
        if (arg != except && mentionsOrigin(input, origin))
          carriers.push_back(arg);
    if (!carriers.empty())
      return carriers;
  }
  for (Value operand : def->getOperands())
    if (operand != except && mentionsOrigin(operand.getType(), origin))
      carriers.push_back(operand);
  return carriers;
}

/// Where the values `seeds` that carry `origin` come from.
/// A reference that a call returns carries the origin of the argument it
/// points into, so they lead back, call by call, to the storage the origin
/// names (`make()[0]` reads through the reference `__getitem__` returned
/// into the temporary `make()` filled): `source` is that one of the
/// declarations `declared`. A reference loaded from a slot of one of them
/// (a raising call's returned reference) carries the origin of what the
/// call that filled the slot points into. A variable that is not one of
/// them but whose type carries the origin (a slice moved out of the
/// temporary it was made in) is where the origin was written: `typeSite`.
/// Bounded: a search that finds nothing in a few dozen operations gives up.
namespace {
struct OriginSource {
  Value source;
  Operation *typeSite = nullptr;
};
} // namespace

static OriginSource findOriginSource(ArrayRef<Value> seeds, Attribute origin,
                                     ArrayRef<Value> declared) {
  OriginSource found;
  // Each value with whether the origin is in the type of its content.
  SmallVector<std::pair<Value, bool>> queue;
  for (Value seed : seeds)
    queue.push_back({seed, false});
  SmallPtrSet<Operation *, 8> visited;
  constexpr unsigned maxVisited = 32;
  for (unsigned next = 0; next < queue.size(); ++next) {
    auto [value, inContent] = queue[next];
    Value base = getRefBaseValue(value);
    Type elementType = base.getType();
    if (auto ref = dyn_cast<RefType>(elementType))
      elementType = ref.getElementType();
    bool viaContent = inContent && mentionsOrigin(elementType, origin);
    if (llvm::is_contained(declared, base)) {
      if (!viaContent) {
        found.source = base;
        return found;
      }
      for (Operation *user : base.getUsers())
        if (isa<LIT::CallOp>(user) && visited.insert(user).second)
          for (Value carrier : getOriginCarriers(user, origin, base))
            queue.push_back({carrier, false});
      continue;
    }
    Operation *def = base.getDefiningOp();
    if (!def || !visited.insert(def).second)
      continue;
    if (visited.size() > maxVisited)
      break;
    if (isa<VarDeclOp>(def)) {
      if (!found.typeSite && mentionsOrigin(base.getType(), origin))
        found.typeSite = def;
      continue;
    }
    if (isa<RefLoadOp, LoadConsumeOp>(def)) {
      queue.push_back({def->getOperand(0), true});
      continue;
    }
    for (Value carrier : getOriginCarriers(def, origin))
      queue.push_back({carrier, false});
  }
  return found;
}

std::pair<TrackedRange, Type>
LifetimeState::resolveOrigin(TypedAttr origin, Operation *at, bool inType,
                             Value through) {
  TypedAttr written = origin;
  bool castRemoved;
  origin = stripOriginCast(origin, castRemoved);
  if (auto field = dyn_cast<OriginFieldAttr>(origin)) {
    auto [base, baseType] =
        resolveOrigin(field.getBase(), at, inType, through);
    if (!base.isTracked())
      return {};
    auto structType = dyn_cast_or_null<StructType>(
        baseType ? stripSugarFromParamType(baseType, false) : Type());
    if (structType) {
      std::optional<unsigned> offset =
          decls.getFieldOffset(structType, field.getField());
      for (auto &[fieldOp, fieldType] : decls.getFields(structType)) {
        if (!offset || fieldOp.getNameAttr() != field.getField())
          continue;
        unsigned bits = decls.getNumTrackedBits(fieldType);
        return {{base.index, base.firstBit + *offset,
                 base.firstBit + *offset + bits, base.inMemory},
                fieldType};
      }
    }
    return {base, Type()};
  }
  auto it = originIndex.find(origin);
  if (it == originIndex.end())
    return {};
  unsigned index = it->second.back();
  if (at && it->second.size() > 1) {
    SmallVector<unsigned, 4> candidates(it->second.begin(), it->second.end());
    // A value whose own type names the origin refers through it. An origin
    // in a type was written for a value that does not: the temporary a
    // `StringSlice` points into, not the slice's own temporary, whose type
    // a variable the slice moves into inherits.
    if (inType) {
      SmallVector<unsigned, 4> referents;
      for (unsigned candidate : candidates)
        if (!mentionsOrigin(getValueType(candidate), origin))
          referents.push_back(candidate);
      if (!referents.empty())
        candidates = std::move(referents);
    }
    SmallVector<Value> declared;
    for (unsigned candidate : candidates) {
      Value value = values[candidate].value;
      Operation *decl = value ? value.getDefiningOp() : nullptr;
      if (decl && isDeclaredBefore(decl, at))
        declared.push_back(value);
    }
    // Where the values carrying the origin lead: a reference derived from
    // one of the declarations (returned by a call that was passed it) means
    // that declaration, even when a later temporary of the same name was
    // declared in between.
    auto resolveFrom =
        [&](ArrayRef<Value> seeds) -> std::optional<std::pair<TrackedRange, Type>> {
      OriginSource found = findOriginSource(seeds, origin, declared);
      if (found.source)
        for (unsigned candidate : llvm::reverse(candidates))
          if (values[candidate].value == found.source)
            return std::make_pair(getRange(candidate), getValueType(candidate));
      if (found.typeSite && !inType)
        return resolveOrigin(origin, found.typeSite, /*inType=*/true);
      return std::nullopt;
    };
    // The reference whose origin this is.
    if (through)
      if (auto resolved = resolveFrom(through))
        return *resolved;
    // The operands that carry the origin exactly as written, casts
    // included: the argument an implicit origin of a call belongs to (the
    // element that `copy` reads, not the result slot of the same name).
    SmallVector<Value> exact;
    for (Value operand : at->getOperands())
      if (getRefOrigin(operand.getType()) == written)
        exact.push_back(operand);
    if (!exact.empty())
      if (auto resolved = resolveFrom(exact))
        return *resolved;
    // Temporaries of one nesting depth share their origin's name, and one
    // may still be in use after a later one was declared (a literal waiting
    // for its conversion while the target of an assignment is evaluated).
    // An operand of the using operation that is one of the declarations
    // settles which one the origin means.
    for (unsigned candidate : llvm::reverse(candidates)) {
      Value declaredValue = values[candidate].value;
      if (!llvm::is_contained(declared, declaredValue))
        continue;
      if (llvm::any_of(at->getOperands(), [&](Value operand) {
            return getRefBaseValue(operand) == declaredValue;
          }))
        return {getRange(candidate), getValueType(candidate)};
    }
    SmallVector<Value> carriers;
    for (Value operand : at->getOperands())
      if (mentionsOrigin(operand.getType(), origin))
        carriers.push_back(operand);
    if (auto resolved = resolveFrom(carriers))
      return *resolved;
    index = candidates.back();
    for (unsigned candidate : llvm::reverse(candidates)) {
      Operation *decl = values[candidate].value.getDefiningOp();
      // Block arguments come before everything their region holds.
      if (!decl || isDeclaredBefore(decl, at)) {
        index = candidate;
        break;
      }
    }
  }
  return {getRange(index), getValueType(index)};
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
  for (TypedAttr each : origins) {
    TrackedRange range = resolveOrigin(each, at, inType, through).first;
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
