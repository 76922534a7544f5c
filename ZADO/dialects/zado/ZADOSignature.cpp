//===- ZADOSignature.cpp - The function signature model -------------------===//
//
// What a pog list must obey to describe a callable signature, the counts call
// checking takes from it, and the naming helpers that show signatures to
// users.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOSignature.h"
#include "ZADO/dialects/zado/ZADODialect.h"

using namespace mlir;

namespace V::ZADO {

// Checks that a list of parameter descriptions forms a valid signature, counts its parameters by
// passing kind, and turns conventions and names into text for users. The verifier makes three
// passes, for names, for the order of passing kinds, and for variadics with their convention. The
// counting methods depend on that order: they stop at the first entry that ends their group
// instead of scanning the whole list.
static constexpr uint32_t NoConvention = 9;

LogicalResult PogListAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                                  ArrayRef<PogMetadataAttr> pogs,
                                  ArrayRef<ConstraintAttr> bodyConstraints,
                                  uint32_t convention) {
  (void)bodyConstraints;
  // This pass runs to the end first, since the later ones use the entries without testing for
  // null.
  for (PogMetadataAttr pog : pogs)
    if (!pog || !pog.getName())
      return emitError() << "argument/parameter name cannot be null";

  // Passing kinds must run inferred*, pos*, pos_or_kw*, kw*, implicit*.
  PassingKind state = PassingKind::pos, previous = PassingKind::pos;
  // `state` holds the furthest group reached so far. For pos_or_kw, kw, pos_or_kw, the second
  // entry moves it to kw, so the third is refused and the message names kw as the kind before it.
  for (PogMetadataAttr pog : pogs) {
    PassingKind kind = pog.getPassingKind();
    bool outOfOrder = false;
    switch (kind) {
    case PassingKind::implicit:
      break;
    case PassingKind::kw:
      outOfOrder = state == PassingKind::implicit;
      break;
    case PassingKind::pos_or_kw:
      outOfOrder = state == PassingKind::implicit || state == PassingKind::kw;
      break;
    case PassingKind::pos:
    case PassingKind::inferred:
      // Positional and inferred entries share one rank here, so an inferred entry after a
      // positional one passes this loop and is caught by the next.
      outOfOrder = state != PassingKind::pos;
      break;
    }
    if (outOfOrder)
      return emitError() << stringifyPassingKind(kind)
                         << " passing kind cannot follow "
                         << stringifyPassingKind(previous);
    // `pos` and `inferred` keep the kind named in later messages.
    if (kind == PassingKind::pos || kind == PassingKind::inferred)
      state = PassingKind::pos;
    else
      state = previous = kind;
  }

  bool hasPack = false;
  for (auto [j, pog] : llvm::enumerate(pogs)) {
    // Comparing neighbours is enough: the first inferred entry after any other kind has a
    // non-inferred entry directly before it.
    if (j > 0 && pog.getPassingKind() == PassingKind::inferred &&
        pogs[j - 1].getPassingKind() != PassingKind::inferred)
      return emitError()
             << "'inferred' parameter follows non-inferred parameter";
    VariadicKind variadic = pog.getVariadic();
    if (variadic == VariadicKind::not_vararg)
      continue;
    bool isPack = variadic == VariadicKind::pos_vararg ||
                  variadic == VariadicKind::pack_vararg;
    // The convention belongs to the whole list, so one value covers each positional or pack
    // variadic in it. Other variadic kinds do not require it.
    if (isPack && convention == NoConvention)
      return emitError() << "variadic convention not specified";
    hasPack |= isPack;
    if (pog.getDefaultValue() && !isa<UnknownAttr>(pog.getDefaultValue()))
      return emitError() << "default value of variadic "
                         << (variadic == VariadicKind::pack_vararg ? "pack "
                                                                   : "")
                         << "must be UnknownAttr";
  }
  // The reverse also holds: without such a variadic, the convention must be NoConvention.
  if (convention != NoConvention && !hasPack)
    return emitError() << "pack convention specified without pack";
  return success();
}

// Counts the leading run of inferred entries, which in a verified list is all of them.
uint64_t PogListAttr::getNumInferred() const {
  uint64_t count = 0;
  for (PogMetadataAttr pog : getPogs()) {
    if (pog.getPassingKind() != PassingKind::inferred)
      break;
    ++count;
  }
  return count;
}

// Inferred entries are passed over without being counted. A variadic with a positional kind counts
// as one.
uint64_t PogListAttr::getNumPositional() const {
  uint64_t count = 0;
  for (PogMetadataAttr pog : getPogs()) {
    PassingKind kind = pog.getPassingKind();
    if (kind == PassingKind::kw || kind == PassingKind::implicit)
      break;
    if (kind == PassingKind::pos_or_kw || kind == PassingKind::pos)
      ++count;
  }
  return count;
}

// Implicit entries come last, so the count runs backwards and ends at the first entry of another
// kind.
uint64_t PogListAttr::getNumImplicit() const {
  uint64_t count = 0;
  for (PogMetadataAttr pog : llvm::reverse(getPogs())) {
    if (pog.getPassingKind() != PassingKind::implicit)
      break;
    ++count;
  }
  return count;
}

// `code` indexes the table directly, so the order of entries matters: 2 gives "var" and 4 gives
// "deinit". Codes above 9 give an empty string.
const char *getConventionSourceKeyword(uint32_t code) {
  static const char *const keywords[] = {"read", "read", "var", "var",
                                         "deinit", "mut", "ref", "ref",
                                         "out", "out"};
  return code < std::size(keywords) ? keywords[code] : "";
}

StringRef getDisplayName(StringRef name, bool lastComponent) {
  // The name is cut at the first backtick before the dot is searched for, so dots after the
  // backtick play no part: "a.b`c.d" gives "a.b", or "b" with `lastComponent`. The result points
  // into the caller's string and must not outlive it.
  StringRef cut = name.take_until([](char c) { return c == '`'; });
  if (lastComponent) {
    size_t dot = cut.rfind('.');
    if (dot != StringRef::npos)
      cut = cut.drop_front(dot + 1);
  }
  return cut;
}

} // namespace V::ZADO
