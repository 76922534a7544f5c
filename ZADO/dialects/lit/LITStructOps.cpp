//===- LITStructOps.cpp - Structs, fields, traits, extensions -------------===//
//
// The checks of struct declarations, the field queries other dialects ask
// through the struct declaration interface, the struct type of a
// declaration, and the syntax pieces the three nominal declarations share.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITNesting.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/lit/LITParamEvalContext.h"
#include "ZADO/dialects/lit/LITStructFields.h"

#include "ZADO/dialects/debuginfo/DebugInfoAttributes.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOOpSupport.h"
#include "ZADO/dialects/zado/ZADOSignatureElements.h"
#include "ZADO/dialects/zado/ZADOSyntax.h"
#include "ZADO/dialects/zado/ZADOWalks.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "llvm/ADT/DenseMap.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::LIT;

//===----------------------------------------------------------------------===//
// Syntax
//===----------------------------------------------------------------------===//

/// Parameter declarations, then the trait composition in parentheses; a
/// declaration that names no trait conforms to the empty composition.
static ParseResult parseStructSignature(OpAsmParser &parser,
                                        ParamDeclArrayAttr &params,
                                        TypeAttr &signature,
                                        TypeAttr *canonicalTrait) {
  MLIRContext *context = parser.getContext();
  // Taken before the parameters are read, so that an error about the whole signature points at its
  // start.
  SMLoc loc = parser.getCurrentLocation();
  SmallVector<ParamDeclAttr> decls;
  PogListAttr pogList;
  if (parseParamDeclSignature(parser, decls, pogList))
    return failure();
  // A null pointer means the operation has no trait clause; a parenthesis that follows is then
  // left for the caller to read.
  if (canonicalTrait) {
    Type trait = TraitType::get(context, {}, {});
    // Without an opening parenthesis the condition stops at its first test and `trait` keeps the
    // empty composition. Once the parenthesis is read, both a type and the closing parenthesis are
    // required.
    if (succeeded(parser.parseOptionalLParen()) &&
        (parseTypeOrTypeParam(parser, trait) || parser.parseRParen()))
      return failure();
    *canonicalTrait = TypeAttr::get(trait);
  }
  // The checked form reports an invalid signature at `loc` and returns null instead of asserting,
  // since the text being read may be wrong.
  auto type = TypeSignatureType::getChecked(
      [&] { return parser.emitError(loc); }, decls, pogList);
  if (!type)
    return failure();
  // The parameter list and the signature type come from the same `decls`, so the two attributes
  // agree after parsing.
  params = ParamDeclArrayAttr::get(context, decls);
  signature = TypeAttr::get(type);
  return success();
}

static ParseResult parseStructSignature(OpAsmParser &parser,
                                        ParamDeclArrayAttr &params,
                                        TypeAttr &signature,
                                        TypeAttr &canonicalTrait) {
  // The reference form is for operations that hold a trait attribute, the three-argument form
  // below for those that do not; both end in the pointer form above.
  return parseStructSignature(parser, params, signature, &canonicalTrait);
}

static ParseResult parseStructSignature(OpAsmParser &parser,
                                        ParamDeclArrayAttr &params,
                                        TypeAttr &signature) {
  return parseStructSignature(parser, params, signature, nullptr);
}

static void printStructSignature(OpAsmPrinter &printer, Operation *,
                                 ParamDeclArrayAttr params, TypeAttr signature,
                                 TypeAttr canonicalTrait = {}) {
  // A null signature or parameter list is printed as an empty one, so an incomplete operation can
  // still be dumped.
  auto signatureType = dyn_cast_or_null<TypeSignatureType>(
      signature ? signature.getValue() : Type());
  printParamDeclSignature(printer, params ? params.getValue()
                                          : ArrayRef<ParamDeclAttr>(),
                          signatureType ? signatureType.getParamListAttrs()
                                        : PogListAttr());
  if (!canonicalTrait)
    return;
  // The empty composition is left out because the parser supplies it when no parenthesis follows;
  // printing and reading back give the same attribute.
  auto trait = dyn_cast<TraitType>(canonicalTrait.getValue());
  if (trait && trait.getTraits().empty())
    return;
  printer << '(';
  printTypeOrTypeParam(printer, canonicalTrait.getValue());
  printer << ')';
}

