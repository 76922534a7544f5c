//===- TypeDiagnostics.cpp - Diagnostics that quote types ------------------===//
//
// Types in messages are long and often differ deep inside: two function
// types whose third argument's origin differs print alike for a hundred
// characters. When a diagnostic that quotes values is reported, each pair
// of consecutive values is searched for its first differing component,
// which a note names by its path; aliases get a note with what they stand
// for.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/session/ParserDiagnostic.h"

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADOSignature.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/dialects/zado/ZADOWalks.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/UValue.h"
#include "ZADO/frontend/printing/SourcePrinter.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/types/TypeClassification.h"

#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/Support/raw_ostream.h"

using namespace V;
using namespace V::ZADO;
using mlir::TypedAttr;

// Quotes types and values in a diagnostic, remembers what it quoted, and adds explanatory notes
// when the diagnostic is destroyed. Each quoted value is stored as a mention with its location and
// the declaration scope it was printed in. On destruction, consecutive mentions go in pairs
// through a `TypeDifference` search, which descends in step through both values and leaves a path
// plus the two differing parts. Those parts join the mentions for a last pass that explains
// aliases. Mentions need a session, so without one the text is still quoted but no notes follow.
ParserDiagnostic &ParserDiagnostic::appendType(mlir::Type type) {
  if (!active)
    return *this;
  if (!type) {
    diagnostic << "<<NULL TYPE>>";
    return *this;
  }
  return appendTypeValue(getTypeValueAttr(type));
}

ParserDiagnostic &ParserDiagnostic::appendTypeValue(TypedAttr value) {
  if (!active || !value)
    return *this;
  // The location and scope are captured now because a later note may move both on, and the notes
  // added at destruction must point at, and shorten names for, the place where this value was
  // quoted.
  diagnostic << "'" << printParamValueToString(value, session) << "'";
  if (session)
    mentions.push_back({diagnostic.getLastLocation(), value,
                        getPrintScopeDecl(*session)});
  return *this;
}

// The pending note tail is flushed first so that it moves with the rest of the message. Mentions
// are appended in order, so the last one already in the target and the first one from here become
// a consecutive pair and are compared. Clearing `active` keeps this object's destructor from
// adding the same notes again.
void ParserDiagnostic::mergeInto(ParserDiagnostic &target) {
  flushNoteTail();
  target.mentions.append(mentions.begin(), mentions.end());
  target.diagnostic.append(std::move(diagnostic));
  active = false;
}

//===----------------------------------------------------------------------===//
// The first difference of two values
//===----------------------------------------------------------------------===//

/// A path component as the source wrote it: without the mark of the
/// parameter's nesting depth, which only keeps declarations apart.
static std::string sourceName(mlir::StringAttr name) {
  return getDisplayName(name.getValue(), /*lastComponent=*/false).str();
}

namespace {
// One search over one pair of values. `path` only grows, so an instance must not be reused for a
// second pair. `first` and `second` stay null until the search ends at a differing part.
class TypeDifference {
public:
  explicit TypeDifference(ParserSession &session) : session(session) {}

  void diffValues(TypedAttr a, TypedAttr b);
  void diffTypes(mlir::Type a, mlir::Type b);

  std::string path;
  TypedAttr first, second;

private:
  /// The sugar-free value a search descends into from \p value.
  static TypedAttr descendInto(SugarAttr sugar) {
    // A member alias is followed to its expansion, other sugar to the value directly under it.
    // That value may be sugar too, and the recursion in `diffValues` then peels it one layer at a
    // time.
    return sugar.getKind() == SugarKind::member_alias ? sugar.getExpanded()
                                                      : sugar.getSugared();
  }
  bool diffFunctionArgs(FuncType a, FuncType b);
  void diffStructParams(mlir::Type a, mlir::Type b);

  ParserSession &session;
};
} // namespace

