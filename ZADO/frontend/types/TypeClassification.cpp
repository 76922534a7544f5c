//===- TypeClassification.cpp - Structural questions about types ----------===//
//
// Every kind test looks at the type with parameter sugar removed: a
// `!zado.param` over an alias of `S` is `S` for all of these questions.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/types/TypeClassification.h"

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/lit/LITTypeParams.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/dialects/zado/ZADOTypeInterfaces.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/session/ParserSession.h"


using namespace V;
using namespace V::ZADO;

// Null passes through, so callers can hand the result straight to the `_or_null` casts. With
// `aliasesOnly` false, sugar other than aliases is removed too.
static mlir::Type strip(mlir::Type type) {
  return type ? stripSugarFromParamType(type, /*aliasesOnly=*/false) : type;
}

// A null value comes back as null, which lets getPosVariadicInfo feed it a parameter that may be
// absent.
mlir::TypedAttr V::ZADO::stripAllSugar(mlir::TypedAttr value) {
  return value ? stripSugarAttr(value, /*aliasesOnly=*/false) : value;
}

/// A generator whose result is a function literal.
static bool isFuncLiteralGenerator(mlir::Type type) {
  return type && GeneratorType::isFuncLiteralGenerator(type);
}

bool V::ZADO::isStructMetaType(mlir::Type type) {
  return LIT::isStructMetaType(type);
}

mlir::Type V::ZADO::attrToType(mlir::TypedAttr value) {
  return value ? ParamType::getFromParam(value) : mlir::Type();
}

// The result is null just for a null type. Otherwise the kind the type itself reports wins, then a
// function literal gets a meta type of its own, and whatever is left shares NonStructTypeType.
mlir::Type V::ZADO::getMetaTypeOfType(mlir::Type type) {
  if (!type)
    return {};
  mlir::Type stripped = strip(type);
  if (auto parameter = llvm::dyn_cast<ParameterTypeInterface>(stripped))
    if (mlir::Type kind = parameter.getTypeParamKind())
      return kind;
  // The test and the new meta type use `type` as given, not `stripped`, so sugar on a function
  // literal stays inside its meta type.
  if (isFuncLiteralGenerator(type))
    return LIT::MetaType::get(type);
  return NonStructTypeType::get(type.getContext());
}

/// A meta type whose values denote no declared type.
static bool isNonDeclMetaType(mlir::Type kind) {
  kind = strip(kind);
  // A meta type is rejected when it wraps a function literal. One over a struct, or over another
  // meta type, still leads to a declaration and has to get past this check.
  if (auto meta = llvm::dyn_cast_or_null<LIT::MetaType>(kind))
    return isFuncLiteralGenerator(meta.getType());
  return llvm::isa_and_nonnull<NonStructTypeType, TypeType>(kind);
}

DeclNode *V::ZADO::lookupDeclBySymbol(mlir::SymbolRefAttr symbol,
                                      ParserSession &session) {
  if (!symbol)
    return nullptr;
  DeclResolver &resolver = session.getDeclResolver();
  // Declarations known by symbol are tried first; the function lookup is the fallback and its
  // answer, null included, is final.
  if (DeclNode *decl = resolver.findDeclBySymbol(symbol))
    return decl;
  return resolver.lookupFunctionDeclBySymbol(symbol);
}

