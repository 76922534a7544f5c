//===- TypePrinter.cpp - Types and signatures as Zelk source --------------===//
//
// Types print as users write them: library scalars by their short names
// (`Float32`), origins as `MutOrigin`, references with their `ref[...]`
// prefix, function types as `def` headers with conventions, effects and
// `where` clauses. Compile-time parameter lists bind each printed parameter
// to a reference by its name, so that later types mention it the same way.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/printing/SourcePrinter.h"

#include "ZADO/support/diagnostics/TerminalText.h"

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/lit/LITOrigins.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOSignature.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/types/TypeClassification.h"

#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/raw_ostream.h"

using namespace V;
using namespace V::ZADO;
using mlir::TypedAttr;

/// The name of a library scalar of DType \p code, or null.
static const char *getScalarShortName(uint8_t code) {
  // Built once, on the first call. `lookup` gives a null pointer for a code that is not listed,
  // and the caller then falls back to the `Scalar[...]` form.
  static const llvm::DenseMap<uint8_t, const char *> names = {
      {0x03, "Int"},           {0x04, "UInt"},
      {0x87, "Int8"},          {0x86, "UInt8"},
      {0x89, "Int16"},         {0x88, "UInt16"},
      {0x8B, "Int32"},         {0x8A, "UInt32"},
      {0x8D, "Int64"},         {0x8C, "UInt64"},
      {0x8F, "Int128"},        {0x8E, "UInt128"},
      {0x91, "Int256"},        {0x90, "UInt256"},
      {0x40, "Float4_e2m1fn"}, {0x49, "Float8_e8m0fnu"},
      {0x4D, "Float8_e5m2"},   {0x4E, "Float8_e5m2fnuz"},
      {0x4B, "Float8_e4m3fn"}, {0x4C, "Float8_e4m3fnuz"},
      {0x4A, "Float8_e3m4"},   {0x50, "BFloat16"},
      {0x4F, "Float16"},       {0x51, "Float32"},
      {0x52, "Float64"},
  };
  return names.lookup(code);
}

/// The only field of a struct constant, sugar removed, or null.
static TypedAttr getSingleField(TypedAttr value) {
  auto constant = llvm::dyn_cast_or_null<LIT::LITStructAttr>(stripAllSugar(value));
  // Exactly one field is required; with none or several there is no single value to stand for the
  // struct, and callers treat the null as "not known".
  if (!constant || constant.getValues().size() != 1)
    return {};
  return stripAllSugar(constant.getValues().front().value);
}

/// The name a declaration was written with, when it records one.
static std::optional<llvm::StringRef> getSourceNameText(mlir::Operation *op) {
  // The attribute comes in two forms, a debug-info name or a plain string. Anything else,
  // including no attribute at all, counts as having no recorded name.
  mlir::Attribute attr = op->getAttr("sourceName");
  if (auto name = llvm::dyn_cast_or_null<DebugInfo::SourceNameAttr>(attr))
    return name.getName().getValue();
  if (auto name = llvm::dyn_cast_or_null<mlir::StringAttr>(attr))
    return name.getValue();
  return std::nullopt;
}

// A null declaration gives a null op. Unscoped printing passes no declaration, so the library
// short forms and closure names below appear only in scoped printing.
static LIT::StructDeclOp getStructDeclOp(DeclNode *decl) {
  return decl ? llvm::dyn_cast_or_null<LIT::StructDeclOp>(decl->getOp())
              : LIT::StructDeclOp();
}

/// The DType a `DType` value holds when it is known: a constant of the
/// struct, or the library's named DTypes (`DType.float32`), which are the
/// struct's implicit constructor applied to a DType constant.
static DTypeConstantAttr getDTypeConstant(const SourcePrintContext &context,
                                          TypedAttr value) {
  if (auto dtype = llvm::dyn_cast_or_null<DTypeConstantAttr>(
          getSingleField(value)))
    return dtype;
  // Getting the same value back means there was no conversion call to remove, so the DType is not
  // known here and the caller prints the expression instead.
  TypedAttr constructed = stripImplicitConversion(stripAllSugar(value),
                                                  context.session);
  if (constructed == stripAllSugar(value))
    return {};
  return llvm::dyn_cast_or_null<DTypeConstantAttr>(stripAllSugar(constructed));
}