// Two type values that differ are handed to `diffTypes`. Two that agree but have different
// metatypes continue there under ".metatype". Otherwise sugar is peeled from `a` first and then
// from `b`, and once neither has any left the pair itself is the difference.
void TypeDifference::diffValues(TypedAttr a, TypedAttr b) {
  auto typeA = llvm::dyn_cast<TypeParamAttr>(a);
  auto typeB = llvm::dyn_cast<TypeParamAttr>(b);
  if (typeA && typeB) {
    if (!isSameTypeIgnoringSugar(typeA.getValue(), typeB.getValue()))
      return diffTypes(typeA.getValue(), typeB.getValue());
    if (!isSameTypeIgnoringSugar(a.getType(), b.getType())) {
      path += ".metatype";
      return diffTypes(a.getType(), b.getType());
    }
  }
  if (auto sugar = llvm::dyn_cast<SugarAttr>(a)) {
    diffValues(descendInto(sugar), b);
    // The note shows the value as it was written.
    if (first == sugar.getSugared())
      first = a;
    return;
  }
  if (auto sugar = llvm::dyn_cast<SugarAttr>(b)) {
    diffValues(a, descendInto(sugar));
    // Restored only if the search stopped directly at the value under this sugar; if it went
    // deeper, the deeper part is kept.
    if (second == sugar.getSugared())
      second = b;
    return;
  }
  first = a;
  second = b;
}

// Descends into the first differing argument that can be compared and returns true. It returns
// false, with `path` untouched, when the argument lists have different lengths or no such argument
// exists, for example when only the results differ; the caller then goes on with the whole types.
bool TypeDifference::diffFunctionArgs(FuncType a, FuncType b) {
  PogListAttr pogsA = a.getPogList(), pogsB = b.getPogList();
  size_t countA = pogsA ? pogsA.getPogs().size() : 0;
  size_t countB = pogsB ? pogsB.getPogs().size() : 0;
  if (countA != countB)
    return false;
  llvm::ArrayRef<mlir::Type> inputsA = a.getInputs(), inputsB = b.getInputs();
  llvm::ArrayRef<uint32_t> conventionsA = a.getArgConventions(),
                           conventionsB = b.getArgConventions();
  for (size_t i = 0, e = std::min(inputsA.size(), inputsB.size()); i != e;
       ++i) {
    if (isSameTypeIgnoringSugar(inputsA[i], inputsB[i]))
      continue;
    // A missing convention counts as 0 on both sides. Arguments passed under different conventions
    // or variadic kinds are passed over, and the search moves on to the next pair.
    uint32_t convention = i < conventionsA.size() ? conventionsA[i] : 0;
    if (convention != (i < conventionsB.size() ? conventionsB[i] : 0))
      continue;
    if (pogsA && pogsB &&
        pogsA.getVariadicKindAt(i) != pogsB.getVariadicKindAt(i))
      continue;
    if (convention == 9) {
      path += "error type";
    } else if (convention == 8) {
      path += "result type";
    } else {
      // The name comes from `a`, then from `b`, and failing both from the position, so an unnamed
      // third argument becomes ".arg2".
      mlir::StringAttr name = a.getArgName(i);
      if (!name || name.getValue().empty())
        name = b.getArgName(i);
      if (name && !name.getValue().empty())
        path += "." + sourceName(name);
      else
        path += ".arg" + std::to_string(i);
    }
    diffTypes(inputsA[i], inputsB[i]);
    return true;
  }
  return false;
}

// Compares parameter by parameter only when both types come from the same declaration. For a
// struct with a parameter `T` bound to `Int` and to `String`, the path gains ".T", and the next
// round finds two different declarations and records `Int` and `String` themselves.
void TypeDifference::diffStructParams(mlir::Type a, mlir::Type b) {
  DeclNode *decl = lookupDeclOfType(a, session);
  auto structDecl = llvm::dyn_cast_or_null<LIT::StructDeclOp>(
      decl ? decl->getOp() : nullptr);
  if (decl && decl == lookupDeclOfType(b, session)) {
    llvm::ArrayRef<TypedAttr> valuesA = getGeneratorOrStructInfo(a);
    llvm::ArrayRef<TypedAttr> valuesB = getGeneratorOrStructInfo(b);
    llvm::ArrayRef<ParamDeclAttr> params;
    if (structDecl)
      params = structDecl.getParams().getValue();
    for (size_t i = 0, e = std::min(valuesA.size(), valuesB.size()); i != e;
         ++i) {
      // Differing parameters that are origins are not descended into; if nothing else differs, the
      // two whole types are recorded below.
      if (isSameAttrIgnoringSugar(valuesA[i], valuesB[i]) ||
          llvm::isa<LIT::OriginType>(valuesA[i].getType()))
        continue;
      path += ".";
      if (i < params.size())
        path += sourceName(params[i].getName());
      return diffValues(valuesA[i], valuesB[i]);
    }
  }
  first = getTypeValueAttr(a);
  second = getTypeValueAttr(b);
}

