//===- ConvertLITModule.cpp - lit types and values into zado ---------------===//
//
// After the declarations are flat, every lit type and value left in the
// module gets its zado form: a struct type becomes its layout where values
// live and a reference to its generator's instance where it is a
// compile-time type value, references become pointers, packs become
// parameter-pack structs, and origins, which only the lifetime checker
// needed, become the empty struct. The remaining lit operations are lowered
// first (LowerLITOperations.cpp); casts bridge them to users whose types
// are converted afterwards.
//
// A struct's layout holds its fields by value, so a struct that contains
// itself, directly or through other structs, has no layout: such structs
// are refused up front, at their declaration. Only a field whose own type is
// a zado pointer breaks the cycle.
//
//===----------------------------------------------------------------------===//

#include "ZADO/transforms/lit/LITConversion.h"

#include "ZADO/dialects/debuginfo/DebugInfoAttributes.h"
#include "ZADO/dialects/debuginfo/DebugInfoDialect.h"
#include "ZADO/dialects/debuginfo/DebugInfoTypeConversion.h"
#include "ZADO/dialects/debuginfo/DebugInfoTypes.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADONames.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/dialects/zado/ZADOParamExpr.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/dialects/zado/ZADOValueBuilders.h"
#include "ZADO/support/ir/IRUtils.h"
#include "ZADO/transforms/PostElaborationUtils.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::LIT;
namespace ZADO = V::ZADO;
namespace DI = V::DebugInfo;

//===----------------------------------------------------------------------===//
// Structs that contain themselves
//===----------------------------------------------------------------------===//

namespace {

class StructRecursionCheck {
public:
  explicit StructRecursionCheck(StructLoweringTable &table) {
    walker.addWalk([&](Type type) -> WalkResult {
      auto structType = dyn_cast<LIT::StructType>(type);
      if (!structType)
        return WalkResult::advance();
      auto it = table.structs.find(structType.getName());
      if (it == table.structs.end())
        return WalkResult::skip();
      // A nested struct is searched through its own fields only.
      return succeeded(check(it->second)) ? WalkResult::skip()
                                          : WalkResult::interrupt();
    });
    walker.addWalk([&](SugarAttr sugar) -> WalkResult {
      return walker.walk<WalkOrder::PreOrder>(Attribute(sugar.getExpanded()))
                     .wasInterrupted()
                 ? WalkResult::interrupt()
                 : WalkResult::skip();
    });
  }

  LogicalResult check(StructLoweringInfo &info) {
    if (info.done)
      return success();
    if (info.inProgress) {
      mlir::emitError(info.loc) << "struct has recursive reference to itself";
      return failure();
    }
    info.inProgress = true;
    for (auto &[name, type] : info.fields) {
      if (isa<PointerType>(type))
        continue;
      if (walker.walk<WalkOrder::PreOrder>(type).wasInterrupted())
        return failure();
    }
    info.done = true;
    return success();
  }

private:
  AttrTypeWalker walker;
};

LogicalResult checkRecursiveStructs(StructLoweringTable &table) {
  StructRecursionCheck check(table);
  for (auto &[name, info] : table.structs)
    if (failed(check.check(info)))
      return failure();
  return success();
}

} // namespace

//===----------------------------------------------------------------------===//
// Evaluation context
//===----------------------------------------------------------------------===//

std::optional<StructGeneratorRecord>
LITLoweringParamEvalContext::lookupStructGenerator(Attribute attr) {
  auto typed = dyn_cast_or_null<TypedAttr>(attr);
  auto typeParam =
      dyn_cast_or_null<TypeParamAttr>(typed ? stripSugarAttr(typed, false)
                                            : TypedAttr());
  if (!typeParam)
    return ParamEvalContext::lookupStructGenerator(attr);
  auto structType = dyn_cast<LIT::StructType>(
      stripSugarFromParamType(typeParam.getValue(), /*aliasesOnly=*/false));
  const StructLoweringInfo *info =
      structType ? table.lookup(structType.getName()) : nullptr;
  if (!info)
    return ParamEvalContext::lookupStructGenerator(attr);
  auto generator = dyn_cast_or_null<StructGeneratorOp>(
      symbolTables->lookupSymbolIn(module, info->generator));
  if (!generator)
    return std::nullopt;
  StructGeneratorRecord record;
  record.op = generator;
  record.decl = dyn_cast<StructDeclInterface>(generator.getOperation());
  record.paramValues.assign(structType.getParams().begin(),
                            structType.getParams().end());
  return record;
}

