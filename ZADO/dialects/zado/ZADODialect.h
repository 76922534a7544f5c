//===- ZADODialect.h - The zado dialect, its attributes and types ---------===//
//
// One header for the zado dialect: attributes hold types and types hold
// attributes, so both are declared together, in an order that forward
// declarations make work.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADODIALECT_H
#define ZADO_DIALECTS_ZADO_ZADODIALECT_H

#include "ZADO/dialects/target/VDialect.h"
#include "ZADO/dialects/zado/ZADODType.h"
#include "ZADO/dialects/zado/ZADOEnums.h"
#include "ZADO/interpreter/InterpDialect.h"
#include "ZADO/support/async/ErrorOr.h"
#include "ZADO/support/ir/AttrHandleTable.h"
#include "ZADO/support/ir/ElementMemo.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/Dialect.h"
#include "mlir/IR/DialectImplementation.h"
#include "mlir/IR/OpImplementation.h"
#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/APFloat.h"
#include "llvm/ADT/APInt.h"
#include "llvm/ADT/APSInt.h"
#include "llvm/ADT/BitVector.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/SmallBitVector.h"
#include "llvm/ADT/StringMap.h"

#include <functional>
#include <mutex>
#include <vector>

namespace V::ZADO {

using ::mlir::Attribute;
using ::mlir::BoolAttr;
using ::mlir::DictionaryAttr;
using ::mlir::FlatSymbolRefAttr;
using ::mlir::LocationAttr;
using ::mlir::StringAttr;
using ::mlir::SymbolRefAttr;
using ::mlir::Type;
using ::mlir::TypedAttr;
using ::mlir::UnitAttr;

class ParamEvalContext;
class ParamBinder;
struct SymbolLookupContext;
struct GeneratorBinding;

#define ZADO_ATTR(name) class name;
#define ZADO_TYPE(name) class name;
#include "ZADO/dialects/zado/ZADOClasses.def"

class FuncTypeGeneratorType;

/// One lane of a SIMD constant: a bit pattern of any width and a kind byte,
/// the lane's element-type code.
struct SIMDElementValue {
  llvm::APInt payload;
  uint8_t kind = 0;

  SIMDElementValue() = default;
  SIMDElementValue(llvm::APInt payload, uint8_t kind)
      : payload(std::move(payload)), kind(kind) {}

  /// Takes over the integer's bits; `value` is left empty.
  static SIMDElementValue fromAPInt(llvm::APInt &value, uint8_t kind);
  /// The float's bit pattern, as wide as its format.
  static SIMDElementValue fromAPFloat(const llvm::APFloat &value, uint8_t kind);
  /// An 8-bit lane, as `bool` lanes are stored.
  static SIMDElementValue fromInt8(uint8_t value, uint8_t kind);
  /// A 64-bit lane, as `index` and `uindex` lanes are stored.
  static SIMDElementValue fromInt64(int64_t value, uint8_t kind);

  /// The lane as an integer, unsigned exactly for unsigned integer DTypes
  /// and `uindex`.
  llvm::APSInt copy() const;
  /// The lane as a value of its float DType; only for float kinds.
  llvm::APFloat copyFloat() const;
  bool isOne() const;
  /// Sign-extended for `index` lanes, zero-extended otherwise.
  int64_t getInt64() const;
  /// The lane as source code writes it (True/False, decimal, shortest float).
  static void printSource(llvm::raw_ostream &os, const SIMDElementValue &element,
                          uint8_t dtype);

