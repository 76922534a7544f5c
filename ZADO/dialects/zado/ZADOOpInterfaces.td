//===- ZADOOpInterfaces.td - Interfaces of zado operations -*- tablegen -*-===//
//
// The interfaces through which the elaborator, the zado passes, the
// interpreter and the parameter-scope verifier treat families of operations
// alike: declarations of parameters, functions, exportable symbols,
// generators and their instances, generator users, calls, parameter-domain
// operations and struct declarations. The function-like and compute
// interfaces, which other dialects share, live with the shared interfaces.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_OP_INTERFACES_TD
#define ZADO_OP_INTERFACES_TD

include "mlir/IR/OpBase.td"
include "mlir/IR/SymbolInterfaces.td"

def ZADO_DeclInterface : OpInterface<"DeclInterface"> {
  let cppNamespace = "::V::ZADO";
  let description = [{
    An operation that declares compile-time parameters for its regions, and
    may record that a region uses none from outside. Constants folded inside
    it stay in its regions.
  }];
  let methods = [
    InterfaceMethod<"Whether region `index` is marked isolated.",
      "bool", "isRegionIsolated", (ins "unsigned":$index), "",
      "return false;">,
    InterfaceMethod<[{
        Marks region `index` isolated and gives the unit attribute stored;
        null for an operation that keeps no such mark.
      }],
      "::mlir::UnitAttr", "setRegionIsolated", (ins "unsigned":$index), "",
      "return {};">,
    InterfaceMethod<"The parameters the operation declares, in position order.",
      "::llvm::ArrayRef<::V::ZADO::ParamDeclAttr>", "getParamDecls", (ins)>,
    InterfaceMethod<"The same declarations, copied.",
      "::llvm::SmallVector<::V::ZADO::ParamDeclAttr, 6>", "getParamDeclsVector",
      (ins), "",
      [{
        return ::llvm::SmallVector<::V::ZADO::ParamDeclAttr, 6>(
            ::llvm::cast<::V::ZADO::DeclInterface>($_op.getOperation())
                .getParamDecls());
      }]>,
  ];
}

def ZADO_FuncInterface : OpInterface<"FuncInterface"> {
  let cppNamespace = "::V::ZADO";
  let description = "A zado function declaration: its signature and directives.";
  let methods = [
    InterfaceMethod<[{
        The function-type generator: a generator over the function's input
        parameters producing its zado function type.
      }],
      "::V::ZADO::GeneratorType", "getFuncTypeGenerator", (ins)>,
    InterfaceMethod<"The builtin function type of the body.",
      "::mlir::FunctionType", "getFunctionType", (ins)>,
    InterfaceMethod<"Whether and how the function is to be inlined.",
      "::V::ZADO::InlineLevel", "getInlineLevel", (ins)>,
    InterfaceMethod<"The decorator invocations, in source order.",
      "::llvm::ArrayRef<::mlir::TypedAttr>", "getDecorators", (ins)>,
  ];
}

def ZADO_ExportInterface : OpInterface<"ExportInterface"> {
  let cppNamespace = "::V::ZADO";
  let description = [{
    A symbol with export semantics: its name, the name it links under and
    whether the module exports it.
  }];
  let methods = [
    InterfaceMethod<"The symbol's name.",
      "::mlir::StringAttr", "getSymNameAttr", (ins)>,
    InterfaceMethod<"The linkage-name attribute, or null.",
      "::mlir::TypedAttr", "getLinkageNameAttr", (ins)>,
    InterfaceMethod<[{
        The name to emit: a plain linkage name, else the symbol name when
        there is no linkage name; null while the linkage name is still a
        parameter expression.
      }],
      "::mlir::StringAttr", "getEffectiveLinkageName", (ins), "",
      [{
        auto self = ::llvm::cast<::V::ZADO::ExportInterface>($_op.getOperation());
        return ::V::ZADO::getEffectiveLinkageName(self.getLinkageNameAttr(),
                                                  self.getSymNameAttr());
      }]>,
    InterfaceMethod<"Whether the symbol is exported.",
      "::V::ZADO::ExportKind", "getExportKind", (ins)>,
    InterfaceMethod<"Sets whether the symbol is exported.",
      "void", "setExportKind", (ins "::V::ZADO::ExportKind":$kind)>,
  ];
}

def ZADO_GeneratorOpInterface
    : OpInterface<"GeneratorOpInterface", [ZADO_DeclInterface, Symbol]> {
  let cppNamespace = "::V::ZADO";
  let description = [{
    A generator definition: its parameters (through DeclInterface), its
    name (through the symbol interface) and its body, which the elaborator
    clones into each instance.
  }];
  let methods = [
    InterfaceMethod<"The generator body.",
      "::mlir::Region &", "getBodyRegion", (ins)>,
  ];
}

def ZADO_InstantiatedOpInterface
    : OpInterface<"InstantiatedOpInterface", [Symbol]> {
  let cppNamespace = "::V::ZADO";
  let description = "An instance of a generator, made by the elaborator.";
  let methods = [
    InterfaceMethod<"The body of the instance.",
      "::mlir::Region &", "getBodyRegion", (ins)>,
  ];
}