/// The short forms of `Origin` and scalar `SIMD`; false when neither
/// applies.
static bool printLibraryStructShortForm(const SourcePrintContext &context,
                                        llvm::ArrayRef<TypedAttr> values,
                                        LIT::StructDeclOp decl) {
  // Both library structs are recognised by their symbol name and by having two parameter values;
  // anything else takes the general route in `printStructType`.
  if (!decl || values.size() != 2)
    return false;
  llvm::StringRef name = decl.getSymName();
  if (name == "Origin") {
    // The first value is the mutability. When it is a known constant the type gets a one-word
    // name; otherwise the expression is shown, as in `Origin[mut=m]`. The second value is left out
    // in both cases.
    if (auto simd = llvm::dyn_cast_or_null<SIMDAttr>(getSingleField(values[0]));
        simd && !simd.getElements().empty()) {
      context.os << (simd.getElements().front().isOne() ? "MutOrigin"
                                                        : "ImmutOrigin");
      return true;
    }
    context.os << "Origin[mut=";
    printParamValue(context.withoutSelf(), values[0]);
    context.os << "]";
    return true;
  }
  if (name != "SIMD")
    return false;
  // Only a width known to be 1 makes a scalar. A width of 4, or one that is still a parameter,
  // returns false and the full `SIMD` parameter list is printed.
  auto width = llvm::dyn_cast_or_null<mlir::IntegerAttr>(getSingleField(values[1]));
  if (!width || width.getValue() != 1)
    return false;
  // `SIMD[DType.float32, 1]` prints as `Float32`. With the DType still a parameter `dt` it prints
  // as `Scalar[dt]`, as does a constant whose code has no short name.
  if (DTypeConstantAttr dtype = getDTypeConstant(context, values[0]))
    if (const char *shortName = getScalarShortName(dtype.getDType().code)) {
      context.os << shortName;
      return true;
    }
  context.os << "Scalar[";
  printParamValue(context.withoutSelf(), values[0]);
  context.os << "]";
  return true;
}

static void printStructType(const SourcePrintContext &context,
                            mlir::SymbolRefAttr symbol,
                            llvm::ArrayRef<TypedAttr> values, DeclNode *decl) {
  LIT::StructDeclOp structDecl = getStructDeclOp(decl);
  if (printLibraryStructShortForm(context, values, structDecl))
    return;
  // A closure's struct is the function type it was made for; its
  // parameters are the captures' layout, which no program names.
  if (structDecl && structDecl.getDefinesClosure())
    if (std::optional<llvm::StringRef> name = getSourceNameText(structDecl)) {
      context.os << *name;
      return;
    }
  // Without a declaration the parameter list attributes stay null, and `printBoundParamList` has
  // only the values to go by.
  printSymbolName(context.os, symbol, context.session);
  PogListAttr pogs;
  if (structDecl)
    if (auto signature = llvm::dyn_cast_or_null<LIT::TypeSignatureType>(
            structDecl.getSignature()))
      pogs = signature.getParamListAttrs();
  printBoundParamList(context, pogs, values, /*forType=*/true);
}

// A trait made for a closure is shown by the function type it was written as. Finding that out
// takes a lookup, so unscoped printing goes straight to the symbol.
static void printTraitName(const SourcePrintContext &context,
                           mlir::SymbolRefAttr trait) {
  if (context.session)
    if (DeclNode *decl = lookupDeclBySymbol(trait, *context.session))
      if (mlir::Operation *op = decl->getOp();
          op && op->hasAttr("definesClosure"))
        if (std::optional<llvm::StringRef> name = getSourceNameText(op)) {
          context.os << *name;
          return;
        }
  printSymbolName(context.os, trait, context.session);
}

// The type must be a reference, or the cast asserts. The brackets appear only if there is
// something to put in them: an unbound origin and the default address space are both omitted,
// giving `ref `, `ref[origin] `, `ref[space] ` or `ref[origin, space] `. The trailing blank lets
// the caller print the element type directly after it.
void V::ZADO::printRefPrefix(const SourcePrintContext &context,
                             mlir::Type type) {
  auto ref = llvm::cast<LIT::RefType>(type);
  llvm::raw_ostream &os = context.os;
  os << "ref";
  bool bracketed = false;
  if (!llvm::isa<UnboundAttr>(ref.getOrigin())) {
    os << "[";
    printOriginOperands(context.withoutSelf(), ref.getOrigin());
    bracketed = true;
  }
  if (!ref.isInDefaultAddressSpace()) {
    os << (bracketed ? ", " : "[");
    printParamValue(context.withoutSelf(), ref.getAddressSpace());
    bracketed = true;
  }
  os << (bracketed ? "] " : " ");
}