std::optional<Attribute> LITLoweringParamEvalContext::evaluate(TypedAttr value) {
  if (auto downcast =
          dyn_cast_or_null<DowncastAttr>(value ? stripSugarAttr(value, false)
                                               : TypedAttr()))
    return UpcastAttr::getFolded(TypeType::get(value.getContext()),
                                 downcast.getInputTypeValue());
  return ParamEvalContext::evaluate(value);
}

//===----------------------------------------------------------------------===//
// The rewriter
//===----------------------------------------------------------------------===//

bool V::ZADO::LIT::isTransparentStruct(const StructLoweringInfo &info) {
  auto memoryOnly = dyn_cast_or_null<BoolAttr>(info.memoryOnly);
  if (!memoryOnly || memoryOnly.getValue() || info.fields.size() != 1)
    return false;
  if (!info.alignment)
    return true;
  auto alignment = dyn_cast<IntegerAttr>(info.alignment);
  return alignment && alignment.getValue() == 1;
}

TypedAttr LITLoweringRewriter::convertTyped(Attribute attr, uint64_t mode) {
  return dyn_cast_if_present<TypedAttr>(replacer.replace(attr, mode));
}

FailureOr<unsigned> LITLoweringRewriter::getFieldIndex(StructType structType,
                                                       StringAttr field,
                                                       Location loc) const {
  auto it = table.fieldIndices.find({structType.getName(), field});
  if (it != table.fieldIndices.end())
    return it->second;
  mlir::emitError(loc) << "internal error: struct '"
                       << structType.getName().getValue() << "' has no field '"
                       << field.getValue() << "'";
  return failure();
}

ParamBinder LITLoweringRewriter::bindStructParams(const StructLoweringInfo &info,
                                                  StructType type) {
  ParamBinder binder =
      ParamBinder::init(info.params.getValue(), type.getParams());
  binder.setEvaluator(&evalContext);
  return binder;
}

Value LITLoweringRewriter::castTo(Location loc, Value value, Type type) {
  while (true) {
    if (value.getType() == type)
      return value;
    auto cast = value.getDefiningOp<UnrealizedConversionCastOp>();
    if (!cast)
      break;
    value = cast.getOperand(0);
  }
  return createOp(loc, castName, type, value, nullptr)->getResult(0);
}

Operation *LITLoweringRewriter::createOp(Location loc, OperationName name,
                                         TypeRange results, ValueRange operands,
                                         OpaqueProperties properties) {
  return insert(Operation::create(loc, name, results, operands, noAttributes,
                                  properties, /*successors=*/{},
                                  /*numRegions=*/0));
}

Value LITLoweringRewriter::createLoad(Location loc, Value pointer) {
  // The loaded type is the pointee, as the load's builder infers it; the
  // builder reports a pointer of another type.
  auto pointerType = dyn_cast<PointerType>(pointer.getType());
  if (!pointerType)
    return createPlainLoad(*this, loc, pointer);
  POP::LoadOp::Properties properties;
  properties.ordering = cast<POP::AtomicOrderingAttr>(notAtomic);
  return createOp(loc, loadName, pointerType.getElementType(), pointer,
                  &properties)
      ->getResult(0);
}

void LITLoweringRewriter::createStore(Location loc, Value value,
                                      Value pointer) {
  POP::StoreOp::Properties properties;
  properties.ordering = cast<POP::AtomicOrderingAttr>(notAtomic);
  createOp(loc, storeName, {}, {value, pointer}, &properties);
}

void LITLoweringRewriter::createLifetimeMarker(Location loc, Value allocation,
                                               bool start) {
  createOp(loc, start ? lifetimeStartName : lifetimeEndName, {}, allocation,
           nullptr);
}

