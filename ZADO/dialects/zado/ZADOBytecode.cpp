//===- ZADOBytecode.cpp - zado attributes and types in MLIR bytecode ------===//
//
// The compilation cache and precompiled packages store modules as MLIR
// bytecode; this interface writes each zado attribute and type as a record of
// a code and its fields, and rebuilds it on reading through the same builders
// the compiler uses, so a record reads back in canonical form. Files come from
// outside: every class, enumeration value and size is checked before use.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/dialects/zado/ZADOParamExpr.h"

#include "mlir/Bytecode/BytecodeImplementation.h"
#include "llvm/ADT/TypeSwitch.h"
#include "mlir/IR/Builders.h"
#include "ZADO/support/BytecodeLists.h"

using namespace mlir;
using namespace V::ZADO;

namespace {

/// Attribute codes; `IsRefinedTypeAttr` has none and is stored as text.
enum AttrCode : uint64_t {
  kConstraint = 0, kParameterExprArray, kParamDecl, kParamDeclArray,
  kParamList, kParamListReduce, kParamListTabulate, kParamListSize,
  kParamListGet, kParamListConcat, kUnknown, kUnbound, kNone, kParamDeclRef,
  kParamIndexRef, kTypeParam, kBindParams, kTypeGeneratorRef,
  kTypeInstanceRef, kDTypeConstant, kSymbolConstant, kFuncSymbol, kGenerator,
  kTargetParam, kStructDefField, kStruct, kStructExtract, kUpcast,
  kGetWitness, kVariant, kEnv, kParamOperator, kCmpPredicate, kMLIROp,
  kDecorators, kPreserved, kExportKind, kLinkDependencyArray, kTailKind,
  kLLVMBitcodeLib, kLLVMBitcodeLibArray, kSugar, kClosureSymbol, kClosure,
  kClosureMethod, kMemSymbolTriple, kLinkageName, kTypeConformsToTrait,
  kDowncast, kCompileOffloadClosure, kGetLinkageName, kGetSourceName,
  kGetFunctionParameterCount, kGetFunctionParameterNames,
  kGetFunctionIsRaising, kCompileAssembly, kGetTypeName, kStructFieldTypes,
  kStructFieldNames, kStructFieldIndexByName, kStructFieldTypeByName,
  kStructFieldOffsetByIndex, kStructFieldOffsetByName, kIsStructType,
  kFnTypeIsCABI, kGetBaseTypeName, kDeferred, kAttrCtorDeferred,
  kToStringDeferred, kCastFromBuiltin, kCastToBuiltin, kSIMD, kSIMDSplat,
  kPogMetadata, kPogList, kLastAttrCode = kPogList
};

enum TypeCode : uint64_t {
  tParam = 0, tTypeValue, tNonStructType, tType, tDType, tString, tGenerator,
  tFunc, tFuncLiteral, tPointer, tParamList, tNone, tTarget, tBuildInfo,
  tStruct, tStructInstance, tVariant, tClosure, tParamClosure, tDeferred,
  tMLIRDeferred, tNever, tSIMD, kLastTypeCode = tSIMD
};

/// Wide enough for any lane (complex of 256-bit integers) with room to spare;
/// a larger width in a file is corrupt and would only cost memory.
constexpr uint64_t kMaxSIMDElementWidth = 1 << 16;

/// Reading with class checks and reporting.
class Reader {
public:
  explicit Reader(DialectBytecodeReader &reader) : reader(reader) {}

  MLIRContext *getContext() { return reader.getContext(); }
  InFlightDiagnostic emitError() { return reader.emitError(); }

  LogicalResult varint(uint64_t &value) { return reader.readVarInt(value); }
  /// A varint of a field narrower than 64 bits; a wider value is an error.
  template <typename IntT> LogicalResult varint(IntT &value) {
    return V::readFixedWidthVarInt(reader, value);
  }

  /// An enumeration value that must not exceed `max`.
  template <typename EnumT>
  LogicalResult enumValue(EnumT &value, uint32_t max, StringRef name) {
    uint64_t raw;
    if (failed(varint(raw)))
      return failure();
    if (raw > max)
      return emitError() << "invalid " << name << " value: " << raw;
    value = static_cast<EnumT>(raw);
    return success();
  }

  template <typename T>
  LogicalResult attr(T &result, StringRef className) {
    Attribute attr;
    if (failed(reader.readAttribute(attr)))
      return failure();
    return check(attr, result, className);
  }

  template <typename T>
  LogicalResult optionalAttr(T &result, StringRef className) {
    Attribute attr;
    if (failed(reader.readOptionalAttribute(attr)))
      return failure();
    if (!attr) {
      result = {};
      return success();
    }
    return check(attr, result, className);
  }

  LogicalResult typedAttr(TypedAttr &result) {
    return attr(result, "mlir::TypedAttr");
  }

  LogicalResult anyAttr(Attribute &result) {
    return reader.readAttribute(result);
  }

  LogicalResult type(Type &result) { return reader.readType(result); }

  template <typename T>
  LogicalResult type(T &result, StringRef className) {
    Type type;
    if (failed(reader.readType(type)))
      return failure();
    result = dyn_cast<T>(type);
    if (!result)
      return emitError() << "expected " << className << ", but got: " << type;
    return success();
  }

  /// A count followed by elements (nothing reserved from the count).
  template <typename T, typename Fn>
  LogicalResult list(SmallVectorImpl<T> &result, Fn &&readElement) {
    return V::readBoundedList(reader, result, std::forward<Fn>(readElement));
  }

  LogicalResult typedList(SmallVectorImpl<TypedAttr> &result) {
    return list(result, [&](TypedAttr &e) { return typedAttr(e); });
  }

  template <typename T>
  LogicalResult attrList(SmallVectorImpl<T> &result, StringRef className) {
    return list(result, [&](T &e) { return attr(e, className); });
  }

  DialectBytecodeReader &raw() { return reader; }

private:
  template <typename T>
  LogicalResult check(Attribute attr, T &result, StringRef className) {
    result = dyn_cast<T>(attr);
    if (!result)
      return emitError() << "expected " << className << ", but got: " << attr;
    return success();
  }

  DialectBytecodeReader &reader;
};

struct ZADOBytecodeInterface : public BytecodeDialectInterface {
  ZADOBytecodeInterface(Dialect *dialect) : BytecodeDialectInterface(dialect) {}

  Attribute readAttribute(DialectBytecodeReader &reader) const override;
  Type readType(DialectBytecodeReader &reader) const override;
  LogicalResult writeAttribute(Attribute attr,
                               DialectBytecodeWriter &writer) const override;
  LogicalResult writeType(Type type,
                          DialectBytecodeWriter &writer) const override;
};

} // namespace

//===----------------------------------------------------------------------===//
// Writing
//===----------------------------------------------------------------------===//

static void writeTypedList(DialectBytecodeWriter &writer,
                           ArrayRef<TypedAttr> values) {
  writer.writeList(values, [&](TypedAttr v) { writer.writeAttribute(v); });
}