/// The MLIR text of a type that has no source form.
static void printMLIRType(const SourcePrintContext &context, mlir::Type type) {
  std::string text;
  llvm::raw_string_ostream textStream(text);
  type.print(textStream);
  if (!context.session) {
    context.os << text;
    return;
  }
  // Text that is a single alphanumeric word can follow the dot as it is, so `index` becomes
  // `__mlir_type.index`. Anything with punctuation, such as `vector<4xf32>`, needs the backticks.
  bool plain = !text.empty() && llvm::isAlpha(text.front()) &&
               llvm::all_of(text, [](char c) { return llvm::isAlnum(c); });
  llvm::StringRef delimiter = plain ? "" : "`";
  context.os << "__mlir_type." << delimiter << text << delimiter;
}

// The tests run from specific to general, and the first match prints the type. `Self` comes first
// so that it wins over the type's own name, and the MLIR text comes last for types that no branch
// recognises.
void V::ZADO::printType(const SourcePrintContext &context, mlir::Type type) {
  llvm::raw_ostream &os = context.os;
  if (!type) {
    os << "<<NULL ASTTYPE>>";
    return;
  }
  if (context.selfType && typesAreEquivalent(type, context.selfType)) {
    os << "Self";
    return;
  }
  if (auto structType = llvm::dyn_cast<LIT::StructType>(type))
    return printStructType(
        context, structType.getSymbol(), structType.getParams(),
        context.session ? lookupDeclOfType(type, *context.session) : nullptr);
  // With a recorded source name the metatype prints as that name alone. Otherwise the struct is
  // printed inside `AnyStruct[...]`, using the declaration already looked up.
  if (isStructMetaType(type)) {
    auto meta = llvm::cast<LIT::MetaType>(type);
    DeclNode *decl = context.session
                         ? lookupDeclOfType(meta.getType(), *context.session)
                         : nullptr;
    if (LIT::StructDeclOp structDecl = getStructDeclOp(decl))
      if (std::optional<llvm::StringRef> sourceName =
              getSourceNameText(structDecl)) {
        os << *sourceName;
        return;
      }
    os << "AnyStruct[";
    printStructType(context, meta.getStructSymbol(), meta.getStructParams(),
                    decl);
    os << "]";
    return;
  }
  if (auto trait = llvm::dyn_cast<LIT::TraitType>(type)) {
    llvm::interleave(
        trait.getTraits(), os,
        [&](mlir::SymbolRefAttr symbol) { printTraitName(context, symbol); },
        " & ");
    return;
  }
  if (auto anyTrait = llvm::dyn_cast<LIT::AnyTraitType>(type)) {
    os << "AnyTrait[";
    printType(context, anyTrait.getTraitType());
    os << "]";
    return;
  }
  if (isNoneType(type)) {
    os << "None";
    return;
  }
  if (auto ref = llvm::dyn_cast<LIT::RefType>(type)) {
    printRefPrefix(context, ref);
    return printType(context, ref.getElementType());
  }
  if (auto list = llvm::dyn_cast<ParamListType>(type)) {
    os << "ZADOParamList[";
    printType(context, list.getElementType());
    os << "]";
    return;
  }
  // The stripped type serves only to recognise function types, which therefore print as `def`
  // headers even behind an alias. The tests after it go back to the unstripped type, so other
  // sugar reaches the value printer intact.
  mlir::Type stripped = stripSugarFromParamType(type, false);
  if (auto generator = llvm::dyn_cast<GeneratorType>(stripped)) {
    bool isLiteral = generator.isFuncLiteralGenerator();
    if (isLiteral || generator.isFuncTypeGenerator())
      return printFunctionType(context, generator, isLiteral);
  }
  if (auto param = llvm::dyn_cast<ParamType>(type))
    return printParamValue(context, param.getParam());
  if (auto generator = llvm::dyn_cast<GeneratorType>(type)) {
    ParamBinder binder;
    // The stream position tells whether the list printed anything. It can stay silent even when
    // parameters exist, because all of them may be hidden ones.
    uint64_t start = os.tell();
    mlir::Type result = printGeneratorTypeParams(
        context, generator.getInputParams(), generator.getPogList(),
        generator.getResultType(), binder);
    // A generator without parameters prints no list to separate.
    if (os.tell() != start)
      os << " ";
    printType(context, result);
    printWhereClause(context, generator.getPogList(), binder);
    return;
  }
  if (llvm::isa<TypeType>(type)) {
    os << "__TypeOfAllTypes";
    return;
  }
  // Origins and origin sets have no library name: messages show them as a
  // program writes them, the words of overload symbols stay the same.
  if (auto origin = llvm::dyn_cast<LIT::OriginType>(type)) {
    // A known mutability leaves nothing to splice in, so the scoped form is plain MLIR text.
    // Otherwise the mutability expression is printed as source between two quoted fragments of the
    // MLIR type.
    bool known = origin.hasMutability(true) || origin.hasMutability(false);
    if (context.session && known)
      return printMLIRType(context, type);
    if (context.session) {
      os << "__mlir_type[`!lit.origin<`, ";
      printParamValue(context.withoutSelf(), origin.getIsMutable());
      os << ", `>`]";
    } else if (origin.hasMutability(true)) {
      os << "LITMutOrigin";
    } else if (origin.hasMutability(false)) {
      os << "LITImmutOrigin";
    } else {
      os << "LITOrigin[";
      printParamValue(context.withoutSelf(), origin.getIsMutable());
      os << "]";
    }
    return;
  }
  if (llvm::isa<LIT::OriginSetType>(type)) {
    if (context.session)
      return printMLIRType(context, type);
    os << "LITOriginSet";
    return;
  }
  if (auto module = llvm::dyn_cast<LIT::ModuleType>(type))
    return printSymbolName(os, module.getSymbol(), context.session);
  if (llvm::isa<NeverType>(type)) {
    os << "Never";
    return;
  }
  printMLIRType(context, type);
}

