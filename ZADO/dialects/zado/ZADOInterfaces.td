//===- ZADOInterfaces.td - Interfaces of zado values and types -*- tablegen -*-===//
//
// The interfaces through which the compiler asks compile-time values and
// types about themselves without knowing their classes.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_INTERFACES_TD
#define ZADO_INTERFACES_TD

include "mlir/IR/OpBase.td"

// The zado kinds list these interfaces among their ODS traits, so that their
// trait query answers for them; the default implementations reach the
// behaviour of each kind, which lives in ZADOAttrModels.cpp.

def ZADO_ParameterAttr : AttrInterface<"ParameterAttr"> {
  let cppNamespace = "::V::ZADO";
  let description = "A compile-time parameter value.";
  let methods = [
    InterfaceMethod<"Whether the value no longer depends on unresolved parameters.",
      "bool", "isConcrete", (ins), "",
      "return ::V::ZADO::detail::isConcreteOf($_attr);">,
    InterfaceMethod<"A strict order among values of the same kind.",
      "bool", "isLessThan", (ins "::mlir::Attribute":$other), "",
      "return ::V::ZADO::detail::lessThanOf($_attr, other);">,
    InterfaceMethod<[{
        Success when the value has nothing to report; otherwise why
        evaluation stopped at it.
      }],
      "::V::ErrorOrSuccess", "diagnoseNonConcrete", (ins), "",
      "return ::V::ZADO::detail::diagnoseOf($_attr);">,
  ];
}

def ZADO_ContextuallyEvaluatedAttrInterface
    : AttrInterface<"ContextuallyEvaluatedAttrInterface"> {
  let cppNamespace = "::V::ZADO";
  let description = "A value that an evaluation context may compute.";
  let methods = [
    InterfaceMethod<"Evaluates the value against the context.",
      "std::optional<::mlir::TypedAttr>", "evaluate",
      (ins "::V::ZADO::ParamEvalContext &":$context), "",
      "return std::nullopt;">,
  ];
}

// The interface with `evaluate` declared on the class, for values that an
// evaluation context computes; the others keep the default (no answer).
def ZADO_EvaluatedInContext
    : DeclareAttrInterfaceMethods<ZADO_ContextuallyEvaluatedAttrInterface,
                                  ["evaluate"]>;

def ZADO_DeclRefAttrInterface : AttrInterface<"DeclRefAttrInterface"> {
  let cppNamespace = "::V::ZADO";
  let description = "A value that refers to a declaration by symbol.";
  let methods = [
    InterfaceMethod<[{
        Checks the symbol the value names, looked up in `lookup`; errors are
        reported on `user`, the operation that holds the value.
      }],
      "::llvm::LogicalResult", "verifySymbolUse",
      (ins "const ::V::ZADO::SymbolLookupContext &":$lookup,
           "::mlir::Operation *":$user), "",
      "return ::V::ZADO::detail::verifySymbolUseOf($_attr, lookup, user);">,
  ];
}

def ZADO_IndexRefAttrInterface : AttrInterface<"IndexRefAttrInterface"> {
  let cppNamespace = "::V::ZADO";
  let description = [{
    A positional reference to a parameter of an enclosing scope, by scope
    depth and position. Walks that move values between scopes renumber its
    depth through this interface.
  }];
  let methods = [
    InterfaceMethod<"The number of scopes between the reference and its owner.",
      "uint64_t", "getDepth", (ins)>,
    InterfaceMethod<"The position of the parameter in its scope.",
      "uint64_t", "getIndex", (ins)>,
    InterfaceMethod<[{
        The same reference at `depth` and `index`, its immediate
        sub-elements replaced by `attrs` and `types` (in walk order); null
        when it cannot be built.
      }],
      "::mlir::Attribute", "rebuild",
      (ins "uint64_t":$depth, "uint64_t":$index,
           "::llvm::ArrayRef<::mlir::Attribute>":$attrs,
           "::llvm::ArrayRef<::mlir::Type>":$types)>,
  ];
}

def ZADO_ParameterScopeAttrInterface
    : AttrInterface<"ParameterScopeAttrInterface"> {
  let cppNamespace = "::V::ZADO";
  let description = [{
    A value that opens a scope of parameter indices: walkers push its
    parameters as a new scope before they visit its sub-elements.
  }];
  let methods = [
    InterfaceMethod<"The types of the parameters the value declares, in order.",
      "::llvm::ArrayRef<::mlir::Type>", "getScopeParamTypes", (ins), "",
      "return $_attr.getParamTypes();">,
  ];
}