  /// Equal kinds and equal values, the narrower payload zero-extended.
  bool operator==(const SIMDElementValue &other) const;
  bool operator!=(const SIMDElementValue &other) const {
    return !(*this == other);
  }
};
/// Hashes agree with equality: the value is hashed at its minimal width.
llvm::hash_code hash_value(const SIMDElementValue &value);

namespace detail {
struct SIMDAttrStorage;
struct BindParamsAttrStorage;
struct SymbolConstantAttrStorage;
} // namespace detail

/// The behaviour of each kind behind the parameter-value, contextual
/// evaluation and declaration-reference interfaces (ZADOAttrModels.cpp). A
/// kind without an overload of its own takes the template.
/// The order of two attributes of one kind by their immediate sub-elements.
bool compareAttrsStructurally(Attribute lhs, Attribute rhs);

namespace detail {

template <typename AttrT> bool isConcreteOf(AttrT) { return false; }
bool isConcreteOf(ParamListAttr attr);
bool isConcreteOf(UnknownAttr attr);
bool isConcreteOf(UnboundAttr attr);
bool isConcreteOf(NoneAttr attr);
bool isConcreteOf(TypeParamAttr attr);
bool isConcreteOf(TypeInstanceRefAttr attr);
bool isConcreteOf(DTypeConstantAttr attr);
bool isConcreteOf(SymbolConstantAttr attr);
bool isConcreteOf(TargetParamAttr attr);
bool isConcreteOf(StructAttr attr);
bool isConcreteOf(VariantAttr attr);
bool isConcreteOf(MLIROpAttr attr);
bool isConcreteOf(FuncSymbolAttr attr);
bool isConcreteOf(CastFromBuiltinAttr attr);
bool isConcreteOf(CastToBuiltinAttr attr);
bool isConcreteOf(SIMDAttr attr);

template <typename AttrT> bool lessThanOf(AttrT lhs, Attribute rhs) {
  return rhs.getTypeID() == lhs.getTypeID() &&
         ::V::ZADO::compareAttrsStructurally(lhs, rhs);
}
bool lessThanOf(ParamDeclRefAttr lhs, Attribute rhs);
bool lessThanOf(ParamIndexRefAttr lhs, Attribute rhs);
bool lessThanOf(DTypeConstantAttr lhs, Attribute rhs);
bool lessThanOf(GeneratorAttr lhs, Attribute rhs);
bool lessThanOf(ParamOperatorAttr lhs, Attribute rhs);

template <typename AttrT> ::V::ErrorOrSuccess diagnoseOf(AttrT) {
  return ::V::ErrorOrSuccess::success();
}
::V::ErrorOrSuccess diagnoseOf(ParamOperatorAttr attr);

::llvm::LogicalResult verifySymbolUseOf(TypeGeneratorRefAttr attr,
                                        const SymbolLookupContext &lookup,
                                        ::mlir::Operation *user);
::llvm::LogicalResult verifySymbolUseOf(SymbolConstantAttr attr,
                                        const SymbolLookupContext &lookup,
                                        ::mlir::Operation *user);
::llvm::LogicalResult verifySymbolUseOf(FuncSymbolAttr attr,
                                        const SymbolLookupContext &lookup,
                                        ::mlir::Operation *user);
} // namespace detail

/// A type inside zado syntax (the function-metadata interface's default
/// signature printer writes through it).
void printZADOType(::mlir::AsmPrinter &printer, ::mlir::Type type);
/// The zado signature of a function type, whatever metadata it carries.
void printFuncTypeSignatureOnly(::mlir::AsmPrinter &printer, ::mlir::Type type);

} // namespace V::ZADO

#include "ZADO/dialects/zado/ZADOInterfaces.h.inc"
#include "ZADO/dialects/zado/ZADOTypeInterfaces.h.inc"
#include "ZADO/dialects/zado/ZADODialect.h.inc"

#define GET_TYPEDEF_CLASSES
#include "ZADO/dialects/zado/ZADOTypes.h.inc"

namespace V::ZADO {
/// The view of a generator type whose result is a zado function type.
class FuncTypeGeneratorType : public GeneratorType {
public:
  using GeneratorType::GeneratorType;
  static bool classof(::mlir::Type type);
  FuncType getFuncType() const {
    return ::llvm::cast<FuncType>(getResultType());
  }
};
} // namespace V::ZADO

#define GET_ATTRDEF_CLASSES
#include "ZADO/dialects/zado/ZADOListAttrs.h.inc"
#define GET_ATTRDEF_CLASSES
#include "ZADO/dialects/zado/ZADOReflectionAttrs.h.inc"
#define GET_ATTRDEF_CLASSES
#include "ZADO/dialects/zado/ZADOValueAttrs.h.inc"
#define GET_ATTRDEF_CLASSES
#include "ZADO/dialects/zado/ZADOMetadataAttrs.h.inc"

