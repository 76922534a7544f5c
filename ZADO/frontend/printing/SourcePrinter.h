//===- SourcePrinter.h - Types and compile-time values as Zelk source -*- C++ -*-===//
//
// Whenever a compile-time value or a type is shown to a user (a diagnostic,
// a documentation signature, the name of a synthesized declaration) it is
// written back in Zelk source syntax. The value, type, origin, signature and
// call printers form one mutually recursive printer that shares the state
// below.
//
// Scoped printing (with a session) looks declarations up, shortens symbols
// to their leaf names, shows sugar as written and hides internal wrappers;
// unscoped printing does no lookups, prints symbol references whole and
// shows sugar expanded. Printing never fails and never reports.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_SOURCEPRINTER_H
#define ZADO_FRONTEND_SOURCEPRINTER_H

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Types.h"
#include "llvm/ADT/DenseMap.h"

#include <string>

namespace llvm {
class raw_ostream;
} // namespace llvm

namespace V::ZADO {

class DeclNode;
class GeneratorType;
class ParserSession;
class PogListAttr;
class ParamBinder;

/// The arguments of the function type being printed, by the depth and
/// index of the implicit origin each one's reference has: inside the type,
/// those origins print as the arguments' names.
using ArgumentOriginNames =
    llvm::SmallDenseMap<std::pair<uint64_t, uint64_t>, mlir::StringAttr, 4>;

struct SourcePrintContext {
  llvm::raw_ostream &os;
  /// Present for scoped printing.
  ParserSession *session = nullptr;
  /// A type that prints as `Self`.
  mlir::Type selfType;
  /// The value is an origin the origin printer has no form of its own for:
  /// it prints as a value, not as an origin again.
  bool originFallback = false;
  /// Set while the arguments and result of a function type print.
  const ArgumentOriginNames *argumentOrigins = nullptr;

