//===- ZADOCallChecks.cpp - Uses and calls against their callee -----------===//
//
// Symbol uses accept types that differ only by sugar, since a use may spell
// an alias of what the callee declares; calls demand identical types, since
// the operands flow into the callee unchanged.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOCallChecks.h"
#include "ZADO/dialects/zado/ZADOSignature.h"
#include "ZADO/dialects/zado/ZADOSyntax.h"
#include "ZADO/dialects/zado/ZADOWalks.h"

using namespace mlir;

namespace V::ZADO {

/// Reports `message` at the use, with a note at the callee unless both are
/// the same place.
template <typename BuildFn>
static bool reportUse(Location useLoc, StringRef calleeName, Location calleeLoc,
                      BuildFn build) {
  // Diagnostics in MLIR are emitted when the in-flight object is destroyed, so the message and the
  // note must both be added before the return below. The result is false in every case, which lets
  // a caller end its check with a plain `return reportUse(...)`.
  InFlightDiagnostic diag = emitError(useLoc);
  build(diag);
  // When both locations are equal the note would only point back at the error itself, so it is
  // left out.
  if (calleeLoc != useLoc)
    diag.attachNote(calleeLoc) << "@" << calleeName << " declared here";
  return false;
}

// Words a length mismatch for type lists and argument conventions alike. With prefix "call", noun
// "argument" and counts 1 and 2 for callee f, the text is "call has 1 argument but @f expects 2";
// the plural "s" follows the use's count, not the callee's.
static bool reportCount(StringRef prefix, size_t useCount, size_t calleeCount,
                        StringRef noun, Location useLoc, StringRef calleeName,
                        Location calleeLoc) {
  return reportUse(useLoc, calleeName, calleeLoc, [&](InFlightDiagnostic &d) {
    d << prefix << " has " << useCount << " " << noun
      << (useCount == 1 ? "" : "s") << " but @" << calleeName << " expects "
      << calleeCount;
  });
}

// Returns true when both lists have the same length and agree at each position; otherwise it has
// already emitted one error and returns false, so callers must not report again. `noun` names the
// element in the message and `typeWord` names what is compared.
bool verifyCalleeTypeList(TypeRange useTypes, TypeRange calleeTypes,
                          StringRef prefix, Location useLoc,
                          StringRef calleeName, Location calleeLoc,
                          StringRef noun, StringRef typeWord) {
  // Lengths are compared first because llvm::zip stops at the shorter list; without this check
  // surplus entries on either side would go unnoticed.
  if (useTypes.size() != calleeTypes.size())
    return reportCount(prefix, useTypes.size(), calleeTypes.size(), noun,
                       useLoc, calleeName, calleeLoc);
  for (auto [i, pair] : llvm::enumerate(llvm::zip(useTypes, calleeTypes))) {
    auto [useType, calleeType] = pair;
    // Types are uniqued, so the equality test is a pointer comparison that settles the usual case
    // before the sugar-aware comparison is tried.
    if (useType == calleeType || isSameTypeIgnoringSugar(useType, calleeType))
      continue;
    return reportUse(useLoc, calleeName, calleeLoc, [&](InFlightDiagnostic &d) {
      d << prefix << " " << noun << " #" << i << " has " << typeWord << " "
        << useType << " but @" << calleeName << " expected " << typeWord << " "
        << calleeType;
    });
  }
  return true;
}

// Gives the spelling used in the diagnostic below. Codes above 9 yield an empty string instead of
// being cast to the enumeration.
static StringRef conventionKeyword(uint32_t code) {
  if (code > 9)
    return "";
  return stringifyArgConvention(ArgConvention(code));
}

// Returns true only if every part agrees. Each step returns on its first mismatch, so later steps
// run on parts already known to match and one bad use gives one error, not a cascade.
bool verifyCalleeFuncType(StringRef prefix, FuncType useType, Location useLoc,
                          StringRef calleeName, FuncType calleeType,
                          Location calleeLoc) {
  if (!verifyCalleeTypeList(useType.getInputs(), calleeType.getInputs(), prefix,
                            useLoc, calleeName, calleeLoc, "argument") ||
      !verifyCalleeTypeList(useType.getResults(), calleeType.getResults(),
                            prefix, useLoc, calleeName, calleeLoc, "result"))
    return false;

  // Conventions are kept in a list separate from the inputs, so its length is checked on its own
  // even though the input counts already agree.
  ArrayRef<uint32_t> useConventions = useType.getArgConventions();
  ArrayRef<uint32_t> calleeConventions = calleeType.getArgConventions();
  if (useConventions.size() != calleeConventions.size())
    return reportCount(prefix, useConventions.size(), calleeConventions.size(),
                       "argument", useLoc, calleeName, calleeLoc);
  for (auto [i, codes] :
       llvm::enumerate(llvm::zip(useConventions, calleeConventions))) {
    auto [useCode, calleeCode] = codes;
    // Convention codes have no sugar to look through, so they must be equal as numbers.
    if (useCode == calleeCode)
      continue;
    return reportUse(useLoc, calleeName, calleeLoc, [&](InFlightDiagnostic &d) {
      d << prefix << " argument #" << i << " has convention "
        << conventionKeyword(useCode) << " but @" << calleeName
        << " expected convention " << conventionKeyword(calleeCode);
    });
  }

  // Flags are compared as a whole set: one differing bit is enough to reject the use, and the
  // message prints both complete sets.
  if (useType.getFlags() != calleeType.getFlags())
    return reportUse(useLoc, calleeName, calleeLoc, [&](InFlightDiagnostic &d) {
      d << prefix << " function effects are "
        << stringifyFuncTypeFlags(useType.getFlags()) << " but @" << calleeName
        << " expected " << stringifyFuncTypeFlags(calleeType.getFlags());
    });

  Attribute useMetadata = useType.getMetadata();
  Attribute calleeMetadata = calleeType.getMetadata();
  // This also accepts two function types that both lack metadata, since two null attributes
  // compare equal.
  if (useMetadata == calleeMetadata)
    return true;
  // Metadata that differ only inside sugar agree; otherwise the use's
  // metadata decide. A pair where only one side has metadata is reported.
  if (useMetadata && calleeMetadata) {
    // Desugaring may give a null attribute, so the equality test first requires a non-null result,
    // and the casts below accept null. Two failed desugarings therefore do not count as a match.
    Attribute useStripped = desugarAttrWalk(useMetadata);
    Attribute calleeStripped = desugarAttrWalk(calleeMetadata);
    if (useStripped && useStripped == calleeStripped)
      return true;
    auto useInterface = dyn_cast_or_null<FnMetadataAttrInterface>(useStripped);
    auto calleeInterface =
        dyn_cast_or_null<FnMetadataAttrInterface>(calleeStripped);
    // The question is put to the use's metadata with the callee's as argument; swapping the two
    // could change the answer if the relation is not symmetric. Metadata without the interface on
    // both sides falls through to the error.
    if (useInterface && calleeInterface &&
        useInterface.isCompatibleWith(calleeInterface))
      return true;
  }
  return reportUse(useLoc, calleeName, calleeLoc, [&](InFlightDiagnostic &d) {
    d << prefix << " metadata is " << useMetadata << " but @" << calleeName
      << " expected " << calleeMetadata;
  });
}

bool verifyCalleeParamValues(StringRef noun, StringRef prefix,
                             ArrayRef<TypedAttr> values, Location useLoc,
                             StringRef calleeName,
                             ArrayRef<ParamDeclAttr> decls, Location calleeLoc) {
  // Values and declarations are reduced to their types so that the list comparison can do the
  // work, including the count check and the sugar handling. The values themselves are not
  // examined.
  SmallVector<Type> useTypes, calleeTypes;
  for (TypedAttr value : values)
    useTypes.push_back(value.getType());
  for (ParamDeclAttr decl : decls)
    calleeTypes.push_back(decl.getType());
  return verifyCalleeTypeList(useTypes, calleeTypes, prefix, useLoc, calleeName,
                              calleeLoc, noun);
}

// Errors come from the operation itself, and types must be identical: an operand whose type
// differs only by sugar is rejected here, unlike in the symbol-use checks above.
bool verifyCallOperands(Operation *op, ValueRange operands, FuncType callee,
                        bool dropAsyncByRefSlots) {
  ArrayRef<Type> inputs = callee.getInputs();
  size_t expected = inputs.size();
  // The subtraction is clamped because `expected` is unsigned and would wrap if the slot count
  // exceeded the inputs. With 5 inputs and 2 by-reference slots, 3 operands are expected.
  if (dropAsyncByRefSlots)
    expected -= std::min<size_t>(expected, callee.getNumAsyncByRefArgs());
  if (operands.size() != expected) {
    op->emitOpError() << "callee expected " << inputs.size()
                      << " arguments but operation only has "
                      << operands.size();
    return false;
  }
  for (auto [i, operand] : llvm::enumerate(operands)) {
    // Only trailing slots are dropped, so operand i still belongs to input i, and the count check
    // above keeps the index in bounds.
    if (operand.getType() == inputs[i])
      continue;
    op->emitOpError() << "callee argument #" << i << " expected type "
                      << inputs[i] << " but operation argument has type "
                      << operand.getType();
    return false;
  }
  return true;
}

// Like the operand check, but no slot is ever dropped: the operation must have exactly as many
// results as the callee declares, with identical types.
bool verifyCallResults(Operation *op, ValueRange results, FuncType callee) {
  ArrayRef<Type> expected = callee.getResults();
  if (results.size() != expected.size()) {
    op->emitOpError() << "callee expected " << expected.size()
                      << " results but operation only has " << results.size();
    return false;
  }
  for (auto [i, result] : llvm::enumerate(results)) {
    if (result.getType() == expected[i])
      continue;
    op->emitOpError() << "callee result #" << i << " expected type "
                      << expected[i] << " but operation result has type "
                      << result.getType();
    return false;
  }
  return true;
}

} // namespace V::ZADO
