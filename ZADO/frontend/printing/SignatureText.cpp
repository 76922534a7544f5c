//===- SignatureText.cpp - Declarations printed as source lines -----------===//
//
// Parameters are bound, one after the other, to references of their own
// names, so that every later type and value prints them by name rather than
// by position. Names the compiler made (an inferred `x.dtype`, an implicit
// origin) are bound but not shown, and bracketed mentions of an argument's
// own members are dropped from its type, since the argument already says
// what they are.
//
// Printing goes to a string through an unbuffered stream, so that the
// string's length is the offset of the next character at any moment.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/printing/SignatureText.h"

#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/lit/LITOrigins.h"
#include "ZADO/dialects/zado/ZADOParamExpr.h"
#include "ZADO/dialects/zado/ZADOSignature.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/printing/SourcePrinter.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/types/TypeClassification.h"

#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/raw_ostream.h"

using namespace V;
using namespace V::ZADO;

// Turns functions, structs, parametric aliases and traits into one-line source text, and adds such
// text to diagnostics. The collect functions first turn lowered parameters and arguments into text
// entries; the print functions then join the entries with the passing-kind markers. One
// ParamBinder links the steps: collectParamTextEntries fills it in declaration order, and argument
// types, constraints and the result are then substituted through it, so parameters must be
// collected first. Constraints may still rewrite an entry's type text, so they have to be printed
// before the parameter list. printDeclSummary picks the path for an op, and the note functions at
// the end use its text where no loaded source can be shown.
static constexpr llvm::StringLiteral kWhitespace = " \t\n\v\f\r";

// The table is indexed by the enumerator's numeric value, so its order has to follow the enum's,
// and a new convention needs its word at the matching position. There is no bounds check: a value
// above 5 would read past the six names.
llvm::StringRef V::ZADO::stringifySourceConvention(SourceConvention convention) {
  static constexpr llvm::StringLiteral names[] = {"read", "deinit", "mut",
                                                  "var",  "ref",    "out"};
  return names[static_cast<uint32_t>(convention)];
}

/// Writes the name with its variadic stars and, unless \p omitType or there
/// is none, ": " and the type.
static void printEntryNameAndType(llvm::raw_ostream &os, llvm::StringRef name,
                                  llvm::StringRef typeText,
                                  VariadicKind variadic, bool omitType) {
  // Both the plain and the pack form of positional variadics take one star; the keyword form takes
  // two. A non-variadic name is written bare.
  if (variadic == VariadicKind::pos_vararg ||
      variadic == VariadicKind::pack_vararg)
    os << "*";
  else if (variadic == VariadicKind::kw_vararg)
    os << "**";
  os << name;
  // An argument without a name, as function types write them, is its type.
  if (!omitType && !typeText.empty())
    os << (name.empty() ? "" : ": ") << typeText;
}

// Reuses the entry printer with the type switched off, so the stars here can't drift from those in
// signatures: `args` as pos_vararg gives `*args`, and `kw` as kw_vararg gives `**kw`.
std::string V::ZADO::makeVariadicNameTwine(llvm::StringRef name,
                                           VariadicKind kind) {
  std::string text;
  llvm::raw_string_ostream os(text);
  printEntryNameAndType(os, name, "", kind, /*omitType=*/true);
  return text;
}

// A null value gives an empty string, which attachParamValueNote takes to mean that there is
// nothing to show.
static std::string printValueText(mlir::TypedAttr value,
                                  ParserSession &session) {
  std::string text;
  if (!value)
    return text;
  llvm::raw_string_ostream os(text);
  printParamValue(os, value, &session);
  return text;
}

// Puts the pieces in source order: name and type, then the `where` text, then the default.
// whereText brings its own leading space, as printConstraintText builds it, so none is added here.
void ParamTextEntry::print(ParserSession &session,
                           llvm::raw_ostream &os) const {
  printEntryNameAndType(os, name, typeText, variadicKind, /*omitType=*/false);
  os << whereText;
  if (defaultValue)
    os << " = " << printValueText(defaultValue, session);
}

void ArgTextEntry::print(ParserSession &session, llvm::raw_ostream &os) const {
  // Read is the unmarked convention and prints no keyword: a Read argument comes out as `x: Int`,
  // a Mut one as `mut x: Int`.
  if (convention != SourceConvention::Read) {
    os << stringifySourceConvention(convention);
    // A non-empty origin text has the form `[o] ` with its own trailing space, so `ref` must touch
    // it to give `ref[o] x: Int`. The space is added here only when there is no origin text,
    // giving `ref x: Int`.
    if (originText.empty())
      os << " ";
  }
  // A receiver whose type prints as exactly `Self` is shown by name alone, as in `mut self`.
  // Another receiver type stays visible, such as `self: Foo[Int]`.
  os << originText;
  // The receiver of a generated method may have no name of its own.
  printEntryNameAndType(os, isSelf && name.empty() ? "self" : name, typeText,
                        variadicKind,
                        /*omitType=*/isSelf && typeText == "Self");
  if (defaultValue)
    os << " = " << printValueText(defaultValue, session);
}

//===----------------------------------------------------------------------===//
// Entries
//===----------------------------------------------------------------------===//