void V::ZADO::printType(llvm::raw_ostream &os, mlir::Type type,
                        ParserSession *session, mlir::Type selfType) {
  // A name in backticks may hold control characters.
  TerminalSafeStream safe(os);
  // The context refers to the local wrapper stream, so it must not outlive this call. The overload
  // taking a context writes to its stream as given and relies on its caller for this filtering.
  printType(SourcePrintContext{safe, session, selfType}, type);
}

void V::ZADO::printTypeNoContext(llvm::raw_ostream &os, mlir::Type type) {
  printType(os, type, nullptr, {});
}

std::string V::ZADO::printTypeToString(mlir::Type type,
                                       ParserSession *session) {
  std::string text;
  llvm::raw_string_ostream os(text);
  printType(os, type, session);
  return text;
}

std::string V::ZADO::printTypeAsIdentifier(mlir::Type type,
                                           ParserSession *session,
                                           mlir::Type selfType) {
  std::string text;
  llvm::raw_string_ostream os(text);
  printType(os, type, session, selfType);
  // Only '@' is replaced; brackets, commas and blanks of the printed type stay in the result.
  std::replace(text.begin(), text.end(), '@', '_');
  return text;
}

//===----------------------------------------------------------------------===//
// Compile-time parameter lists
//===----------------------------------------------------------------------===//

/// \p type with the substitutions collected so far applied.
static mlir::Type rebind(mlir::Type type, ParamBinder &binder) {
  // With nothing bound yet there is nothing to replace. A substitution that fails gives back the
  // original type, so printing goes on with unsubstituted references rather than a null type.
  if (!type || binder.getPositional().empty())
    return type;
  mlir::Type rebound = binder.substituteType(type, 0);
  return rebound ? rebound : type;
}

// As for types, with one more fallback: a substitution result that carries no type is dropped in
// favour of the original value.
static TypedAttr rebind(TypedAttr value, ParamBinder &binder) {
  if (!value || binder.getPositional().empty())
    return value;
  auto rebound =
      llvm::dyn_cast_or_null<TypedAttr>(binder.substituteAttr(value, 0));
  return rebound ? rebound : value;
}