/// An optional keyword; without one the convention is memory-only.
static ParseResult parseTypeConvention(OpAsmParser &parser,
                                       TypeConvention &convention) {
  convention = TypeConvention::memory_only;
  // Tries the keyword of each value from 0 up to `unspecified`. A convention numbered above
  // `unspecified` would be printed but not read back, so that enumerator has to stay last. An
  // optional keyword that does not match consumes nothing, so the attempts do not disturb each
  // other.
  for (uint32_t value = 0; value <= uint32_t(TypeConvention::unspecified);
       ++value) {
    auto candidate = static_cast<TypeConvention>(value);
    if (succeeded(parser.parseOptionalKeyword(stringifyTypeConvention(candidate)))) {
      convention = candidate;
      break;
    }
  }
  return success();
}

static void printTypeConvention(OpAsmPrinter &printer, Operation *,
                                TypeConvention convention) {
  // The default is not printed, in step with parseTypeConvention, which falls back to memory-only
  // when it finds no keyword.
  if (convention != TypeConvention::memory_only)
    printer << ' ' << stringifyTypeConvention(convention);
}

/// One optional "move" or "copy" clause naming an initialiser.
static ParseResult parseInitFunction(OpAsmParser &parser, StringRef keyword,
                                     SymbolConstantAttr &result) {
  // A missing clause is not an error; `result` is left as the caller passed it.
  if (failed(parser.parseOptionalKeyword(keyword)))
    return success();
  SMLoc loc = parser.getCurrentLocation();
  TypedAttr value;
  if (parseParamExprWithOptionalType(parser, value))
    return failure();
  if (!value)
    return success();
  // The expression parser accepts more than a symbol reference, so the kind is checked here, and
  // the error names the attribute as "moveInit" or "copyInit".
  result = dyn_cast<SymbolConstantAttr>(value);
  if (!result)
    return parser.emitError(loc, "attribute '")
           << keyword << "Init' failed to satisfy constraint: zado.func or "
                         "zado.generator reference";
  return success();
}

static ParseResult parseInitFunctions(OpAsmParser &parser,
                                      SymbolConstantAttr &moveInit,
                                      SymbolConstantAttr &copyInit) {
  // The order is fixed: "move" is tried before "copy", as printInitFunctions writes them. With the
  // clauses swapped, "copy" would be read and the "move" after it left unread. A failure in the
  // first clause stops the second from being tried.
  return failure(parseInitFunction(parser, "move", moveInit) ||
                 parseInitFunction(parser, "copy", copyInit));
}

static void printInitFunctions(OpAsmPrinter &printer, Operation *,
                               SymbolConstantAttr moveInit,
                               SymbolConstantAttr copyInit) {
  for (auto [keyword, value] :
       {std::pair<StringRef, SymbolConstantAttr>{"move", moveInit},
        {"copy", copyInit}}) {
    if (!value)
      continue;
    printer.printNewline();
    printer << ' ' << keyword << ' ';
    printParamExprWithOptionalType(printer, value);
  }
}

static ParseResult parseDeclDecorators(OpAsmParser &parser,
                                       DecoratorsAttr &decorators) {
  return parseDecorators(parser, decorators);
}

static void printDeclDecorators(OpAsmPrinter &printer, Operation *,
                                DecoratorsAttr decorators) {
  printDecorators(printer, decorators);
}

/// Field names stand bare where they are identifiers and quoted otherwise
/// (a backtick name may hold any character); both forms are read.
static ParseResult parseFieldName(OpAsmParser &parser, StringAttr &field) {
  return parseParamName(parser, field);
}