mlir::Type V::ZADO::substituteBoundSoFar(ParamBinder &binder,
                                         mlir::Type type) {
  // With nothing bound yet there is nothing to replace, so the input comes back as it is. This is
  // the case for the first parameter of a list.
  if (!type || binder.getPositional().empty())
    return type;
  // Substitution runs on a fresh binder built from the references bound so far, not on the
  // caller's binder, which is still being filled.
  ParamBinder current = ParamBinder::initPositional(binder.getPositional());
  mlir::Type substituted = current.substituteType(type, 0);
  // A failed substitution falls back to the unsubstituted type, so a non-null input never turns
  // into null here. The text may then show positions instead of names.
  return substituted ? substituted : type;
}
// The same steps for a value, such as a default or a constraint's proposition. A null value passes
// straight through, so callers need not check for a missing default.
mlir::TypedAttr V::ZADO::substituteBoundSoFar(ParamBinder &binder,
                                              mlir::TypedAttr value) {
  if (!value || binder.getPositional().empty())
    return value;
  ParamBinder current = ParamBinder::initPositional(binder.getPositional());
  mlir::TypedAttr substituted = current.substituteTypedAttr(value);
  return substituted ? substituted : value;
}

// Reduces a lowered type to the type as written in source, then prints it. The reductions depend
// on the variadic kind and on the convention code; parameters pass no convention, which switches
// off the dereferencing. selfType is handed to the printer only for methods.
std::string V::ZADO::printEntryType(ParserSession &session, mlir::Type type,
                                    VariadicKind variadic, mlir::Type selfType,
                                    bool isMethod,
                                    std::optional<uint32_t> convention) {
  mlir::Type shownSelf = isMethod ? selfType : mlir::Type();
  if (variadic == VariadicKind::pack_vararg) {
    mlir::Type pack = convention
                          ? LIT::getValueTypeForConvention(type, *convention)
                          : type;
    // The stream appends to the string it wraps, so the star placed here stays in front of the
    // element types.
    std::string text = "*";
    llvm::raw_string_ostream os(text);
    printPackElementTypes(SourcePrintContext{os, &session, shownSelf}, pack);
    return text;
  }
  // Decided before `type` is rewritten below, since the later dereference test must refer to the
  // type as it came in, not to its element.
  bool isParamList = type && llvm::isa<ParamListType>(stripSugarFromParamType(
                                 type, /*aliasesOnly=*/false));
  // Codes 0 and 2 leave the type as it is. With the others the type is wrapped, and its first
  // parameter is what the source names. A missing convention counts as not wrapped.
  bool dereference = convention && *convention != 0 && *convention != 2;
  // A positional variadic is shown by its element type, since the star on the name already says
  // that there are many: `*args: Int` rather than a list of Int.
  if (variadic == VariadicKind::pos_vararg) {
    if (convention && !isParamList) {
      type = getPosVariadicInfo(
                 LIT::getValueTypeForConvention(type, *convention))
                 .elementType;
      // getValueTypeForConvention has already dealt with the convention, so a second unwrapping
      // below would strip a parameter of the element type itself.
      dereference = false;
    } else {
      type = getListParamInfo(type).first;
    }
  }
  // If the desugared type has no first parameter, the type is printed as it stands.
  if (dereference && type && !isParamList)
    if (mlir::Type element = getDesugaredFirstParam(type))
      type = element;
  // Has to come after the dereference, so that the value type is taken from the keyword container
  // and not from a wrapper around it.
  if (variadic == VariadicKind::kw_vararg)
    type = getKwVariadicValueType(type);
  std::string text = printTypeAsIdentifier(type, &session, shownSelf);
  std::replace(text.begin(), text.end(), '@', '_');
  return text;
}

/// A `where` condition without the truth test the compiler wraps a `Bool`
/// condition in (`cond.__mlir_bool__()`), as the condition was written.
static mlir::TypedAttr stripTruthTest(mlir::TypedAttr value) {
  // The second member of the match is null when the value isn't such a call, and the condition is
  // then kept whole.
  mlir::TypedAttr condition = matchOneArgumentCall(value, "__mlir_bool__").second;
  return condition ? condition : value;
}

/// Whether the '(' at \p open of \p text is closed by its last character.
static bool closesAtEnd(llvm::StringRef text, size_t open) {
  // Expects text[open] to be a '('. For `f(a) & g(b)` with open = 1 the depth returns to zero at
  // index 3, which is not the end, so the answer is false. Text that never closes the parenthesis
  // also gives false.
  int depth = 0;
  for (size_t i = open; i < text.size(); ++i) {
    if (text[i] == '(')
      ++depth;
    else if (text[i] == ')' && --depth == 0)
      return i + 1 == text.size();
  }
  return false;
}