namespace {

using AttrAnswer = std::optional<std::pair<Attribute, WalkResult>>;
using TypeAnswer = std::optional<std::pair<Type, WalkResult>>;

/// A final replacement, or failure when it is null.
AttrAnswer finalAttr(Attribute attr) {
  if (!attr)
    return {{Attribute(), WalkResult::interrupt()}};
  return {{attr, WalkResult::skip()}};
}
TypeAnswer finalType(Type type) {
  if (!type)
    return {{Type(), WalkResult::interrupt()}};
  return {{type, WalkResult::skip()}};
}

/// Registers `rule` for attributes of kind `T` in every mode of `modes`.
template <typename T, typename Fn>
void addAttrRule(V::ContextualAttrTypeReplacer &replacer,
                 std::initializer_list<uint64_t> modes, Fn rule) {
  for (uint64_t mode : modes)
    replacer.addReplacement(
        [rule](Attribute attr) -> AttrAnswer {
          if (auto typed = dyn_cast<T>(attr))
            return rule(typed);
          return std::nullopt;
        },
        mode);
}
template <typename T, typename Fn>
void addTypeRule(V::ContextualAttrTypeReplacer &replacer,
                 std::initializer_list<uint64_t> modes, Fn rule) {
  for (uint64_t mode : modes)
    replacer.addReplacement(
        [rule, mode](Type type) -> TypeAnswer {
          if (auto typed = dyn_cast<T>(type))
            return rule(typed, mode);
          return std::nullopt;
        },
        mode);
}

constexpr std::initializer_list<uint64_t> bothModes = {RuntimeMode,
                                                       TypeValueMode};

/// A meta type of a struct, or of a generator of function literals, and
/// meta types of those: compile-time type values, all of type `type`.
bool isTypeOfTypeValues(LIT::MetaType meta) {
  Type inner = meta.getType();
  if (auto nested = dyn_cast<LIT::MetaType>(inner))
    inner = nested.getType();
  if (isa<LIT::StructType>(inner))
    return true;
  auto generator = dyn_cast<GeneratorType>(inner);
  return generator && isa<FuncLiteralType>(generator.getResultType());
}

bool isOriginValue(Attribute attr) {
  return isa<AnyOriginAttr, StaticOriginAttr, ComptimeOriginAttr,
             OriginUnionAttr, OriginMutCastAttr, ImplicitOriginRefAttr,
             OriginSetAttr, EllipsisAttr>(attr);
}

/// The pointer type with none as its element that a pointer field of a
/// struct is laid out as.
PointerType getOpaquePointer(PointerType pointer, ParamBinder &binder) {
  TypedAttr addressSpace = binder.substituteTypedAttr(pointer.getAddressSpace());
  if (!addressSpace)
    return {};
  return PointerType::getWithAddressSpaceAttr(
      ZADO::NoneType::get(pointer.getContext()), addressSpace, pointer.isNonNull());
}

/// The struct's symbol as written, nested names joined with "::".
StringAttr getStructSymbolName(LIT::StructType type) {
  return flattenSymbolRef(type.getSymbol()).getRootReference();
}

} // namespace