// Works from the cheapest evidence to the most indirect: the struct's own symbol, then the symbol
// in a struct meta type, then the kind of the type, unwrapped step by step. Null means that no
// declaration stands behind the type, which callers such as getNonMaterializableTarget treat as a
// case of its own.
DeclNode *V::ZADO::lookupDeclOfType(mlir::Type type, ParserSession &session) {
  // A struct's kind is the meta type of the struct, which names its
  // declaration: taken without uniquing that meta type first.
  mlir::Type stripped = strip(type);
  if (auto structType = llvm::dyn_cast_or_null<LIT::StructType>(stripped))
    return lookupDeclBySymbol(structType.getSymbol(), session);
  // A struct's meta type, the type of the struct's type value, names the
  // declaration as well: its own meta type, new for each literal struct
  // whose type value is asked about, is not made to find it.
  if (isStructMetaType(stripped))
    return lookupDeclBySymbol(
        llvm::cast<LIT::MetaType>(stripped).getStructSymbol(), session);
  mlir::Type kind = strip(getMetaTypeOfType(type));
  if (!kind || isNonDeclMetaType(kind))
    return nullptr;
  // When the kind is itself a parameter expression, the type of that expression takes its place,
  // so a type known just through a parameter is looked up by what the parameter is declared to be.
  // This must come before the tests below, which look at the replaced kind.
  if (auto param = llvm::dyn_cast<ParamType>(kind))
    kind = strip(param.getParam().getType());
  // A generator is looked up by what it produces, so a parameterised struct and its result lead to
  // the same declaration.
  if (auto generator = llvm::dyn_cast<GeneratorType>(kind))
    return lookupDeclOfType(generator.getResultType(), session);
  if (isStructMetaType(kind))
    return lookupDeclBySymbol(llvm::cast<LIT::MetaType>(kind).getStructSymbol(),
                              session);
  // Here the kind is a meta type of a meta type, as for a struct's type value. The inner layer
  // holds the symbol.
  if (auto meta = llvm::dyn_cast<LIT::MetaType>(kind))
    if (isStructMetaType(meta.getType()))
      return lookupDeclBySymbol(
          llvm::cast<LIT::MetaType>(meta.getType()).getStructSymbol(), session);
  // Unwrapped in place so that the trait case below serves both forms.
  if (auto anyTrait = llvm::dyn_cast<LIT::AnyTraitType>(kind))
    kind = anyTrait.getTraitType();
  // A composition of several traits has a node of its own, made on first
  // use.
  if (auto trait = llvm::dyn_cast<LIT::TraitType>(kind))
    return session.getDeclResolver().getTraitTypeDecl(trait);
  if (auto module = llvm::dyn_cast<LIT::ModuleType>(kind))
    return lookupDeclBySymbol(module.getSymbol(), session);
  return nullptr;
}

/// The struct type behind the meta type of \p type, or null.
static LIT::StructType getStructBehind(mlir::Type type) {
  // Answers for a plain struct without building its meta type.
  if (auto structType = llvm::dyn_cast_or_null<LIT::StructType>(strip(type)))
    return structType;
  mlir::Type kind = strip(getMetaTypeOfType(type));
  // Each pass finds the struct directly in the kind, finds it one meta type further in, or steps
  // through a generator to the kind of its result. For a generator over a generator over `S`, two
  // steps reach the kind of `S`. Any other kind ends the search with null.
  while (kind) {
    if (isStructMetaType(kind))
      return llvm::cast<LIT::StructType>(llvm::cast<LIT::MetaType>(kind).getType());
    if (auto meta = llvm::dyn_cast<LIT::MetaType>(kind);
        meta && isStructMetaType(meta.getType()))
      return llvm::cast<LIT::StructType>(
          llvm::cast<LIT::MetaType>(meta.getType()).getType());
    auto generator = llvm::dyn_cast<GeneratorType>(kind);
    if (!generator)
      return {};
    kind = strip(getMetaTypeOfType(generator.getResultType()));
  }
  return {};
}

llvm::ArrayRef<mlir::TypedAttr>
V::ZADO::getGeneratorOrStructInfo(mlir::Type type) {
  // An empty list can mean a struct without parameters or no struct at all; callers that must tell
  // them apart need another test.
  if (LIT::StructType structType = getStructBehind(type))
    return structType.getParams();
  return {};
}

mlir::Type V::ZADO::getStructSignatureOfType(mlir::Type type) {
  if (LIT::StructType structType = getStructBehind(type))
    return structType.getSignature();
  return {};
}