def ZADO_FnMetadataAttrInterface : AttrInterface<"FnMetadataAttrInterface"> {
  let cppNamespace = "::V::ZADO";
  let description = [{
    Metadata that a front end attaches to a function type. A function type
    with metadata is checked by the metadata alone, and a use of a callee
    agrees with it when the metadata say they are compatible.
  }];
  let methods = [
    InterfaceMethod<"Checks a function type that carries this metadata.",
      "::llvm::LogicalResult", "verifyFuncType",
      (ins "::llvm::function_ref<::mlir::InFlightDiagnostic()>":$emitError,
           "::mlir::FunctionType":$functionType,
           "::llvm::ArrayRef<uint32_t>":$argConventions,
           "::V::ZADO::FuncTypeFlags":$flags),
      "", "return ::mlir::success();">,
    InterfaceMethod<[{
        Writes the signature of `funcType`, the zado function type carrying
        this metadata, in the metadata's own syntax; the default writes the
        zado signature.
      }],
      "void", "printSignature",
      (ins "::mlir::AsmPrinter &":$printer, "::mlir::Type":$funcType), "",
      "::V::ZADO::printZADOType(printer, funcType);">,
    InterfaceMethod<[{
        Writes the whole function type `funcType`, which carries this
        metadata, in the metadata's own type syntax; the default writes the
        zado signature.
      }],
      "void", "printFunctionType",
      (ins "::mlir::AsmPrinter &":$printer, "::mlir::Type":$funcType), "",
      "::V::ZADO::printFuncTypeSignatureOnly(printer, funcType);">,
    InterfaceMethod<[{
        Whether a use whose function type carries this metadata agrees with
        a callee whose function type carries `other`.
      }],
      "bool", "isCompatibleWith",
      (ins "::V::ZADO::FnMetadataAttrInterface":$other), "",
      "return false;">,
  ];
}

def ZADO_ParameterTypeInterface : TypeInterface<"ParameterTypeInterface"> {
  let cppNamespace = "::V::ZADO";
  let description = "A type whose values have their own parameter syntax.";
  let methods = [
    InterfaceMethod<"Writes a value of this type; false when it does not.",
      "bool", "printParamValue",
      (ins "::mlir::AsmPrinter &":$printer, "::mlir::TypedAttr":$value), "",
      "return false;">,
    InterfaceMethod<"Reads a value of this type; nothing when none stands there.",
      "::mlir::OptionalParseResult", "parseParamValue",
      (ins "::mlir::AsmParser &":$parser, "::mlir::TypedAttr &":$value), "",
      "return std::nullopt;">,
    InterfaceMethod<"Whether values of this type are types.",
      "bool", "isTypeLike", (ins), "", "return false;">,
    InterfaceMethod<[{
        The type of a compile-time value holding this type; null for the
        default, `!zado.non_struct_type`.
      }],
      "::mlir::Type", "getTypeParamKind", (ins), "", "return {};">,
  ];
}

def ZADO_ParameterScopeTypeInterface
    : TypeInterface<"ParameterScopeTypeInterface"> {
  let cppNamespace = "::V::ZADO";
  let description = "A type that opens a scope of parameter indices.";
  let methods = [
    InterfaceMethod<"The types of the parameters the scope declares, in order.",
      "::llvm::ArrayRef<::mlir::Type>", "getScopeParamTypes", (ins)>,
  ];
}

def ZADO_StructTypeInterface : TypeInterface<"StructTypeInterface"> {
  let cppNamespace = "::V::ZADO";
  let description = [{
    A nominal struct type of a front-end dialect: the declaration it names,
    and the check of that name where an operation uses the type.
  }];
  let methods = [
    InterfaceMethod<[{
        Checks the declaration the type names, looked up in `lookup`;
        errors are reported at `loc`.
      }],
      "::llvm::LogicalResult", "verifySymbolUse",
      (ins "const ::V::ZADO::SymbolLookupContext &":$lookup,
           "::mlir::Location":$loc)>,
    InterfaceMethod<"The symbol of the struct's declaration.",
      "::mlir::SymbolRefAttr", "getDeclSymbol", (ins)>,
  ];
}

def ZADO_ContextuallyEvaluatedTypeInterface
    : TypeInterface<"ContextuallyEvaluatedTypeInterface"> {
  let cppNamespace = "::V::ZADO";
  let description = [{
    A type that is checked, or replaced, once its parameters are evaluated.
  }];
  let methods = [
    InterfaceMethod<"A replacement type, or nothing; reports through the context.",
      "std::optional<::mlir::Type>", "evaluateInContext",
      (ins "::V::ZADO::ParamEvalContext &":$evaluator), "",
      "return std::nullopt;">,
    InterfaceMethod<[{
        Whether evaluateInContext can replace this type or report for it in
        any context; a type that answers false is left as it stands, so that
        substitution need not rebuild what holds it.
      }],
      "bool", "canContextChange", (ins), "", "return true;">,
  ];
}

def ZADO_SugaredTypeInterface : TypeInterface<"SugaredTypeInterface"> {
  let cppNamespace = "::V::ZADO";
  let description = "A type that records how a value was written.";
  let methods = [
    InterfaceMethod<[{
        The sugar kind up to which this type already shows how `value` was
        written; nothing when it shows none of it.
      }],
      "::std::optional<unsigned>", "getShownSugarKind",
      (ins "::mlir::TypedAttr":$value), "", "return std::nullopt;">,
    InterfaceMethod<"The type without its sugar, or null.",
      "::mlir::Type", "getDesugaredType", (ins), "", "return {};">,
  ];
}

#endif // ZADO_INTERFACES_TD