// Returns the conditions as ` where ...` clauses, one after the other, except those that can be
// folded into a shown parameter's type, which change `entries` instead. With `T: Copyable` in
// entries, `conforms_to(T, Movable & AnyType)` turns its type into `Copyable & Movable` and adds
// nothing to the result. The entries must therefore be printed after this call.
std::string
V::ZADO::printConstraintText(llvm::ArrayRef<ConstraintAttr> constraints,
                             ParamBinder *binder, ParserSession &session,
                             llvm::MutableArrayRef<ParamTextEntry> entries) {
  std::string result;
  for (ConstraintAttr constraint : constraints) {
    mlir::TypedAttr proposition = stripTruthTest(constraint.getProposition());
    // Without a binder the proposition is printed with its parameter references as they are.
    if (binder)
      proposition = substituteBoundSoFar(*binder, proposition);
    std::string text = printValueText(proposition, session);
    llvm::StringRef view(text);
    // `conforms_to(T, A & B)` over a shown parameter reads better as the
    // parameter's type `X & A & B`.
    ParamTextEntry *folded = nullptr;
    // Views into `text`, which lives until the end of this iteration. The fold below copies the
    // pieces out before then.
    llvm::StringRef traitPart;
    // `conforms_to(` is 12 characters long, so its parenthesis is at index 11, and 13 is the
    // shortest length that also has a closing one. The closesAtEnd test keeps out compound
    // conditions such as `conforms_to(T, A) & conforms_to(U, B)`, whose last parenthesis belongs
    // to another call.
    if (view.size() >= 13 && view.starts_with("conforms_to(") &&
        closesAtEnd(view, 11)) {
      llvm::StringRef inner = view.drop_front(12).drop_back();
      // The first comma ends the parameter. If the first operand has a comma of its own, as in
      // `Dict[K, V]`, the cut leaves `Dict[K`, which matches no plain parameter name, and the
      // condition stays a `where` clause.
      size_t comma = inner.find(", ");
      if (comma != llvm::StringRef::npos) {
        llvm::StringRef param = inner.take_front(comma);
        traitPart = inner.drop_front(comma + 2);
        // A dotted operand such as `T.Element` is not a parameter in the list, so it has no type
        // text to extend. A parameter that was bound but not shown isn't found in entries either,
        // and its condition remains a clause.
        if (!traitPart.empty() && !param.contains('.'))
          for (ParamTextEntry &entry : entries)
            if (entry.name == param) {
              folded = &entry;
              break;
            }
      }
    }
    // Not foldable: the clause keeps its leading space, so that several clauses and the text
    // before them join without further separators.
    if (!folded) {
      result += " where ";
      result += text;
      continue;
    }
    llvm::SmallVector<llvm::StringRef> pieces;
    traitPart.split(pieces, " & ");
    for (llvm::StringRef piece : pieces) {
      piece = piece.trim(kWhitespace);
      // `AnyType` adds no requirement worth showing. A condition that names nothing else vanishes
      // altogether, from both the type and the result.
      if (!piece.empty() && piece != "AnyType")
        folded->typeText += (" & " + piece).str();
    }
  }
  return result;
}

// Walks the parameters in order and returns the binder holding a named reference for each, hidden
// ones included. Callers pass that binder on for the constraints, arguments and result. Parameters
// without metadata count as unnamed, positional and non-variadic.
ParamBinder V::ZADO::collectParamTextEntries(
    ParserSession &session, llvm::ArrayRef<mlir::Type> paramTypes,
    PogListAttr pogs, llvm::SmallVectorImpl<ParamTextEntry> &entries,
    mlir::Type selfType, bool isMethod) {
  ParamBinder binder;
  bool hasPogs = pogs && !pogs.getPogs().empty();
  for (auto [index, declared] : llvm::enumerate(paramTypes)) {
    PogMetadataAttr pog = hasPogs && index < pogs.getPogs().size()
                              ? pogs.getPogs()[index]
                              : PogMetadataAttr();
    // Substituted before this parameter is bound, so a default can name the parameters to its left
    // but not itself.
    mlir::TypedAttr defaultValue =
        pog ? substituteBoundSoFar(binder, pog.getDefaultValue()) : mlir::TypedAttr();
    PassingKind kind = pog ? pog.getPassingKind() : PassingKind::pos;
    mlir::StringAttr name =
        pog ? pog.getName() : mlir::StringAttr::get(declared.getContext(), "");
    VariadicKind variadic = pog ? pog.getVariadic() : VariadicKind::not_vararg;

    mlir::Type type = substituteBoundSoFar(binder, declared);
    // Binding must happen before the skip below. References are positional, so leaving out a
    // hidden parameter would shift the later ones: with a hidden parameter at 0 and `T` at 1,
    // index 1 would no longer find `T`.
    binder.appendPositional(
        ParamDeclRefAttr::get(declared.getContext(), name, type));

    // Parameters the compiler made are bound but not shown.
    if (kind == PassingKind::implicit ||
        getDisplayName(name.getValue(), /*lastComponent=*/true) !=
            name.getValue() ||
        (name.getValue().empty() && kind == PassingKind::inferred))
      continue;
    ParamTextEntry &entry = entries.emplace_back();
    entry.name = name.getValue();
    entry.typeText =
        printEntryType(session, type, variadic, selfType, isMethod, {});
    entry.passingKind = kind;
    entry.variadicKind = variadic;
    entry.defaultValue = defaultValue;
    // The entry is already in the list and its parameter already bound, so a condition on the
    // parameter itself can be named and folded into its type text. What can't be folded becomes
    // the entry's whereText.
    if (pog && !pog.getConstraints().empty()) {
      std::string where =
          printConstraintText(pog.getConstraints(), &binder, session, entries);
      entries.back().whereText = std::move(where);
    }
  }
  return binder;
}