/// The scoped list of declared parameters; each one, printed or hidden,
/// leaves the value that later references to it print as in \p binder.
static void printParamDeclList(const SourcePrintContext &context,
                               llvm::ArrayRef<mlir::Type> paramTypes,
                               PogListAttr pogs, ParamBinder &binder) {
  // Every pass through the loop must append exactly one value to `binder`, hidden parameters
  // included, because later types refer to parameters by position and a skipped entry would shift
  // all the names after it.
  llvm::raw_ostream &os = context.os;
  SourcePrintContext inner = context.withoutSelf();
  std::optional<PassingKind> previous;
  bool printedAny = false;
  // After `*Ts` the parameters are keyword-only already.
  bool starred = false;
  for (auto [index, declared] : llvm::enumerate(paramTypes)) {
    // A fresh binder per step: its memo must not keep answers given with
    // fewer parameters bound.
    ParamBinder current = ParamBinder::initPositional(binder.getPositional());
    mlir::Type type = rebind(declared, current);
    PassingKind kind = pogs ? pogs.getPassingKindAt(index) : PassingKind::pos;
    mlir::StringAttr name = pogs ? pogs.getNameAt(index) : mlir::StringAttr();
    llvm::StringRef text = name ? name.getValue() : llvm::StringRef();
    // Hidden are implicit parameters and inferred ones with a dot inside their name. The first
    // character is not examined, so a leading dot alone does not hide a parameter.
    bool hidden = kind == PassingKind::implicit ||
                  (kind == PassingKind::inferred && text.size() > 1 &&
                   text.drop_front().contains('.'));
    if (hidden) {
      // The origin parameter of an argument is bound under the argument's own name:
      // `x._mlir_origin` is cut to `x`, and later types that mention the origin show `x`.
      size_t cut = text.find("._mlir_origin");
      if (llvm::isa<LIT::OriginType>(type) && cut != llvm::StringRef::npos)
        binder.appendPositional(ParamDeclRefAttr::get(type.getContext(),
            mlir::StringAttr::get(type.getContext(), text.take_front(cut)),
            type));
      else if (llvm::isa<ParamListType>(type) &&
               getDisplayName(text, /*lastComponent=*/false)
                   .ends_with(".values"))
        // A type pack's list: a pack whose elements it holds prints by it.
        binder.appendPositional(
            ParamDeclRefAttr::get(type.getContext(), name, type));
      else
        binder.appendPositional(UnboundAttr::get(type.getContext(), type));
      // Leaves `previous` and `printedAny` alone, so a hidden parameter affects neither the
      // separators nor the markers around it.
      continue;
    }
    os << (printedAny ? ", " : "[");
    // The marker is written when the kind changes, before the first parameter of the new kind. A
    // positional-only `a` followed by a keyword-only `b`, both `Int`, prints as `[a: Int, /, *, b:
    // Int]`.
    if (previous == PassingKind::pos && kind != PassingKind::pos)
      os << "/, ";
    else if (previous == PassingKind::inferred && kind != PassingKind::inferred)
      os << "//, ";
    if (pogs && pogs.isPosVariadicAt(index)) {
      os << "*";
      starred = true;
      // The star already says that there are many, so the type shown is that of one element and
      // not of the list.
      if (mlir::Type element = getListParamInfo(type).first)
        type = element;
      else if (auto list = llvm::dyn_cast<ParamListType>(type))
        type = list.getElementType();
    } else if (kind == PassingKind::kw && previous != PassingKind::kw &&
               !starred) {
      os << "*, ";
    }
    if (!text.empty())
      os << text << ": ";
    printType(inner, type);
    if (pogs && index < pogs.getPogs().size())
      if (TypedAttr defaultValue = pogs.getPogs()[index].getDefaultValue()) {
        // `current` holds the parameters before this one, so a default value that mentions them
        // shows their names.
        os << " = ";
        printParamValue(inner, rebind(defaultValue, current));
      }
    // A named parameter is bound to a reference by that name. An unnamed one has nothing to be
    // called by and stays a reference by its index.
    if (!text.empty())
      binder.appendPositional(ParamDeclRefAttr::get(type.getContext(), name, type));
    else
      binder.appendPositional(
          ParamIndexRefAttr::get(type.getContext(), 0, index, type));
    previous = kind;
    printedAny = true;
  }
  // A list that ends while still positional-only or inferred never met the change of kind that
  // writes the marker, so it is written here, as in `[a: Int, /]`.
  if (previous == PassingKind::pos)
    os << ", /";
  else if (previous == PassingKind::inferred)
    os << ", //";
  if (printedAny)
    os << "]";
}

// Only the types are printed, without names, markers or defaults. The brackets appear even when
// the list is empty.
static void printUnscopedParamTypes(const SourcePrintContext &context,
                                    llvm::ArrayRef<mlir::Type> paramTypes) {
  context.os << "[";
  llvm::interleave(
      paramTypes, context.os,
      [&](mlir::Type type) { printType(context.unscoped(), type); }, ", ");
  context.os << "]";
}