def ZADO_GeneratorUserOpInterface : OpInterface<"GeneratorUserOpInterface"> {
  let cppNamespace = "::V::ZADO";
  let description = [{
    An operation that refers to a generator or function value; the
    elaborator points it at the instance it makes.
  }];
  let methods = [
    InterfaceMethod<"The referenced generator or function value, or null.",
      "::mlir::TypedAttr", "getGenerator", (ins)>,
    InterfaceMethod<"Whether the operation may stay inside a concrete zado.func.",
      "bool", "isAllowedPostElaboration", (ins), "", "return true;">,
    InterfaceMethod<[{
        Makes the operation refer to `generator`; gives the operation that
        now carries it.
      }],
      "::mlir::Operation *", "replaceGenerator",
      (ins "::mlir::RewriterBase &":$rewriter,
           "::mlir::TypedAttr":$generator)>,
  ];
  let verify = [{ return ::V::ZADO::verifyGeneratorUse($_op); }];
}

def ZADO_ZADOCallOpInterface : OpInterface<"ZADOCallOpInterface"> {
  let cppNamespace = "::V::ZADO";
  let description = [{
    A call: its callee, its arguments, and the scope its callee's body is
    inlined into.
  }];
  let methods = [
    InterfaceMethod<"The callee.",
      "::mlir::TypedAttr", "getCallee", (ins)>,
    InterfaceMethod<"Replaces the callee.",
      "void", "setCallee", (ins "::mlir::TypedAttr":$callee)>,
    InterfaceMethod<"The call's argument operands.",
      "::mlir::OperandRange", "getArgOperands", (ins)>,
    InterfaceMethod<[{
        Creates, through `rewriter`, the operation that will receive the
        inlined body, with the action that rewrites each terminator of that
        body; empty when the call cannot be inlined.
      }],
      "::V::ZADO::InlinedScope", "createInlinedScope",
      (ins "::mlir::RewriterBase &":$rewriter)>,
  ];
}

def ZADO_ParamOpInterface : OpInterface<"ParamOpInterface"> {
  let cppNamespace = "::V::ZADO";
  let description = [{
    An operation of the parameter domain: what it declares, how each
    declaration is defined, and which types and attributes it uses, so that
    the parameter-scope verifier can check a scope without knowing its
    operations.
  }];
  let methods = [
    InterfaceMethod<"Calls `callback` with each parameter the operation declares.",
      "void", "walkParamDecls",
      (ins "::llvm::function_ref<void(::V::ZADO::ParamDeclAttr)>":$callback),
      "", "return;">,
    InterfaceMethod<"Calls `callback` with each declaration and its definition.",
      "void", "walkParamDefinitions",
      (ins "::llvm::function_ref<void(::V::ZADO::ParamDeclAttr, "
           "const ::V::ZADO::ParamDefinition &)>":$callback),
      "", "return;">,
    InterfaceMethod<[{
        Replaces the operation's declarations; one that declares a single
        parameter takes the first.
      }],
      "void", "setParamDecls",
      (ins "::llvm::ArrayRef<::V::ZADO::ParamDeclAttr>":$decls), "", "return;">,
    InterfaceMethod<"Whether the verifier must check the symbols the operation uses.",
      "bool", "referencesSymbols", (ins), "", "return false;">,
    InterfaceMethod<[{
        Walks the types and attributes the operation uses, when it is nested
        in the scope being checked.
      }],
      "::mlir::WalkResult", "walkParamUses",
      (ins "::V::ZADO::ParamAttrUseFn":$attrFn,
           "::V::ZADO::ParamTypeUseFn":$typeFn), "",
      "return ::V::ZADO::defaultWalkParamUses($_op, attrFn, typeFn);">,
    InterfaceMethod<[{
        The same walk, when the operation is the root of the scope being
        checked.
      }],
      "::mlir::WalkResult", "walkRootParamUses",
      (ins "::V::ZADO::ParamAttrUseFn":$attrFn,
           "::V::ZADO::ParamTypeUseFn":$typeFn), "",
      "return ::V::ZADO::defaultWalkParamUses($_op, attrFn, typeFn);">,
  ];
}

def ZADO_StructDeclInterface : OpInterface<"StructDeclInterface"> {
  let cppNamespace = "::V::ZADO";
  let description = [{
    A struct declaration that reflection asks about its fields: names,
    positions and type values, and the parameters of the declaration.
  }];
  let methods = [
    InterfaceMethod<"The position of the first field named `name`, if any.",
      "std::optional<unsigned>", "getFieldIndex",
      (ins "::llvm::StringRef":$name)>,
    InterfaceMethod<"The type value of the first field named `name`; null without one.",
      "::mlir::TypedAttr", "getFieldTypeValue",
      (ins "::llvm::StringRef":$name)>,
    InterfaceMethod<"Appends the field names in field order.",
      "void", "getFieldNames",
      (ins "::llvm::SmallVectorImpl<::mlir::StringAttr> &":$names)>,
    InterfaceMethod<[{
        Appends the fields' type values in field order; one whose type is not
        `type` is appended rebound to `type`.
      }],
      "void", "getFieldTypeValues",
      (ins "::llvm::SmallVectorImpl<::mlir::TypedAttr> &":$values,
           "::mlir::Type":$type)>,
    InterfaceMethod<"The struct generator's parameter declarations.",
      "::llvm::ArrayRef<::V::ZADO::ParamDeclAttr>", "getParamDecls", (ins)>,
  ];
}

#endif // ZADO_OP_INTERFACES_TD
