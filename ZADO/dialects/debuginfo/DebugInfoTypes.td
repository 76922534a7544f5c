//===- DebugInfoTypes.td - Types of debuginfo --------------*- tablegen -*-===//
//
// The source-level types of variables, fields and functions, as a debugger
// shows them.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_DEBUGINFO_TYPES_TD
#define ZADO_DIALECTS_DEBUGINFO_TYPES_TD

include "ZADO/dialects/debuginfo/DebugInfoDialect.td"
include "mlir/IR/AttrTypeBase.td"

// A type position inside a debug-info type: any MLIR type is accepted, and a
// type of another dialect is stored wrapped in `unresolved` (and printed
// without the wrapper).
def DebugInfo_DITypeParameter : TypeParameter<"DIType", "a debug-info type"> {
  let parser = "::V::DebugInfo::parseDITypeParam($_parser)";
  let printer = "::V::DebugInfo::printDITypeParam($_printer, $_self)";
}

def DebugInfo_DITypeListParameter : ArrayRefParameter<"DIType", "debug-info types"> {
  let parser = "::V::DebugInfo::parseDITypeListParam($_parser)";
  let printer = "::V::DebugInfo::printDITypeListParam($_printer, $_self)";
}

def DebugInfo_MemberListParameter : ArrayRefParameter<"DIMemberType", "members"> {
  let parser = "::V::DebugInfo::parseMemberListParam($_parser)";
  let printer = "::V::DebugInfo::printMemberListParam($_printer, $_self)";
}

def DebugInfo_MemberParameter : OptionalParameter<"DIMemberType", "a member"> {
  let parser = "::V::DebugInfo::parseMemberParam($_parser)";
  let printer = "::V::DebugInfo::printMemberParam($_printer, $_self)";
}

// A name that is a bare identifier when it can be, else a quoted string.
def DebugInfo_NameParameter : AttrParameter<"StringAttr", "a name"> {
  let parser = "::V::DebugInfo::parseKeywordOrStringAttr($_parser)";
  let printer = "::V::DebugInfo::printKeywordOrStringAttr($_printer, $_self)";
}

class DebugInfo_DwarfParameter<string summary, string fn>
    : AttrParameter<"unsigned", "debug info " # summary> {
  let parser = [{ [&]() -> ::mlir::FailureOr<unsigned> {
    ::llvm::SMLoc tagLoc = $_parser.getCurrentLocation();
    ::llvm::StringRef name;
    if ($_parser.parseKeyword(&name))
      return ::mlir::failure();
    unsigned tag = ::llvm::dwarf::get}] # fn # [{(name);
    if (tag == 0)
      return $_parser.emitError(tagLoc)
        << "invalid debug info }] # summary # [{ name: " << name;
    return tag;
  }() }];
}

def DebugInfo_EncodingParameter
    : DebugInfo_DwarfParameter<"encoding", "AttributeEncoding"> {
  let printer = "$_printer << ::llvm::dwarf::AttributeEncodingString($_self)";
}

def DebugInfo_CallingConventionParameter
    : DebugInfo_DwarfParameter<"calling convention", "CallingConvention"> {
  let printer = "$_printer << ::llvm::dwarf::ConventionString($_self)";
}

class DebugInfo_Type<string name, string typeMnemonic>
    : TypeDef<DebugInfo_Dialect, name, [], "::V::DebugInfo::DIType"> {
  let mnemonic = typeMnemonic;
}

def DebugInfo_DIArrayType : DebugInfo_Type<"DIArray", "array"> {
  let parameters = (ins DebugInfo_DITypeParameter:$elementType,
                        "uint64_t":$elementCount);
  let assemblyFormat = "`<` $elementCount `x` $elementType `>`";
  let builders = [
    TypeBuilderWithInferredContext<(ins "DIType":$elementType,
        "uint64_t":$elementCount), [{
      return $_get(elementType.getContext(), elementType, elementCount);
    }]>
  ];
}

