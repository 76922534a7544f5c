//===- ZADOBytecode.td - The zado section of MLIR bytecode ---*- tablegen -*-===//
//
// The attribute codes 0 to 74 and type codes 0 to 22 of the zado dialect,
// in record order. The codes and field orders are a stored format
// (precompiled packages and the compilation cache hold them): records are
// appended, never reordered. `IsRefinedTypeAttr` has no code and is stored
// as text.
//
// A record reads back through the builder the compiler uses for its class:
// the plain one, the verifying one where the class has a verifier, or the
// folding and simplifying builders, so that a record reads back in canonical
// form (possibly as a value of another class). The field readers of
// ZADOBytecode.cpp check what the file claims before anything is built.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_BYTECODE_TD
#define ZADO_DIALECTS_ZADO_BYTECODE_TD

include "ZADO/support/ir/DialectBytecode.td"

//===----------------------------------------------------------------------===//
// Field kinds
//===----------------------------------------------------------------------===//

def TypedList : ListOf<"TypedAttr">;
def StringAttribute : AttributeOf<"StringAttr">;
def SymbolRef : AttributeOf<"SymbolRefAttr">;
def UInt32 : FixedWidthVarInt<"uint32_t">;

// The builtin `index` type, read and checked, then left out of the build.
def IndexTypeMarker :
  WithParser <"succeeded($_reader.readType<IndexType>($_var))",
  WithBuilder<"$_args",
  WithPrinter<"$_writer.writeType(IndexType::get($_name.getContext()))",
  WithType   <"IndexType">>>>;

// The one-byte DType code, as an 8-bit integer.
def DTypeCode :
  WithParser <"succeeded(readDTypeCode($_reader, $_var))",
  WithBuilder<"$_args",
  WithPrinter<"$_writer.writeAPIntWithKnownWidth(llvm::APInt(8, $_getter.code))",
  WithType   <"DType">>>>;

// A POC opcode that names an operator.
def Opcode :
  WithParser <"succeeded(readOpcode($_reader, $_var))",
  WithBuilder<"$_args",
  WithPrinter<"$_writer.writeVarInt(static_cast<uint32_t>($_getter))",
  WithType   <"POC">>>>;

// A generator type whose result is a function type. The first message
// names what the field holds, a generator; the second what it must be.
def FuncTypeGenerator :
  WithParser <"succeeded(readFuncTypeGenerator($_reader, $_var))",
  WithBuilder<"$_args",
  WithPrinter<"$_writer.writeType($_getter)",
  WithType   <"FuncTypeGeneratorType">>>>;

// A SIMD constant's lanes: for each its kind (8 bits), its bit width (at
// most 65536) and its payload at that width.
def SIMDLanes :
  WithParser <"succeeded(readSIMDLanes($_reader, $_var))",
  WithBuilder<"$_args",
  WithPrinter<"writeSIMDLanes($_writer, $_getter)",
  WithType   <"SmallVector<SIMDElementValue>">>>>;

// A function type's argument conventions, each one of ArgConvention.
def ArgConventions :
  WithParser <"succeeded(readArgConventions($_reader, $_var))",
  WithBuilder<"$_args",
  WithPrinter<"$_writer.writeList($_getter, [&](uint32_t c) { $_writer.writeVarInt(c); })",
  WithType   <"SmallVector<uint32_t>">>>>;

// A function type's flag set, as its 16-bit integer.
def FuncTypeFlagsField :
  WithParser <"succeeded(readFuncTypeFlags($_reader, $_var))",
  WithBuilder<"$_args",
  WithPrinter<"$_writer.writeVarInt(static_cast<uint16_t>($_getter))",
  WithType   <"FuncTypeFlags">>>>;

// A value whose literal must be a function symbol, looked at through sugar.
def FuncLiteral :
  WithParser <"succeeded(readFuncLiteral($_reader, $_var))",
  WithBuilder<"$_args",
  WithPrinter<"$_writer.writeAttribute($_getter)",
  WithType   <"TypedAttr">>>>;

