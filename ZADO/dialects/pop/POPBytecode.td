//===- POPBytecode.td - Bytecode codes of pop attributes and types -*- tablegen -*-===//
//
// The record order is the stored format: attribute codes 0 to 46 and type
// codes 0 to 3 are part of precompiled packages and cache entries, so new
// classes are appended and no record is ever reordered. Readers build through
// the same folding builders as the text syntax, and check enumeration values
// and integer widths before they use them.
//
//===----------------------------------------------------------------------===//

#ifndef POP_BYTECODE_TD
#define POP_BYTECODE_TD

include "mlir/IR/BytecodeBase.td"

// An enumeration value: a varint that must name a case.
class EnumValue<string cppType> :
  WithParser <"succeeded(readEnumValue($_reader, $_var))",
  WithBuilder<"$_args",
  WithPrinter<"$_writer.writeVarInt(static_cast<uint64_t>($_getter))",
  WithType   <cppType>>>>;

// An attribute reference that must implement TypedAttr.
def TypedAttribute :
  WithParser <"succeeded($_reader.readAttribute<::mlir::TypedAttr>($_var))",
  WithBuilder<"$_args",
  WithPrinter<"$_writer.writeAttribute($_getter)",
  WithType   <"::mlir::TypedAttr">>>>;

// An attribute or type reference of one class.
class AttributeOf<string cppType> :
  WithParser <"succeeded($_reader.readAttribute<" # cppType # ">($_var))",
  WithBuilder<"$_args",
  WithPrinter<"$_writer.writeAttribute($_getter)",
  WithType   <cppType>>>>;
class TypeOf<string cppType> :
  WithParser <"succeeded($_reader.readType<" # cppType # ">($_var))",
  WithBuilder<"$_args",
  WithPrinter<"$_writer.writeType($_getter)",
  WithType   <cppType>>>>;

// A signed integer of unlimited width: its minimal signed width, then its
// bits at that width.
def WideInteger :
  WithParser <"succeeded(readWideInteger($_reader, $_var))",
  WithBuilder<"$_args",
  WithPrinter<"writeWideInteger($_writer, $_getter)",
  WithType   <"::llvm::APInt">>>>;

// 0 for no value, else 2 w + 1, the numerator at its minimal width w, and the
// denominator as a wide integer.
def OptionalRational :
  WithParser <"succeeded(readOptionalRational($_reader, $_var))",
  WithBuilder<"$_args",
  WithPrinter<"writeOptionalRational($_writer, $_getter)",
  WithType   <"std::optional<::V::Rational>">>>>;

def TypedAttributeList :
  WithParser <"succeeded(::V::readAttributeList($_reader, $_var, \"mlir::TypedAttr\"))",
  WithBuilder<"$_args",
  WithPrinter<"$_writer.writeAttributes($_getter)",
  WithType   <"::llvm::SmallVector<::mlir::TypedAttr>">>>>;

def AnyType : WithType<"::mlir::Type", Type>;

class EnumAttribute<string enumType> : DialectAttribute<(attr
  EnumValue<enumType>:$value
)>;

def AtomicOrderingAttr : EnumAttribute<"AtomicOrdering">;
def AtomicBinOpAttr : EnumAttribute<"AtomicBinOp">;
def FastmathFlagsAttr : EnumAttribute<"FastmathFlags">;

def UnionAttr : DialectAttribute<(attr
  TypedAttribute:$value,
  TypeOf<"UnionType">:$type
)> {
  let cBuilder = "UnionAttr::getChecked([&] { return reader.emitError(); }, context, $_args)";
}

def ArrayAttr : DialectAttribute<(attr
  TypedAttributeList:$value,
  TypeOf<"ArrayType">:$type
)> {
  // Not the builtin array attribute.
  let cType = "::V::ZADO::POP::ArrayAttr";
  let cBuilder = "buildCheckedArray(reader, context, $_args)";
}