static void printFieldName(OpAsmPrinter &printer, Operation *,
                           StringAttr field) {
  printParamName(printer, field.getValue());
}

#define GET_OP_CLASSES
#include "ZADO/dialects/lit/LITStructOps.cpp.inc"

void V::ZADO::LIT::registerStructOps(LITDialect *dialect) {
  // The included list expands to the operation classes as template arguments, so an operation
  // added to the definitions is registered without a change here.
  dialect->addOperationFamily<
#define GET_OP_LIST
#include "ZADO/dialects/lit/LITStructOps.cpp.inc"
      >();
}

//===----------------------------------------------------------------------===//
// Debug scopes
//===----------------------------------------------------------------------===//

/// A nominal declaration is scoped by the file its fused location names.
static V::DebugInfo::DIScopeAttr getDeclFileScope(Operation *op) {
  auto fused = dyn_cast<FusedLoc>(op->getLoc());
  if (!fused)
    return {};
  // Metadata that is absent or not a file gives a null scope rather than an error. For structs,
  // StructDeclOp::verify rejects a location whose scope is of another kind.
  return dyn_cast_or_null<V::DebugInfo::DIFileAttr>(fused.getMetadata());
}

V::DebugInfo::DIScopeAttr StructDeclOp::getDebugScope() {
  return getDeclFileScope(*this);
}
V::DebugInfo::DIScopeAttr TraitDeclOp::getDebugScope() {
  return getDeclFileScope(*this);
}
V::DebugInfo::DIScopeAttr ExtensionDeclOp::getDebugScope() {
  return getDeclFileScope(*this);
}

//===----------------------------------------------------------------------===//
// lit.trait.decl
//===----------------------------------------------------------------------===//

void TraitDeclOp::build(OpBuilder &builder, OperationState &state,
                        StringAttr symName) {
  // Unlike a struct, a trait fixes no convention until its parents say so.
  MLIRContext *context = builder.getContext();
  build(builder, state, symName,
        TypeAttr::get(TypeSignatureType::getEmpty(context)),
        ParamDeclArrayAttr::get(context, {}),
        TypeAttr::get(TraitType::get(context, {}, {})),
        V::SymbolRefArrayAttr::get(context, {}), TypeConvention::unspecified,
        /*definesClosure=*/UnitAttr(), {}, {}, {},
        /*hasStableDecorator=*/UnitAttr(), {}, {}, {}, {});
  // The builder leaves the region without a block, so the body is created here, ready to receive
  // declarations.
  state.regions.front()->emplaceBlock();
}

TraitType TraitDeclOp::getTraitType() {
  // The composition holds this trait alone, under its qualified symbol, so that traits of one name
  // in different scopes stay distinct.
  return TraitType::getSingle(getQualifiedSymbolRef(*this));
}

//===----------------------------------------------------------------------===//
// lit.struct.decl
//===----------------------------------------------------------------------===//

void StructDeclOp::build(OpBuilder &builder, OperationState &state,
                         StringAttr symName) {
  MLIRContext *context = builder.getContext();
  // The empty trait composition and the memory-only convention are also what the parser assumes
  // when the clauses are absent, so a fresh declaration prints neither.
  build(builder, state, symName,
        TypeAttr::get(TypeSignatureType::getEmpty(context)),
        ParamDeclArrayAttr::get(context, {}), DecoratorsAttr::get(context, {}),
        TypeAttr::get(TraitType::get(context, {}, {})),
        /*synthetic=*/UnitAttr(), {}, {}, {}, {}, {}, {}, {}, {},
        /*hasStableDecorator=*/UnitAttr(), {}, {}, {},
        TypeConvention::memory_only, /*definesClosure=*/UnitAttr(), {});
  // The field queries below take the front block of the body without testing for one, so even a
  // struct with no fields needs it.
  state.regions.front()->emplaceBlock();
}