// Records build through the class's plain builder unless they say
// otherwise; records whose class has a verifier build through it, reporting
// through the reader.
class ZADOAttribute<dag d> : DialectAttribute<d> {
  let cBuilder = "::V::bytecode::build<$_resultType>(context, $_args)";
}
class ZADOType<dag d> : DialectType<d> {
  let cBuilder = "::V::bytecode::build<$_resultType>(context, $_args)";
}
class CheckedAttribute<dag d> : ZADOAttribute<d> {
  let cBuilder = "::V::bytecode::getChecked<$_resultType>(reader, context, $_args)";
}

//===----------------------------------------------------------------------===//
// Attributes
//===----------------------------------------------------------------------===//

def ConstraintAttr : CheckedAttribute<(attr
  TypedAttribute:$proposition, AttributeOf<"LocationAttr">:$loc)>;
def ParameterExprArrayAttr : ZADOAttribute<(attr TypedList:$value)>;
def ParamDeclAttr : ZADOAttribute<(attr StringAttribute:$name, AnyType:$type)>;
def ParamDeclArrayAttr : ZADOAttribute<(attr ListOf<"ParamDeclAttr">:$value)>;
def ParamListAttr : CheckedAttribute<(attr
  TypedList:$elements, TypeOf<"ParamListType">:$type)>;
def ParamListReduceAttr : CheckedAttribute<(attr
  AnyType:$type, TypedAttribute:$base, TypedAttribute:$paramList,
  TypedAttribute:$generator)>;
def ParamListTabulateAttr : ZADOAttribute<(attr
  TypeOf<"ParamListType">:$type, TypedAttribute:$count,
  TypedAttribute:$generator)> {
  let cBuilder = "buildFolded<ParamListTabulateAttr>(reader, $_args)";
}
def ParamListSizeAttr : ZADOAttribute<(attr
  IndexTypeMarker:$_index, TypedAttribute:$paramList)> {
  let cBuilder = "buildFolded<ParamListSizeAttr>(reader, $_args)";
}
def ParamListGetAttr : ZADOAttribute<(attr
  AnyType:$type, TypedAttribute:$paramList, TypedAttribute:$index)> {
  let cBuilder = "ParamListGetAttr::getFolded(paramList, index, type)";
}
def ParamListConcatAttr : ZADOAttribute<(attr
  TypeOf<"ParamListType">:$type, TypedAttribute:$paramLists)> {
  let cBuilder = "buildFolded<ParamListConcatAttr>(reader, $_args)";
}
def UnknownAttr : ZADOAttribute<(attr AnyType:$type)>;
def UnboundAttr : ZADOAttribute<(attr AnyType:$type)>;
def NoneAttr : ZADOAttribute<(attr)>;
def ParamDeclRefAttr : ZADOAttribute<(attr StringAttribute:$name, AnyType:$type)>;
def ParamIndexRefAttr : ZADOAttribute<(attr
  VarInt:$depth, VarInt:$index, AnyType:$type)>;
def TypeParamAttr : ZADOAttribute<(attr
  AnyType:$value, AnyType:$sugaredValue, AnyType:$type)>;
def BindParamsAttr : CheckedAttribute<(attr
  TypedAttribute:$generator, TypedList:$params,
  OptionalAttributeOf<"DenseBoolArrayAttr">:$dischargedMask)>;
def TypeGeneratorRefAttr : ZADOAttribute<(attr
  SymbolRef:$symbol, TypedList:$paramValues, AnyType:$type)>;
def TypeInstanceRefAttr : ZADOAttribute<(attr SymbolRef:$symbol, AnyType:$type)>;
def DTypeConstantAttr : ZADOAttribute<(attr DTypeCode:$dType)>;
def SymbolConstantAttr : ZADOAttribute<(attr
  SymbolRef:$symbol, TypedList:$paramValues, FuncTypeGenerator:$type)>;
def FuncSymbolAttr : ZADOAttribute<(attr
  SymbolRef:$symbol, TypedList:$paramValues, TypeOf<"FuncType">:$type)>;