// Replaces the struct inside `type` by the type its declaration gives for itself, while keeping
// meta type layers around it. A generator is dropped in favour of its result. A type with no
// struct in one of these places comes back as passed in, sugar included.
mlir::Type V::ZADO::getStructSelfType(mlir::Type type,
                                      ParserSession &session) {
  if (!type)
    return {};
  mlir::Type stripped = strip(type);
  if (llvm::isa<LIT::StructType>(stripped)) {
    DeclNode *decl = lookupDeclOfType(type, session);
    if (auto structDecl =
            llvm::dyn_cast_or_null<LIT::StructDeclOp>(decl ? decl->getOp()
                                                           : nullptr)) {
      // Every constructor call of the struct asks for it.
      auto key = std::make_pair(static_cast<const void *>(decl),
                                structDecl.getSignature().getAsOpaquePointer());
      // The key pairs the declaration with its signature, so a signature that changes gets a new
      // entry instead of the self type computed for the old one. getStructType() runs just for a
      // new entry.
      auto [it, inserted] = session.structSelfTypes.try_emplace(key);
      if (inserted)
        it->second = structDecl.getStructType();
      return it->second;
    }
    // With no struct declaration to ask, the struct stands for itself, without its sugar.
    return stripped;
  }
  if (auto meta = llvm::dyn_cast<LIT::MetaType>(stripped)) {
    mlir::Type instance = meta.getType();
    // One meta type layer is taken off per call and put back on return: a meta type of a meta type
    // of `S` recurses twice and yields the same two layers around the self type of `S`.
    if (llvm::isa_and_nonnull<LIT::StructType>(instance) ||
        isStructMetaType(instance))
      return LIT::MetaType::get(getStructSelfType(instance, session));
  }
  if (auto generator = llvm::dyn_cast<GeneratorType>(stripped))
    return getStructSelfType(generator.getResultType(), session);
  return type;
}

bool V::ZADO::typesAreEquivalent(mlir::Type a, mlir::Type b) {
  // Types are uniqued, so this is a pointer comparison. It also makes two null types equivalent,
  // while the next test makes one null type differ from any real one.
  if (a == b)
    return true;
  if (!a || !b)
    return false;
  // A struct desugars to itself or to its canonical form, which is made of
  // its own symbol: structs of two symbols never desugar to one type.
  if (auto structA = llvm::dyn_cast<LIT::StructType>(a))
    if (auto structB = llvm::dyn_cast<LIT::StructType>(b))
      if (structA.getSymbolAttr() != structB.getSymbolAttr())
        return false;
  // Two structs have the same kind exactly when they are the same struct.
  if (auto structA = llvm::dyn_cast<LIT::StructType>(strip(a)))
    if (auto structB = llvm::dyn_cast<LIT::StructType>(strip(b)))
      return structA == structB ||
             getDesugaredType(a) == getDesugaredType(b);
  // Reached when at least one side is not a struct after stripping. Sharing a struct meta type is
  // then enough; other kinds, such as NonStructTypeType, are shared by unrelated types and prove
  // nothing, hence the isStructMetaType test.
  mlir::Type metaA = getMetaTypeOfType(a);
  if (isStructMetaType(metaA) && metaA == getMetaTypeOfType(b))
    return true;
  return getDesugaredType(a) == getDesugaredType(b);
}

// The check is one-sided: an unbound parameter in `a` accepts whatever `b` has there, but one in
// `b` is compared like any other value. With `a` as `S<?, 4>` and `b` as `S<8, 4>`, position 0 is
// skipped and 4 equals 4, so they match. Argument order therefore matters.
bool V::ZADO::typesMatchIgnoringUnbound(mlir::Type a, mlir::Type b,
                                        ParserSession &session) {
  if (typesAreEquivalent(a, b))
    return true;
  if (lookupDeclOfType(a, session) != lookupDeclOfType(b, session))
    return false;
  llvm::ArrayRef<mlir::TypedAttr> pa = getGeneratorOrStructInfo(a);
  llvm::ArrayRef<mlir::TypedAttr> pb = getGeneratorOrStructInfo(b);
  // Stops at the shorter list: with three parameters against two, the third takes no part in the
  // result.
  for (size_t i = 0, e = std::min(pa.size(), pb.size()); i != e; ++i) {
    if (llvm::isa_and_nonnull<UnboundAttr>(pa[i]))
      continue;
    if (!isSameAttrIgnoringSugar(pa[i], pb[i]))
      return false;
  }
  return true;
}

bool V::ZADO::isNoneType(mlir::Type type) {
  return llvm::isa_and_nonnull<NoneType>(strip(type));
}

bool V::ZADO::isTypeCheckErrorType(mlir::Type type) {
  return llvm::isa_and_nonnull<LIT::TypeCheckErrorType>(strip(type));
}