template <typename T>
static void writeAttrList(DialectBytecodeWriter &writer, ArrayRef<T> values) {
  writer.writeList(values, [&](T v) { writer.writeAttribute(v); });
}

LogicalResult
ZADOBytecodeInterface::writeAttribute(Attribute attr,
                                      DialectBytecodeWriter &w) const {
  auto code = [&](AttrCode c) { w.writeVarInt(c); };
  auto enumValue = [&](auto value) {
    w.writeVarInt(static_cast<uint32_t>(value));
  };
  return TypeSwitch<Attribute, LogicalResult>(attr)
      .Case([&](ConstraintAttr a) {
        code(kConstraint);
        w.writeAttribute(a.getProposition());
        w.writeAttribute(a.getLoc());
        return success();
      })
      .Case([&](ParameterExprArrayAttr a) {
        code(kParameterExprArray);
        writeTypedList(w, a.getValue());
        return success();
      })
      .Case([&](ParamDeclAttr a) {
        code(kParamDecl);
        w.writeAttribute(a.getName());
        w.writeType(a.getType());
        return success();
      })
      .Case([&](ParamDeclArrayAttr a) {
        code(kParamDeclArray);
        writeAttrList(w, a.getValue());
        return success();
      })
      .Case([&](ParamListAttr a) {
        code(kParamList);
        writeTypedList(w, a.getElements());
        w.writeType(a.getType());
        return success();
      })
      .Case([&](ParamListReduceAttr a) {
        code(kParamListReduce);
        w.writeType(a.getType());
        w.writeAttribute(a.getBase());
        w.writeAttribute(a.getParamList());
        w.writeAttribute(a.getGenerator());
        return success();
      })
      .Case([&](ParamListTabulateAttr a) {
        code(kParamListTabulate);
        w.writeType(a.getType());
        w.writeAttribute(a.getCount());
        w.writeAttribute(a.getGenerator());
        return success();
      })
      .Case([&](ParamListSizeAttr a) {
        code(kParamListSize);
        w.writeType(IndexType::get(a.getContext()));
        w.writeAttribute(a.getParamList());
        return success();
      })
      .Case([&](ParamListGetAttr a) {
        code(kParamListGet);
        w.writeType(a.getType());
        w.writeAttribute(a.getParamList());
        w.writeAttribute(a.getIndex());
        return success();
      })
      .Case([&](ParamListConcatAttr a) {
        code(kParamListConcat);
        w.writeType(a.getType());
        w.writeAttribute(a.getParamLists());
        return success();
      })
      .Case([&](UnknownAttr a) {
        code(kUnknown);
        w.writeType(a.getType());
        return success();
      })
      .Case([&](UnboundAttr a) {
        code(kUnbound);
        w.writeType(a.getType());
        return success();
      })
      .Case([&](NoneAttr) {
        code(kNone);
        return success();
      })
      .Case([&](ParamDeclRefAttr a) {
        code(kParamDeclRef);
        w.writeAttribute(a.getName());
        w.writeType(a.getType());
        return success();
      })
      .Case([&](ParamIndexRefAttr a) {
        code(kParamIndexRef);
        w.writeVarInt(a.getDepth());
        w.writeVarInt(a.getIndex());
        w.writeType(a.getType());
        return success();
      })
      .Case([&](TypeParamAttr a) {
        code(kTypeParam);
        w.writeType(a.getValue());
        w.writeType(a.getSugaredValue());
        w.writeType(a.getType());
        return success();
      })
      .Case([&](BindParamsAttr a) {
        code(kBindParams);
        w.writeAttribute(a.getGenerator());
        writeTypedList(w, a.getParams());
        w.writeOptionalAttribute(a.getDischargedMask());
        return success();
      })
      .Case([&](TypeGeneratorRefAttr a) {
        code(kTypeGeneratorRef);
        w.writeAttribute(a.getSymbol());
        writeTypedList(w, a.getParamValues());
        w.writeType(a.getType());
        return success();
      })
      .Case([&](TypeInstanceRefAttr a) {
        code(kTypeInstanceRef);
        w.writeAttribute(a.getSymbol());
        w.writeType(a.getType());
        return success();
      })
      .Case([&](DTypeConstantAttr a) {
        code(kDTypeConstant);
        w.writeAPIntWithKnownWidth(llvm::APInt(8, a.getDType().code));
        return success();
      })
      .Case([&](SymbolConstantAttr a) {
        code(kSymbolConstant);
        w.writeAttribute(a.getSymbol());
        writeTypedList(w, a.getParamValues());
        w.writeType(a.getType());
        return success();
      })
      .Case([&](FuncSymbolAttr a) {
        code(kFuncSymbol);
        w.writeAttribute(a.getSymbol());
        writeTypedList(w, a.getParamValues());
        w.writeType(a.getType());
        return success();
      })
      .Case([&](GeneratorAttr a) {
        code(kGenerator);
        w.writeList(a.getParamTypes(), [&](Type t) { w.writeType(t); });
        w.writeAttribute(a.getBody());
        w.writeOptionalAttribute(a.getPogList());
        return success();
      })
      .Case([&](TargetParamAttr a) {
        code(kTargetParam);
        w.writeAttribute(a.getTargetInfo());
        return success();
      })
      .Case([&](StructDefFieldAttr a) {
        code(kStructDefField);
        w.writeAttribute(a.getName());
        w.writeAttribute(a.getTypeValue());
        return success();
      })
      .Case([&](StructAttr a) {
        code(kStruct);
        writeTypedList(w, a.getElements());
        w.writeType(a.getType());
        return success();
      })
      .Case([&](StructExtractAttr a) {
        code(kStructExtract);
        w.writeAttribute(a.getStructValue());
        w.writeAttribute(a.getFieldNo());
        w.writeType(a.getType());
        return success();
      })
      .Case([&](UpcastAttr a) {
        code(kUpcast);
        w.writeType(a.getType());
        w.writeAttribute(a.getInputTypeValue());
        return success();
      })
      .Case([&](GetWitnessAttr a) {
        code(kGetWitness);
        w.writeAttribute(a.getTypeValue());
        w.writeAttribute(a.getTraitName());
        w.writeAttribute(a.getWitnessName());
        w.writeType(a.getType());
        return success();
      })
      .Case([&](VariantAttr a) {
        code(kVariant);
        w.writeAttribute(a.getValue());
        w.writeVarInt(a.getIndex());
        w.writeType(a.getType());
        return success();
      })
      .Case([&](EnvAttr a) {
        code(kEnv);
        w.writeAttribute(a.getValues());
        return success();
      })
      .Case([&](ParamOperatorAttr a) {
        code(kParamOperator);
        enumValue(a.getOpcode());
        writeTypedList(w, a.getOperands());
        w.writeType(a.getType());
        return success();
      })
      .Case([&](CmpPredicateAttr a) {
        code(kCmpPredicate);
        enumValue(a.getValue());
        return success();
      })
      .Case([&](MLIROpAttr a) {
        code(kMLIROp);
        w.writeAttribute(a.getName());
        w.writeAttribute(a.getAttrs());
        w.writeType(a.getType());
        return success();
      })
      .Case([&](DecoratorsAttr a) {
        code(kDecorators);
        writeTypedList(w, a.getValue());
        return success();
      })
      .Case([&](PreservedAttr a) {
        code(kPreserved);
        w.writeAttribute(a.getValue());
        return success();
      })
      .Case([&](ExportKindAttr a) {
        code(kExportKind);
        enumValue(a.getValue());
        return success();
      })
      .Case([&](LinkDependencyArrayAttr a) {
        code(kLinkDependencyArray);
        writeAttrList(w, a.getValue());
        return success();
      })
      .Case([&](TailKindAttr a) {
        code(kTailKind);
        enumValue(a.getValue());
        return success();
      })
      .Case([&](LLVMBitcodeLibAttr a) {
        code(kLLVMBitcodeLib);
        w.writeAttribute(a.getUsed());
        w.writeAttribute(a.getLibrary());
        return success();
      })
      .Case([&](LLVMBitcodeLibArrayAttr a) {
        code(kLLVMBitcodeLibArray);
        writeAttrList(w, a.getValue());
        return success();
      })
      .Case([&](SugarAttr a) {
        code(kSugar);
        enumValue(a.getKind());
        w.writeOptionalAttribute(a.getMemberName());
        w.writeAttribute(a.getSugared());
        w.writeAttribute(a.getExpanded());
        return success();
      })
      .Case([&](ClosureSymbolAttr a) {
        code(kClosureSymbol);
        w.writeAttribute(a.getParentSymbol());
        w.writeAttribute(a.getNestedFuncName());
        w.writeAttribute(a.getMethod());
        writeTypedList(w, a.getParamValues());
        w.writeType(a.getType());
        return success();
      })
      .Case([&](ClosureAttr a) {
        code(kClosure);
        w.writeType(a.getType());
        return success();
      })
      .Case([&](ClosureMethodAttr a) {
        code(kClosureMethod);
        enumValue(a.getValue());
        return success();
      })
      .Case([&](MemSymbolTripleAttr a) {
        code(kMemSymbolTriple);
        w.writeOptionalAttribute(a.getFirst());
        w.writeOptionalAttribute(a.getSecond());
        w.writeOptionalAttribute(a.getThird());
        w.writeOptionalAttribute(a.getFlag());
        return success();
      })
      .Case([&](LinkageNameAttr a) {
        code(kLinkageName);
        w.writeAttribute(a.getName());
        w.writeAttribute(a.getMangle());
        return success();
      })
      .Case([&](TypeConformsToTraitAttr a) {
        code(kTypeConformsToTrait);
        w.writeAttribute(a.getTypeValue());
        writeAttrList(w, a.getTraitSymbols());
        return success();
      })
      .Case([&](DowncastAttr a) {
        code(kDowncast);
        w.writeType(a.getType());
        w.writeAttribute(a.getInputTypeValue());
        return success();
      })
      .Case([&](CompileOffloadClosureAttr a) {
        code(kCompileOffloadClosure);
        w.writeAttribute(a.getTarget());
        w.writeAttribute(a.getFunc());
        w.writeType(a.getType());
        return success();
      })
      .Case([&](GetLinkageNameAttr a) {
        code(kGetLinkageName);
        w.writeAttribute(a.getTarget());
        w.writeAttribute(a.getFunc());
        w.writeType(a.getType());
        return success();
      })
      .Case([&](GetSourceNameAttr a) {
        code(kGetSourceName);
        w.writeAttribute(a.getFunc());
        w.writeType(a.getType());
        return success();
      })
      .Case([&](GetFunctionParameterCountAttr a) {
        code(kGetFunctionParameterCount);
        w.writeAttribute(a.getFunc());
        w.writeType(a.getType());
        return success();
      })
      .Case([&](GetFunctionParameterNamesAttr a) {
        code(kGetFunctionParameterNames);
        w.writeAttribute(a.getFunc());
        w.writeType(a.getType());
        return success();
      })
      .Case([&](GetFunctionIsRaisingAttr a) {
        code(kGetFunctionIsRaising);
        w.writeAttribute(a.getFunc());
        w.writeType(a.getType());
        return success();
      })
      .Case([&](CompileAssemblyAttr a) {
        code(kCompileAssembly);
        w.writeAttribute(a.getTarget());
        w.writeAttribute(a.getEmissionKind());
        w.writeAttribute(a.getEmissionOptions());
        w.writeAttribute(a.getPropagateError());
        w.writeAttribute(a.getFunc());
        w.writeType(a.getType());
        return success();
      })
      .Case([&](GetTypeNameAttr a) {
        code(kGetTypeName);
        w.writeAttribute(a.getTypeValue());
        w.writeAttribute(a.getQualifiedBuiltins());
        w.writeType(a.getType());
        return success();
      })
      .Case([&](StructFieldTypesAttr a) {
        code(kStructFieldTypes);
        w.writeAttribute(a.getTypeValue());
        w.writeType(a.getType());
        return success();
      })
      .Case([&](StructFieldNamesAttr a) {
        code(kStructFieldNames);
        w.writeAttribute(a.getTypeValue());
        w.writeType(a.getType());
        return success();
      })
      .Case([&](StructFieldIndexByNameAttr a) {
        code(kStructFieldIndexByName);
        w.writeAttribute(a.getTypeValue());
        w.writeAttribute(a.getFieldName());
        w.writeType(a.getType());
        return success();
      })
      .Case([&](StructFieldTypeByNameAttr a) {
        code(kStructFieldTypeByName);
        w.writeAttribute(a.getTypeValue());
        w.writeAttribute(a.getFieldName());
        w.writeType(a.getType());
        return success();
      })
      .Case([&](StructFieldOffsetByIndexAttr a) {
        code(kStructFieldOffsetByIndex);
        w.writeAttribute(a.getTypeValue());
        w.writeAttribute(a.getFieldIndex());
        w.writeAttribute(a.getTarget());
        return success();
      })
      .Case([&](StructFieldOffsetByNameAttr a) {
        code(kStructFieldOffsetByName);
        w.writeAttribute(a.getTypeValue());
        w.writeAttribute(a.getFieldName());
        w.writeAttribute(a.getTarget());
        return success();
      })
      .Case([&](IsStructTypeAttr a) {
        code(kIsStructType);
        w.writeAttribute(a.getTypeValue());
        w.writeType(a.getType());
        return success();
      })
      .Case([&](FnTypeIsCABIAttr a) {
        code(kFnTypeIsCABI);
        w.writeAttribute(a.getTypeValue());
        w.writeType(a.getType());
        return success();
      })
      .Case([&](GetBaseTypeNameAttr a) {
        code(kGetBaseTypeName);
        w.writeAttribute(a.getTypeValue());
        return success();
      })
      .Case([&](DeferredAttr a) {
        code(kDeferred);
        w.writeAttribute(a.getAttr());
        return success();
      })
      .Case([&](AttrCtorDeferredAttr a) {
        code(kAttrCtorDeferred);
        writeTypedList(w, a.getStrings());
        return success();
      })
      .Case([&](ToStringDeferredAttr a) {
        code(kToStringDeferred);
        w.writeAttribute(a.getAttr());
        w.writeOptionalAttribute(a.getNeedElideType());
        return success();
      })
      .Case([&](CastFromBuiltinAttr a) {
        code(kCastFromBuiltin);
        w.writeAttribute(a.getArg());
        w.writeType(a.getType());
        return success();
      })
      .Case([&](CastToBuiltinAttr a) {
        code(kCastToBuiltin);
        w.writeAttribute(a.getArg());
        w.writeType(a.getType());
        return success();
      })
      .Case([&](SIMDAttr a) {
        code(kSIMD);
        w.writeList(a.getElements(), [&](const SIMDElementValue &e) {
          w.writeVarInt(e.kind);
          w.writeVarInt(e.payload.getBitWidth());
          V::writeAPIntOfFileWidth(w, e.payload);
        });
        w.writeType(a.getType());
        return success();
      })
      .Case([&](SIMDSplatAttr a) {
        code(kSIMDSplat);
        w.writeAttribute(a.getArg());
        w.writeType(a.getType());
        return success();
      })
      .Case([&](PogMetadataAttr a) {
        code(kPogMetadata);
        w.writeAttribute(a.getName());
        enumValue(a.getPassingKind());
        enumValue(a.getVariadic());
        w.writeOptionalAttribute(a.getDefaultValue());
        writeAttrList(w, a.getConstraints());
        return success();
      })
      .Case([&](PogListAttr a) {
        code(kPogList);
        writeAttrList(w, a.getPogs());
        writeAttrList(w, a.getBodyConstraints());
        w.writeVarInt(a.getConvention());
        return success();
      })
      .Default([](Attribute) { return failure(); });
}

