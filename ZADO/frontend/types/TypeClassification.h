//===- TypeClassification.h - Structural questions about types --*- C++ -*-===//
//
// Conversion, inference, overload resolution, trait checks and printing all
// ask the same few questions of a type: which declaration declares it, which
// parameter values its struct carries, whether two types are the same, which
// origin an `Origin` struct carries. The answers are pure functions of the
// type and of the session's declaration tables: nothing here caches, reports
// or creates declarations.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_TYPECLASSIFICATION_H
#define ZADO_FRONTEND_TYPECLASSIFICATION_H

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Types.h"

#include <utility>

namespace V::ZADO {

class DeclNode;
class ParserSession;

/// A `!lit.meta` whose instance type is a `!lit.struct`; no sugar is
/// removed.
bool isStructMetaType(mlir::Type type);
/// \p value with every sugar layer removed from its top; null stays null.
mlir::TypedAttr stripAllSugar(mlir::TypedAttr value);
/// The type a type value denotes; null stays null.
mlir::Type attrToType(mlir::TypedAttr value);
/// The type of the values that denote \p type: a struct's meta type, a
/// module type itself, the meta type of a function-literal generator, else
/// the context's non-struct type-of-types.
mlir::Type getMetaTypeOfType(mlir::Type type);
/// The declaration of a struct, trait or module type (also through its meta
/// type or a generator of it); null for every other type.
DeclNode *lookupDeclOfType(mlir::Type type, ParserSession &session);
/// The declaration registered for the qualified symbol \p symbol, a
/// function's included; null when there is none.
DeclNode *lookupDeclBySymbol(mlir::SymbolRefAttr symbol,
                             ParserSession &session);
/// The parameter values of the struct behind \p type; empty for others.
llvm::ArrayRef<mlir::TypedAttr> getGeneratorOrStructInfo(mlir::Type type);
/// The signature of the struct behind \p type, or null.
mlir::Type getStructSignatureOfType(mlir::Type type);
/// The struct type as seen inside its own declaration (meta types and
/// generators followed); other types unchanged.
mlir::Type getStructSelfType(mlir::Type type, ParserSession &session);
/// Identical, of the same struct meta type, or equal once desugared.
bool typesAreEquivalent(mlir::Type a, mlir::Type b);
/// Equivalent, or of one declaration whose parameter values agree wherever
/// \p a's are not `_`.
bool typesMatchIgnoringUnbound(mlir::Type a, mlir::Type b,
                               ParserSession &session);
bool isNoneType(mlir::Type type);
bool isTypeCheckErrorType(mlir::Type type);
/// The origin parameter of the prelude struct `Origin`, else null.
mlir::TypedAttr getOriginOfOriginStruct(mlir::Type type);
/// \p value as an origin value (the origin of an `Origin` struct, an origin
/// itself, or a rebind to its desugared origin type); null otherwise.
mlir::TypedAttr asOriginValue(mlir::TypedAttr value);
/// The run-time type values of \p type become, when it cannot be
/// materialised itself; null otherwise.
mlir::Type getNonMaterializableTarget(mlir::Type type, ParserSession &session);
/// The element type of the reference type \p type is.
mlir::Type getDesugaredFirstParam(mlir::Type type);
mlir::Type getRefTypeInDefaultAddressSpace(mlir::Type element,
                                           mlir::TypedAttr origin);
/// The result of a function-type or function-literal generator: the
/// referent of a by-reference result slot, else the first result.
mlir::Type getFunctionGeneratorResultType(mlir::Type type);
/// A reference to \p element whose origin is a parameter named \p name and
/// a backtick, a name source code cannot spell.
mlir::Type makeRefToSyntheticOrigin(mlir::Type element, llvm::StringRef name,
                                    bool isMutable);

//===----------------------------------------------------------------------===//
// Library structs that carry argument lists
//===----------------------------------------------------------------------===//

/// For `ParameterList`/`TypeList`: the element type and the list value;
/// (null, null) for any other type.
std::pair<mlir::Type, mlir::TypedAttr> getListParamInfo(mlir::Type type);
struct PosVariadicInfo {
  mlir::Type elementType;
  mlir::TypedAttr origin;
  bool isMutable = false;
};
PosVariadicInfo getPosVariadicInfo(mlir::Type type);
mlir::Type getVariadicPackRefType(mlir::Type type);
/// The parameters of a variadic pack's struct that calls read: its element
/// types, a value matched once the pack is bound, and its ownership.
struct VariadicPackParams {
  mlir::TypedAttr elementTypes;
  mlir::TypedAttr matched;
  mlir::TypedAttr ownership;
};
VariadicPackParams getVariadicPackParams(mlir::Type type);
mlir::Type getFirstParamType(mlir::Type type);
mlir::Type getKwVariadicValueType(mlir::Type type);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_TYPECLASSIFICATION_H