// Needs the binder as collectParamTextEntries left it. `inputs` gives the types to print, while
// names, conventions and passing kinds come from the generator's function type at the same index,
// so both must have the same order. A null generator, or one that doesn't yield a function type,
// adds no entries.
void V::ZADO::collectArgTextEntries(
    ParserSession &session, GeneratorType generator,
    llvm::ArrayRef<mlir::Type> inputs, mlir::Type selfType, bool isMethod,
    ParamBinder &binder, llvm::function_ref<bool()> isConstructor,
    llvm::SmallVectorImpl<ArgTextEntry> &entries) {
  auto funcType = generator ? llvm::dyn_cast<FuncType>(generator.getResultType())
                            : FuncType();
  if (!funcType)
    return;
  PogListAttr pogs = funcType.getPogList();
  bool hasPogs = pogs && !pogs.getPogs().empty();
  llvm::ArrayRef<uint32_t> conventions = funcType.getArgConventions();
  // The callback may be null, which counts as not a constructor. It is asked once, ahead of the
  // loop.
  bool constructor = isConstructor && isConstructor();
  for (auto [index, input] : llvm::enumerate(inputs)) {
    // An input beyond the convention list gets code 0 and so prints as a plain Read argument. For
    // a positional variadic, the code from getVariadicConvention replaces the list's own.
    uint32_t code = index < conventions.size() ? conventions[index] : 0;
    if (funcType.isArgPosVariadic(index))
      code = funcType.getVariadicConvention(index);
    PogMetadataAttr pog = hasPogs && index < pogs.getPogs().size()
                              ? pogs.getPogs()[index]
                              : PogMetadataAttr();
    ArgTextEntry entry;
    if (pog) {
      entry.name = pog.getName().getValue();
      entry.passingKind = pog.getPassingKind();
      entry.variadicKind = pog.getVariadic();
      entry.defaultValue = substituteBoundSoFar(binder, pog.getDefaultValue());
    } else if (mlir::StringAttr name = funcType.getArgName(index)) {
      entry.name = name.getValue();
    }
    bool presetSelf = false;
    switch (code) {
    // Both codes read as `var` in source, but they differ in the type: printEntryType unwraps the
    // type for 3 and not for 2.
    case 2:
    case 3:
      entry.convention = SourceConvention::Var;
      break;
    case 4:
      entry.convention = SourceConvention::Deinit;
      break;
    case 5:
      entry.convention = SourceConvention::Mut;
      break;
    case 6:
    case 7:
      entry.convention = SourceConvention::Ref;
      // Takes the input before substitution, because printOriginText recognises an implicit origin
      // by its index into the generator's parameters. Once replaced by a named reference, it would
      // no longer match and would be printed.
      entry.originText = printRefSpecifierText(
          session, index < funcType.getInputs().size()
                       ? funcType.getInputs()[index]
                       : input,
          generator, /*alwaysPrintOrigin=*/false);
      break;
    case 8:
      // The result slot is not an argument anyone wrote. Leaving it out also keeps it from ending
      // the list as an Out entry, which would make printFnDeclSummary drop the `->` part.
      if (entry.name == "__result__")
        continue;
      entry.convention = SourceConvention::Out;
      // Copies the kind of the entry before it, so that printEntryList sees no change of kind and
      // puts no marker in front of the `out` argument.
      entry.passingKind =
          entries.empty() ? PassingKind::pos_or_kw : entries.back().passingKind;
      presetSelf = true;
      break;
    // Arguments with this code are left out of the text.
    case 9:
      continue;
    default:
      entry.convention = SourceConvention::Read;
      break;
    }
    // In a constructor the `out` entry is marked as self; in other methods it is input 0. The
    // index counts inputs, not entries, so skipped inputs don't move it.
    if (isMethod)
      entry.isSelf = constructor ? presetSelf : index == 0;
    mlir::Type type = substituteBoundSoFar(binder, input);
    // Stripping works on the finished text, so it comes after printing: for an argument `x`,
    // `SIMD[x.dtype, 4]` becomes `SIMD[4]`.
    entry.typeText = stripArgSelfRefs(
        printEntryType(session, type, entry.variadicKind, selfType, isMethod,
                       code),
        entry.name);
    entries.push_back(std::move(entry));
  }
}

//===----------------------------------------------------------------------===//
// Origins
//===----------------------------------------------------------------------===//