def DebugInfo_DIBasicType : DebugInfo_Type<"DIBasic", "basic"> {
  let parameters = (ins DebugInfo_NameParameter:$name, "uint64_t":$sizeInBits,
                        "uint32_t":$alignInBits,
                        DebugInfo_EncodingParameter:$encoding);
  let assemblyFormat =
    "`<` $name ` ` `{` struct($sizeInBits, $alignInBits, $encoding) `}` `>`";
  let extraClassDeclaration = [{
    static DIBasicType getBool(::mlir::MLIRContext *context,
                               ::llvm::StringRef name, uint64_t sizeInBits,
                               uint32_t alignInBits);
    static DIBasicType getUnsigned(::mlir::MLIRContext *context,
                                   ::llvm::StringRef name, uint64_t sizeInBits,
                                   uint32_t alignInBits);
    static DIBasicType getSigned(::mlir::MLIRContext *context,
                                 ::llvm::StringRef name, uint64_t sizeInBits,
                                 uint32_t alignInBits);
    static DIBasicType getFloat(::mlir::MLIRContext *context,
                                ::llvm::StringRef name, uint64_t sizeInBits,
                                uint32_t alignInBits);
  }];
}

def DebugInfo_DIMemberType : DebugInfo_Type<"DIMember", "member"> {
  let parameters = (ins DebugInfo_NameParameter:$name,
                        DebugInfo_DITypeParameter:$type);
  let assemblyFormat = "`<` $name `` `:` $type `>`";
  let builders = [
    TypeBuilderWithInferredContext<(ins "StringAttr":$name, "DIType":$type), [{
      return $_get(name.getContext(), name, type);
    }]>,
    TypeBuilderWithInferredContext<(ins "::llvm::StringRef":$name, "DIType":$type), [{
      return $_get(type.getContext(), StringAttr::get(type.getContext(), name), type);
    }]>
  ];
}

def DebugInfo_PointerType : DebugInfo_Type<"DIPointer", "ptr"> {
  let parameters = (ins DebugInfo_DITypeParameter:$elementType,
                        "unsigned":$sizeInBits, "unsigned":$alignInBits,
                        OptionalParameter<"std::optional<unsigned>">:$addressSpace);
  let assemblyFormat = [{
    `<` $elementType ` ` `{` `sizeInBits` `=` $sizeInBits `,` `alignInBits` `=`
    $alignInBits (`,` `addressSpace` `=` $addressSpace^)? `}` `>`
  }];
  let builders = [
    TypeBuilderWithInferredContext<(ins "DIType":$elementType,
        "unsigned":$sizeInBits, "unsigned":$alignInBits,
        "std::optional<unsigned>":$addressSpace), [{
      return $_get(elementType.getContext(), elementType, sizeInBits,
                   alignInBits, addressSpace);
    }]>
  ];
}

def DebugInfo_DIStructType : DebugInfo_Type<"DIStruct", "struct"> {
  let parameters = (ins DebugInfo_NameParameter:$name,
                        DebugInfo_MemberListParameter:$members);
  let assemblyFormat = "`<` $name `` $members `>`";
  let builders = [
    TypeBuilderWithInferredContext<(ins "StringAttr":$name,
        "::llvm::ArrayRef<DIMemberType>":$members), [{
      return $_get(name.getContext(), name, members);
    }]>
  ];
}

def DebugInfo_DISubroutineType : DebugInfo_Type<"DISubroutine", "subroutine"> {
  let parameters = (ins DebugInfo_CallingConventionParameter:$callingConvention,
                        DebugInfo_DITypeListParameter:$argumentTypes,
                        DebugInfo_DITypeListParameter:$resultTypes);
  let assemblyFormat =
    "`<` $argumentTypes `->` $resultTypes `` `:` $callingConvention `>`";
  let builders = [
    TypeBuilder<(ins "::llvm::ArrayRef<DIType>":$argumentTypes,
                     "::llvm::ArrayRef<DIType>":$resultTypes), [{
      return $_get($_ctxt, ::llvm::dwarf::DW_CC_normal, argumentTypes,
                   resultTypes);
    }]>
  ];
}