/// Type values: a value used as a type converts as at run time, parameters
/// become type values and the front end's meta, trait and non-struct types
/// the type of types; a struct that contains itself is an error.
static void addTypeValueRules(LITLoweringRewriter &rw) {
  MLIRContext *context = rw.getContext();
  V::ContextualAttrTypeReplacer &replacer = rw.replacer;
  Type typeType = TypeType::get(context);

  // As a type value, every value converts as it does at run time.
  replacer.addReplacement(
      [&rw](Attribute attr) -> AttrAnswer {
        if (!isa<TypedAttr>(attr))
          return std::nullopt;
        return finalAttr(rw.convertTyped(attr, RuntimeMode));
      },
      TypeValueMode);
  addAttrRule<TypeParamAttr>(replacer, bothModes, [&rw](TypeParamAttr attr) {
    Type value = rw.convertType(attr.getValue(), TypeValueMode);
    Type sugared = rw.convertType(attr.getSugaredValue(), RuntimeMode);
    Type type = rw.convertType(attr.getType(), RuntimeMode);
    if (!value || !sugared || !type)
      return finalAttr({});
    return finalAttr(TypeParamAttr::getWithSugared(value, sugared, type));
  });
  addAttrRule<DowncastAttr>(replacer, bothModes, [&rw](DowncastAttr attr) {
    Type type = rw.convertType(attr.getType(), RuntimeMode);
    TypedAttr input = rw.convertTyped(attr.getInputTypeValue(), RuntimeMode);
    if (!type || !input)
      return finalAttr({});
    return finalAttr(UpcastAttr::getFolded(type, input));
  });
  addAttrRule<IsRefinedTypeAttr>(replacer, bothModes,
                                 [context](IsRefinedTypeAttr) {
                                   return finalAttr(
                                       SIMDAttr::getScalar(context, 1));
                                 });
  replacer.addReplacement(
      [&rw](Type type) -> TypeAnswer {
        auto param = dyn_cast<ParamType>(type);
        if (!param)
          return std::nullopt;
        TypedAttr value = rw.convertTyped(param.getParam(), RuntimeMode);
        return finalType(value ? TypeValueType::getFromParam(value) : Type());
      },
      TypeValueMode);
  for (uint64_t mode : bothModes)
    replacer.addCycleBreaker(
        [&rw](Type type) -> std::optional<Type> {
          auto structType = dyn_cast<LIT::StructType>(type);
          if (!structType)
            return std::nullopt;
          if (const StructLoweringInfo *info = rw.lookupStruct(structType))
            mlir::emitError(info->loc)
                << "struct has recursive reference to itself";
          return Type();
        },
        mode);
  addTypeRule<LIT::MetaType>(replacer, bothModes,
                             [typeType](LIT::MetaType meta, uint64_t) {
                               return isTypeOfTypeValues(meta)
                                          ? finalType(typeType)
                                          : TypeAnswer();
                             });
  addTypeRule<AnyTraitType>(replacer, bothModes, [typeType](AnyTraitType,
                                                            uint64_t) {
    return finalType(typeType);
  });
  addTypeRule<TraitType>(replacer, bothModes, [typeType](TraitType, uint64_t) {
    return finalType(typeType);
  });
  addTypeRule<NonStructTypeType>(replacer, bothModes,
                                 [typeType](NonStructTypeType, uint64_t) {
                                   return finalType(typeType);
                                 });
}

/// Reference packs are structs of pointers; references are pointers.
static void addReferenceRules(LITLoweringRewriter &rw) {
  V::ContextualAttrTypeReplacer &replacer = rw.replacer;
  addAttrRule<RefPackAttr>(replacer, bothModes, [&rw](RefPackAttr attr) {
    SmallVector<TypedAttr> values;
    for (TypedAttr value : attr.getValues()) {
      values.push_back(rw.convertTyped(value, RuntimeMode));
      if (!values.back())
        return finalAttr({});
    }
    auto type = dyn_cast_if_present<ZADO::StructType>(
        rw.convertType(attr.getType(), RuntimeMode));
    return finalAttr(type ? StructAttr::get(attr.getContext(), values, type)
                          : Attribute());
  });
  addTypeRule<RefPackType>(replacer, bothModes, [&rw](RefPackType type,
                                                      uint64_t) {
    TypedAttr variadic = rw.convertTyped(type.getVariadic(), RuntimeMode);
    TypedAttr addressSpace =
        rw.convertTyped(type.getAddressSpace(), RuntimeMode);
    if (!variadic || !addressSpace)
      return finalType({});
    TypedAttr fields =
        ParamOperatorAttr::get(POC::variadic_ptr_map, {variadic, addressSpace});
    return finalType(ZADO::StructType::get(type.getContext(), fields,
                                           /*memoryOnly=*/false, TypedAttr(),
                                           /*isParamPack=*/true));
  });
  addTypeRule<RefType>(replacer, bothModes, [&rw](RefType type,
                                                  uint64_t mode) {
    Type element = rw.convertType(type.getElementType(), mode);
    TypedAttr addressSpace =
        rw.convertTyped(type.getAddressSpace(), RuntimeMode);
    if (!element || !addressSpace)
      return finalType({});
    return finalType(PointerType::getWithAddressSpaceAttr(element, addressSpace,
                                                          /*nonNull=*/false));
  });
}

