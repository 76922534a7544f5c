//===- ZADOSignatureElements.h - Elements of signatures with pog lists -*- C++ -*-===//
//
// Signatures that carry a pog list are written as lists whose elements are
// parameters, the markers `+ | * ?` that say how the parameters around them
// are passed, and a trailing group of body constraints. The front-end dialect
// writes its declarations and signature types this way; the generator type
// of such a signature prints in the "!lit.generator<" form.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOSIGNATUREELEMENTS_H
#define ZADO_DIALECTS_ZADO_ZADOSIGNATUREELEMENTS_H

#include "ZADO/dialects/zado/ZADODialect.h"

#include <functional>

namespace V::ZADO {

/// The markers read while one signature is parsed, and how many parameters
/// stood before each.
class SignatureMarkers {
public:
  explicit SignatureMarkers(::mlir::AsmParser &parser) : parser(parser) {}

  /// Reads a marker at the parser's position, if one stands there (no value
  /// when none does, after counting one more parameter).
  ::mlir::OptionalParseResult parseOptionalMarker();
  /// Takes back the count of an element that turned out not to be a
  /// parameter (the body-constraint group).
  void uncount() { --count; }
  /// One passing kind per parameter, appended in parameter order.
  void getPassingKinds(::llvm::SmallVectorImpl<uint32_t> &kinds) const;
  bool hasSeen(unsigned marker) const { return seen[marker]; }

private:
  ::mlir::AsmParser &parser;
  unsigned count = 0;
  bool seen[4] = {};
  unsigned position[4] = {};
};

/// Writes the markers around the elements of a list whose passing kinds are
/// known.
class SignatureMarkerPrinter {
public:
  static SignatureMarkerPrinter
  init(::llvm::raw_ostream &os, unsigned numElements,
       std::function<PassingKind(unsigned)> kindOf, bool omitLonePositional,
       ::llvm::StringRef positionalMarker, ::llvm::StringRef inferredMarker);
  static SignatureMarkerPrinter initForPogList(::llvm::raw_ostream &os,
                                               PogListAttr list);

  void beforeElement(unsigned index);
  void afterElement(unsigned index);

private:
  SignatureMarkerPrinter(::llvm::raw_ostream &os) : os(os) {}

  ::llvm::raw_ostream &os;
  unsigned numElements = 0;
  std::function<PassingKind(unsigned)> kindOf;
  PassingKind state = PassingKind::inferred;
  bool omitLonePositional = false;
  std::string positionalMarker, inferredMarker;
};

/// A generator's parameter declarations with markers and metadata.
::mlir::ParseResult
parseParamDeclSignature(::mlir::AsmParser &parser,
                        ::llvm::SmallVectorImpl<ParamDeclAttr> &decls,
                        PogListAttr &pogList);
void printParamDeclSignature(::mlir::AsmPrinter &printer,
                             ::llvm::ArrayRef<ParamDeclAttr> decls,
                             PogListAttr pogList);
/// A function signature of argument types with markers and metadata;
/// `parseExtra`, when given, runs after the list.
::mlir::ParseResult
parseFuncSignature(::mlir::AsmParser &parser,
                   ::llvm::SmallVectorImpl<Type> &types, PogListAttr &pogList,
                   ::llvm::function_ref<::mlir::ParseResult()> parseExtra = {});
void printFuncSignature(::mlir::AsmPrinter &printer,
                        ::llvm::ArrayRef<Type> types, PogListAttr pogList,
                        bool omitEmpty);
/// The "!lit.generator<" form of a generator that carries a pog list.
void printLitGeneratorType(::mlir::AsmPrinter &printer, PogListAttr pogList,
                           GeneratorType generator);

/// The convention and variadic annotation of the front-end dialect.
::mlir::ParseResult parseConventionAndVariadic(::mlir::AsmParser &parser,
                                               uint32_t &convention,
                                               VariadicKind &variadic,
                                               uint32_t &packConvention);
void printConventionAndVariadic(::mlir::AsmPrinter &printer,
                                uint32_t convention, VariadicKind variadic);
::mlir::ParseResult parseVariadicKind(::mlir::AsmParser &parser,
                                      VariadicKind &variadic);
void printVariadicKind(::mlir::AsmPrinter &printer, VariadicKind variadic,
                       char separator);

/// An optional quoted name followed by ":"; the empty name when absent.
::mlir::ParseResult parseOptionalArgName(::mlir::AsmParser &parser,
                                         StringAttr &name);
/// An optional "{" constraint {"," constraint} "}".
::mlir::ParseResult
parseOptionalConstraintList(::mlir::AsmParser &parser,
                            ::llvm::SmallVectorImpl<ConstraintAttr> &list);
/// The constraints separated by ", ", each rewritten by `substitute` first
/// when given.
void printConstraintList(
    ::mlir::AsmPrinter &printer, ::llvm::ArrayRef<ConstraintAttr> constraints,
    ::llvm::function_ref<::mlir::Attribute(::mlir::Attribute)> substitute = {});
/// An optional "=" [":" type] expression.
::mlir::ParseResult parseOptionalDefaultValue(::mlir::AsmParser &parser,
                                              TypedAttr &value,
                                              Type expectedType);
void printDefaultValue(::mlir::AsmPrinter &printer, TypedAttr value,
                       Type declaredType);

} // namespace V::ZADO

#endif // ZADO_DIALECTS_ZADO_ZADOSIGNATUREELEMENTS_H