// `binder` is filled only in scoped printing. Callers pass the same one on to `printWhereClause`,
// so that the constraints name the parameters as the list did.
mlir::Type V::ZADO::printGeneratorTypeParams(
    const SourcePrintContext &context, llvm::ArrayRef<mlir::Type> paramTypes,
    PogListAttr pogs, mlir::Type resultType, ParamBinder &binder) {
  if (!context.session) {
    printUnscopedParamTypes(context, paramTypes);
    return resultType;
  }
  printParamDeclList(context, paramTypes, pogs, binder);
  return rebind(resultType, binder);
}

// Has to run after the parameter list, which fills `binder`. With an empty binder the propositions
// print unsubstituted.
void V::ZADO::printWhereClause(const SourcePrintContext &context,
                               PogListAttr pogs, ParamBinder &binder) {
  if (!pogs || pogs.getBodyConstraints().empty())
    return;
  context.os << " where ";
  llvm::interleave(
      pogs.getBodyConstraints(), context.os,
      [&](ConstraintAttr constraint) {
        printParamValue(context, rebind(constraint.getProposition(), binder));
      },
      ", ");
}

void V::ZADO::printComptimeGenerator(const SourcePrintContext &context,
                                     TypedAttr value) {
  // A value that is not a generator constant has no list or body to show and prints as an ordinary
  // value.
  auto generator = llvm::dyn_cast<GeneratorAttr>(value);
  if (!generator) {
    printParamValue(context, value);
    return;
  }
  // The body and the constraints share this binder, so both show the parameters under the names
  // just printed.
  ParamBinder binder;
  if (context.session)
    printParamDeclList(context, generator.getParamTypes(),
                       generator.getPogList(), binder);
  else
    printUnscopedParamTypes(context, generator.getParamTypes());
  context.os << " ";
  printParamValue(context, rebind(generator.getBody(), binder));
  printWhereClause(context, generator.getPogList(), binder);
}

//===----------------------------------------------------------------------===//
// Function types
//===----------------------------------------------------------------------===//

static bool isErrorStruct(mlir::Type type) {
  // Matches on the leaf name once sugar is removed, so an alias of `Error` is recognised as well.
  auto structType = llvm::dyn_cast_or_null<LIT::StructType>(
      stripSugarFromParamType(type, false));
  return structType && structType.getSymbol().getLeafReference() == "Error";
}

/// The element types of a variadic pack as the source names them: the
/// types themselves once they are known, else the parameter that stands
/// for them (`Ts` of `*args: *Ts`). The pack's own list parameter is an
/// internal one that the source never names.
void V::ZADO::printPackElementTypes(const SourcePrintContext &context,
                                   mlir::Type pack) {
  VariadicPackParams params = getVariadicPackParams(pack);
  TypedAttr list = params.elementTypes ? stripAllSugar(params.elementTypes)
                                       : TypedAttr();
  TypedAttr named = params.matched;
  // The list is preferred when it is a constant whose elements are known, or when the pack's own
  // parameter is absent or unknown. Otherwise the parameter is printed by the last line of the
  // function.
  if (llvm::isa_and_nonnull<ParamListAttr>(list) || !named ||
      llvm::isa<UnknownAttr>(stripAllSugar(named))) {
    // Elements bound by a trait other than the pack's own are the list of
    // their type parameter seen through an upcast, which leaves the pack
    // without the parameter itself; the list is that parameter's `values`,
    // and the source names the parameter (`Ts` of `*Ts: Copyable`).
    TypedAttr shown = list;
    // Upcasts can be nested, so they are peeled until something else is reached.
    while (auto upcast = llvm::dyn_cast_or_null<UpcastAttr>(shown))
      shown = stripAllSugar(upcast.getInputTypeValue());
    if (auto ref = llvm::dyn_cast_or_null<ParamDeclRefAttr>(shown)) {
      llvm::StringRef name = getDisplayName(ref.getName().getValue(),
                                            /*lastComponent=*/false);
      // For a parameter displayed as `Ts.values` this prints `Ts`. A name that is nothing but the
      // suffix is rejected, since it would leave nothing to print.
      if (name.consume_back(".values") && !name.empty()) {
        context.os << name;
        return;
      }
    }
    // No parameter name was found: the list is shown as a value, or the whole pack type when there
    // is no list either.
    if (list)
      printParamValue(context, list);
    else
      printType(context, pack);
    return;
  }
  printParamValue(context, named);
}