/// What only the front end and the lifetime checker need: argument
/// defaults are dropped, origins become the empty struct.
static void addDroppedValueRules(LITLoweringRewriter &rw) {
  V::ContextualAttrTypeReplacer &replacer = rw.replacer;

  // Calls carry every argument by now: an argument's default is a
  // front-end value, dropped rather than converted.
  addAttrRule<PogMetadataAttr>(replacer, bothModes,
                               [](PogMetadataAttr pog) -> AttrAnswer {
                                 if (!pog.getDefaultValue())
                                   return std::nullopt;
                                 return {{PogMetadataAttr::get(
                                              pog.getContext(), pog.getName(),
                                              pog.getPassingKind(),
                                              pog.getVariadic(), TypedAttr(),
                                              pog.getConstraints()),
                                          WalkResult::advance()}};
                               });

  // Origins only matter to the lifetime checker.
  replacer.addReplacement(
      [&rw](Attribute attr) -> AttrAnswer {
        if (!isOriginValue(attr))
          return std::nullopt;
        return finalAttr(rw.emptyStructValue);
      },
      RuntimeMode);
  replacer.addReplacement(
      [&rw](Attribute attr) -> AttrAnswer {
        if (!isOriginValue(attr))
          return std::nullopt;
        return finalAttr(rw.emptyStructValue);
      },
      TypeValueMode);
  for (uint64_t mode : bothModes)
    replacer.addReplacement(
        [&rw](Type type) -> TypeAnswer {
          if (!isa<OriginType, EllipsisType, OriginSetType>(type))
            return std::nullopt;
          return finalType(rw.emptyStructType);
        },
        mode);
}

/// Struct values, field extractions and struct types, at run time and as
/// type values.
static void addStructRules(LITLoweringRewriter &rw) {
  V::ContextualAttrTypeReplacer &replacer = rw.replacer;
  addAttrRule<LITStructAttr>(replacer, bothModes, [&rw](LITStructAttr attr) {
    const StructLoweringInfo *info = rw.lookupStruct(attr.getType());
    if (!info)
      return finalAttr({});
    SmallVector<TypedAttr> values;
    for (auto [entry, field] : llvm::zip(attr.getFields(), info->fields)) {
      TypedAttr value = rw.convertTyped(entry.value, RuntimeMode);
      if (!value)
        return finalAttr({});
      if (isa<PointerType>(field.second)) {
        // Pointer fields are laid out as pointers to none.
        auto pointer = dyn_cast<PointerType>(value.getType());
        if (!pointer)
          return finalAttr({});
        value = ParamOperatorAttr::getWithType(
            POC::ptr_bitcast, {value},
            PointerType::getWithAddressSpaceAttr(
                ZADO::NoneType::get(attr.getContext()), pointer.getAddressSpace(),
                pointer.isNonNull()));
      }
      values.push_back(value);
    }
    if (isTransparentStruct(*info))
      return finalAttr(values.empty() ? TypedAttr() : values.front());
    auto type = dyn_cast_if_present<ZADO::StructType>(
        rw.convertType(attr.getType(), RuntimeMode));
    return finalAttr(type ? StructAttr::get(attr.getContext(), values, type)
                          : Attribute());
  });
  addAttrRule<LIT::StructExtractAttr>(
      replacer, bothModes, [&rw](LIT::StructExtractAttr attr) {
        auto structType =
            dyn_cast<LIT::StructType>(attr.getStructValue().getType());
        const StructLoweringInfo *info =
            structType ? rw.lookupStruct(structType) : nullptr;
        if (!info)
          return finalAttr({});
        auto it = rw.table.fieldIndices.find(
            {structType.getName(), attr.getField()});
        TypedAttr value = rw.convertTyped(attr.getStructValue(), RuntimeMode);
        if (!value || it == rw.table.fieldIndices.end())
          return finalAttr({});
        if (isTransparentStruct(*info))
          return finalAttr(value);
        return finalAttr(getStructFieldValue(value, it->second));
      });
  addTypeRule<LIT::StructType>(
      replacer, {RuntimeMode}, [&rw](LIT::StructType type, uint64_t) {
        const StructLoweringInfo *info = rw.lookupStruct(type);
        if (!info)
          return finalType({});
        ParamBinder binder = rw.bindStructParams(*info, type);
        SmallVector<Type> fields;
        for (auto &[name, declared] : info->fields) {
          Type field;
          if (auto pointer = dyn_cast<PointerType>(declared))
            field = getOpaquePointer(pointer, binder);
          else
            field = binder.substituteType(declared, 0);
          if (!field)
            return finalType({});
          fields.push_back(field);
        }
        if (isTransparentStruct(*info))
          return finalType(rw.convertType(fields.front(), RuntimeMode));
        for (Type &field : fields)
          if (!(field = rw.convertType(field, RuntimeMode)))
            return finalType({});
        TypedAttr alignment = binder.substituteTypedAttr(info->alignment);
        TypedAttr memoryOnly = binder.substituteTypedAttr(info->memoryOnly);
        alignment = alignment ? rw.convertTyped(alignment) : TypedAttr();
        memoryOnly = memoryOnly ? rw.convertTyped(memoryOnly) : TypedAttr();
        if (!alignment || !memoryOnly)
          return finalType({});
        return finalType(ZADO::StructType::get(type.getContext(), fields,
                                               memoryOnly, alignment));
      });
  addTypeRule<LIT::StructType>(
      replacer, {TypeValueMode}, [&rw](LIT::StructType type, uint64_t) {
        const StructLoweringInfo *info = rw.lookupStruct(type);
        if (!info)
          return finalType({});
        SmallVector<TypedAttr> params;
        for (TypedAttr param : type.getParams()) {
          params.push_back(rw.convertTyped(param, RuntimeMode));
          if (!params.back())
            return finalType({});
        }
        Type meta = rw.convertType(
            LIT::MetaType::get(LIT::StructType::get(
                info->generator, params, type.getSignature())),
            RuntimeMode);
        if (!meta)
          return finalType({});
        return finalType(TypeValueType::getFromParam(TypeGeneratorRefAttr::get(
            type.getContext(), info->generator, params, meta)));
      });
}