def GeneratorAttr : ZADOAttribute<(attr
  ListOf<"Type">:$paramTypes, TypedAttribute:$body,
  OptionalAttributeOf<"PogListAttr">:$pogList)> {
  let cBuilder = "GeneratorAttr::get(context, body, ArrayRef<Type>(paramTypes), pogList)";
}
def TargetParamAttr : ZADOAttribute<(attr AttributeOf<"TargetInfoAttr">:$targetInfo)>;
def StructDefFieldAttr : ZADOAttribute<(attr
  StringAttribute:$name, TypedAttribute:$typeValue)>;
def StructAttr : CheckedAttribute<(attr TypedList:$elements, TypeOf<"StructType">:$type)>;
def StructExtractAttr : ZADOAttribute<(attr
  TypedAttribute:$structValue, TypedAttribute:$fieldNo, AnyType:$type)> {
  let cBuilder = "StructExtractAttr::getRaw($_args)";
}
def UpcastAttr : ZADOAttribute<(attr AnyType:$type, TypedAttribute:$inputTypeValue)> {
  let cBuilder = "buildFolded<UpcastAttr>(reader, $_args)";
}
def GetWitnessAttr : ZADOAttribute<(attr
  TypedAttribute:$typeValue, StringAttribute:$traitName,
  StringAttribute:$witnessName, AnyType:$type)> {
  let cBuilder = "GetWitnessAttr::getFolded($_args)";
}
def VariantAttr : CheckedAttribute<(attr
  TypedAttribute:$value, UInt32:$index, TypeOf<"VariantType">:$type)>;
def EnvAttr : CheckedAttribute<(attr AttributeOf<"DictionaryAttr">:$values)>;
def ParamOperatorAttr : ZADOAttribute<(attr
  Opcode:$opcode, TypedList:$operands, AnyType:$type)> {
  let cBuilder = "buildOperator(reader, context, $_args)";
}
def CmpPredicateAttr : ZADOAttribute<(attr
  EnumValue<"CmpPredicate", 5, "CmpPredicate">:$value)>;
def MLIROpAttr : CheckedAttribute<(attr
  StringAttribute:$name, AttributeOf<"DictionaryAttr">:$attrs,
  TypeOf<"FuncTypeGeneratorType">:$type)>;
def DecoratorsAttr : ZADOAttribute<(attr TypedList:$value)>;
def PreservedAttr : ZADOAttribute<(attr Attribute:$value)>;
def ExportKindAttr : ZADOAttribute<(attr
  EnumValue<"ExportKind", 1, "ExportKind">:$value)>;
def LinkDependencyArrayAttr : ZADOAttribute<(attr ListOf<"FlatSymbolRefAttr">:$value)>;
def TailKindAttr : ZADOAttribute<(attr EnumValue<"TailKind", 3, "TailKind">:$value)>;
def LLVMBitcodeLibAttr : CheckedAttribute<(attr
  AttributeOf<"BoolAttr">:$used, Attribute:$library)>;
def LLVMBitcodeLibArrayAttr : ZADOAttribute<(attr
  ListOf<"LLVMBitcodeLibAttr">:$value)>;
def SugarAttr : ZADOAttribute<(attr
  EnumValue<"SugarKind", 3, "SugarKind">:$kind,
  OptionalAttributeOf<"StringAttr">:$memberName, TypedAttribute:$sugared,
  TypedAttribute:$expanded)> {
  let cBuilder = "SugarAttr::get($_args)";
}
def ClosureSymbolAttr : ZADOAttribute<(attr
  SymbolRef:$parentSymbol, StringAttribute:$nestedFuncName,
  AttributeOf<"ClosureMethodAttr">:$method, TypedList:$paramValues,
  FuncTypeGenerator:$type)>;
def ClosureAttr : ZADOAttribute<(attr TypeOf<"ParamClosureType">:$type)>;
def ClosureMethodAttr : ZADOAttribute<(attr
  EnumValue<"ClosureMethod", 4, "ClosureMethod">:$value)>;