// Writes the argument list in one pass. `previous`, `first` and `starred` describe the arguments
// already written and decide which separators and markers come next.
static void printArguments(const SourcePrintContext &context,
                           FuncType function) {
  llvm::raw_ostream &os = context.os;
  PogListAttr pogs = function.getPogList();
  llvm::ArrayRef<uint32_t> conventions = function.getArgConventions();
  llvm::ArrayRef<mlir::Type> inputs = function.getInputs();
  os << "(";
  bool first = true, anyNamed = false;
  // After `*args` the arguments are keyword-only already.
  bool starred = false;
  std::optional<PassingKind> previous;
  auto kindAt = [&](size_t index) {
    return pogs ? pogs.getPassingKindAt(index) : PassingKind::pos;
  };
  for (auto [index, input] : llvm::enumerate(inputs)) {
    uint32_t convention = index < conventions.size() ? conventions[index] : 0;
    // These two conventions mark the slots for the result and the error, which the source does not
    // write as arguments. They still occupy an index, so the lookups by index below stay aligned.
    if (convention == 8 || convention == 9)
      continue;
    PassingKind kind = kindAt(index);
    bool posVariadic = function.isArgPosVariadic(index);
    bool packVariadic = function.isArgPackVariadic(index);
    bool kwVariadic = function.isArgKwVariadic(index);
    bool variadic = posVariadic || packVariadic || kwVariadic;
    if (!first)
      os << ", ";
    bool slashPrinted = false;
    // A variadic argument ends the positional-only group even if its own kind is positional, hence
    // the extra test.
    if (previous == PassingKind::pos && (kind != PassingKind::pos || variadic)) {
      os << "/, ";
      slashPrinted = true;
    }
    mlir::Type type = input;
    std::optional<uint32_t> shownConvention = convention;
    // A variadic argument is passed as a reference to the library struct
    // that holds its elements; the source names only the elements.
    mlir::Type collection = LIT::getValueTypeForConvention(input, convention);
    // The convention shown for `*args` is that of the elements. The argument's own convention
    // describes how the collection is passed and was needed only to get at the collection type.
    if (posVariadic) {
      shownConvention = function.getVariadicConvention(index);
      if (mlir::Type element = getPosVariadicInfo(collection).elementType)
        type = element;
    } else if (packVariadic) {
      shownConvention = function.getVariadicConvention(index);
    } else if (kwVariadic) {
      // `**kwargs` gets no convention word, and with the convention cleared its value type is
      // printed below without conversion.
      shownConvention.reset();
      if (mlir::Type value = getKwVariadicValueType(input))
        type = value;
    } else if (kind == PassingKind::kw && !starred &&
               (first || previous == PassingKind::pos_or_kw || slashPrinted)) {
      // The bare star is written once, before the first keyword-only argument. A later one has a
      // keyword-only predecessor and fails the test, as does one that follows `*args`.
      os << "*, ";
    }
    if (shownConvention) {
      switch (*shownConvention) {
      case 3: os << "var "; break;
      case 4: os << "deinit "; break;
      case 5: os << "mut "; break;
      case 8: os << "out "; break;
      case 6:
      case 7:
        // For these conventions the prefix is printed only when the type really is a reference;
        // otherwise the argument shows no convention at all.
        if (llvm::isa<LIT::RefType>(type))
          printRefPrefix(context.withoutSelf(), type);
        break;
      default: break;
      }
    }
    if (posVariadic || packVariadic) {
      os << "*";
      starred = true;
    } else if (kwVariadic)
      os << "**";
    mlir::StringAttr name = function.getArgName(index);
    bool named = name && !name.getValue().empty();
    if (named) {
      os << name.getValue() << ": ";
      anyNamed = true;
    }
    if (packVariadic) {
      // A named pack prints as `*args: *Ts`. Without a name, a blank keeps the two stars apart,
      // giving `* *Ts`.
      if (!named)
        os << " ";
      os << "*";
      printPackElementTypes(context, collection);
    } else {
      printType(context,
                shownConvention
                    ? LIT::getValueTypeForConvention(type, *shownConvention)
                    : type);
    }
    previous = kind;
    first = false;
  }
  // The closing slash is written only if some argument has a name. `(Int, Int)` needs none, while
  // `(a: Int, /)` has to say that `a` cannot be passed by keyword.
  if (previous == PassingKind::pos && anyNamed)
    os << ", /";
  os << ")";
}

