//===- TestOps.td - The test dialect ---------------------------*- tablegen -*-===//
//
// One operation per shared syntax piece of the compiler's dialects: each
// reads its piece through a custom directive, keeps what it read as
// properties, and prints it back the same way.
//
//===----------------------------------------------------------------------===//

#ifndef ZELK_TEST_DIALECT_TESTOPS_TD
#define ZELK_TEST_DIALECT_TESTOPS_TD

include "mlir/IR/OpBase.td"

def Test_Dialect : Dialect {
  let name = "test";
  let cppNamespace = "::zelk::test";
  let summary = "Operations that only the compiler's tests use";
  let dependentDialects = ["::V::ZADO::ZADODialect"];
}

class Test_Op<string mnemonic, list<Trait> traits = []>
    : Op<Test_Dialect, mnemonic, traits>;

/// An attribute of one class of the compiler's dialects.
class Test_AttrOf<string cppClass>
    : Attr<CPred<"::llvm::isa<" # cppClass # ">($_self)">, cppClass> {
  let storageType = cppClass;
  let returnType = cppClass;
  let convertFromStorage = "$_self";
}
def Test_ParamDecls : Test_AttrOf<"::V::ZADO::ParamDeclArrayAttr">;
def Test_PogList : Test_AttrOf<"::V::ZADO::PogListAttr">;
def Test_TypedAttr : Test_AttrOf<"::mlir::TypedAttr">;

//===----------------------------------------------------------------------===//
// Function and generator types
//===----------------------------------------------------------------------===//

def Test_SignatureOp : Test_Op<"signature"> {
  let summary = "a function type written as a signature";
  let arguments = (ins TypeAttr:$type);
  let assemblyFormat = "custom<SignatureForm>($type) attr-dict";
}

def Test_GeneratorTypeOp : Test_Op<"generator"> {
  let summary = "a generator type, bare or with parameters";
  let arguments = (ins TypeAttr:$type);
  let assemblyFormat = "custom<GeneratorForm>($type) attr-dict";
}

def Test_CalleeOp : Test_Op<"callee"> {
  let summary = "the generator type of a callee, written as its function";
  let arguments = (ins TypeAttr:$type);
  let assemblyFormat = "custom<CalleeForm>($type) attr-dict";
}

def Test_BracketsOp : Test_Op<"brackets"> {
  let summary = "a generator type in angle brackets";
  let arguments = (ins TypeAttr:$type);
  let assemblyFormat = "custom<BracketsForm>($type) attr-dict";
}

def Test_TypesOp : Test_Op<"type_list"> {
  let summary = "a list of zado types";
  let arguments = (ins TypeArrayAttr:$types);
  let assemblyFormat = "custom<TypesForm>($types) attr-dict";
}

//===----------------------------------------------------------------------===//
// Declarations and regions
//===----------------------------------------------------------------------===//

def Test_DeclsOp : Test_Op<"decls"> {
  let summary = "a generator's parameter and result declarations";
  let arguments = (ins Test_ParamDecls:$inputs, Test_ParamDecls:$results);
  let assemblyFormat = "custom<DeclsForm>($inputs, $results) attr-dict";
}

def Test_GeneratorOp : Test_Op<"generator_op", [NoTerminator]> {
  let summary = "a generator operation's signature, with an optional body";
  let description = [{
    The body, when `body` follows the signature, receives the signature's
    arguments as its entry block's arguments.
  }];
  let arguments = (ins Test_ParamDecls:$decls, TypeAttr:$type);
  let regions = (region AnyRegion:$body);
  let hasCustomAssemblyFormat = 1;
}

def Test_RegionOp : Test_Op<"region", [NoTerminator]> {
  let summary = "a region with its entry arguments written before it";
  let regions = (region AnyRegion:$body);
  let assemblyFormat = "custom<RegionForm>($body) attr-dict";
}

//===----------------------------------------------------------------------===//
// Operation directives
//===----------------------------------------------------------------------===//