LogicalResult ZADOBytecodeInterface::writeType(Type type,
                                               DialectBytecodeWriter &w) const {
  auto code = [&](TypeCode c) { w.writeVarInt(c); };
  return TypeSwitch<Type, LogicalResult>(type)
      .Case([&](ParamType t) {
        code(tParam);
        w.writeAttribute(t.getParam());
        return success();
      })
      .Case([&](TypeValueType t) {
        code(tTypeValue);
        w.writeAttribute(t.getTypeValue());
        return success();
      })
      .Case([&](NonStructTypeType) { return code(tNonStructType), success(); })
      .Case([&](TypeType) { return code(tType), success(); })
      .Case([&](DTypeType) { return code(tDType), success(); })
      .Case([&](StringType) { return code(tString), success(); })
      .Case([&](GeneratorType t) {
        code(tGenerator);
        w.writeList(t.getInputParams(), [&](Type p) { w.writeType(p); });
        w.writeType(t.getResultType());
        w.writeOptionalAttribute(t.getPogList());
        return success();
      })
      .Case([&](FuncType t) {
        code(tFunc);
        w.writeType(t.getFunctionType());
        w.writeList(t.getArgConventions(),
                    [&](uint32_t c) { w.writeVarInt(c); });
        w.writeVarInt(t.getFlags());
        w.writeOptionalAttribute(t.getMetadata());
        w.writeAttribute(t.getPogList());
        return success();
      })
      .Case([&](FuncLiteralType t) {
        code(tFuncLiteral);
        w.writeAttribute(t.getFuncLiteral());
        return success();
      })
      .Case([&](PointerType t) {
        code(tPointer);
        w.writeType(t.getElementType());
        w.writeAttribute(t.getAddressSpace());
        w.writeOwnedBool(t.getNonNull());
        return success();
      })
      .Case([&](ParamListType t) {
        code(tParamList);
        w.writeType(t.getElementType());
        return success();
      })
      .Case([&](V::ZADO::NoneType) { return code(tNone), success(); })
      .Case([&](TargetType) { return code(tTarget), success(); })
      .Case([&](BuildInfoType) { return code(tBuildInfo), success(); })
      .Case([&](StructType t) {
        code(tStruct);
        w.writeAttribute(t.getFields());
        w.writeAttribute(t.getMemoryOnly());
        w.writeAttribute(t.getAlignment());
        w.writeOwnedBool(t.getIsParamPack());
        return success();
      })
      .Case([&](StructInstanceType t) {
        code(tStructInstance);
        w.writeAttribute(t.getName());
        writeAttrList(w, t.getParamNames());
        writeTypedList(w, t.getParamValues());
        writeAttrList(w, t.getFields());
        w.writeAttribute(t.getIsMemoryOnly());
        return success();
      })
      .Case([&](VariantType t) {
        code(tVariant);
        w.writeAttribute(t.getVariadic());
        return success();
      })
      .Case([&](ClosureType t) {
        auto closure = dyn_cast<ClosureAttr>(t.getSignature());
        if (!closure)
          return failure();
        code(tClosure);
        w.writeAttribute(closure.getType().getParentSymbol());
        w.writeAttribute(closure.getType().getName());
        w.writeVarInt(t.getFlags());
        return success();
      })
      .Case([&](ParamClosureType t) {
        code(tParamClosure);
        w.writeAttribute(t.getParentSymbol());
        w.writeAttribute(t.getName());
        return success();
      })
      .Case([&](DeferredType) { return code(tDeferred), success(); })
      .Case([&](MLIRDeferredType t) {
        code(tMLIRDeferred);
        w.writeAttribute(t.getAttr());
        return success();
      })
      .Case([&](NeverType) { return code(tNever), success(); })
      .Case([&](SIMDType t) {
        code(tSIMD);
        w.writeAttribute(t.getSize());
        w.writeAttribute(t.getDType());
        return success();
      })
      .Default([](Type) { return failure(); });
}