std::string V::ZADO::printOriginText(ParserSession &session,
                                     mlir::TypedAttr origin,
                                     GeneratorType generator,
                                     bool alwaysPrintOrigin) {
  if (!origin)
    return {};
  origin = LIT::stripOriginCasts(origin);
  // An origin that is one of the generator's own implicit parameters was never written, so it
  // gives no text and the argument reads `ref x`. Depth 0 limits the match to this generator's
  // list. Callers that want the origin regardless set alwaysPrintOrigin.
  if (!alwaysPrintOrigin && generator)
    if (auto ref = llvm::dyn_cast<ParamIndexRefAttr>(
            stripSugarAttr(origin, /*aliasesOnly=*/false));
        ref && ref.getDepth() == 0)
      if (PogListAttr pogs = generator.getPogList();
          pogs && ref.getIndex() < pogs.getPogs().size() &&
          pogs.getPassingKindAt(ref.getIndex()) == PassingKind::implicit)
        return {};
  std::string text;
  llvm::raw_string_ostream os(text);
  printOriginOperands({os, &session, {}}, origin);
  return text;
}

// Builds the bracket after `ref`: the origin, the address space, or both, as in `[a, S] `. The
// result is empty when the type isn't a reference or when there is nothing to show.
std::string V::ZADO::printRefSpecifierText(ParserSession &session,
                                           mlir::Type refType,
                                           GeneratorType generator,
                                           bool alwaysPrintOrigin) {
  auto ref = llvm::dyn_cast_or_null<LIT::RefType>(refType);
  if (!ref)
    return {};
  std::string text =
      printOriginText(session, ref.getOrigin(), generator, alwaysPrintOrigin);
  if (!ref.isInDefaultAddressSpace()) {
    mlir::TypedAttr space = ref.getAddressSpace();
    // Looks through at most two nested field extractions, so the address space prints as the value
    // they were taken from. A space that isn't an extraction is left alone.
    for (int step = 0; step < 2; ++step)
      if (auto extract = llvm::dyn_cast_or_null<LIT::StructExtractAttr>(
              stripSugarAttr(space, /*aliasesOnly=*/false)))
        space = extract.getStructValue();
    if (!text.empty())
      text += ", ";
    text += printValueText(space, session);
  }
  // The trailing space is part of the contract: ArgTextEntry::print adds its own only when this
  // text is empty.
  return text.empty() ? text : "[" + text + "] ";
}

//===----------------------------------------------------------------------===//
// Arguments' own members
//===----------------------------------------------------------------------===//

/// Whether \p element is \p name followed by one or more dotted identifiers.
static bool namesMemberOf(llvm::StringRef element, llvm::StringRef name) {
  // For the name `x`, `x.dtype` and `x.a.b` match. `x` alone, `xy.a`, `x.` and `x.a[0]` don't,
  // because a dot must follow the name and the parts after it must be non-empty plain identifiers.
  if (!element.consume_front(name) || !element.consume_front("."))
    return false;
  llvm::SmallVector<llvm::StringRef> parts;
  element.split(parts, '.');
  return llvm::all_of(parts, [](llvm::StringRef part) {
    return !part.empty() && (llvm::isAlpha(part.front()) || part.front() == '_') &&
           llvm::all_of(part, [](char c) { return llvm::isAlnum(c) || c == '_'; });
  });
}

// Copies the text outside brackets and rebuilds each bracket list without the elements that name
// the argument's own members. Kept elements go through the same function, so `List[SIMD[x.dtype,
// 4]]` becomes `List[SIMD[4]]` for `x`. An unnamed argument has no members to mention, and its
// text is returned unchanged.
std::string V::ZADO::stripArgSelfRefs(llvm::StringRef text,
                                      llvm::StringRef name) {
  if (name.empty())
    return text.str();
  std::string result;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '[') {
      result += text[i++];
      continue;
    }
    // The matching ']' and the elements at depth one.
    size_t depth = 0, close = llvm::StringRef::npos, start = i + 1;
    llvm::SmallVector<llvm::StringRef> elements;
    for (size_t j = i; j < text.size(); ++j) {
      char c = text[j];
      if (c == '[') {
        ++depth;
      } else if (c == ']') {
        if (--depth == 0) {
          elements.push_back(text.slice(start, j));
          close = j;
          break;
        }
      } else if (c == ',' && depth == 1) {
        elements.push_back(text.slice(start, j));
        start = j + 1;
      }
    }
    // With no matching bracket the elements are unknown, so the rest is copied as it is and the
    // scan ends.
    if (close == llvm::StringRef::npos) {
      result += text.drop_front(i).str();
      return result;
    }
    llvm::SmallVector<std::string> kept;
    for (llvm::StringRef element : elements) {
      element = element.trim(kWhitespace);
      if (namesMemberOf(element, name))
        continue;
      kept.push_back(stripArgSelfRefs(element, name));
    }
    // When all elements were dropped, the brackets go too: `Buffer[x.T]` becomes `Buffer`, not
    // `Buffer[]`. An originally empty `[]` holds one empty element and survives.
    if (!kept.empty())
      result += "[" + llvm::join(kept, ", ") + "]";
    i = close + 1;
  }
  return result;
}

//===----------------------------------------------------------------------===//
// Lines
//===----------------------------------------------------------------------===//