namespace V::ZADO {

/// The reader of DType keywords used by `#zado.dtype.constant<...>`.
::mlir::FailureOr<ZADODType> parseDTypeKeyword(::mlir::AsmParser &parser);
void printDTypeKeyword(::mlir::AsmPrinter &printer, ZADODType dtype);

/// Per-family entry points of the generated attribute syntax; the dialect
/// tries the families in declaration order.
::mlir::OptionalParseResult parseListAttr(::mlir::AsmParser &parser,
                                          ::llvm::StringRef mnemonic,
                                          ::mlir::Type type,
                                          ::mlir::Attribute &result);
::mlir::OptionalParseResult parseReflectionAttr(::mlir::AsmParser &parser,
                                                ::llvm::StringRef mnemonic,
                                                ::mlir::Type type,
                                                ::mlir::Attribute &result);
::mlir::OptionalParseResult parseValueAttr(::mlir::AsmParser &parser,
                                           ::llvm::StringRef mnemonic,
                                           ::mlir::Type type,
                                           ::mlir::Attribute &result);
::mlir::OptionalParseResult parseMetadataAttr(::mlir::AsmParser &parser,
                                              ::llvm::StringRef mnemonic,
                                              ::mlir::Type type,
                                              ::mlir::Attribute &result);
::llvm::LogicalResult printListAttr(::mlir::Attribute attr,
                                    ::mlir::AsmPrinter &printer);
::llvm::LogicalResult printReflectionAttr(::mlir::Attribute attr,
                                          ::mlir::AsmPrinter &printer);
::llvm::LogicalResult printValueAttr(::mlir::Attribute attr,
                                     ::mlir::AsmPrinter &printer);
::llvm::LogicalResult printMetadataAttr(::mlir::Attribute attr,
                                        ::mlir::AsmPrinter &printer);

/// Parses the body of whichever of `Attrs` has `mnemonic`; nothing when
/// none has it.
template <typename... Attrs>
::mlir::OptionalParseResult parseAttrByMnemonic(::mlir::AsmParser &parser,
                                                ::llvm::StringRef mnemonic,
                                                ::mlir::Type type,
                                                ::mlir::Attribute &result) {
  ::mlir::OptionalParseResult parsed;
  (void)((mnemonic == Attrs::getMnemonic()
              ? (result = Attrs::parse(parser, type),
                 parsed = ::mlir::success(bool(result)), true)
              : false) ||
         ...);
  return parsed;
}

void registerListAttrs(ZADODialect *dialect);
void registerReflectionAttrs(ZADODialect *dialect);
void registerValueAttrs(ZADODialect *dialect);
void registerMetadataAttrs(ZADODialect *dialect);
void registerZADOTypes(ZADODialect *dialect);
void registerZADOBytecodeInterface(ZADODialect *dialect);
/// The operation families, each from the translation unit that defines it.
void registerFuncOps(ZADODialect *dialect);
void registerCallOps(ZADODialect *dialect);
void registerClosureOps(ZADODialect *dialect);
void registerParamOps(ZADODialect *dialect);
void registerParamRegionOps(ZADODialect *dialect);
void registerDataOps(ZADODialect *dialect);
void registerDeclOps(ZADODialect *dialect);
void registerElaborationOps(ZADODialect *dialect);

/// Whether the type is a SIMD type of constant size 1 and DType bool.
bool isScalarBoolSIMD(::mlir::Type type);
/// The SIMD type of a builtin scalar or static vector type (index included);
/// null for every other type.
::mlir::Type getSIMDEquivalentType(::mlir::Type type);
/// The builtin scalar or vector type of a SIMD type of constant size and
/// DType; null otherwise.
::mlir::Type getBuiltinTypeForSIMD(::mlir::Type type);

} // namespace V::ZADO

#endif // ZADO_DIALECTS_ZADO_ZADODIALECT_H