  SourcePrintContext withoutSelf() const {
    return {os, session, {}, originFallback, argumentOrigins};
  }
  SourcePrintContext unscoped() const {
    return {os, nullptr, selfType, originFallback, argumentOrigins};
  }
};

//===----------------------------------------------------------------------===//
// Compile-time values
//===----------------------------------------------------------------------===//

void printParamValue(const SourcePrintContext &context, mlir::TypedAttr value);
void printParamValue(llvm::raw_ostream &os, mlir::TypedAttr value,
                     ParserSession *session, mlir::Type selfType = {});
std::string printParamValueToString(mlir::TypedAttr value,
                                    ParserSession *session);
/// Prints \p value with an implicit-conversion constructor call removed.
void printParamValueWithoutConversion(llvm::raw_ostream &os,
                                      mlir::TypedAttr value,
                                      ParserSession *session);
/// The argument of \p value when it is a call (through a result slot or
/// not) of a function named \p calleeName with one argument, and that
/// function's symbol; nulls otherwise.
std::pair<mlir::SymbolRefAttr, mlir::TypedAttr>
matchOneArgumentCall(mlir::TypedAttr value, llvm::StringRef calleeName);
/// \p value without an implicit-conversion constructor call around it.
mlir::TypedAttr stripImplicitConversion(mlir::TypedAttr value,
                                        ParserSession *session);
/// A float as the shortest decimal text that reads back to the same value,
/// always recognisable as a float ("1.0", "0.1", "1e+100").
void printShortestFloat(llvm::raw_ostream &os, double value);

//===----------------------------------------------------------------------===//
// Types
//===----------------------------------------------------------------------===//

void printType(const SourcePrintContext &context, mlir::Type type);
/// A null type prints "<<NULL ASTTYPE>>".
void printType(llvm::raw_ostream &os, mlir::Type type,
               ParserSession *session = nullptr, mlir::Type selfType = {});
void printTypeNoContext(llvm::raw_ostream &os, mlir::Type type);
/// The printed type with every '@' made '_', for generated names.
std::string printTypeAsIdentifier(mlir::Type type, ParserSession *session,
                                  mlir::Type selfType = {});
std::string printTypeToString(mlir::Type type, ParserSession *session);
/// The `ref` prefix of a reference type, with a trailing blank.
void printRefPrefix(const SourcePrintContext &context, mlir::Type refType);

//===----------------------------------------------------------------------===//
// Origins
//===----------------------------------------------------------------------===//

void printOrigin(const SourcePrintContext &context, mlir::TypedAttr origin);
std::string printOriginToString(mlir::TypedAttr origin,
                                ParserSession *session);
/// The operands written inside `origin_of(...)` and reference brackets.
void printOriginOperands(const SourcePrintContext &context,
                         mlir::TypedAttr origin);
/// The value of a prelude `Origin` struct whose origin is \p origin.
void printOriginValue(const SourcePrintContext &context,
                      mlir::TypedAttr origin);

//===----------------------------------------------------------------------===//
// Signatures and calls
//===----------------------------------------------------------------------===//

/// A function-type generator, or with \p isLiteral a function-literal
/// generator, as a `def` header.
void printFunctionType(const SourcePrintContext &context,
                       GeneratorType generator, bool isLiteral);
/// The bracketed parameter list of a generator type; gives the result type
/// with the printed parameters bound (scoped) or unchanged (unscoped).
mlir::Type printGeneratorTypeParams(const SourcePrintContext &context,
                                    llvm::ArrayRef<mlir::Type> paramTypes,
                                    PogListAttr pogs, mlir::Type resultType,
                                    ParamBinder &binder);
/// The element types of a variadic pack struct, as `*args: *Ts` names
/// them after its star.
void printPackElementTypes(const SourcePrintContext &context,
                           mlir::Type pack);
/// The parameter list and body of a comptime generator value.
void printComptimeGenerator(const SourcePrintContext &context,
                            mlir::TypedAttr generator);
void printWhereClause(const SourcePrintContext &context, PogListAttr pogs,
                      ParamBinder &binder);

/// A callee or struct symbol: its leaf (scoped) or whole path (unscoped).
void printSymbolName(llvm::raw_ostream &os, mlir::SymbolRefAttr symbol,
                     ParserSession *session);
/// The bracketed parameter values of a generator or struct; defaults,
/// implicit and inferred parameters omitted, keywords where needed.
void printBoundParamList(const SourcePrintContext &context, PogListAttr pogs,
                         llvm::ArrayRef<mlir::TypedAttr> values, bool forType);
/// An `apply` expression in the form the user wrote it.
void printCall(const SourcePrintContext &context,
               llvm::ArrayRef<mlir::TypedAttr> operands);

//===----------------------------------------------------------------------===//
// Shared by the printers
//===----------------------------------------------------------------------===//

/// The declaration being resolved, which scoped names are shortened for.
DeclNode *getPrintScopeDecl(ParserSession &session);
/// A `lit.struct.extract` replaced by the struct value it reads.
mlir::TypedAttr unwrapStructExtract(mlir::TypedAttr value);
/// The prefix before the '.' that every value's display name shares.
std::optional<llvm::StringRef>
getCommonDisplayPrefix(llvm::ArrayRef<mlir::TypedAttr> values);
/// The name a scoped parameter reference prints as; with \p originMode, the
/// origin of a reference argument prints as the argument's name alone.
void printParamRefName(const SourcePrintContext &context,
                       mlir::StringAttr name, mlir::Type type,
                       bool originMode);
/// The named reference a positional reference stands for in the
/// declarations being resolved, or null.
mlir::TypedAttr resolveParamIndexRef(ParserSession &session, size_t index,
                                     mlir::Type type);
/// The leaf of \p symbol cut before its first '[' or '('.
llvm::StringRef getPlainLeafName(mlir::SymbolRefAttr symbol);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_SOURCEPRINTER_H