def IntLiteralCmpPredAttr : EnumAttribute<"IntLiteralCmpPred">;
def IntLiteralBinKindAttr : EnumAttribute<"IntLiteralBinKind">;
def FloatLiteralSpecialValuesAttr : EnumAttribute<"FloatLiteralSpecialValues">;
def FloatLiteralCmpPredAttr : EnumAttribute<"FloatLiteralCmpPred">;
def FloatLiteralBinKindAttr : EnumAttribute<"FloatLiteralBinKind">;

def IntLiteralAttr : DialectAttribute<(attr
  WideInteger:$value
)>;

def FloatLiteralAttr : DialectAttribute<(attr
  AttributeOf<"FloatLiteralSpecialValuesAttr">:$kind,
  OptionalRational:$value
)>;

// The expression attributes fold in their builders and have no checked
// form: their records are checked as their text is before they are built.
class VerifiedAttribute<dag d> : DialectAttribute<d> {
  let cBuilder = "::V::bytecode::verifyThenGet<$_resultType>(reader, context, $_args)";
}

class BinaryAttribute : VerifiedAttribute<(attr
  TypedAttribute:$lhs,
  TypedAttribute:$rhs
)>;
class ShiftAttribute : VerifiedAttribute<(attr
  TypedAttribute:$val,
  TypedAttribute:$shft
)>;
class UnaryAttribute : VerifiedAttribute<(attr
  TypedAttribute:$operand
)>;

def SIMDAndAttr : BinaryAttribute;
def SIMDXorAttr : BinaryAttribute;
def SIMDOrAttr : BinaryAttribute;
def SIMDAddAttr : BinaryAttribute;
def SIMDSubAttr : BinaryAttribute;
def SIMDMulAttr : BinaryAttribute;
def SIMDDivAttr : BinaryAttribute;
def SIMDFloorDivAttr : BinaryAttribute;
def SIMDShlAttr : ShiftAttribute;
def SIMDShrAttr : ShiftAttribute;

def CastAttr : VerifiedAttribute<(attr
  TypedAttribute:$arg,
  AnyType:$type
)>;
def DTypeToUI8Attr : VerifiedAttribute<(attr
  TypedAttribute:$value
)>;
def DTypeFromUI8Attr : VerifiedAttribute<(attr
  TypedAttribute:$value
)>;

def SIMDNegAttr : UnaryAttribute;
def SIMDCeilAttr : UnaryAttribute;
def SIMDFloorAttr : UnaryAttribute;
def SIMDTruncAttr : UnaryAttribute;
def SIMDAbsAttr : UnaryAttribute;
def SIMDRoundAttr : UnaryAttribute;

def SIMDCmpAttr : VerifiedAttribute<(attr
  EnumValue<"NormalizedCmpPredicate">:$cc,
  TypedAttribute:$lhs,
  TypedAttribute:$rhs,
  TypeOf<"::V::ZADO::SIMDType">:$type
)>;

class ReduceAttribute : VerifiedAttribute<(attr
  TypedAttribute:$vector,
  TypeOf<"::V::ZADO::SIMDType">:$type
)>;
def SIMDReduceOrAttr : ReduceAttribute;
def SIMDReduceAndAttr : ReduceAttribute;

def VariadicToArrayAttr : DialectAttribute<(attr
  TypedAttribute:$variadic
)> {
  let cBuilder = "VariadicToArrayAttr::getChecked([&] { return reader.emitError(); }, context, $_args)";
}