LogicalResult StructDeclOp::verify() {
  Region &fields = getFields();
  // The emptiness test must come first, because a region without blocks has no front block to ask.
  if (!fields.empty() && fields.front().getNumArguments() != 0)
    return emitOpError("expected declaration body to have no arguments");
  // Only a scope that is not a file is refused. A location that is not fused, or whose metadata is
  // no scope at all, passes and simply yields no debug scope.
  if (auto fused = dyn_cast<FusedLoc>(getLoc()))
    if (auto scope =
            dyn_cast_or_null<V::DebugInfo::DIScopeAttr>(fused.getMetadata()))
      if (!isa<V::DebugInfo::DIFileAttr>(scope))
        return emitOpError("must have file scope in location, but got ")
               << scope;
  return success();
}

// Runs after the nested operations have been verified, so the fields may be relied on here.
LogicalResult StructDeclOp::verifyRegions() {
  llvm::SmallDenseMap<StringAttr, StructFieldOp> seen;
  for (StructFieldOp field : getFields().front().getOps<StructFieldOp>()) {
    // Keeps the first field of each name. For fields x, y, x the third insertion fails: the error
    // goes on the third field and the note on the first.
    auto [it, inserted] = seen.try_emplace(field.getNameAttr(), field);
    if (inserted)
      continue;
    InFlightDiagnostic diag = field.emitError("duplicate struct field ")
                              << field.getNameAttr();
    diag.attachNote(it->second.getLoc()) << "see previous declaration here";
    // Returning the diagnostic reports it and converts to failure, so only the first duplicate is
    // reported.
    return diag;
  }
  return success();
}

LIT::StructType StructDeclOp::getStructType(ArrayRef<TypedAttr> values) {
  SymbolRefAttr symbol = getQualifiedSymbolRef(*this);
  auto signature = cast<TypeSignatureType>(getSignature());
  // Values are given for the parameters by position, and the signature is bound with the same
  // values so that the two parts of the type agree. An empty list asks for the generic type, which
  // for a struct without parameters is its only type.
  if (!values.empty())
    return LIT::StructType::get(symbol, values, signature.bindParams(values));
  // The generic type: each parameter unbound, its type in terms of the
  // placeholders of the parameters before it.
  SmallVector<TypedAttr> placeholders;
  // The order matters, as a parameter's type may name earlier parameters. For [T, x: T] the first
  // round adds a placeholder for T, and the second rewrites the type of x to that placeholder
  // before making its own.
  for (Type type : signature.getParamTypes()) {
    Type bound =
        ParamBinder::initPositional(placeholders).substituteType(type, 0);
    // When substitution gives null, the type is kept as declared.
    placeholders.push_back(UnboundAttr::get(getContext(), bound ? bound : type));
  }
  return LIT::StructType::get(symbol, placeholders, signature);
}

std::optional<unsigned> StructDeclOp::getFieldIndex(StringRef name) {
  unsigned index = 0;
  // Only field operations are counted, so other operations in the body do not shift the index: in
  // a body of field a, another operation and field b, the index of b is 1.
  for (StructFieldOp field : getFields().front().getOps<StructFieldOp>()) {
    if (field.getName() == name)
      return index;
    ++index;
  }
  return std::nullopt;
}

TypedAttr StructDeclOp::getFieldTypeValue(StringRef name) {
  for (StructFieldOp field : getFields().front().getOps<StructFieldOp>())
    if (field.getName() == name)
      return TypeParamAttr::get(field.getType(), TypeType::get(getContext()));
  return {};
}

void StructDeclOp::getFieldNames(SmallVectorImpl<StringAttr> &names) {
  // Body order, the same as in getFieldIndex and getFieldTypeValues: entry i in each describes the
  // same field. Names are appended, so what the caller already has in the vector stays.
  for (StructFieldOp field : getFields().front().getOps<StructFieldOp>())
    names.push_back(field.getNameAttr());
}

void StructDeclOp::getFieldTypeValues(SmallVectorImpl<TypedAttr> &values,
                                      Type type) {
  // Here the caller chooses the type given to the wrapped values, where getFieldTypeValue uses
  // TypeType.
  for (StructFieldOp field : getFields().front().getOps<StructFieldOp>())
    values.push_back(TypeParamAttr::get(field.getType(), type));
}