// Peels matching wrappers off both types in step. Each branch that applies hands over to a
// narrower comparison, and the test order matters because `diffStructParams` at the end takes
// whatever no earlier branch claimed and always leaves a result.
void TypeDifference::diffTypes(mlir::Type a, mlir::Type b) {
  auto paramA = llvm::dyn_cast<ParamType>(a);
  auto paramB = llvm::dyn_cast<ParamType>(b);
  if (paramA && paramB)
    return diffValues(paramA.getParam(), paramB.getParam());
  auto valueA = llvm::dyn_cast<TypeValueType>(a);
  auto valueB = llvm::dyn_cast<TypeValueType>(b);
  if (valueA && valueB)
    return diffValues(valueA.getTypeValue(), valueB.getTypeValue());
  if (isStructMetaType(a) && isStructMetaType(b))
    return diffTypes(llvm::cast<LIT::MetaType>(a).getType(),
                     llvm::cast<LIT::MetaType>(b).getType());
  auto generatorA = llvm::dyn_cast<GeneratorType>(a);
  auto generatorB = llvm::dyn_cast<GeneratorType>(b);
  // Parameter positions and names are only comparable when both generators declare the same list.
  // When no parameter differs, the result types are compared and the path gains nothing for that
  // step.
  if (generatorA && generatorB &&
      generatorA.getPogList() == generatorB.getPogList()) {
    llvm::ArrayRef<mlir::Type> inputsA = generatorA.getInputParams();
    llvm::ArrayRef<mlir::Type> inputsB = generatorB.getInputParams();
    for (size_t i = 0, e = std::min(inputsA.size(), inputsB.size()); i != e;
         ++i) {
      if (isSameTypeIgnoringSugar(inputsA[i], inputsB[i]))
        continue;
      path += ".";
      if (PogListAttr pogs = generatorA.getPogList())
        if (mlir::StringAttr name = pogs.getNameAt(i))
          path += sourceName(name);
      return diffTypes(inputsA[i], inputsB[i]);
    }
    return diffTypes(generatorA.getResultType(), generatorB.getResultType());
  }
  auto literalA = llvm::dyn_cast<FuncLiteralType>(a);
  auto literalB = llvm::dyn_cast<FuncLiteralType>(b);
  auto functionA = llvm::dyn_cast<FuncType>(a);
  auto functionB = llvm::dyn_cast<FuncType>(b);
  // A function literal has a type of its own, so against a plain function type it is the literal's
  // function type that is compared. If those two agree, there is nothing to descend into and the
  // search falls through.
  if (literalA && functionB) {
    mlir::Type literalType = literalA.getFuncLiteral().getType();
    if (!isSameTypeIgnoringSugar(literalType, b))
      return diffTypes(literalType, b);
  }
  if (functionA && literalB) {
    mlir::Type literalType = literalB.getFuncLiteral().getType();
    if (!isSameTypeIgnoringSugar(a, literalType))
      return diffTypes(a, literalType);
  }
  if (functionA && functionB && diffFunctionArgs(functionA, functionB))
    return;
  auto refA = llvm::dyn_cast<LIT::RefType>(a);
  auto refB = llvm::dyn_cast<LIT::RefType>(b);
  if (!refA || !refB)
    return diffStructParams(a, b);
  // The parts of a reference are tried from the outside in, and the first that differs wins. Two
  // functions whose argument `x` differs only in its reference's origin therefore give the path
  // ".x.origin".
  if (!isSameAttrIgnoringSugar(refA.getAddressSpace(), refB.getAddressSpace())) {
    path += ".address_space";
    return diffValues(refA.getAddressSpace(), refB.getAddressSpace());
  }
  if (!isSameAttrIgnoringSugar(refA.getOrigin(), refB.getOrigin())) {
    path += ".origin";
    return diffValues(refA.getOrigin(), refB.getOrigin());
  }
  diffTypes(refA.getElementType(), refB.getElementType());
}