/// The rules that make every lit type and value a zado one, added group by
/// group: the order of addition decides which rule a value meets first.
static void addConversionRules(LITLoweringRewriter &rw) {
  addTypeValueRules(rw);
  addReferenceRules(rw);
  addDroppedValueRules(rw);
  addStructRules(rw);
  // Debug-info types go through the rules of addDebugInfoRules.
  V::ContextualAttrTypeReplacer &replacer = rw.replacer;
  for (uint64_t mode : bothModes)
    replacer.addReplacement(
        [&rw](Type type) -> TypeAnswer {
          if (!isa<DI::DebugInfoDialect>(type.getDialect()))
            return std::nullopt;
          return finalType(rw.debugInfoReplacer.replace(type));
        },
        mode);
}

/// Debug-info types of lit types: references are pointers, struct types
/// name their fields, and other types get their zado form first.
static void addDebugInfoRules(LITLoweringRewriter &rw) {
  CyclicAttrTypeReplacer &di = rw.debugInfoReplacer;
  MLIRContext *context = rw.getContext();
  DI::populateDITypeReplacer(di);
  auto convert = [&rw](Type type) -> Type {
    return DI::replaceDIType(rw.debugInfoReplacer, type);
  };
  // Rules are tried from the last added to the first.
  di.addReplacement([&rw, convert](Type type) -> TypeAnswer {
    if (isa<DI::DebugInfoDialect>(type.getDialect()))
      return std::nullopt;
    Type converted = rw.convertType(type, RuntimeMode);
    if (!converted || converted == type)
      return std::nullopt;
    return {{convert(converted), WalkResult::advance()}};
  });
  di.addReplacement([&rw, convert, context](LIT::StructType type) -> TypeAnswer {
    const StructLoweringInfo *info = rw.lookupStruct(type);
    if (!info)
      return std::nullopt;
    ParamBinder binder = rw.bindStructParams(*info, type);
    auto fieldType = [&](Type declared) -> Type {
      Type field = binder.substituteType(declared, 0);
      Type result = field ? convert(field) : Type();
      return result ? result
                    : convert(PointerType::get(ZADO::NoneType::get(context), 0,
                                               /*nonNull=*/false));
    };
    auto memoryOnly = dyn_cast_or_null<BoolAttr>(info->memoryOnly);
    if (info->fields.size() == 1 && memoryOnly && !memoryOnly.getValue())
      return {{fieldType(info->fields.front().second), WalkResult::advance()}};
    SmallVector<DI::DIMemberType> members;
    for (auto &[name, declared] : info->fields) {
      auto member = dyn_cast_or_null<DI::DIType>(fieldType(declared));
      if (!member)
        return {{Type(), WalkResult::interrupt()}};
      members.push_back(DI::DIMemberType::get(name, member));
    }
    auto sourceName = dyn_cast_or_null<DI::SourceNameAttr>(info->sourceName);
    if (!sourceName) {
      sourceName = DI::SourceNameAttr::getWithoutLists(
          getStructSymbolName(type), DI::SourceNameKind::struct_,
          DI::SourceNameAttr());
    }
    SmallVector<StringAttr> values;
    for (TypedAttr param : type.getParams()) {
      std::string text;
      llvm::raw_string_ostream os(text);
      printParamValueForName(param, os);
      values.push_back(StringAttr::get(context, text));
    }
    sourceName = DI::SourceNameAttr::get(
        sourceName.getName(), sourceName.getParamTypes(),
        sourceName.getArgTypes(), values, sourceName.getParent(),
        sourceName.getKind(), sourceName.getDecorators());
    return {{DI::DIStructType::get(sourceName.getQualifiedName(), members),
             WalkResult::advance()}};
  });
  di.addReplacement([convert, context](PointerType type) -> TypeAnswer {
    Type pointee = convert(type.getElementType());
    if (!pointee)
      pointee = convert(ZADO::NoneType::get(context));
    auto element = dyn_cast_or_null<DI::DIType>(pointee);
    if (!element)
      return {{Type(), WalkResult::interrupt()}};
    return {{DI::DITargetIndependentPointerType::get(element),
             WalkResult::advance()}};
  });
  di.addReplacement([convert](RefType type) -> TypeAnswer {
    return {{convert(type.getPointerType()), WalkResult::advance()}};
  });
  // A struct that points to itself is named again, without its fields.
  di.addCycleBreaker([](Type type) -> std::optional<Type> {
    auto structType = dyn_cast<LIT::StructType>(type);
    if (!structType)
      return std::nullopt;
    return Type(DI::DIStructType::get(getStructSymbolName(structType), {}));
  });
}

