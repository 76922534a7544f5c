//===- ZADOSymbolUses.cpp - Checks of values that name a declaration ------===//

#include "ZADO/dialects/zado/ZADOSymbolUses.h"
#include "ZADO/dialects/zado/ZADOSyntax.h"

#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOCallChecks.h"
#include "ZADO/dialects/zado/ZADOWalks.h"

using namespace mlir;
using namespace V::ZADO;

// The path runs from the outermost symbol to the function itself and must not be empty, since its
// last entry is dropped. For a function with parameter C inside a struct with parameters A and B,
// the result declares A, B, C, so a reference gives its values in that order. The result is null
// when the function has no generator type.
GeneratorType V::ZADO::getReferenceGeneratorType(Operation *funcOp,
                                                 FuncInterface func,
                                                 ArrayRef<Operation *> path) {
  SmallVector<ParamDeclAttr> enclosing;
  for (Operation *op : path.drop_back())
    if (auto decl = dyn_cast<DeclInterface>(op))
      llvm::append_range(enclosing, decl.getParamDecls());
  GeneratorType own = func.getFuncTypeGenerator();
  // A top-level function has a path of one entry, so nothing is gathered and its own type serves
  // unchanged.
  if (enclosing.empty() || !own)
    return own;
  // Seen from outside, the enclosing declarations' parameters come first:
  // the generator is rebuilt over all the declarations, which renumbers the
  // function's own parameters after them.
  if (auto decl = dyn_cast<DeclInterface>(funcOp))
    llvm::append_range(enclosing, decl.getParamDecls());
  auto funcType = dyn_cast<FuncType>(own.getGeneratedType());
  if (!funcType)
    return own;
  return GeneratorType::getFuncGeneratorFromDecls(
      enclosing, func.getFunctionType(), funcType.getArgConventions(),
      funcType.getFlags(), funcType.getMetadata(), own.getPogList(),
      [funcOp] { return funcOp->emitOpError(); }, funcType.getPogList());
}

/// Steps shared by symbol constants and function symbols: the bound
/// generator type of the named function, or null after a report.
static GeneratorType resolveAndBind(SymbolRefAttr symbol,
                                    ArrayRef<TypedAttr> values,
                                    Operation *symbolTableOp,
                                    SymbolTableCollection &symbolTable,
                                    Location loc, Operation *&funcOp) {
  SmallVector<Operation *> path;
  // The null test comes first because the lookup needs an operation to start from. On success the
  // path holds one operation for each part of the reference: @S::@f gives S, then f.
  if (!symbolTableOp ||
      failed(symbolTable.lookupSymbolIn(symbolTableOp, symbol, path)) ||
      path.empty()) {
    emitError(loc) << symbol << " does not reference a ZADO declaration";
    return {};
  }
  // Set before the remaining checks, so callers read it only once they hold a non-null result.
  funcOp = path.back();
  auto func = dyn_cast<FuncInterface>(funcOp);
  if (!func) {
    emitError(loc) << symbol << " does not reference a ZADO function";
    return {};
  }
  // getReferenceGeneratorType passes over path entries that are not declarations, so one in the
  // middle has to be rejected here, before the type is built.
  for (Operation *op : ArrayRef<Operation *>(path).drop_back())
    if (!isa<DeclInterface>(op)) {
      StringAttr name = SymbolTable::getSymbolName(op);
      emitError(loc) << "symbol @" << (name ? name.getValue() : StringRef())
                     << " does not reference a ZADO declaration";
      return {};
    }
  GeneratorType reference = getReferenceGeneratorType(funcOp, func, path);
  if (!reference)
    return {};
  return reference.bindParams(values, nullptr, loc);
}

LogicalResult V::ZADO::verifySymbolConstantUse(SymbolConstantAttr attr,
                                               Operation *symbolTableOp,
                                               SymbolTableCollection &symbolTable,
                                               Location loc) {
  Operation *funcOp = nullptr;
  GeneratorType bound = resolveAndBind(attr.getSymbol(), attr.getParamValues(),
                                       symbolTableOp, symbolTable, loc, funcOp);
  if (!bound)
    return failure();
  // calleeName points into this string, which must therefore outlive the check below. Only the
  // leading @ is trimmed: @S::@f is shown as S::@f.
  std::string name;
  llvm::raw_string_ostream(name) << attr.getSymbol();
  StringRef calleeName = StringRef(name).ltrim('@');
  // The whole generator types are compared, and the cast requires the constant's own type to be a
  // generator type.
  return success(checkGeneratorsMatch(cast<GeneratorType>(attr.getType()),
                                      bound, "symbol use", loc, calleeName,
                                      funcOp->getLoc()));
}