//===----------------------------------------------------------------------===//
// Reading
//===----------------------------------------------------------------------===//

static Attribute readAttributeRecord(Reader &r) {
  MLIRContext *context = r.getContext();
  auto emitErrorFn = [&] { return r.emitError(); };
  function_ref<InFlightDiagnostic()> emitError = emitErrorFn;
  uint64_t code;
  if (failed(r.varint(code)))
    return {};
  if (code > kLastAttrCode) {
    r.emitError() << "unknown attribute code: " << code;
    return {};
  }
  TypedAttr a, b, c, d;
  Type type;
  SmallVector<TypedAttr> values;
  switch (static_cast<AttrCode>(code)) {
  case kConstraint: {
    LocationAttr loc;
    if (failed(r.typedAttr(a)) || failed(r.attr(loc, "mlir::LocationAttr")))
      return {};
    return ConstraintAttr::getChecked(emitError, context, a, loc);
  }
  case kParameterExprArray:
    if (failed(r.typedList(values)))
      return {};
    return ParameterExprArrayAttr::get(context, values);
  case kParamDecl: {
    StringAttr name;
    if (failed(r.attr(name, "mlir::StringAttr")) || failed(r.type(type)))
      return {};
    return ParamDeclAttr::get(context, name, type);
  }
  case kParamDeclArray: {
    SmallVector<ParamDeclAttr> decls;
    if (failed(r.attrList(decls, "V::ZADO::ParamDeclAttr")))
      return {};
    return ParamDeclArrayAttr::get(context, decls);
  }
  case kParamList: {
    ParamListType listType;
    if (failed(r.typedList(values)) ||
        failed(r.type(listType, "V::ZADO::ParamListType")))
      return {};
    return ParamListAttr::getChecked(emitError, context, ArrayRef<TypedAttr>(values), listType);
  }
  case kParamListReduce:
    if (failed(r.type(type)) || failed(r.typedAttr(a)) ||
        failed(r.typedAttr(b)) || failed(r.typedAttr(c)))
      return {};
    return ParamListReduceAttr::getChecked(emitError, context, type, a, b, c);
  case kParamListTabulate: {
    ParamListType listType;
    if (failed(r.type(listType, "V::ZADO::ParamListType")) ||
        failed(r.typedAttr(a)) || failed(r.typedAttr(b)) ||
        failed(ParamListTabulateAttr::verify(emitError, listType, a, b)))
      return {};
    return ParamListTabulateAttr::getFolded(listType, a, b);
  }
  case kParamListSize: {
    IndexType index;
    if (failed(r.type(index, "mlir::IndexType")) || failed(r.typedAttr(a)))
      return {};
    if (failed(ParamListSizeAttr::verify(emitError, a)))
      return {};
    return ParamListSizeAttr::getFolded(a);
  }
  case kParamListGet:
    if (failed(r.type(type)) || failed(r.typedAttr(a)) ||
        failed(r.typedAttr(b)))
      return {};
    return ParamListGetAttr::getFolded(a, b, type);
  case kParamListConcat: {
    ParamListType listType;
    if (failed(r.type(listType, "V::ZADO::ParamListType")) ||
        failed(r.typedAttr(a)) ||
        failed(ParamListConcatAttr::verify(emitError, listType, a)))
      return {};
    return ParamListConcatAttr::getFolded(listType, a);
  }
  case kUnknown:
    if (failed(r.type(type)))
      return {};
    return UnknownAttr::get(context, type);
  case kUnbound:
    if (failed(r.type(type)))
      return {};
    return UnboundAttr::get(context, type);
  case kNone:
    return NoneAttr::get(context);
  case kParamDeclRef: {
    StringAttr name;
    if (failed(r.attr(name, "mlir::StringAttr")) || failed(r.type(type)))
      return {};
    return ParamDeclRefAttr::get(context, name, type);
  }
  case kParamIndexRef: {
    uint64_t depth, index;
    if (failed(r.varint(depth)) || failed(r.varint(index)) ||
        failed(r.type(type)))
      return {};
    return ParamIndexRefAttr::get(context, depth, index, type);
  }
  case kTypeParam: {
    Type value, sugared;
    if (failed(r.type(value)) || failed(r.type(sugared)) ||
        failed(r.type(type)))
      return {};
    return TypeParamAttr::get(context, value, sugared, type);
  }
  case kBindParams: {
    DenseBoolArrayAttr mask;
    if (failed(r.typedAttr(a)) || failed(r.typedList(values)) ||
        failed(r.optionalAttr(mask,
                              "mlir::detail::DenseArrayAttrImpl<bool>")))
      return {};
    return BindParamsAttr::getChecked(emitError, context, a, ArrayRef<TypedAttr>(values), mask);
  }
  case kTypeGeneratorRef: {
    SymbolRefAttr symbol;
    if (failed(r.attr(symbol, "mlir::SymbolRefAttr")) ||
        failed(r.typedList(values)) || failed(r.type(type)))
      return {};
    return TypeGeneratorRefAttr::get(context, symbol, values, type);
  }
  case kTypeInstanceRef: {
    SymbolRefAttr symbol;
    if (failed(r.attr(symbol, "mlir::SymbolRefAttr")) || failed(r.type(type)))
      return {};
    return TypeInstanceRefAttr::get(context, symbol, type);
  }
  case kDTypeConstant: {
    FailureOr<llvm::APInt> dtype = r.raw().readAPIntWithKnownWidth(8);
    if (failed(dtype))
      return {};
    return DTypeConstantAttr::get(context, DType(dtype->getZExtValue()));
  }
  case kSymbolConstant: {
    SymbolRefAttr symbol;
    GeneratorType generator;
    if (failed(r.attr(symbol, "mlir::SymbolRefAttr")) ||
        failed(r.typedList(values)) ||
        failed(r.type(generator, "V::ZADO::GeneratorType")))
      return {};
    auto funcGenerator = dyn_cast<FuncTypeGeneratorType>(generator);
    if (!funcGenerator) {
      r.emitError() << "expected V::ZADO::FuncTypeGeneratorType, but got: "
                    << generator;
      return {};
    }
    return SymbolConstantAttr::get(context, symbol, values, funcGenerator);
  }
  case kFuncSymbol: {
    SymbolRefAttr symbol;
    FuncType funcType;
    if (failed(r.attr(symbol, "mlir::SymbolRefAttr")) ||
        failed(r.typedList(values)) ||
        failed(r.type(funcType, "V::ZADO::FuncType")))
      return {};
    return FuncSymbolAttr::get(context, symbol, values, funcType);
  }
  case kGenerator: {
    SmallVector<Type> paramTypes;
    PogListAttr pogList;
    if (failed(r.list(paramTypes, [&](Type &t) { return r.type(t); })) ||
        failed(r.typedAttr(a)) ||
        failed(r.optionalAttr(pogList, "V::ZADO::PogListAttr")))
      return {};
    return GeneratorAttr::get(context, a, paramTypes, pogList);
  }
  case kTargetParam: {
    ::V::TargetInfoAttr targetInfo;
    if (failed(r.attr(targetInfo, "V::TargetInfoAttr")))
      return {};
    return TargetParamAttr::get(context, targetInfo);
  }
  case kStructDefField: {
    StringAttr name;
    if (failed(r.attr(name, "mlir::StringAttr")) || failed(r.typedAttr(a)))
      return {};
    return StructDefFieldAttr::get(context, name, a);
  }
  case kStruct: {
    StructType structType;
    if (failed(r.typedList(values)) ||
        failed(r.type(structType, "V::ZADO::StructType")))
      return {};
    return StructAttr::getChecked(emitError, context, ArrayRef<TypedAttr>(values), structType);
  }
  case kStructExtract:
    if (failed(r.typedAttr(a)) || failed(r.typedAttr(b)) ||
        failed(r.type(type)))
      return {};
    return StructExtractAttr::getRaw(a, b, type);
  case kUpcast:
    if (failed(r.type(type)) || failed(r.typedAttr(a)) ||
        failed(UpcastAttr::verify(emitError, type, a)))
      return {};
    return UpcastAttr::getFolded(type, a);
  case kGetWitness: {
    StringAttr trait, witness;
    if (failed(r.typedAttr(a)) || failed(r.attr(trait, "mlir::StringAttr")) ||
        failed(r.attr(witness, "mlir::StringAttr")) || failed(r.type(type)))
      return {};
    return GetWitnessAttr::getFolded(a, trait, witness, type);
  }
  case kVariant: {
    uint32_t index;
    VariantType variantType;
    if (failed(r.typedAttr(a)) || failed(r.varint(index)) ||
        failed(r.type(variantType, "V::ZADO::VariantType")))
      return {};
    return VariantAttr::getChecked(emitError, context, a, index, variantType);
  }
  case kEnv: {
    DictionaryAttr dict;
    if (failed(r.attr(dict, "mlir::DictionaryAttr")))
      return {};
    return EnvAttr::getChecked(emitError, context, dict);
  }
  case kParamOperator: {
    uint64_t opcode;
    if (failed(r.varint(opcode)))
      return {};
    if (opcode > std::numeric_limits<uint32_t>::max() ||
        !isAssignedPOC(uint32_t(opcode))) {
      r.emitError() << "invalid POC value: " << opcode;
      return {};
    }
    if (failed(r.typedList(values)) || failed(r.type(type)))
      return {};
    if (failed(ParamOperatorAttr::verify(emitError, static_cast<POC>(opcode),
                                         values, type)))
      return {};
    return simplifyParamOperator(context, static_cast<POC>(opcode), values,
                                 type);
  }
  case kCmpPredicate: {
    CmpPredicate predicate;
    if (failed(r.enumValue(predicate, 5, "CmpPredicate")))
      return {};
    return CmpPredicateAttr::get(context, predicate);
  }
  case kMLIROp: {
    StringAttr name;
    DictionaryAttr attrs;
    GeneratorType generator;
    if (failed(r.attr(name, "mlir::StringAttr")) ||
        failed(r.attr(attrs, "mlir::DictionaryAttr")) ||
        failed(r.type(generator, "V::ZADO::FuncTypeGeneratorType")))
      return {};
    auto funcGenerator = dyn_cast<FuncTypeGeneratorType>(generator);
    if (!funcGenerator) {
      r.emitError() << "expected V::ZADO::FuncTypeGeneratorType, but got: "
                    << generator;
      return {};
    }
    return MLIROpAttr::getChecked(emitError, context, name, attrs,
                                  funcGenerator);
  }
  case kDecorators:
    if (failed(r.typedList(values)))
      return {};
    return DecoratorsAttr::get(context, values);
  case kPreserved: {
    Attribute value;
    if (failed(r.anyAttr(value)))
      return {};
    return PreservedAttr::get(context, value);
  }
  case kExportKind: {
    ExportKind kind;
    if (failed(r.enumValue(kind, 1, "ExportKind")))
      return {};
    return ExportKindAttr::get(context, kind);
  }
  case kLinkDependencyArray: {
    SmallVector<FlatSymbolRefAttr> symbols;
    if (failed(r.attrList(symbols, "mlir::FlatSymbolRefAttr")))
      return {};
    return LinkDependencyArrayAttr::get(context, symbols);
  }
  case kTailKind: {
    TailKind kind;
    if (failed(r.enumValue(kind, 3, "TailKind")))
      return {};
    return TailKindAttr::get(context, kind);
  }
  case kLLVMBitcodeLib: {
    BoolAttr used;
    Attribute library;
    if (failed(r.attr(used, "mlir::BoolAttr")) || failed(r.anyAttr(library)))
      return {};
    return LLVMBitcodeLibAttr::getChecked(emitError, context, used, library);
  }
  case kLLVMBitcodeLibArray: {
    SmallVector<LLVMBitcodeLibAttr> libs;
    if (failed(r.attrList(libs, "V::ZADO::LLVMBitcodeLibAttr")))
      return {};
    return LLVMBitcodeLibArrayAttr::get(context, libs);
  }
  case kSugar: {
    SugarKind kind;
    StringAttr memberName;
    if (failed(r.enumValue(kind, 3, "SugarKind")) ||
        failed(r.optionalAttr(memberName, "mlir::StringAttr")) ||
        failed(r.typedAttr(a)) || failed(r.typedAttr(b)))
      return {};
    return SugarAttr::get(kind, memberName, a, b);
  }
  case kClosureSymbol: {
    SymbolRefAttr parent;
    StringAttr name;
    ClosureMethodAttr method;
    GeneratorType generator;
    if (failed(r.attr(parent, "mlir::SymbolRefAttr")) ||
        failed(r.attr(name, "mlir::StringAttr")) ||
        failed(r.attr(method, "V::ZADO::ClosureMethodAttr")) ||
        failed(r.typedList(values)) ||
        failed(r.type(generator, "V::ZADO::GeneratorType")))
      return {};
    auto funcGenerator = dyn_cast<FuncTypeGeneratorType>(generator);
    if (!funcGenerator) {
      r.emitError() << "expected V::ZADO::FuncTypeGeneratorType, but got: "
                    << generator;
      return {};
    }
    return ClosureSymbolAttr::get(context, parent, name, method, values,
                                  funcGenerator);
  }
  case kClosure: {
    ParamClosureType closureType;
    if (failed(r.type(closureType, "V::ZADO::ParamClosureType")))
      return {};
    return ClosureAttr::get(context, closureType);
  }
  case kClosureMethod: {
    ClosureMethod method;
    if (failed(r.enumValue(method, 4, "ClosureMethod")))
      return {};
    return ClosureMethodAttr::get(context, method);
  }
  case kMemSymbolTriple: {
    UnitAttr flag;
    if (failed(r.optionalAttr(a, "mlir::TypedAttr")) ||
        failed(r.optionalAttr(b, "mlir::TypedAttr")) ||
        failed(r.optionalAttr(c, "mlir::TypedAttr")) ||
        failed(r.optionalAttr(flag, "mlir::UnitAttr")))
      return {};
    return MemSymbolTripleAttr::get(context, a, b, c, flag);
  }
  case kLinkageName: {
    BoolAttr mangle;
    if (failed(r.typedAttr(a)) || failed(r.attr(mangle, "mlir::BoolAttr")))
      return {};
    return LinkageNameAttr::get(context, a, mangle);
  }
  case kTypeConformsToTrait: {
    SmallVector<SymbolRefAttr> traits;
    if (failed(r.typedAttr(a)) ||
        failed(r.attrList(traits, "mlir::SymbolRefAttr")))
      return {};
    return TypeConformsToTraitAttr::get(context, a, traits);
  }
  case kDowncast:
    if (failed(r.type(type)) || failed(r.typedAttr(a)) ||
        failed(DowncastAttr::verify(emitError, type, a)))
      return {};
    return DowncastAttr::getFolded(type, a);
  case kCompileOffloadClosure:
    if (failed(r.typedAttr(a)) || failed(r.typedAttr(b)) ||
        failed(r.type(type)))
      return {};
    return CompileOffloadClosureAttr::getChecked(emitError, context, a, b, type);
  case kGetLinkageName:
    if (failed(r.typedAttr(a)) || failed(r.typedAttr(b)) ||
        failed(r.type(type)))
      return {};
    return GetLinkageNameAttr::getChecked(emitError, context, a, b, type);
  case kGetSourceName:
    if (failed(r.typedAttr(a)) || failed(r.type(type)))
      return {};
    return GetSourceNameAttr::get(context, a, type);
  case kGetFunctionParameterCount: {
    IndexType index;
    if (failed(r.typedAttr(a)) || failed(r.type(index, "mlir::IndexType")))
      return {};
    return GetFunctionParameterCountAttr::get(context, a, index);
  }
  case kGetFunctionParameterNames: {
    ParamListType listType;
    if (failed(r.typedAttr(a)) ||
        failed(r.type(listType, "V::ZADO::ParamListType")))
      return {};
    return GetFunctionParameterNamesAttr::get(context, a, listType);
  }
  case kGetFunctionIsRaising: {
    IntegerType integer;
    if (failed(r.typedAttr(a)) || failed(r.type(integer, "mlir::IntegerType")))
      return {};
    return GetFunctionIsRaisingAttr::get(context, a, integer);
  }
  case kCompileAssembly: {
    BoolAttr propagate;
    if (failed(r.typedAttr(a)) || failed(r.typedAttr(b)) ||
        failed(r.typedAttr(c)) || failed(r.attr(propagate, "mlir::BoolAttr")) ||
        failed(r.typedAttr(d)) || failed(r.type(type)))
      return {};
    return CompileAssemblyAttr::getChecked(emitError, context, a, b, c, propagate, d, type);
  }
  case kGetTypeName:
    if (failed(r.typedAttr(a)) || failed(r.typedAttr(b)) ||
        failed(r.type(type)))
      return {};
    return GetTypeNameAttr::get(context, a, b, type);
  case kStructFieldTypes:
  case kStructFieldNames: {
    ParamListType listType;
    if (failed(r.typedAttr(a)) ||
        failed(r.type(listType, "V::ZADO::ParamListType")))
      return {};
    if (code == kStructFieldTypes)
      return StructFieldTypesAttr::get(context, a, listType);
    return StructFieldNamesAttr::get(context, a, listType);
  }
  case kStructFieldIndexByName: {
    IndexType index;
    if (failed(r.typedAttr(a)) || failed(r.typedAttr(b)) ||
        failed(r.type(index, "mlir::IndexType")))
      return {};
    return StructFieldIndexByNameAttr::get(context, a, b, index);
  }
  case kStructFieldTypeByName:
    if (failed(r.typedAttr(a)) || failed(r.typedAttr(b)) ||
        failed(r.type(type)))
      return {};
    return StructFieldTypeByNameAttr::get(context, a, b, type);
  case kStructFieldOffsetByIndex:
  case kStructFieldOffsetByName:
    if (failed(r.typedAttr(a)) || failed(r.typedAttr(b)) ||
        failed(r.typedAttr(c)))
      return {};
    if (code == kStructFieldOffsetByIndex)
      return StructFieldOffsetByIndexAttr::getChecked(emitError, context, a, b, c);
    return StructFieldOffsetByNameAttr::getChecked(emitError, context, a, b, c);
  case kIsStructType:
  case kFnTypeIsCABI: {
    IntegerType integer;
    if (failed(r.typedAttr(a)) || failed(r.type(integer, "mlir::IntegerType")))
      return {};
    if (code == kIsStructType)
      return IsStructTypeAttr::get(context, a, integer);
    return FnTypeIsCABIAttr::get(context, a, integer);
  }
  case kGetBaseTypeName:
    if (failed(r.typedAttr(a)))
      return {};
    return GetBaseTypeNameAttr::get(context, a);
  case kDeferred: {
    Attribute value;
    if (failed(r.anyAttr(value)))
      return {};
    return DeferredAttr::getChecked(emitError, context, value);
  }
  case kAttrCtorDeferred:
    if (failed(r.typedList(values)))
      return {};
    return AttrCtorDeferredAttr::getChecked(emitError, context,
                                            ArrayRef<TypedAttr>(values));
  case kToStringDeferred: {
    Attribute value;
    UnitAttr elide;
    if (failed(r.anyAttr(value)) ||
        failed(r.optionalAttr(elide, "mlir::UnitAttr")))
      return {};
    return ToStringDeferredAttr::get(context, value, elide);
  }
  case kCastFromBuiltin: {
    SIMDType simdType;
    if (failed(r.typedAttr(a)) || failed(r.type(simdType, "V::ZADO::SIMDType")))
      return {};
    return CastFromBuiltinAttr::get(context, a, simdType);
  }
  case kCastToBuiltin:
    if (failed(r.typedAttr(a)) || failed(r.type(type)))
      return {};
    return CastToBuiltinAttr::getChecked(emitError, context, a, type);
  case kSIMD: {
    SmallVector<SIMDElementValue> elements;
    SIMDType simdType;
    if (failed(r.list(elements, [&](SIMDElementValue &e) -> LogicalResult {
          uint8_t kind;
          uint32_t width;
          if (failed(r.varint(kind)) || failed(r.varint(width)))
            return failure();
          if (width == 0 || width > kMaxSIMDElementWidth)
            return r.emitError()
                   << "SIMD element width out of range: " << width;
          FailureOr<llvm::APInt> payload =
              V::readAPIntOfFileWidth(r.raw(), width);
          if (failed(payload))
            return failure();
          e = SIMDElementValue(*payload, kind);
          return success();
        })) ||
        failed(r.type(simdType, "V::ZADO::SIMDType")))
      return {};
    return SIMDAttr::getChecked(emitError, context, ArrayRef<SIMDElementValue>(elements), simdType);
  }
  case kSIMDSplat: {
    SIMDType simdType;
    if (failed(r.typedAttr(a)) || failed(r.type(simdType, "V::ZADO::SIMDType")))
      return {};
    if (failed(SIMDSplatAttr::verify(emitError, a, simdType)))
      return {};
    return SIMDSplatAttr::getFolded(a, simdType);
  }
  case kPogMetadata: {
    StringAttr name;
    PassingKind passing;
    VariadicKind variadic;
    SmallVector<ConstraintAttr> constraints;
    if (failed(r.attr(name, "mlir::StringAttr")) ||
        failed(r.enumValue(passing, 4, "PassingKind")) ||
        failed(r.enumValue(variadic, 3, "VariadicKind")) ||
        failed(r.optionalAttr(a, "mlir::TypedAttr")) ||
        failed(r.attrList(constraints, "V::ZADO::ConstraintAttr")))
      return {};
    return PogMetadataAttr::get(context, name, passing, variadic, a,
                                constraints);
  }
  case kPogList: {
    SmallVector<PogMetadataAttr> pogs;
    SmallVector<ConstraintAttr> constraints;
    ArgConvention convention;
    if (failed(r.attrList(pogs, "V::ZADO::PogMetadataAttr")) ||
        failed(r.attrList(constraints, "V::ZADO::ConstraintAttr")) ||
        failed(r.enumValue(convention, 9, "ArgConvention")))
      return {};
    return PogListAttr::get(context, pogs, constraints,
                            static_cast<uint32_t>(convention));
  }
  }
  llvm_unreachable("every attribute code is handled");
}