ArrayRef<ParamDeclAttr> StructDeclOp::getParamDecls() {
  return getParams().getValue();
}

//===----------------------------------------------------------------------===//
// lit.struct.field
//===----------------------------------------------------------------------===//

Type StructFieldOp::getTypeIn(LIT::StructType structType) {
  Type declared = getType();
  // A null struct type is accepted and, like one without parameters, leaves nothing to substitute.
  if (!structType || structType.getParams().empty())
    return declared;
  // The cast asserts that the field sits directly in a struct declaration; a detached field may be
  // asked only with a null or parameterless type.
  auto decl = cast<StructDeclOp>((*this)->getParentOp());
  // Pairs the declaration's parameters with the values of the struct type. With a parameter T
  // bound to a type A, a field declared as T comes out as A. No evaluator is set, unlike in
  // getStructFieldType, which has a symbol table at hand.
  ParamBinder binder =
      ParamBinder::init(decl.getParams().getValue(), structType.getParams());
  Type substituted = binder.substituteType(declared, 0);
  return substituted ? substituted : declared;
}

//===----------------------------------------------------------------------===//
// lit.extension.decl
//===----------------------------------------------------------------------===//

void ExtensionDeclOp::build(OpBuilder &builder, OperationState &state,
                            StringAttr symName, StringAttr targetStructName) {
  MLIRContext *context = builder.getContext();
  // Only the name of the target struct is known at this point, so the symbol reference and the
  // canonical trait start out null.
  build(builder, state, symName,
        TypeAttr::get(TypeSignatureType::getEmpty(context)),
        ParamDeclArrayAttr::get(context, {}), targetStructName,
        /*targetStruct=*/{}, V::SymbolRefArrayAttr::get(context, {}),
        /*canonicalTrait=*/{});
  state.regions.front()->emplaceBlock();
}

//===----------------------------------------------------------------------===//
// lit.struct.extract and lit.struct.insert
//===----------------------------------------------------------------------===//

StructDeclOp
V::ZADO::LIT::lookupStructDeclForType(SymbolTableCollection &symbolTables,
                                      Operation *op, LIT::StructType type) {
  // The search begins at the parent of `op` and takes the nearest enclosing module, in which the
  // struct's symbol is resolved. An operation outside a module ends in the same error as an
  // unknown symbol.
  auto module = op->getParentOfType<ModuleOp>();
  // The cast turns both a missing symbol and a symbol that is not a struct declaration into null.
  // The collection caches symbol tables, so repeated checks do not scan the module again.
  auto decl = module ? dyn_cast_or_null<StructDeclOp>(symbolTables.lookupSymbolIn(
                           module, type.getSymbol()))
                     : StructDeclOp();
  if (!decl)
    op->emitOpError("expected to find a struct decl for ") << type;
  return decl;
}

Type V::ZADO::LIT::getStructFieldType(SymbolTableCollection &symbolTables,
                                      Operation *op, StructDeclOp decl,
                                      LIT::StructType type, StringAttr field) {
  for (auto fieldDecl : decl.getBodyRegion().getOps<StructFieldOp>()) {
    // String attributes are unique within a context, so this compares pointers, not text.
    if (fieldDecl.getNameAttr() != field)
      continue;
    Type declared = fieldDecl.getType();
    if (type.getParams().empty())
      return declared;
    // Struct types met while substituting are resolved in the same module.
    ParamBinder binder =
        ParamBinder::init(decl.getParams().getValue(), type.getParams());
    // The binder is given only a pointer to the evaluator, which therefore has to live until
    // substituteType has returned.
    LITParamEvalContext evaluator(op->getParentOfType<ModuleOp>(),
                                  &symbolTables);
    binder.setEvaluator(&evaluator);
    Type substituted = binder.substituteType(declared, 0);
    // A substitution that yields null falls back to the declared type, so that null from this
    // function means only that the field is missing.
    return substituted ? substituted : declared;
  }
  op->emitOpError("struct ") << type.getSymbol() << " has no field named "
                             << field;
  return {};
}

