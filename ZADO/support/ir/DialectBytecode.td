//===- DialectBytecode.td - Field kinds of the dialects' bytecode -*- tablegen -*-===//
//
// The field kinds that the compiler's `<D>Bytecode.td` files build their
// records from, over MLIR's BytecodeBase.td. Bytecode comes from files, so
// each kind reads through a helper of ZADO/support/ir/BytecodeLists.h that
// checks what the file claims: a reference's class, a list's count against
// the data, a value against its field's width. Records build with MLIR's
// `get<T>(context, fields...)` unless their `cBuilder` names another
// builder: the class's plain one (`::V::bytecode::build<T>(context, ...)`),
// its verifying one (`::V::bytecode::getChecked<T>(reader, context, ...)`),
// or a folding one.
// A dialect installs its records with `addGeneratedBytecodeInterface`.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_DIALECTBYTECODE_TD
#define ZADO_SUPPORT_DIALECTBYTECODE_TD

include "mlir/IR/BytecodeBase.td"

// A reference to an attribute or a type of one class (or implementing one
// interface). Another class reports "expected <class>, but got: <found>".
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
def TypedAttribute : AttributeOf<"::mlir::TypedAttr">;
def AnyType : WithType<"::mlir::Type", Type>;

// A reference that may be absent (a null attribute); when present, of one
// class.
class OptionalAttributeOf<string cppType> :
  WithParser <"succeeded($_reader.readOptionalAttribute<" # cppType # ">($_var))",
  WithBuilder<"$_args",
  WithPrinter<"$_writer.writeOptionalAttribute($_getter)",
  WithType   <cppType>>>>;

// A count, then that many references of one class. Nothing is reserved for
// the count, which comes from the file: a count beyond the data fails when
// the data ends.
class ListOf<string cppType> :
  WithParser <"succeeded(::V::readTypedList($_reader, $_var))",
  WithBuilder<"$_args",
  WithPrinter<"::V::writeTypedList($_writer, $_getter)",
  WithType   <"::llvm::SmallVector<" # cppType # ">">>>>;

// A varint of a field narrower than 64 bits: a wider value is an error, not
// cut down to one the field can hold.
class FixedWidthVarInt<string cppType> :
  WithParser <"succeeded(::V::readFixedWidthVarInt($_reader, $_var))",
  WithBuilder<"$_args",
  WithPrinter<"$_writer.writeVarInt($_getter)",
  WithType   <cppType>>>>;

// An enumeration value, at most `max`; "invalid <name> value: <value>"
// otherwise.
class EnumValue<string cppType, int max, string name> :
  WithParser <"succeeded(::V::readEnumValue($_reader, $_var, " # max # ", \"" # name # "\"))",
  WithBuilder<"$_args",
  WithPrinter<"$_writer.writeVarInt(static_cast<uint64_t>($_getter))",
  WithType   <cppType>>>>;

#endif // ZADO_SUPPORT_DIALECTBYTECODE_TD
