//===- DebugInfoAttributes.td - Attributes of debuginfo ----*- tablegen -*-===//
//
// Scopes (files, compile units, subprograms, lexical blocks), source names,
// local variables, inlined call sites and conversion expressions.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_DEBUGINFO_ATTRIBUTES_TD
#define ZADO_DIALECTS_DEBUGINFO_ATTRIBUTES_TD

include "ZADO/dialects/debuginfo/DebugInfoDialect.td"
include "ZADO/dialects/debuginfo/DebugInfoEnums.td"
include "mlir/IR/AttrTypeBase.td"
include "mlir/IR/BuiltinAttributeInterfaces.td"
include "ZADO/dialects/debuginfo/DebugInfoInterfaces.td"

//===----------------------------------------------------------------------===//
// Parameters
//===----------------------------------------------------------------------===//

// A parameter whose textual form is the enumerator's name (a keyword, or a
// string for a flag set), with the messages of the dialect.
class DebugInfo_EnumParameter<string name, string default = "">
    : AttrParameter<name, "an enum of type " # name> {
  let defaultValue = default;
}

def DebugInfo_LanguageParameter : AttrParameter<"unsigned", "a DWARF language"> {
  let parser = "::V::DebugInfo::parseDwarfLanguageParam($_parser)";
  let printer = "::V::DebugInfo::printDwarfLanguageParam($_printer, $_self)";
}

//===----------------------------------------------------------------------===//
// Attribute definitions
//===----------------------------------------------------------------------===//

class DebugInfo_Attr<string name, string attrMnemonic, list<Trait> traits = []>
    : AttrDef<DebugInfo_Dialect, name, traits> {
  let mnemonic = attrMnemonic;
}

/// Source names inside a source name, written without their prefix.
def DebugInfo_SourceNameList : OptionalArrayRefParameter<"SourceNameAttr"> {
  let printer = [{
    ::llvm::interleaveComma($_self, $_printer, [&](SourceNameAttr name) {
      $_printer.printStrippedAttrOrType(name);
    })
  }];
}

def SourceNameAttr : DebugInfo_Attr<"SourceName", "source_name"> {
  let summary = "The name of a declaration as the programmer wrote it.";
  let parameters = (ins
    "StringAttr":$name,
    DebugInfo_SourceNameList:$paramTypes,
    DebugInfo_SourceNameList:$argTypes,
    OptionalArrayRefParameter<"StringAttr">:$paramValues,
    OptionalParameter<"SourceNameAttr">:$parent,
    DefaultValuedParameter<"SourceNameKind", "SourceNameKind::unknown">:$kind,
    DebugInfo_SourceNameList:$decorators
  );
  let assemblyFormat = [{
    `<` (`(` $kind^ `)`)? `` $name (`[` $paramTypes^ `]`)? (`(` $argTypes^ `)`)?
    (`<` $paramValues^ `>`)? (`decorators` `<` $decorators^ `>`)?
    (`from` $parent^)? `>`
  }];
  let skipDefaultBuilders = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins "StringAttr":$name,
        "::llvm::ArrayRef<SourceNameAttr>":$paramTypes,
        "::llvm::ArrayRef<SourceNameAttr>":$argTypes,
        "::llvm::ArrayRef<StringAttr>":$paramValues,
        "SourceNameAttr":$parent, "SourceNameKind":$kind,
        "::llvm::ArrayRef<SourceNameAttr>":$decorators), [{
      return $_get(name.getContext(), name, paramTypes, argTypes, paramValues,
                   parent, kind, decorators);
    }]>,
    AttrBuilder<(ins "StringAttr":$name,
        "::llvm::ArrayRef<SourceNameAttr>":$paramTypes,
        "::llvm::ArrayRef<SourceNameAttr>":$argTypes,
        "::llvm::ArrayRef<StringAttr>":$paramValues,
        "SourceNameAttr":$parent, "SourceNameKind":$kind,
        "::llvm::ArrayRef<SourceNameAttr>":$decorators), [{
      return $_get($_ctxt, name, paramTypes, argTypes, paramValues, parent,
                   kind, decorators);
    }]>
  ];
  let extraClassDeclaration = [{
    static SourceNameAttr getWithoutLists(StringAttr name, SourceNameKind kind,
                                          SourceNameAttr parent);
    static SourceNameAttr getNested(::llvm::StringRef name,
                                    SourceNameAttr parent);
    void printQualifiedName(::llvm::raw_ostream &os) const;
    StringAttr getQualifiedName() const;
  }];
}

def DebugInfo_DIFileAttr : DebugInfo_Attr<"DIFile", "file"> {
  let summary = "A source file.";
  let parameters = (ins "StringAttr":$name, "StringAttr":$directory);
  let assemblyFormat = "`<` $name `in` $directory `>`";
  let extraClassDeclaration = [{
    static DIFileAttr getFromStrings(::mlir::MLIRContext *context,
                                     ::llvm::StringRef name,
                                     ::llvm::StringRef directory);
  }];
}

