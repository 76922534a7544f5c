//===- ClosureSignatures.h - Function-type signatures in source terms -*- C++ -*-===//
//
// A function value's type is a zado function type inside a generator whose
// compile-time parameters are positional. Closure traits and closure
// structs need those parameters by name, need each argument printed as
// source writes it (closure trait names are made of that text), and need to
// know when two such generators describe the same signature.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_CLOSURESIGNATURES_H
#define ZADO_FRONTEND_CLOSURESIGNATURES_H

#include "ZADO/dialects/zado/ZADODialect.h"

#include "llvm/ADT/SmallVector.h"

namespace llvm {
class raw_ostream;
} // namespace llvm

namespace V::ZADO {

class ParserSession;
class PositionalParamNamer;
class UnboundParamInf;
namespace LIT {
class FnOp;
} // namespace LIT

/// One named parameter declaration per compile-time parameter of
/// \p generator, later parameters referring to earlier ones by name; as
/// many as the shorter of the parameter types and their metadata entries.
void buildNamedParamDecls(llvm::SmallVectorImpl<ParamDeclAttr> &decls,
                          GeneratorType generator);

/// What printing the arguments of one signature shares: the stream, the
/// function type (for argument names), the namer of the signature's
/// parameters and the session types are printed for.
struct SignatureArgPrinter {
  llvm::raw_ostream &os;
  FuncType funcType;
  PositionalParamNamer &namer;
  ParserSession *session;
};

/// Argument \p position of convention \p convention and type \p type, as
/// source writes it: the convention keyword when it is not the default, the
/// name when it has one, then the value type with '@' made '_'.
void printSignatureArgument(SignatureArgPrinter &printer, unsigned position,
                            uint32_t convention, mlir::Type type);

/// The source keyword of an argument convention; empty for the ones source
/// leaves unwritten (`read`, `read_mem`).
llvm::StringRef getConventionKeyword(uint32_t convention);

/// Whether two function-type generators have the same signature: the same
/// parameter and generated types and the same parameter metadata, names of
/// inferred parameters and body constraints aside.
bool isSameGeneratorSignature(GeneratorType lhs, GeneratorType rhs);

/// What matching a closure's signature against a required function type
/// gives: whether it matched and, then, one value per parameter of the
/// inference, in order.
struct ClosureSignatureMatch {
  bool matched = false;
  llvm::SmallVector<mlir::TypedAttr, 3> values;
};

/// Matches the signature of \p closure (a `lit.fn`) against \p required,
/// inferring in \p inference the parameters the required type leaves open;
/// only the first \p inferredCount of them must be inferred (and are
/// given).
void matchClosureSignature(ClosureSignatureMatch &result,
                           UnboundParamInf &inference,
                           GeneratorType required, LIT::FnOp closure,
                           unsigned inferredCount = ~0u);


/// Whether \p name names the standard library's package.
bool isStdLibPackageName(llvm::StringRef name);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_CLOSURESIGNATURES_H