void V::ZADO::printEntryList(size_t count,
                             llvm::function_ref<PassingKind(size_t)> kindOf,
                             llvm::function_ref<void(size_t)> printEntry,
                             bool parentheses, bool firstIsSelf,
                             std::string &text, llvm::raw_ostream &os,
                             llvm::SmallVectorImpl<uint64_t> *ranges,
                             llvm::function_ref<bool(size_t)> isStarred) {
  // Markers depend on the change from the previous entry's kind to this one's. Kinds inferred,
  // pos, pos_or_kw, kw for T, a, b, c give `[T, //, a, /, b, *, c]`. Starting from inferred lets a
  // leading keyword entry still get its star, as in `(*, c)`, while the i > 0 test holds back a
  // `//` with nothing before it.
  PassingKind state = PassingKind::inferred;
  // After `*args` every entry is keyword-only already; a second '*' is not
  // Zelk.
  bool starred = false;
  os << (parentheses ? "(" : "[");
  for (size_t i = 0; i < count; ++i) {
    if (i)
      os << ", ";
    PassingKind kind = kindOf(i);
    if (kind != state) {
      PassingKind from = state;
      if (from == PassingKind::inferred && i > 0)
        os << "//, ";
      // A receiver alone before the change gets no slash: `(self, b)`. With a second positional
      // entry the change comes at i = 2 and the slash is written: `(self, a, /, b)`.
      if (from == PassingKind::pos && !(i == 1 && firstIsSelf))
        os << "/, ";
      if (from == PassingKind::kw)
        os << "?, ";
      // Leaving kw is not listed here because its `?` has just been written above; adding it would
      // print the marker twice.
      if (from == PassingKind::inferred || from == PassingKind::pos ||
          from == PassingKind::pos_or_kw) {
        if (kind == PassingKind::implicit)
          os << "?, ";
        else if (kind == PassingKind::kw && !starred)
          os << "*, ";
      }
      state = kind;
    }
    // Updated after the markers, so a starred entry affects those after it and not itself.
    starred |= isStarred && isStarred(i);
    // The offsets are right only if `os` writes straight into `text` without buffering. They count
    // from the start of the whole string and cover the entry without its separators or markers.
    uint64_t begin = text.size();
    printEntry(i);
    uint64_t end = text.size();
    if (ranges)
      ranges->push_back(begin | end << 32);
    // A list that ends while still inferred or positional has no later change to trigger the
    // marker, so it is written here: `[T, //]` or `(a, /)`. A lone receiver is exempt and stays
    // `(self)`.
    if (i + 1 == count && !(i == 0 && firstIsSelf)) {
      if (state == PassingKind::inferred)
        os << ", //";
      else if (state == PassingKind::pos)
        os << ", /";
    }
  }
  os << (parentheses ? ")" : "]");
}

// `**kwargs` is not counted: only the single-star forms make a separate `*` marker unnecessary.
static bool isStarredVariadic(VariadicKind kind) {
  return kind == VariadicKind::pos_vararg || kind == VariadicKind::pack_vararg;
}

static void printParamList(llvm::ArrayRef<ParamTextEntry> params,
                           ParserSession &session, std::string &text,
                           llvm::raw_ostream &os,
                           llvm::SmallVectorImpl<uint64_t> *ranges) {
  // Without shown parameters the brackets are dropped, unlike an empty argument list, which still
  // prints `()`.
  if (params.empty())
    return;
  printEntryList(
      params.size(), [&](size_t i) { return params[i].passingKind; },
      [&](size_t i) { params[i].print(session, os); }, /*parentheses=*/false,
      /*firstIsSelf=*/false, text, os, ranges,
      [&](size_t i) { return isStarredVariadic(params[i].variadicKind); });
}

// Appends the signature to `text`. With putOutArgFirst a trailing `out` argument is moved to the
// front of `args` itself, so the caller's list is reordered and argRanges follow the printed
// order, not the input order.
void V::ZADO::printFunctionSignature(
    llvm::StringRef name, llvm::SmallVectorImpl<ArgTextEntry> &args,
    llvm::ArrayRef<ParamTextEntry> params, bool putOutArgFirst,
    llvm::StringRef resultText, llvm::StringRef suffix, bool firstIsSelf,
    ParserSession &session, std::string &text,
    const SignatureTextRanges *ranges) {
  bool hasOut = !args.empty() && args.back().convention == SourceConvention::Out;
  if (hasOut && putOutArgFirst) {
    ArgTextEntry out = std::move(args.back());
    args.pop_back();
    // Takes the kind of the new neighbour where that is pos, so no marker appears between the two.
    // Otherwise pos_or_kw is used, and a following keyword entry gets its star: `(out self, *, x:
    // Int)`.
    out.passingKind = !args.empty() && args.front().passingKind == PassingKind::pos
                          ? PassingKind::pos
                          : PassingKind::pos_or_kw;
    args.insert(args.begin(), std::move(out));
  }
  llvm::raw_string_ostream os(text);
  os << "def " << name;
  printParamList(params, session, text, os,
                 ranges ? ranges->paramRanges : nullptr);
  printEntryList(
      args.size(), [&](size_t i) { return args[i].passingKind; },
      [&](size_t i) { args[i].print(session, os); }, /*parentheses=*/true,
      firstIsSelf, text, os, ranges ? ranges->argRanges : nullptr,
      [&](size_t i) { return isStarredVariadic(args[i].variadicKind); });
  // The offset just past the closing parenthesis, before any result or suffix is written.
  if (ranges && ranges->argsEnd)
    *ranges->argsEnd = static_cast<uint32_t>(text.size());
  // hasOut was read before the move, so an `out` argument still suppresses the arrow after it has
  // gone to the front.
  if (!hasOut && !resultText.empty())
    os << " -> " << resultText;
  os << suffix;
}