def DebugInfo_DICompileUnitAttr : DebugInfo_Attr<"DICompileUnit", "compile_unit"> {
  let summary = "A compile unit.";
  let parameters = (ins
    DebugInfo_LanguageParameter:$sourceLanguage,
    "DIFileAttr":$file,
    "StringAttr":$producer,
    "bool":$isOptimized,
    DebugInfo_EnumParameter<"EmissionKind">:$emissionKind,
    DebugInfo_EnumParameter<"NameTableKind", "NameTableKind::Default">:$nameTableKind
  );
  let assemblyFormat = "`<` struct(params) `>`";
  let builders = [
    AttrBuilderWithInferredContext<(ins "unsigned":$sourceLanguage,
        "DIFileAttr":$file, "::llvm::StringRef":$producer, "bool":$isOptimized,
        "EmissionKind":$emissionKind, "NameTableKind":$nameTableKind), [{
      return $_get(file.getContext(), sourceLanguage, file,
                   StringAttr::get(file.getContext(), producer), isOptimized,
                   emissionKind, nameTableKind);
    }]>
  ];
}

def DebugInfo_DILexicalBlockAttr : DebugInfo_Attr<"DILexicalBlock", "lexical_block"> {
  let summary = "A lexical block inside a function.";
  let parameters = (ins
    "DILocalScopeAttr":$scope,
    "DIFileAttr":$file,
    "unsigned":$line,
    "unsigned":$column
  );
  let assemblyFormat = "`<` struct(params) `>`";
  let builders = [
    AttrBuilderWithInferredContext<(ins "DILocalScopeAttr":$scope,
        "DIFileAttr":$file, "unsigned":$line, "unsigned":$column), [{
      return $_get(file.getContext(), scope, file, line, column);
    }]>
  ];
}

def DebugInfo_DILocalVariableAttr : DebugInfo_Attr<"DILocalVariable",
    "local_variable", [TypedAttrInterface]> {
  let summary = "A variable or subprogram argument description.";
  let parameters = (ins
    "DILocalScopeAttr":$scope,
    "StringAttr":$name,
    OptionalParameter<"DIFileAttr">:$file,
    OptionalParameter<"unsigned">:$line,
    OptionalParameter<"unsigned">:$arg,
    OptionalParameter<"unsigned">:$alignInBits,
    AttributeSelfTypeParameter<"", "DIType">:$type,
    OptionalParameter<"DIFlags">:$flags
  );
  let hasCustomAssemblyFormat = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins "DILocalScopeAttr":$scope,
        "StringAttr":$name, "DIFileAttr":$file, "unsigned":$line,
        "unsigned":$arg, "unsigned":$alignInBits, "DIType":$type,
        "DIFlags":$flags), [{
      return $_get(type.getContext(), scope, name, file, line, arg,
                   alignInBits, type, flags);
    }]>,
    AttrBuilderWithInferredContext<(ins "DILocalScopeAttr":$scope,
        "::llvm::StringRef":$name, "DIFileAttr":$file, "unsigned":$line,
        "unsigned":$arg, "unsigned":$alignInBits, "DIType":$type,
        "DIFlags":$flags), [{
      return $_get(type.getContext(), scope,
                   StringAttr::get(type.getContext(), name), file, line, arg,
                   alignInBits, type, flags);
    }]>
  ];
}

def DebugInfo_DICallLocAttr : DebugInfo_Attr<"DICallLoc", "call_loc"> {
  let summary = "Marks a location as the body of a call inlined at callLoc.";
  let parameters = (ins "LocationAttr":$callLoc);
  let assemblyFormat = "`<` $callLoc `>`";
}

def DebugInfo_DISubprogramAttr : DebugInfo_Attr<"DISubprogram", "subprogram",
    [TypedAttrInterface]> {
  let summary = "A function.";
  let parameters = (ins
    OptionalParameter<"DICompileUnitAttr">:$compileUnit,
    OptionalParameter<"DIScopeAttr">:$scope,
    "SourceNameAttr":$sourceName,
    OptionalParameter<"StringAttr">:$linkageName,
    OptionalParameter<"DIFileAttr">:$file,
    OptionalParameter<"unsigned">:$line,
    OptionalParameter<"unsigned">:$scopeLine,
    OptionalParameter<"SubprogramFlags">:$subprogramFlags,
    AttributeSelfTypeParameter<"", "DISubroutineType">:$type
  );
  let hasCustomAssemblyFormat = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins "DICompileUnitAttr":$compileUnit,
        "DIScopeAttr":$scope, "SourceNameAttr":$sourceName,
        "StringAttr":$linkageName, "DIFileAttr":$file, "unsigned":$line,
        "unsigned":$scopeLine, "SubprogramFlags":$subprogramFlags,
        "DISubroutineType":$type), [{
      return $_get(type.getContext(), compileUnit, scope, sourceName,
                   linkageName, file, line, scopeLine, subprogramFlags, type);
    }]>
  ];
  let extraClassDeclaration = [{
    /// This subprogram with another source name, linkage name and, when
    /// given, subroutine type.
    static DISubprogramAttr getWithNames(DISubprogramAttr subprogram,
                                         SourceNameAttr sourceName,
                                         StringAttr linkageName,
                                         DISubroutineType type = {});
  }];
}

