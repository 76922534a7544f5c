//===- LITEnums.td - Enumerations of the lit dialect -------*- tablegen -*-===//
//
// The three closed enumerations that lit declarations carry. Stored forms
// hold the number; text holds the keyword.
//
//===----------------------------------------------------------------------===//

#ifndef LIT_ENUMS_TD
#define LIT_ENUMS_TD

include "mlir/IR/EnumAttr.td"

class LIT_I32Enum<string name, string summary, list<I32EnumAttrCase> cases,
                  string ns>
    : I32EnumAttr<name, summary, cases> {
  // The namespaces differ on purpose: messages name the enumerations the way
  // they are spelled here.
  let cppNamespace = ns;
  let genSpecializedAttr = 0;
}

def LIT_TypeConvention : LIT_I32Enum<"TypeConvention",
    "Whether a type is register passable or memory-only", [
  I32EnumAttrCase<"memory_only", 0>, I32EnumAttrCase<"register_passable", 1>,
  I32EnumAttrCase<"register_passable_trivial", 2>,
  I32EnumAttrCase<"unspecified", 3>], "V::ZADO::LIT">;

def LIT_VarDeclKind : LIT_I32Enum<"VarDeclKind", "origin of a VarDeclOp", [
  I32EnumAttrCase<"var", 0>, I32EnumAttrCase<"ref", 1>,
  I32EnumAttrCase<"bind", 2>, I32EnumAttrCase<"bound", 3>,
  I32EnumAttrCase<"imp", 4>, I32EnumAttrCase<"synth", 5>,
  I32EnumAttrCase<"arg", 6>, I32EnumAttrCase<"initoutarg", 7>],
  "V::ZADO::LIT">;

def LIT_ImplicitConversionKind : LIT_I32Enum<"ImplicitConversionKind",
    "implicit conversion kind", [
  I32EnumAttrCase<"none", 0>, I32EnumAttrCase<"implicit", 1>,
  I32EnumAttrCase<"deprecated", 2>], "::V::ZADO::LIT">;

#endif // LIT_ENUMS_TD