mlir::TypedAttr V::ZADO::getOriginOfOriginStruct(mlir::Type type) {
  auto structType = llvm::dyn_cast_or_null<LIT::StructType>(strip(type));
  // The struct is recognised by the last component of its symbol, so renaming the library struct
  // means changing this string too.
  if (!structType || structType.getSymbol().getLeafReference() != "Origin")
    return {};
  llvm::ArrayRef<mlir::TypedAttr> params = structType.getParams();
  // The origin is the second of exactly two parameters. One whose type is the error type is
  // withheld, so callers do not take a failed check for an origin.
  if (params.size() != 2 || !params[1] ||
      isTypeCheckErrorType(params[1].getType()))
    return {};
  return params[1];
}

// Accepts an origin in three shapes: a value of the origin struct, a value whose type is an origin
// type, and one whose type becomes an origin type once desugared. Null means the value is no
// origin.
mlir::TypedAttr V::ZADO::asOriginValue(mlir::TypedAttr value) {
  if (!value)
    return {};
  mlir::Type type = value.getType();
  // The origin is read from the struct's type parameters; the value itself is not used.
  if (mlir::TypedAttr origin = getOriginOfOriginStruct(type))
    return origin;
  if (llvm::isa<LIT::OriginType>(type))
    return value;
  mlir::Type desugared = getDesugaredType(type);
  if (!llvm::isa<LIT::OriginType>(desugared))
    return {};
  // The rebind gives the value the plain origin type, so a later `isa<LIT::OriginType>` on its
  // type succeeds without desugaring again.
  return ParamOperatorAttr::getWithType(POC::rebind, {value}, desugared);
}

mlir::Type V::ZADO::getNonMaterializableTarget(mlir::Type type,
                                               ParserSession &session) {
  DeclNode *decl = lookupDeclOfType(type, session);
  // lookupDeclOfType gives up on a meta type over a function literal, so function literals are
  // handled here. Their target is the type of the function symbol they name.
  if (!decl) {
    mlir::Type stripped = strip(type);
    if (isFuncLiteralGenerator(stripped))
      if (auto symbol = llvm::cast<GeneratorType>(stripped)
                            .getFuncLiteralSymbolConstant())
        return symbol.getType();
    return {};
  }
  // A type value of a struct type (the struct's kind is a meta type of a
  // meta type) is materialisable; a struct itself never is one.
  if (!llvm::isa<LIT::StructType>(strip(type)))
    if (auto meta = llvm::dyn_cast<LIT::MetaType>(getMetaTypeOfType(type));
        meta && isStructMetaType(meta.getType()))
      return {};
  // The declaration may be something other than a struct, such as a trait, and then there is no
  // target.
  auto structDecl = llvm::dyn_cast_or_null<LIT::StructDeclOp>(decl->getOp());
  if (!structDecl)
    return {};
  if (std::optional<mlir::Type> target =
          structDecl.getNonmaterializableTarget())
    return *target;
  return {};
}

// The element type when `type` is a reference, null for everything else.
mlir::Type V::ZADO::getDesugaredFirstParam(mlir::Type type) {
  if (auto ref = llvm::dyn_cast_or_null<LIT::RefType>(strip(type)))
    return ref.getElementType();
  return {};
}

mlir::Type V::ZADO::getRefTypeInDefaultAddressSpace(mlir::Type element,
                                                    mlir::TypedAttr origin) {
  return LIT::RefType::getWithAddressSpace(element, origin, 0);
}

// Finds the function type in either of two forms, a function type generator or a generator over a
// function literal, and reads the result from it. Null covers both a type that is no function and
// a function without results.
mlir::Type V::ZADO::getFunctionGeneratorResultType(mlir::Type type) {
  mlir::Type stripped = strip(type);
  FuncType function;
  if (auto generator = llvm::dyn_cast_or_null<FuncTypeGeneratorType>(stripped))
    function = generator.getFuncType();
  else if (auto generator = llvm::dyn_cast_or_null<GeneratorType>(stripped))
    if (auto literal =
            llvm::dyn_cast<FuncLiteralType>(generator.getResultType()))
      function = llvm::dyn_cast<FuncType>(literal.getFuncLiteral().getType());
  if (!function)
    return {};
  // A result returned by reference is carried as the last input, so the declared result is what
  // that reference points to. For inputs `(A, ref B)` with a by-reference result the answer is
  // `B`. If the last input is no reference, the ordinary results decide.
  if (function.hasByRefResult())
    if (auto ref = llvm::dyn_cast<LIT::RefType>(function.getInputs().back()))
      return ref.getElementType();
  if (function.getResults().empty())
    return {};
  return function.getResults().front();
}