//===----------------------------------------------------------------------===//
// Conversion expressions
//===----------------------------------------------------------------------===//

class DebugInfo_ExprAttr<string name, string attrMnemonic>
    : DebugInfo_Attr<name, attrMnemonic,
                     [TypedAttrInterface, DeclareAttrInterfaceMethods<DebugInfo_DIExprAttr>]> {
  let hasCustomAssemblyFormat = 1;
}

def DebugInfo_DIAggregatesIntoExprAttr
    : DebugInfo_ExprAttr<"DIAggregatesIntoExpr", "expr.agg"> {
  let summary = "An aggregate of which one member is the operand's value.";
  let parameters = (ins "DIExprAttr":$fieldExpr, "unsigned":$fieldIndex,
                        AttributeSelfTypeParameter<"">:$type);
  let builders = [
    AttrBuilderWithInferredContext<(ins "DIExprAttr":$fieldExpr,
        "unsigned":$fieldIndex, "Type":$type), [{
      return $_get(type.getContext(), fieldExpr, fieldIndex, type);
    }]>
  ];
  let extraClassDeclaration = [{
    static ::llvm::LogicalResult
    verify(::llvm::function_ref<::mlir::InFlightDiagnostic()> emitError,
           DIExprAttr fieldExpr, unsigned fieldIndex, Type type);
  }];
}

def DebugInfo_DIDerefExprAttr : DebugInfo_ExprAttr<"DIDerefExpr", "expr.deref"> {
  let summary = "The value stored at the address its operand denotes.";
  let parameters = (ins "DIExprAttr":$ptrExpr, AttributeSelfTypeParameter<"">:$type);
  let extraClassDeclaration = [{
    /// Folding builder: the dereference of a reference is the referenced
    /// expression.
    static DIExprAttr get(DIExprAttr ptrExpr, Type type);
    ::mlir::Attribute
    replaceImmediateSubElements(::llvm::ArrayRef<::mlir::Attribute> replAttrs,
                                ::llvm::ArrayRef<::mlir::Type> replTypes) const;
    /// Sub-element replacement goes through the method above rather than
    /// the plain builder.
    static auto getReplaceImmediateSubElementsFn() {
      return [](auto instance, ::llvm::ArrayRef<::mlir::Attribute> replAttrs,
                ::llvm::ArrayRef<::mlir::Type> replTypes) {
        return ::llvm::cast<DIDerefExprAttr>(instance).replaceImmediateSubElements(
            replAttrs, replTypes);
      };
    }
    static ::llvm::LogicalResult
    verify(::llvm::function_ref<::mlir::InFlightDiagnostic()> emitError,
           DIExprAttr ptrExpr, Type type);
  }];
}

def DebugInfo_DIIRValueExprAttr : DebugInfo_ExprAttr<"DIIRValueExpr", "expr.irvalue"> {
  let summary = "The IR value bound by debuginfo.value.";
  let parameters = (ins AttributeSelfTypeParameter<"">:$type);
  let builders = [
    AttrBuilderWithInferredContext<(ins "Type":$type), [{
      return $_get(type.getContext(), type);
    }]>
  ];
}

def DebugInfo_DIRefOfExprAttr : DebugInfo_ExprAttr<"DIRefOfExpr", "expr.refof"> {
  let summary = "An address at which the operand's value is held.";
  let parameters = (ins "DIExprAttr":$valueExpr, AttributeSelfTypeParameter<"">:$type);
  let extraClassDeclaration = [{
    /// Folding builder: a reference to a dereference is the address.
    static DIExprAttr get(DIExprAttr valueExpr, Type type);
    ::mlir::Attribute
    replaceImmediateSubElements(::llvm::ArrayRef<::mlir::Attribute> replAttrs,
                                ::llvm::ArrayRef<::mlir::Type> replTypes) const;
    /// Sub-element replacement goes through the method above rather than
    /// the plain builder.
    static auto getReplaceImmediateSubElementsFn() {
      return [](auto instance, ::llvm::ArrayRef<::mlir::Attribute> replAttrs,
                ::llvm::ArrayRef<::mlir::Type> replTypes) {
        return ::llvm::cast<DIRefOfExprAttr>(instance).replaceImmediateSubElements(
            replAttrs, replTypes);
      };
    }
  }];
}

#endif