def MemSymbolTripleAttr : ZADOAttribute<(attr
  OptionalAttributeOf<"TypedAttr">:$first, OptionalAttributeOf<"TypedAttr">:$second,
  OptionalAttributeOf<"TypedAttr">:$third, OptionalAttributeOf<"UnitAttr">:$flag)>;
def LinkageNameAttr : ZADOAttribute<(attr
  TypedAttribute:$name, AttributeOf<"BoolAttr">:$mangle)>;
def TypeConformsToTraitAttr : ZADOAttribute<(attr
  TypedAttribute:$typeValue, ListOf<"SymbolRefAttr">:$traitSymbols)>;
def DowncastAttr : ZADOAttribute<(attr AnyType:$type, TypedAttribute:$inputTypeValue)> {
  let cBuilder = "buildFolded<DowncastAttr>(reader, $_args)";
}
def CompileOffloadClosureAttr : CheckedAttribute<(attr
  TypedAttribute:$target, TypedAttribute:$func, AnyType:$type)>;
def GetLinkageNameAttr : CheckedAttribute<(attr
  TypedAttribute:$target, TypedAttribute:$func, AnyType:$type)>;
def GetSourceNameAttr : ZADOAttribute<(attr TypedAttribute:$func, AnyType:$type)>;
def GetFunctionParameterCountAttr : ZADOAttribute<(attr
  TypedAttribute:$func, TypeOf<"IndexType">:$type)>;
def GetFunctionParameterNamesAttr : ZADOAttribute<(attr
  TypedAttribute:$func, TypeOf<"ParamListType">:$type)>;
def GetFunctionIsRaisingAttr : ZADOAttribute<(attr
  TypedAttribute:$func, TypeOf<"IntegerType">:$type)>;
def CompileAssemblyAttr : CheckedAttribute<(attr
  TypedAttribute:$target, TypedAttribute:$emissionKind,
  TypedAttribute:$emissionOptions, AttributeOf<"BoolAttr">:$propagateError,
  TypedAttribute:$func, AnyType:$type)>;
def GetTypeNameAttr : ZADOAttribute<(attr
  TypedAttribute:$typeValue, TypedAttribute:$qualifiedBuiltins, AnyType:$type)>;
def StructFieldTypesAttr : ZADOAttribute<(attr
  TypedAttribute:$typeValue, TypeOf<"ParamListType">:$type)>;
def StructFieldNamesAttr : ZADOAttribute<(attr
  TypedAttribute:$typeValue, TypeOf<"ParamListType">:$type)>;
def StructFieldIndexByNameAttr : ZADOAttribute<(attr
  TypedAttribute:$typeValue, TypedAttribute:$fieldName, TypeOf<"IndexType">:$type)>;
def StructFieldTypeByNameAttr : ZADOAttribute<(attr
  TypedAttribute:$typeValue, TypedAttribute:$fieldName, AnyType:$type)>;
def StructFieldOffsetByIndexAttr : CheckedAttribute<(attr
  TypedAttribute:$typeValue, TypedAttribute:$fieldIndex, TypedAttribute:$target)>;
def StructFieldOffsetByNameAttr : CheckedAttribute<(attr
  TypedAttribute:$typeValue, TypedAttribute:$fieldName, TypedAttribute:$target)>;
def IsStructTypeAttr : ZADOAttribute<(attr
  TypedAttribute:$typeValue, TypeOf<"IntegerType">:$type)>;
def FnTypeIsCABIAttr : ZADOAttribute<(attr
  TypedAttribute:$typeValue, TypeOf<"IntegerType">:$type)>;
def GetBaseTypeNameAttr : ZADOAttribute<(attr TypedAttribute:$typeValue)>;
def DeferredAttr : CheckedAttribute<(attr Attribute:$attr)>;
def AttrCtorDeferredAttr : CheckedAttribute<(attr TypedList:$strings)>;
def ToStringDeferredAttr : ZADOAttribute<(attr
  Attribute:$attr, OptionalAttributeOf<"UnitAttr">:$needElideType)>;