def Test_DecoratorsOp : Test_Op<"decorators"> {
  let arguments = (ins OptionalAttr<Test_AttrOf<"::V::ZADO::DecoratorsAttr">>:$value);
  let assemblyFormat = "custom<DecoratorsForm>($value) attr-dict";
}

def Test_InlineOp : Test_Op<"inline"> {
  let arguments = (ins OptionalAttr<Test_AttrOf<"::V::ZADO::InlineLevelAttr">>:$value);
  let assemblyFormat = "custom<InlineForm>($value) attr-dict";
}

def Test_ExportOp : Test_Op<"export"> {
  let arguments = (ins OptionalAttr<Test_AttrOf<"::V::ZADO::ExportKindAttr">>:$value);
  let assemblyFormat = "custom<ExportForm>($value) attr-dict";
}

def Test_CallOp : Test_Op<"call"> {
  let arguments = (ins Test_TypedAttr:$callee);
  let assemblyFormat = "custom<CallForm>($callee) attr-dict";
}

def Test_MemoryOp : Test_Op<"memory"> {
  let arguments = (ins OptionalAttr<Test_TypedAttr>:$memoryOnly);
  let assemblyFormat = "custom<MemoryForm>($memoryOnly) attr-dict";
}

def Test_ValuesOp : Test_Op<"values"> {
  let arguments = (ins OptionalAttr<Test_AttrOf<"::V::ZADO::ParameterExprArrayAttr">>:$values);
  let assemblyFormat = "custom<ValuesForm>($values) attr-dict";
}

def Test_WitnessOp : Test_Op<"witness"> {
  let arguments = (ins StrAttr:$name, Test_TypedAttr:$entry);
  let assemblyFormat = "custom<WitnessForm>($name, $entry) attr-dict";
}

def Test_NamesOp : Test_Op<"names"> {
  let arguments = (ins StrArrayAttr:$names);
  let assemblyFormat = "custom<NamesForm>($names) attr-dict";
}

def Test_FieldsOp : Test_Op<"fields"> {
  let arguments = (ins ArrayAttr:$fields);
  let assemblyFormat = "custom<FieldsForm>($fields) attr-dict";
}

//===----------------------------------------------------------------------===//
// Signatures with argument metadata
//===----------------------------------------------------------------------===//

def Test_DeclSignatureOp : Test_Op<"declsig"> {
  let summary = "parameter declarations with markers, defaults and constraints";
  let arguments = (ins Test_ParamDecls:$decls, Test_PogList:$pogs);
  let assemblyFormat = "custom<DeclSignatureForm>($decls, $pogs) attr-dict";
}

def Test_FuncSignatureOp : Test_Op<"funcsig"> {
  let summary = "argument types with markers, names and defaults";
  let description = [{
    `done` after the list is read by the signature's extra parser; `fail`
    there makes it fail. With `omit_empty`, an empty list prints as nothing.
  }];
  let arguments = (ins TypeArrayAttr:$types, Test_PogList:$pogs,
                       UnitAttr:$omitEmpty, UnitAttr:$done);
  let assemblyFormat =
      "(`omit_empty` $omitEmpty^)? custom<FuncSignatureForm>($types, $pogs, $done) attr-dict";
}

def Test_ConventionOp : Test_Op<"conv"> {
  let summary = "a convention and variadic annotation";
  let description = [{
    Keeps the argument convention, the variadic kind and the convention of
    the pack (9 when there is none), in that order.
  }];
  let arguments = (ins DenseI32ArrayAttr:$parts);
  let assemblyFormat = "custom<ConventionForm>($parts) attr-dict";
}

def Test_VariadicOp : Test_Op<"variadic"> {
  let arguments = (ins I32Attr:$variadic);
  let assemblyFormat = "custom<VariadicForm>($variadic) attr-dict";
}

#endif // ZELK_TEST_DIALECT_TESTOPS_TD