def IntLiteralConvertAttr : DialectAttribute<(attr
  AnyType:$type,
  TypedAttribute:$input
)>;
def IntLiteralBinAttr : DialectAttribute<(attr
  TypedAttribute:$lhs,
  TypedAttribute:$rhs,
  AttributeOf<"IntLiteralBinKindAttr">:$oper
)>;
def IntLiteralCmpAttr : DialectAttribute<(attr
  AttributeOf<"IntLiteralCmpPredAttr">:$pred,
  TypedAttribute:$lhs,
  TypedAttribute:$rhs
)>;
def FloatLiteralIsaAttr : DialectAttribute<(attr
  AttributeOf<"FloatLiteralSpecialValuesAttr">:$kind,
  TypedAttribute:$input
)>;
def FloatLiteralConvertAttr : DialectAttribute<(attr
  AnyType:$type,
  TypedAttribute:$input
)>;
def IntToFloatLiteralAttr : DialectAttribute<(attr
  TypedAttribute:$input
)>;
def FloatToIntLiteralAttr : DialectAttribute<(attr
  TypedAttribute:$input
)>;
def FloatLiteralBinAttr : DialectAttribute<(attr
  TypedAttribute:$lhs,
  TypedAttribute:$rhs,
  AttributeOf<"FloatLiteralBinKindAttr">:$oper
)>;
def FloatLiteralCmpAttr : DialectAttribute<(attr
  AttributeOf<"FloatLiteralCmpPredAttr">:$pred,
  TypedAttribute:$lhs,
  TypedAttribute:$rhs
)>;
def StringSizeAttr : DialectAttribute<(attr
  TypedAttribute:$str
)>;
def StringConcatAttr : DialectAttribute<(attr
  TypedAttribute:$lhs,
  TypedAttribute:$rhs
)>;
def GlobalAllocAddressSpaceAttr : EnumAttribute<"GlobalAllocAddressSpace">;

// The types take their context from their fields; an array's size is
// checked as its verifier checks it before the array is built.
def ArrayType : DialectType<(type
  TypedAttribute:$size,
  AnyType:$elementType
)> {
  let cBuilder = [{::V::bytecode::verifies<ArrayType>(reader, $_args)
                       ? ArrayType::get($_args) : ArrayType()}];
}
def UnionType : DialectType<(type
  TypedAttribute:$elements
)> {
  let cBuilder = "UnionType::get($_args)";
}
def IntLiteralType : DialectType<(type)>;
def FloatLiteralType : DialectType<(type)>;

def POPDialectAttributes : DialectAttributes<"POP"> {
  let elems = [
    AtomicOrderingAttr, AtomicBinOpAttr, FastmathFlagsAttr, UnionAttr,
    ArrayAttr, IntLiteralCmpPredAttr, IntLiteralBinKindAttr,
    FloatLiteralSpecialValuesAttr, FloatLiteralCmpPredAttr,
    FloatLiteralBinKindAttr, IntLiteralAttr, FloatLiteralAttr,
    SIMDAndAttr, SIMDXorAttr, SIMDOrAttr, SIMDAddAttr, SIMDSubAttr,
    SIMDMulAttr, SIMDDivAttr, SIMDFloorDivAttr, SIMDShlAttr, SIMDShrAttr,
    CastAttr, DTypeToUI8Attr, DTypeFromUI8Attr, SIMDNegAttr, SIMDCeilAttr,
    SIMDFloorAttr, SIMDTruncAttr, SIMDAbsAttr, SIMDRoundAttr, SIMDCmpAttr,
    SIMDReduceOrAttr, SIMDReduceAndAttr, VariadicToArrayAttr,
    IntLiteralConvertAttr, IntLiteralBinAttr, IntLiteralCmpAttr,
    FloatLiteralIsaAttr, FloatLiteralConvertAttr, IntToFloatLiteralAttr,
    FloatToIntLiteralAttr, FloatLiteralBinAttr, FloatLiteralCmpAttr,
    StringSizeAttr, StringConcatAttr, GlobalAllocAddressSpaceAttr
  ];
}

def POPDialectTypes : DialectTypes<"POP"> {
  let elems = [ArrayType, UnionType, IntLiteralType, FloatLiteralType];
}

#endif // POP_BYTECODE_TD