def CastFromBuiltinAttr : ZADOAttribute<(attr
  TypedAttribute:$arg, TypeOf<"SIMDType">:$type)>;
def CastToBuiltinAttr : CheckedAttribute<(attr TypedAttribute:$arg, AnyType:$type)>;
def SIMDAttr : CheckedAttribute<(attr SIMDLanes:$elements, TypeOf<"SIMDType">:$type)>;
def SIMDSplatAttr : ZADOAttribute<(attr TypedAttribute:$arg, TypeOf<"SIMDType">:$type)> {
  let cBuilder = "buildFolded<SIMDSplatAttr>(reader, $_args)";
}
def PogMetadataAttr : ZADOAttribute<(attr
  StringAttribute:$name, EnumValue<"PassingKind", 4, "PassingKind">:$passingKind,
  EnumValue<"VariadicKind", 3, "VariadicKind">:$variadic,
  OptionalAttributeOf<"TypedAttr">:$defaultValue,
  ListOf<"ConstraintAttr">:$constraints)>;
def PogListAttr : ZADOAttribute<(attr
  ListOf<"PogMetadataAttr">:$pogs, ListOf<"ConstraintAttr">:$bodyConstraints,
  EnumValue<"ArgConvention", 9, "ArgConvention">:$convention)> {
  let cBuilder = [{PogListAttr::get(context, ArrayRef<PogMetadataAttr>(pogs),
      ArrayRef<ConstraintAttr>(bodyConstraints), static_cast<uint32_t>(convention))}];
}

def ZADODialectAttributes : DialectAttributes<"ZADO"> {
  let elems = [
    ConstraintAttr, ParameterExprArrayAttr, ParamDeclAttr, ParamDeclArrayAttr,
    ParamListAttr, ParamListReduceAttr, ParamListTabulateAttr,
    ParamListSizeAttr, ParamListGetAttr, ParamListConcatAttr, // 0-9
    UnknownAttr, UnboundAttr, NoneAttr, ParamDeclRefAttr, ParamIndexRefAttr,
    TypeParamAttr, BindParamsAttr, TypeGeneratorRefAttr, TypeInstanceRefAttr,
    DTypeConstantAttr, // 10-19
    SymbolConstantAttr, FuncSymbolAttr, GeneratorAttr, TargetParamAttr,
    StructDefFieldAttr, StructAttr, StructExtractAttr, UpcastAttr,
    GetWitnessAttr, VariantAttr, // 20-29
    EnvAttr, ParamOperatorAttr, CmpPredicateAttr, MLIROpAttr, DecoratorsAttr,
    PreservedAttr, ExportKindAttr, LinkDependencyArrayAttr, TailKindAttr,
    LLVMBitcodeLibAttr, // 30-39
    LLVMBitcodeLibArrayAttr, SugarAttr, ClosureSymbolAttr, ClosureAttr,
    ClosureMethodAttr, MemSymbolTripleAttr, LinkageNameAttr,
    TypeConformsToTraitAttr, DowncastAttr, CompileOffloadClosureAttr, // 40-49
    GetLinkageNameAttr, GetSourceNameAttr, GetFunctionParameterCountAttr,
    GetFunctionParameterNamesAttr, GetFunctionIsRaisingAttr,
    CompileAssemblyAttr, GetTypeNameAttr, StructFieldTypesAttr,
    StructFieldNamesAttr, StructFieldIndexByNameAttr, // 50-59
    StructFieldTypeByNameAttr, StructFieldOffsetByIndexAttr,
    StructFieldOffsetByNameAttr, IsStructTypeAttr, FnTypeIsCABIAttr,
    GetBaseTypeNameAttr, DeferredAttr, AttrCtorDeferredAttr,
    ToStringDeferredAttr, CastFromBuiltinAttr, // 60-69
    CastToBuiltinAttr, SIMDAttr, SIMDSplatAttr, PogMetadataAttr,
    PogListAttr // 70-74
  ];
}