void V::ZADO::printStructSignature(llvm::StringRef name,
                                   llvm::ArrayRef<ParamTextEntry> params,
                                   llvm::StringRef suffix,
                                   ParserSession &session, std::string &text,
                                   llvm::SmallVectorImpl<uint64_t> *paramRanges) {
  llvm::raw_string_ostream os(text);
  os << "struct " << name;
  printParamList(params, session, text, os, paramRanges);
  os << suffix;
}

// No keyword is written before the name, and an empty typeText leaves out the `: ` part, as
// printAliasDeclSummary uses it.
void V::ZADO::printAliasSignature(llvm::StringRef name,
                                  llvm::StringRef typeText,
                                  llvm::ArrayRef<ParamTextEntry> params,
                                  llvm::StringRef suffix,
                                  ParserSession &session, std::string &text,
                                  llvm::SmallVectorImpl<uint64_t> *paramRanges) {
  llvm::raw_string_ostream os(text);
  os << name;
  printParamList(params, session, text, os, paramRanges);
  if (!typeText.empty())
    os << ": " << typeText;
  os << suffix;
}

//===----------------------------------------------------------------------===//
// Declaration summaries
//===----------------------------------------------------------------------===//

static std::string printFnDeclSummary(LIT::FnOp fn, ParserSession &session,
                                      DeclNode *node,
                                      const SignatureTextRanges *ranges) {
  CurrentDeclScope scope(node);
  // A trait's requirements are methods too, of the trait's `Self`.
  mlir::Operation *owner = fn->getParentOp();
  // A null parent gives false, so a function without an owner is treated as a free function.
  bool isMethod = llvm::isa_and_nonnull<LIT::StructDeclOp, LIT::TraitDeclOp>(owner);
  mlir::Type selfType;
  if (isMethod) {
    DeclNode *ownerNode = session.getDeclResolver().lookupDeclForOp(owner);
    selfType = ownerNode ? ownerNode->getSelfType() : mlir::Type();
  }
  // A static method has no receiver, so its first argument follows the normal marker rules.
  bool firstIsSelf = isMethod && !fn.getIsStatic();
  FuncTypeGeneratorType generator = fn.getFuncTypeGenerator();
  if (!generator)
    return {};
  const LIT::SpecialFnInfo &special = fn.getSpecialFnInfo();

  llvm::SmallVector<ParamTextEntry> params;
  ParamBinder binder =
      collectParamTextEntries(session, generator.getInputParams(),
                              generator.getPogList(), params, selfType,
                              isMethod);
  std::string suffix;
  // Body constraints can still fold into `params`, so this must run before the signature is
  // printed. What remains is printed after the result.
  if (PogListAttr pogs = generator.getPogList())
    suffix = printConstraintText(pogs.getBodyConstraints(), &binder, session,
                                 params);

  auto funcType = llvm::dyn_cast<FuncType>(generator.getResultType());
  llvm::SmallVector<ArgTextEntry> args;
  if (funcType)
    collectArgTextEntries(
        session, generator, funcType.getInputs(), selfType, isMethod, binder,
        [&] { return (special.flags & LIT::InitializesSelf) != 0; }, args);

  std::string resultText;
  // The result type is shown only when no `out` argument ends the list, and a None result is left
  // unwritten.
  if (funcType &&
      (args.empty() || args.back().convention != SourceConvention::Out)) {
    mlir::Type result = LIT::getFnResultType(funcType);
    if (result && !llvm::isa<NoneType>(result)) {
      result = substituteBoundSoFar(binder, result);
      std::optional<uint32_t> convention;
      // The origin of a returned reference is printed even when implicit, unlike that of an
      // argument. Code 6 then makes printEntryType show the type referred to, giving `ref[o] T`.
      if (funcType.hasFlag(FuncTypeFlags::RefResult)) {
        resultText = "ref" + printRefSpecifierText(session, result, generator,
                                                   /*alwaysPrintOrigin=*/true);
        convention = 6;
      }
      resultText += printEntryType(session, result, VariadicKind::not_vararg,
                                   selfType, isMethod, convention);
    }
  }
  llvm::StringRef name = fn.getSourceName().value_or("");
  // Cuts the source name at its first parenthesis, so `foo(x)` becomes `foo` and the argument list
  // isn't written twice.
  name = name.take_until([](char c) { return c == '('; });
  constexpr uint32_t kInitForms =
      LIT::MayBeStatic | LIT::InitializesSelf | LIT::IsInit;
  std::string text;
  // All three flags must be set for the `out` argument to move to the front; InitializesSelf alone
  // marks the receiver but leaves it last.
  printFunctionSignature(name, args, params,
                         (special.flags & kInitForms) == kInitForms, resultText,
                         suffix, firstIsSelf, session, text, ranges);
  return text;
}