// Unlike a symbol constant, a function symbol is compared by function type: its own against the
// body of the generator left after binding. When either is not a function type, the use is
// accepted without this comparison.
LogicalResult V::ZADO::verifyFuncSymbolUse(FuncSymbolAttr attr,
                                           Operation *symbolTableOp,
                                           SymbolTableCollection &symbolTable,
                                           Location loc) {
  // A function symbol's values are written one scope deeper than a symbol
  // constant's.
  ParamDepthShifter outward(-1);
  SmallVector<TypedAttr> values;
  for (TypedAttr value : attr.getParamValues())
    values.push_back(outward.shiftTypedAttr(value, 0));
  Operation *funcOp = nullptr;
  GeneratorType bound = resolveAndBind(attr.getSymbol(), values, symbolTableOp,
                                       symbolTable, loc, funcOp);
  if (!bound)
    return failure();
  std::string name;
  llvm::raw_string_ostream(name) << attr.getSymbol();
  StringRef calleeName = StringRef(name).ltrim('@');
  auto useFunc = dyn_cast<FuncType>(attr.getType());
  auto calleeFunc = dyn_cast<FuncType>(bound.getGeneratedType());
  if (useFunc && calleeFunc &&
      !verifyCalleeFuncType("symbol use", useFunc, loc, calleeName, calleeFunc,
                            funcOp->getLoc()))
    return failure();
  return success();
}

LogicalResult V::ZADO::verifyTypeGeneratorRefUse(
    TypeGeneratorRefAttr attr, Operation *symbolTableOp,
    SymbolTableCollection &symbolTable, Location loc) {
  Operation *op = symbolTableOp ? symbolTable.lookupSymbolIn(symbolTableOp,
                                                             attr.getSymbol())
                                : nullptr;
  // Only struct generators are checked here; a symbol that is not found or names another kind of
  // operation passes without a report.
  if (!op || !op->isRegistered() ||
      op->getName().getStringRef() != "zado.struct.generator")
    return success();
  auto decl = dyn_cast<DeclInterface>(op);
  auto metaType = op->getAttrOfType<TypeAttr>("metaType");
  if (!decl || !metaType)
    return success();

  // Later declarations may depend on earlier parameters, so each is checked
  // with the values before it bound.
  ArrayRef<ParamDeclAttr> declared = decl.getParamDecls();
  ArrayRef<TypedAttr> values = attr.getParamValues();
  ParamBinder binder;
  SmallVector<ParamDeclAttr> bound;
  for (auto [param, value] : llvm::zip(declared, values)) {
    // For declarations T and x: T with values Int and 3, T is bound to Int first, so x gets type
    // Int before 3 is checked against it. A null substitution falls back to the declared type.
    Type type = binder.substituteType(param.getType(), 0);
    if (!type)
      type = param.getType();
    bound.push_back(ParamDeclAttr::get(param.getContext(), param.getName(), type));
    // Binding comes after the substitution, so a parameter's type sees only the values before it.
    binder.bindName(param.getName(), value);
  }
  StringAttr name = SymbolTable::getSymbolName(op);
  if (!verifyCalleeParamValues("input parameter",
                               "!zado.struct.generator symbol use", values, loc,
                               name ? name.getValue() : StringRef(), bound,
                               op->getLoc()))
    return failure();

  Type specialized = binder.substituteType(metaType.getValue(), 0);
  // Sugar is ignored, so a type written through an alias matches the type it stands for.
  if (specialized && isSameTypeIgnoringSugar(attr.getType(), specialized))
    return success();
  InFlightDiagnostic diag = emitError(loc)
                            << " result type mismatch. Reference has type "
                            << attr.getType() << ", symbol has specialized type ";
  // Without a specialized type the message shows the declared one, so it still names a type.
  if (specialized)
    diag << specialized;
  else
    diag << metaType.getValue();
  // Returning the diagnostic converts it to failure.
  return diag;
}