//===----------------------------------------------------------------------===//
// Types
//===----------------------------------------------------------------------===//

def ParamType : ZADOType<(type TypedAttribute:$param)>;
def TypeValueType : ZADOType<(type TypedAttribute:$typeValue)> {
  let cBuilder = "TypeValueType::getUniqued(context, $_args)";
}
def NonStructTypeType : ZADOType<(type)>;
def TypeType : ZADOType<(type)>;
def DTypeType : ZADOType<(type)>;
def StringType : ZADOType<(type)>;
def GeneratorType : ZADOType<(type
  ListOf<"Type">:$inputParams, AnyType:$resultType,
  OptionalAttributeOf<"PogListAttr">:$pogList)>;
def FuncType : ZADOType<(type
  TypeOf<"FunctionType">:$functionType, ArgConventions:$argConventions,
  FuncTypeFlagsField:$flags,
  OptionalAttributeOf<"FnMetadataAttrInterface">:$metadata,
  AttributeOf<"PogListAttr">:$pogList)> {
  let cBuilder = [{FuncType::getChecked([&] { return reader.emitError(); }, functionType,
      ArrayRef<uint32_t>(argConventions), flags, metadata, pogList)}];
}
def FuncLiteralType : ZADOType<(type FuncLiteral:$funcLiteral)>;
def PointerType : ZADOType<(type
  AnyType:$elementType, TypedAttribute:$addressSpace, Bool:$nonNull)> {
  let cBuilder = "::V::bytecode::getChecked<PointerType>(reader, context, $_args)";
}
def ParamListType : ZADOType<(type AnyType:$elementType)>;
def NoneType : ZADOType<(type)>;
def TargetType : ZADOType<(type)>;
def BuildInfoType : ZADOType<(type)>;
def StructType : ZADOType<(type
  TypedAttribute:$fields, TypedAttribute:$memoryOnly, TypedAttribute:$alignment,
  Bool:$isParamPack)>;
def StructInstanceType : ZADOType<(type
  StringAttribute:$name, ListOf<"StringAttr">:$paramNames,
  TypedList:$paramValues, ListOf<"StructDefFieldAttr">:$fields,
  TypedAttribute:$isMemoryOnly)> {
  let cBuilder = "::V::bytecode::getChecked<StructInstanceType>(reader, context, $_args)";
}
def VariantType : ZADOType<(type TypedAttribute:$variadic)>;
// The signature is not stored: it is the closure value of the parameter
// closure type named by its parent symbol and name.
def ClosureType : ZADOType<(type
  WithGetter<"getClosureSignature($_attrType).getParentSymbol()", SymbolRef>:$parentSymbol,
  WithGetter<"getClosureSignature($_attrType).getName()", StringAttribute>:$name,
  UInt32:$flags)> {
  let cBuilder = "ClosureType::getForParamClosure(context, $_args)";
}
def ParamClosureType : ZADOType<(type SymbolRef:$parentSymbol, StringAttribute:$name)>;
def DeferredType : ZADOType<(type)>;
def MLIRDeferredType : ZADOType<(type Attribute:$attr)>;
def NeverType : ZADOType<(type)>;
def SIMDType : ZADOType<(type TypedAttribute:$size, TypedAttribute:$dType)> {
  let cBuilder = "::V::bytecode::getChecked<SIMDType>(reader, context, $_args)";
}

def ZADODialectTypes : DialectTypes<"ZADO"> {
  let elems = [
    ParamType, TypeValueType, NonStructTypeType, TypeType, DTypeType,
    StringType, GeneratorType, FuncType, FuncLiteralType, PointerType, // 0-9
    ParamListType, NoneType, TargetType, BuildInfoType, StructType,
    StructInstanceType, VariantType, ClosureType, ParamClosureType,
    DeferredType, // 10-19
    MLIRDeferredType, NeverType, SIMDType // 20-22
  ];
}

#endif // ZADO_DIALECTS_ZADO_BYTECODE_TD