LITLoweringRewriter::LITLoweringRewriter(ModuleOp module,
                                         StructLoweringTable &table,
                                         SymbolTableCollection &symbols)
    : IRRewriter(module.getContext()), evalContext(module, symbols, table),
      table(table),
      castName(UnrealizedConversionCastOp::getOperationName(),
               module.getContext()),
      loadName(POP::LoadOp::getOperationName(), module.getContext()),
      storeName(POP::StoreOp::getOperationName(), module.getContext()),
      lifetimeStartName(POP::StackAllocLifetimeStartOp::getOperationName(),
                        module.getContext()),
      lifetimeEndName(POP::StackAllocLifetimeEndOp::getOperationName(),
                      module.getContext()) {
  MLIRContext *context = module.getContext();
  noAttributes = DictionaryAttr::get(context);
  notAtomic =
      POP::AtomicOrderingAttr::get(context, POP::AtomicOrdering::not_atomic);
  emptyStructType = ZADO::StructType::get(context, ArrayRef<Type>(),
                                          /*memoryOnly=*/false, TypedAttr());
  emptyStructValue = StructAttr::get(context, {}, emptyStructType);
  addConversionRules(*this);
  addDebugInfoRules(*this);
  // A plain builtin element, and a flat reference by a plain string,
  // converts to itself in both modes, as the conversion of an operation's
  // own elements counts on (convertOperation): the rules match lit, zado and
  // debug-info kinds and origin values (no symbol reference), and a typed
  // attribute in general only as a type value, which converts as at run
  // time.
  replacer.setKeptAttributes(isKeptByLITRewrites);
}