LogicalResult V::ZADO::LIT::verifyStructFieldRead(
    SymbolTableCollection &symbolTables, Operation *op, LIT::StructType type,
    StringAttr field, Type expected) {
  StructDeclOp decl = lookupStructDeclForType(symbolTables, op, type);
  if (!decl)
    return op->emitOpError("struct ") << type.getSymbol() << " cannot be found";
  Type fieldType = getStructFieldType(symbolTables, op, decl, type, field);
  // The missing field has already been reported by getStructFieldType.
  if (!fieldType)
    return failure();
  // The comparison looks through sugar, so two spellings of one type are accepted.
  if (!isSameTypeIgnoringSugar(fieldType, expected))
    return op->emitOpError("cannot extract value of type ")
           << expected << " from struct field " << field << " which has type "
           << fieldType;
  return success();
}

LogicalResult
StructExtractOp::verifySymbolUses(SymbolTableCollection &symbolTable) {
  // Needs the declaration, which is a symbol elsewhere in the module, so the check is done here
  // and not in the operation's own verifier.
  return verifyStructFieldRead(symbolTable, *this,
                               cast<LIT::StructType>(getStructValue().getType()),
                               getFieldAttr(), getType());
}

OpFoldResult StructExtractOp::fold(FoldAdaptor adaptor) {
  // A constant struct is handled first; the field is then taken from the attribute.
  if (auto constant = dyn_cast_or_null<TypedAttr>(adaptor.getStructValue()))
    return getStructExtract(constant, getFieldAttr(), getType());
  // Reading back the field just written gives the written value: extracting x from an insert of v
  // into x folds to v. Only the nearest insert is examined, so an extract of y from that same
  // insert is left as it is.
  if (auto insert = getStructValue().getDefiningOp<StructInsertOp>())
    if (insert.getFieldAttr() == getFieldAttr())
      return insert.getValue();
  return {};
}

LogicalResult
StructInsertOp::verifySymbolUses(SymbolTableCollection &symbolTable) {
  auto type = cast<LIT::StructType>(getType());
  StructDeclOp decl = lookupStructDeclForType(symbolTable, *this, type);
  if (!decl)
    return emitOpError("expected to find a struct decl for ") << type;
  // The field type is computed for the struct type the insert produces, with that type's parameter
  // values, and then compared with the type of the inserted value.
  Type fieldType =
      getStructFieldType(symbolTable, *this, decl, type, getFieldAttr());
  if (!fieldType)
    return failure();
  if (!isSameTypeIgnoringSugar(fieldType, getValue().getType()))
    return emitOpError("cannot insert value of type ")
           << getValue().getType() << " into struct field " << getFieldAttr()
           << " which expected " << fieldType;
  return success();
}

OpFoldResult StructInsertOp::fold(FoldAdaptor adaptor) {
  auto value = dyn_cast_or_null<TypedAttr>(adaptor.getValue());
  auto container = dyn_cast_or_null<LITStructAttr>(adaptor.getContainer());
  // Both operands must be constant, since the result is a complete constant struct.
  if (!value || !container)
    return {};
  // Attributes are immutable, so the entries are copied, changed and built into a new attribute.
  // Inserting 5 into y of {x = 1, y = 2} gives {x = 1, y = 5}, with the entries in their old
  // order.
  SmallVector<StructFieldEntry> entries(container.getFields());
  auto found = llvm::find_if(entries, [&](const StructFieldEntry &entry) {
    return entry.name == getFieldAttr();
  });
  // A field the constant does not hold stops the fold and is not added; verifySymbolUses is what
  // reports a name the declaration lacks.
  if (found == entries.end())
    return {};
  found->value = value;
  return LITStructAttr::get(getContext(), entries,
                            cast<LIT::StructType>(getType()));
}