Attribute
ZADOBytecodeInterface::readAttribute(DialectBytecodeReader &reader) const {
  V::BytecodeNestingGuard nesting(reader);
  if (!nesting)
    return {};
  Reader r(reader);
  return readAttributeRecord(r);
}

static Type readTypeRecord(Reader &r) {
  MLIRContext *context = r.getContext();
  auto emitErrorFn = [&] { return r.emitError(); };
  function_ref<InFlightDiagnostic()> emitError = emitErrorFn;
  uint64_t code;
  if (failed(r.varint(code)))
    return {};
  if (code > kLastTypeCode) {
    r.emitError() << "unknown attribute code: " << code;
    return {};
  }
  TypedAttr a, b, c;
  switch (static_cast<TypeCode>(code)) {
  case tParam:
    if (failed(r.typedAttr(a)))
      return {};
    return ParamType::get(context, a);
  case tTypeValue:
    if (failed(r.typedAttr(a)))
      return {};
    return TypeValueType::getUniqued(context, a);
  case tNonStructType:
    return NonStructTypeType::get(context);
  case tType:
    return TypeType::get(context);
  case tDType:
    return DTypeType::get(context);
  case tString:
    return StringType::get(context);
  case tGenerator: {
    SmallVector<Type> inputs;
    Type result;
    PogListAttr pogList;
    if (failed(r.list(inputs, [&](Type &t) { return r.type(t); })) ||
        failed(r.type(result)) ||
        failed(r.optionalAttr(pogList, "V::ZADO::PogListAttr")))
      return {};
    return GeneratorType::get(context, inputs, result, pogList);
  }
  case tFunc: {
    FunctionType functionType;
    SmallVector<uint32_t> conventions;
    uint16_t flags;
    Attribute metadataAttr;
    PogListAttr pogList;
    if (failed(r.type(functionType, "mlir::FunctionType")) ||
        failed(r.list(conventions, [&](uint32_t &c) -> LogicalResult {
          if (failed(r.varint(c)))
            return failure();
          if (c > uint32_t(ArgConvention::byref_error))
            return r.emitError() << "invalid ArgConvention value: " << c;
          return success();
        })) ||
        failed(r.varint(flags)) ||
        failed(r.raw().readOptionalAttribute(metadataAttr)))
      return {};
    FnMetadataAttrInterface metadata;
    if (metadataAttr) {
      metadata = dyn_cast<FnMetadataAttrInterface>(metadataAttr);
      if (!metadata) {
        r.emitError() << "expected V::ZADO::FnMetadataAttrInterface, but got: "
                      << metadataAttr;
        return {};
      }
    }
    if (failed(r.attr(pogList, "V::ZADO::PogListAttr")))
      return {};
    return FuncType::getChecked(emitError, functionType, conventions, flags,
                                metadata, pogList);
  }
  case tFuncLiteral: {
    if (failed(r.typedAttr(a)))
      return {};
    TypedAttr stripped = a;
    while (auto sugar = dyn_cast<SugarAttr>(stripped))
      stripped = sugar.getExpanded();
    if (!isa<FuncSymbolAttr>(stripped)) {
      r.emitError() << "expected a FuncSymbolAttr attribute to construct a "
                       "FuncLiteralType";
      return {};
    }
    return FuncLiteralType::get(context, a);
  }
  case tPointer: {
    Type element;
    bool nonNull;
    if (failed(r.type(element)) || failed(r.typedAttr(a)) ||
        failed(r.raw().readBool(nonNull)))
      return {};
    return PointerType::getChecked(emitError, context, element, a, nonNull);
  }
  case tParamList: {
    Type element;
    if (failed(r.type(element)))
      return {};
    return ParamListType::get(context, element);
  }
  case tNone:
    return V::ZADO::NoneType::get(context);
  case tTarget:
    return TargetType::get(context);
  case tBuildInfo:
    return BuildInfoType::get(context);
  case tStruct: {
    bool isParamPack;
    if (failed(r.typedAttr(a)) || failed(r.typedAttr(b)) ||
        failed(r.typedAttr(c)) || failed(r.raw().readBool(isParamPack)))
      return {};
    return StructType::get(context, a, b, c, isParamPack);
  }
  case tStructInstance: {
    StringAttr name;
    SmallVector<StringAttr> names;
    SmallVector<TypedAttr> values;
    SmallVector<StructDefFieldAttr> fields;
    if (failed(r.attr(name, "mlir::StringAttr")) ||
        failed(r.attrList(names, "mlir::StringAttr")) ||
        failed(r.typedList(values)) ||
        failed(r.attrList(fields, "V::ZADO::StructDefFieldAttr")) ||
        failed(r.typedAttr(a)))
      return {};
    return StructInstanceType::getChecked(
        emitError, context, name, ArrayRef<StringAttr>(names),
        ArrayRef<TypedAttr>(values), ArrayRef<StructDefFieldAttr>(fields), a);
  }
  case tVariant:
    if (failed(r.typedAttr(a)))
      return {};
    return VariantType::get(context, a);
  case tClosure: {
    SymbolRefAttr parent;
    StringAttr name;
    uint32_t flags;
    if (failed(r.attr(parent, "mlir::SymbolRefAttr")) ||
        failed(r.attr(name, "mlir::StringAttr")) || failed(r.varint(flags)))
      return {};
    return ClosureType::getForParamClosure(context, parent, name, flags);
  }
  case tParamClosure: {
    SymbolRefAttr parent;
    StringAttr name;
    if (failed(r.attr(parent, "mlir::SymbolRefAttr")) ||
        failed(r.attr(name, "mlir::StringAttr")))
      return {};
    return ParamClosureType::get(context, parent, name);
  }
  case tDeferred:
    return DeferredType::get(context);
  case tMLIRDeferred: {
    Attribute attr;
    if (failed(r.anyAttr(attr)))
      return {};
    return MLIRDeferredType::get(context, attr);
  }
  case tNever:
    return NeverType::get(context);
  case tSIMD:
    if (failed(r.typedAttr(a)) || failed(r.typedAttr(b)))
      return {};
    return SIMDType::getChecked(emitError, context, a, b);
  }
  llvm_unreachable("every type code is handled");
}

Type ZADOBytecodeInterface::readType(DialectBytecodeReader &reader) const {
  V::BytecodeNestingGuard nesting(reader);
  if (!nesting)
    return {};
  Reader r(reader);
  return readTypeRecord(r);
}

void V::ZADO::registerZADOBytecodeInterface(ZADODialect *dialect) {
  dialect->addInterfaces<ZADOBytecodeInterface>();
}
