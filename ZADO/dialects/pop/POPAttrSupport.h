//===- POPAttrSupport.h - Shared machinery of the pop attributes -*- C++ -*-===//
//
// The pieces every attribute family uses: reading a parameter with the
// message that names the attribute and the parameter, the trailing-type
// check, and the rebuild after a sub-element replacement, which goes through
// the class's builder so that an expression folds as soon as its operands
// become constants.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_POP_POPATTRSUPPORT_H
#define ZADO_DIALECTS_POP_POPATTRSUPPORT_H

#include "ZADO/dialects/pop/POPDialect.h"
#include "ZADO/support/ir/SubElementReplacements.h"
#include "ZADO/support/ir/TrailingType.h"

namespace V::ZADO::POP {

/// "failed to parse <attr> parameter '<param>' which is to be a `<kind>`",
/// at the current location.
::mlir::ParseResult emitParamFailure(::mlir::AsmParser &parser,
                                     ::llvm::StringRef attrName,
                                     ::llvm::StringRef param,
                                     ::llvm::StringRef kind);

/// A parameter written as a full attribute with a type.
::mlir::ParseResult parseTypedAttrParam(::mlir::AsmParser &parser,
                                        ::mlir::TypedAttr &result,
                                        ::llvm::StringRef attrName,
                                        ::llvm::StringRef param);

/// An enumeration parameter: its bare keyword, or a full attribute of its
/// class.
template <typename EnumAttrT>
::mlir::ParseResult parseEnumParam(::mlir::AsmParser &parser, EnumAttrT &result,
                                   ::llvm::StringRef attrName,
                                   ::llvm::StringRef param,
                                   ::llvm::StringRef kind) {
  if (::mlir::failed(parser.parseCustomAttributeWithFallback(result)))
    return emitParamFailure(parser, attrName, param, kind);
  return ::mlir::success();
}

/// The error callback of a construction check run by a parser: reports at
/// `loc`.
inline auto errorAt(::mlir::AsmParser &parser, ::llvm::SMLoc loc) {
  return [&parser, loc] { return parser.emitError(loc); };
}

/// The operand of a message in MLIR's attribute syntax.
std::string attrToString(::mlir::Attribute attr);

} // namespace V::ZADO::POP

/// Defines the sub-element replacement of `Class` as a rebuild through its
/// builder `get(context, parameters...)`.
#define POP_DEFINE_REBUILD(Class)                                              \
  ::mlir::Attribute Class::rebuildFromSubElements(                             \
      ::mlir::Attribute attr, ::llvm::ArrayRef<::mlir::Attribute> attrs,       \
      ::llvm::ArrayRef<::mlir::Type> types) {                                  \
    auto self = ::llvm::cast<Class>(attr);                                     \
    return ::V::rebuildFromKey<Class>(                                         \
        self.getContext(), self.getImpl()->getAsKey(), attrs, types);          \
  }

#endif // ZADO_DIALECTS_POP_POPATTRSUPPORT_H