mlir::Type V::ZADO::makeRefToSyntheticOrigin(mlir::Type element,
                                             llvm::StringRef name,
                                             bool isMutable) {
  mlir::MLIRContext *context = element.getContext();
  // The name `x` becomes "x`". Attributes are uniqued, so the same name and mutability give the
  // same origin again; callers that need distinct origins must pass distinct names.
  auto originName = mlir::StringAttr::get(context, name + "`");
  auto origin = ParamDeclRefAttr::get(context,
      originName, LIT::OriginType::get(context, isMutable));
  return LIT::RefType::getWithAddressSpace(element, origin, 0);
}

//===----------------------------------------------------------------------===//
// Library structs that carry argument lists
//===----------------------------------------------------------------------===//

static mlir::TypedAttr paramAt(mlir::Type type, size_t index) {
  // The helpers below read parameters by position, so their indices must follow the parameter
  // order of the library structs. An index past the end, or a type with no struct behind it, gives
  // null instead of failing.
  llvm::ArrayRef<mlir::TypedAttr> params = getGeneratorOrStructInfo(type);
  return index < params.size() ? params[index] : mlir::TypedAttr();
}

static mlir::Type paramTypeAt(mlir::Type type, size_t index) {
  return attrToType(paramAt(type, index));
}

// The pair is the element type from parameter 0 and the list value from parameter 1. Both are null
// unless the struct has one of the two names tested here.
std::pair<mlir::Type, mlir::TypedAttr>
V::ZADO::getListParamInfo(mlir::Type type) {
  auto structType = llvm::dyn_cast_or_null<LIT::StructType>(strip(type));
  if (!structType)
    return {};
  llvm::StringRef leaf = structType.getSymbol().getLeafReference();
  if (leaf != "ParameterList" && leaf != "TypeList")
    return {};
  return {paramTypeAt(type, 0), paramAt(type, 1)};
}

// The struct's name is not checked, so the caller must already know that `type` is a positional
// variadic. For another type the fields are filled from whatever sits at these positions.
PosVariadicInfo V::ZADO::getPosVariadicInfo(mlir::Type type) {
  PosVariadicInfo info;
  info.elementType = paramTypeAt(type, 3);
  info.origin = paramAt(type, 1);
  // The flag is a struct constant whose first field holds a SIMD value, and it counts as true when
  // every element is one: `[1]` gives true, `[0]` gives false. If the flag is absent or not yet a
  // constant, `isMutable` keeps its initial value.
  if (auto flag = llvm::dyn_cast_or_null<LIT::LITStructAttr>(
          stripAllSugar(paramAt(type, 4))))
    if (!flag.getValues().empty())
      if (auto simd = llvm::dyn_cast_or_null<SIMDAttr>(
              flag.getValues().front().value))
        info.isMutable = llvm::all_of(
            simd.getElements(),
            [](const SIMDElementValue &element) { return element.isOne(); });
  return info;
}

mlir::Type V::ZADO::getVariadicPackRefType(mlir::Type type) {
  mlir::TypedAttr elements = paramAt(type, 4), origin = paramAt(type, 1);
  if (!elements || !origin)
    return {};
  // The address space is the integer 0 exactly as references make it.
  auto ref = LIT::RefType::getWithAddressSpace(
      NoneType::get(type.getContext()), origin, 0);
  return LIT::RefPackType::get(elements, origin, ref.getAddressSpace());
}

VariadicPackParams V::ZADO::getVariadicPackParams(mlir::Type type) {
  // The indices 4, 6, 5 follow the field order of VariadicPackParams, not that of the struct's
  // parameters; sorting them would swap the last two fields.
  return {paramAt(type, 4), paramAt(type, 6), paramAt(type, 5)};
}

mlir::Type V::ZADO::getFirstParamType(mlir::Type type) {
  return paramTypeAt(type, 0);
}

// Takes a reference to the keyword container: for `ref D<V>`, the first call gives `D<V>` and
// parameter 0 gives `V`. Passing `D<V>` without the reference yields null, since the first step
// finds nothing to look through.
mlir::Type V::ZADO::getKwVariadicValueType(mlir::Type type) {
  return paramTypeAt(getDesugaredFirstParam(type), 0);
}