LITLoweringRewriter::~LITLoweringRewriter() = default;

//===----------------------------------------------------------------------===//
// The conversion of a module
//===----------------------------------------------------------------------===//

/// Converts the elements of `op` in the run-time mode; interrupts on
/// failure. Casts are cleaned up once their own types are converted. A plain
/// builtin element or flat reference is kept without asking the rules: they
/// match lit, zado and debug-info kinds and origin values, and typed
/// attributes in general only as type values, which convert as at run time.
///
/// An operation's attributes are taken in the order it holds them, not
/// sorted by name: a rule's answer depends on the element and the struct
/// table alone, a struct that contains itself was refused before any rule
/// runs (so the cycle breakers, the one rule that reports, are not reached),
/// and a failure changes none of the attributes and is reported for the
/// operation whichever attribute failed.
static WalkResult convertOperation(LITLoweringRewriter &rewriter,
                                   Operation *op) {
  // The attributes of the most frequent kinds are taken from their
  // properties; the replacer keeps a plain builtin element as it is
  // without asking the rules.
  std::optional<LogicalResult> known =
      replaceKnownAttributes(op, [&](Attribute attr) {
        return rewriter.replacer.replace(attr, RuntimeMode);
      });
  if ((known && failed(*known)) ||
      failed(rewriter.replacer.replaceElementsIn(
          op, RuntimeMode, /*replaceAttrs=*/!known, true, true,
          /*unchanged=*/{}, /*anyAttributeOrder=*/true))) {
    mlir::emitError(op->getLoc())
        << "cannot convert the types of '" << op->getName() << "'";
    return WalkResult::interrupt();
  }
  if (auto cast = dyn_cast<UnrealizedConversionCastOp>(op))
    return cleanUpConversionCast(rewriter, cast);
  return WalkResult::advance();
}

static LogicalResult convertStructGenerator(LITLoweringRewriter &rewriter,
                                            StructGeneratorOp generator) {
  Type valueDomain = rewriter.convertType(generator.getValueDomainType(),
                                          TypeValueMode);
  if (!valueDomain ||
      failed(rewriter.replacer.replaceElementsIn(
          generator, RuntimeMode, true, true, true, isKeptByLITRewrites,
          /*anyAttributeOrder=*/true))) {
    mlir::emitError(generator.getLoc())
        << "cannot convert the types of struct generator '"
        << generator.getSymName() << "'";
    return failure();
  }
  generator.setValueDomainType(valueDomain);
  auto convert = [&](Operation *nested) {
    return convertOperation(rewriter, nested);
  };
  for (Block &block : generator.getBody())
    for (Operation &op : llvm::make_early_inc_range(block)) {
      WalkResult result =
          V::walkInLine<WalkOrder::PostOrder>(&op, convert);
      // A member that cannot be converted leaves the struct unusable.
      if (result.wasInterrupted())
        return failure();
    }
  return success();
}

bool V::ZADO::LIT::convertLITModule(ModuleOp module, StructLoweringTable &table,
                                    SymbolTableCollection &symbols) {
  if (failed(checkRecursiveStructs(table)))
    return false;
  LITLoweringRewriter rewriter(module, table, symbols);

  auto lower = [&](Operation *op) { return lowerLITOperation(rewriter, op); };
  if (V::walkInLine<WalkOrder::PostOrder>(module, lower).wasInterrupted())
    return false;

  auto convert = [&](Operation *op) {
    if (isa<StructGeneratorOp>(op))
      return WalkResult::skip();
    return convertOperation(rewriter, op);
  };
  bool interrupted =
      V::walkInLine<WalkOrder::PreOrder>(module, convert).wasInterrupted();

  bool generatorsConverted = true;
  for (auto generator : module.getBody()->getOps<StructGeneratorOp>())
    if (failed(convertStructGenerator(rewriter, generator)))
      generatorsConverted = false;
  return !interrupted && generatorsConverted;
}