static std::string printStructDeclSummary(LIT::StructDeclOp structOp,
                                          ParserSession &session,
                                          DeclNode *node) {
  CurrentDeclScope scope(node);
  auto signature =
      llvm::dyn_cast_or_null<LIT::TypeSignatureType>(structOp.getSignature());
  llvm::SmallVector<ParamTextEntry> params;
  std::string suffix;
  // A struct without a signature still gets a summary, reduced to `struct` and its name.
  if (signature) {
    ParamBinder binder = collectParamTextEntries(
        session, signature.getParamTypes(), signature.getParamListAttrs(),
        params, {}, /*isMethod=*/false);
    if (PogListAttr pogs = signature.getParamListAttrs())
      suffix = printConstraintText(pogs.getBodyConstraints(), &binder, session,
                                   params);
  }
  std::string text;
  printStructSignature(structOp.getSymName(), params, suffix, session, text);
  return text;
}

static std::string printAliasDeclSummary(LIT::AliasDeclOp alias,
                                         ParserSession &session,
                                         DeclNode *node) {
  CurrentDeclScope scope(node);
  auto generator = llvm::dyn_cast_or_null<GeneratorAttr>(alias.getValueAttr());
  auto type = generator ? llvm::dyn_cast<GeneratorType>(generator.getType())
                        : GeneratorType();
  // Only an alias whose value is a generator has parameters to show; any other gives an empty
  // string, and attachDeclNote then adds no tail.
  if (!type)
    return {};
  llvm::SmallVector<ParamTextEntry> params;
  ParamBinder binder = collectParamTextEntries(
      session, type.getInputParams(), type.getPogList(), params, {},
      /*isMethod=*/false);
  std::string suffix;
  if (PogListAttr pogs = type.getPogList())
    suffix = printConstraintText(pogs.getBodyConstraints(), &binder, session,
                                 params);
  std::string text;
  printAliasSignature(
      getDisplayName(alias.getParamDecl().getName().getValue(),
                     /*lastComponent=*/true),
      "", params, suffix, session, text);
  return text;
}

// Gives an empty string for a null op and for kinds not handled here. The ranges are filled for
// functions only, and a trait is reduced to its name without members or constraints.
std::string V::ZADO::printDeclSummary(mlir::Operation *op,
                                      ParserSession &session, DeclNode *node,
                                      const SignatureTextRanges *ranges) {
  if (!op)
    return {};
  if (auto fn = llvm::dyn_cast<LIT::FnOp>(op))
    return printFnDeclSummary(fn, session, node, ranges);
  if (auto structOp = llvm::dyn_cast<LIT::StructDeclOp>(op))
    return printStructDeclSummary(structOp, session, node);
  if (auto alias = llvm::dyn_cast<LIT::AliasDeclOp>(op))
    return printAliasDeclSummary(alias, session, node);
  if (auto trait = llvm::dyn_cast<LIT::TraitDeclOp>(op)) {
    CurrentDeclScope scope(node);
    return ("trait " + getDisplayName(trait.getSymName(), /*lastComponent=*/true))
        .str();
  }
  return {};
}

//===----------------------------------------------------------------------===//
// Notes at declarations
//===----------------------------------------------------------------------===//

/// Whether \p loc points into a source buffer the session has loaded.
static bool isInLoadedSource(ParserSession &session, mlir::Location loc) {
  return session.getSMLoc(loc).isValid();
}

ParserDiagnostic &ParserDiagnostic::attachDeclNote(DeclNode *decl) {
  if (!active || !session || !decl)
    return *this;
  mlir::Operation *op = decl->getOp();
  // Where the declaration was read from source, else where its op says.
  mlir::Location at = decl->getLoc().isValid() || !op
                          ? session->getLoc(decl->getLoc())
                          : op->getLoc();
  attachNote(at);
  // Tested before the source check, so a generated function gets its printed signature even when
  // its location points into loaded source, where the line shown wouldn't be its own declaration.
  if (auto fn = llvm::dyn_cast_or_null<LIT::FnOp>(op); fn && fn.getSynthetic()) {
    std::string summary = printDeclSummary(op, *session, decl);
    pendingNoteTail = "\n" + summary + "    # note - generated function";
    return *this;
  }
  // The note's location already leads to readable source, so no text is added.
  if (isInLoadedSource(*session, at))
    return *this;
  std::string summary = printDeclSummary(op, *session, decl);
  if (!summary.empty())
    pendingNoteTail = "\n" + summary + "    # note - synthetic signature";
  return *this;
}

// The same scheme for a parameter's value: the note is attached at `loc`, and the value is spelled
// out only when that location isn't in loaded source. A null value prints as nothing and leaves
// the note without a tail.
ParserDiagnostic &ParserDiagnostic::attachParamValueNote(mlir::Location loc,
                                                         mlir::TypedAttr value) {
  if (!active || !session)
    return *this;
  attachNote(loc);
  if (isInLoadedSource(*session, loc))
    return *this;
  std::string text = printValueText(value, *session);
  if (!text.empty())
    pendingNoteTail = "\n" + text;
  return *this;
}