//===----------------------------------------------------------------------===//
// Reporting
//===----------------------------------------------------------------------===//

static bool isUnfoldedExpression(TypedAttr value) {
  return value &&
         llvm::isa<ParamOperatorAttr>(stripSugarAttr(value, /*aliasesOnly=*/false));
}

// Needs a session, which the destructor checks before calling. Works in two passes: the first
// compares neighbouring mentions and queues the parts that differ, the second explains the aliases
// among both.
void ParserDiagnostic::addTypeNotes() {
  ParserSession &parser = *session;
  auto print = [&](TypedAttr value, DeclNode *scope = nullptr) {
    CurrentDeclScope names(scope);
    return printParamValueToString(value, &parser);
  };
  llvm::SmallVector<Mention, 2> work(mentions.begin(), mentions.end());
  // Three mentions give two comparisons, first with second and second with third. A pair equal
  // apart from sugar is left to the alias pass.
  for (size_t i = 1, e = mentions.size(); i < e; ++i) {
    Mention a = mentions[i - 1], b = mentions[i];
    if (isSameAttrIgnoringSugar(a.value, b.value))
      continue;
    TypeDifference difference(parser);
    difference.diffValues(a.value, b.value);
    // An empty path means the values differ as a whole, and the message already quotes both of
    // them.
    if (difference.path.empty() || !difference.first || !difference.second)
      continue;
    // A first value of up to 30 printed characters gets no path note, since the difference is easy
    // to spot in it. Its differing parts are still queued below, so their aliases are explained
    // either way.
    if (print(a.value).size() > 30) {
      const char *kind =
          getTypeFromTypeParamAttr(difference.first) ? "type" : "value";
      diagnostic.attachNote(mlir::Location(b.loc));
      diagnostic << difference.path << " of the first " << kind << " is '"
                 << print(difference.first, a.scope) << "' but the second "
                 << kind << " is '" << print(difference.second, b.scope)
                 << "'";
    }
    work.push_back({a.loc, difference.first, a.scope});
    work.push_back({b.loc, difference.second, b.scope});
    if (isUnfoldedExpression(difference.first) ||
        isUnfoldedExpression(difference.second)) {
      diagnostic.attachNote(mlir::Location(diagnostic.getLocation()));
      diagnostic << "types parameters include unfolded expression at parser "
                    "time; try rebinding to a consistent type?";
    }
  }
  // Keyed by the attribute's pointer, which works because MLIR attributes are uniqued: an alias
  // quoted twice gets one note. Values without an alias are dropped before they reach the set.
  llvm::SmallPtrSet<const void *, 4> handled;
  for (const Mention &mention : work) {
    TypedAttr desugared = stripSugarAttr(mention.value, /*aliasesOnly=*/true);
    if (desugared == mention.value ||
        !handled.insert(mention.value.getAsOpaquePointer()).second)
      continue;
    std::string written = print(mention.value, mention.scope),
                meant = print(desugared, mention.scope);
    // Removing an alias need not change the text, and a note saying that a name stands for itself
    // would be noise.
    if (written == meant)
      continue;
    diagnostic.attachNote(mlir::Location(mention.loc));
    diagnostic << "'" << written << "' is aka '" << meant << "'";
  }
}

ParserDiagnostic::~ParserDiagnostic() {
  // The tail is flushed before the notes are attached, so that pending text lands ahead of them. A
  // diagnostic merged into another is inactive by now and adds nothing.
  flushNoteTail();
  if (active && session && !mentions.empty() && diagnostic.getLocation())
    addTypeNotes();
}