/// The written arguments of \p function whose reference has an implicit
/// origin of its own, by that origin.
static ArgumentOriginNames getArgumentOriginNames(FuncType function) {
  ArgumentOriginNames names;
  llvm::ArrayRef<uint32_t> conventions = function.getArgConventions();
  for (auto [index, input] : llvm::enumerate(function.getInputs())) {
    uint32_t convention = index < conventions.size() ? conventions[index] : 0;
    if (convention == 8 || convention == 9)
      continue;
    auto ref = llvm::dyn_cast<LIT::RefType>(input);
    mlir::StringAttr name = function.getArgName(index);
    if (!ref || !name || name.getValue().empty())
      continue;
    // Casts and sugar are removed first so that an origin wrapped in either is still found. If two
    // arguments share an origin, the name of the first is kept.
    if (auto origin = llvm::dyn_cast<LIT::ImplicitOriginRefAttr>(
            stripAllSugar(LIT::stripOriginCasts(ref.getOrigin()))))
      names.try_emplace({origin.getDepth(), origin.getIndex()}, name);
  }
  return names;
}

// Prints in source order: effects before `def`, the name for a literal, parameters, arguments,
// effects, result and constraints. A generator whose result holds no function type is printed as
// MLIR text instead.
void V::ZADO::printFunctionType(const SourcePrintContext &context,
                                GeneratorType generator, bool isLiteral) {
  llvm::raw_ostream &os = context.os;
  FuncType function;
  TypedAttr literal;
  if (isLiteral) {
    if (auto literalType =
            llvm::dyn_cast<FuncLiteralType>(generator.getResultType())) {
      literal = literalType.getFuncLiteral();
      function = llvm::dyn_cast<FuncType>(literal.getType());
    }
  } else {
    function = llvm::dyn_cast<FuncType>(generator.getResultType());
  }
  if (!function) {
    printMLIRType(context, generator);
    return;
  }
  if (function.hasFlag(FuncTypeFlags::Async))
    os << "async ";
  os << "def";
  // Only a literal that refers to a symbol has a name to print; other literals get the same bare
  // `def` as a function type.
  if (literal)
    if (auto symbol = llvm::dyn_cast<SymbolConstantAttr>(stripAllSugar(literal)))
      os << " " << getPlainLeafName(symbol.getSymbol());
  ParamBinder binder;
  if (!generator.getInputParams().empty()) {
    if (context.session) {
      printParamDeclList(context, generator.getInputParams(),
                         generator.getPogList(), binder);
      // From here on the function's types mention the parameters by the names just printed. If the
      // substitution does not yield a function type, the original one is kept.
      if (auto rebound = llvm::dyn_cast_or_null<FuncType>(rebind(function, binder)))
        function = rebound;
    } else {
      printUnscopedParamTypes(context, generator.getInputParams());
    }
  }
  // The origins of the arguments' own references print as their names.
  ArgumentOriginNames names = getArgumentOriginNames(function);
  SourcePrintContext inner = context;
  // Points into this call's frame, so `inner` must not be kept. A function type nested in an
  // argument installs its own map in the same way, which replaces this one while it prints.
  inner.argumentOrigins = &names;
  printArguments(inner, function);
  if (function.hasFlag(FuncTypeFlags::Throws))
    os << " raises";
  if (function.hasFlag(FuncTypeFlags::Capturing))
    os << " capturing";
  if (function.hasFlag(FuncTypeFlags::CABI))
    os << " abi(\"C\")";
  // The library's `Error` is implied by `raises` alone, so only a different error type is spelled
  // out.
  if (function.hasFlag(FuncTypeFlags::Throws))
    if (mlir::Type error = LIT::getFnErrorType(function);
        error && !isErrorStruct(error)) {
      os << " ";
      printType(inner, error);
    }
  os << " -> ";
  mlir::Type result = function.getResults().empty()
                          ? mlir::Type()
                          : function.getResults().front();
  // A result returned by reference prints its prefix and element type, like a `ref` argument. The
  // flag alone is not enough: the first result must also be a reference type.
  if (function.hasFlag(FuncTypeFlags::RefResult) &&
      llvm::isa_and_nonnull<LIT::RefType>(result)) {
    printRefPrefix(inner, result);
    printType(inner, llvm::cast<LIT::RefType>(result).getElementType());
  } else if (mlir::Type declared = LIT::getFnResultType(function)) {
    // A result written through its slot (a raising function's, whose own
    // result is the error flag) is the declared result.
    printType(inner, declared);
  } else {
    os << "None";
  }
  // Uses `inner`, so constraints that mention an argument's origin show the argument's name too.
  printWhereClause(inner, generator.getPogList(), binder);
}