def DebugInfo_DITargetIndependentPointerType
    : DebugInfo_Type<"DITargetIndependentPointer", "ti.ptr"> {
  let parameters = (ins DebugInfo_DITypeParameter:$elementType);
  let assemblyFormat = "`<` $elementType `>`";
  let builders = [
    TypeBuilderWithInferredContext<(ins "DIType":$elementType), [{
      return $_get(elementType.getContext(), elementType);
    }]>
  ];
}

def DebugInfo_DIUnresolvedMLIRType : DebugInfo_Type<"DIUnresolvedMLIR", "unresolved"> {
  let parameters = (ins "Type":$type);
  let hasCustomAssemblyFormat = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    TypeBuilderWithInferredContext<(ins "Type":$type), [{
      return $_get(type.getContext(), type);
    }]>
  ];
  let extraClassDeclaration = [{
    static ::llvm::LogicalResult
    verify(::llvm::function_ref<::mlir::InFlightDiagnostic()> emitError,
           Type type);
    /// As wrapInUnresolvedType; a new wrapper is verified first.
    static DIUnresolvedMLIRType
    getChecked(::llvm::function_ref<::mlir::InFlightDiagnostic()> emitError,
               Type type);
    /// Rebuilds through wrapInUnresolvedType, so no wrapper nests.
    ::mlir::Type
    replaceImmediateSubElements(::llvm::ArrayRef<::mlir::Attribute> replAttrs,
                                ::llvm::ArrayRef<::mlir::Type> replTypes) const;
    /// Sub-element replacement goes through the method above rather than
    /// the plain builder.
    static auto getReplaceImmediateSubElementsFn() {
      return [](auto instance, ::llvm::ArrayRef<::mlir::Attribute> replAttrs,
                ::llvm::ArrayRef<::mlir::Type> replTypes) {
        return ::llvm::cast<DIUnresolvedMLIRType>(instance).replaceImmediateSubElements(
            replAttrs, replTypes);
      };
    }
  }];
}

def DebugInfo_DIUnspecifiedType : DebugInfo_Type<"DIUnspecified", "unspecified"> {
  let parameters = (ins "StringAttr":$name);
  let assemblyFormat = "`<` $name `>`";
  let builders = [
    TypeBuilderWithInferredContext<(ins "StringAttr":$name), [{
      return $_get(name.getContext(), name);
    }]>,
    TypeBuilder<(ins "::llvm::StringRef":$name), [{
      return $_get($_ctxt, StringAttr::get($_ctxt, name));
    }]>
  ];
}

def DebugInfo_DIVariantType : DebugInfo_Type<"DIVariant", "variant"> {
  let parameters = (ins DebugInfo_NameParameter:$name, "uint64_t":$sizeInBits,
                        "uint32_t":$alignInBits,
                        DebugInfo_MemberListParameter:$variants,
                        DebugInfo_MemberParameter:$discriminatorRef);
  let assemblyFormat = [{
    `<` $name `` $variants (`,` $discriminatorRef^)? ` ` `{`
    struct($sizeInBits, $alignInBits) `}` `>`
  }];
  let builders = [
    TypeBuilderWithInferredContext<(ins "StringAttr":$name,
        "uint64_t":$sizeInBits, "uint32_t":$alignInBits,
        "::llvm::ArrayRef<DIMemberType>":$variants,
        "DIMemberType":$discriminatorRef), [{
      return $_get(name.getContext(), name, sizeInBits, alignInBits, variants,
                   discriminatorRef);
    }]>
  ];
}

def DebugInfo_DIVectorType : DebugInfo_Type<"DIVector", "vector"> {
  let parameters = (ins DebugInfo_DITypeParameter:$elementType,
                        "uint64_t":$elementCount,
                        OptionalParameter<"StringAttr">:$name);
  let hasCustomAssemblyFormat = 1;
  let builders = [
    TypeBuilderWithInferredContext<(ins "DIType":$elementType,
        "uint64_t":$elementCount, "StringAttr":$name), [{
      return $_get(elementType.getContext(), elementType, elementCount, name);
    }]>
  ];
}

#endif
