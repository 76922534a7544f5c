//===- ClosureStructArguments.cpp - A function as a closure struct's last parameter -===//
//
// A struct declared as a closure (its `definesClosure` flag) whose last
// parameter is function-typed can stand for a function: the function's
// own compile-time parameters fill the struct's leading ones and the
// function itself the last. The declaration's shape decides, and a struct
// type whose last parameter already names a function takes only that one;
// building the struct is a plain construction of its type.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/overloads/ArgumentBinding.h"

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/dialects/zado/ZADOWalks.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/UValue.h"
#include "ZADO/frontend/overloads/ParamMatcher.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/types/TypeClassification.h"

using namespace V;
using namespace V::ZADO;

static mlir::Type strip(mlir::Type type) {
  return type ? stripSugarFromParamType(type, /*aliasesOnly=*/false) : type;
}

bool V::ZADO::canBuildClosureStruct(ParserSession &session,
                                    mlir::TypedAttr function,
                                    mlir::Type structType) {
  if (!function || !structType)
    return false;
  auto generator = llvm::dyn_cast<GeneratorType>(strip(function.getType()));
  if (!generator || !FuncTypeGeneratorType::classof(generator))
    return false;
  auto type = llvm::dyn_cast<LIT::StructType>(strip(structType));
  DeclNode *decl = type ? lookupDeclBySymbol(type.getSymbol(), session)
                        : nullptr;
  auto structOp =
      llvm::dyn_cast_or_null<LIT::StructDeclOp>(decl ? decl->getOp() : nullptr);
  if (!structOp || !structOp.getDefinesClosure())
    return false;
  auto signature =
      llvm::dyn_cast_or_null<LIT::TypeSignatureType>(structOp.getSignature());
  if (!signature)
    return false;
  llvm::ArrayRef<mlir::Type> functionParams = generator.getInputParams();
  llvm::ArrayRef<mlir::Type> structParams = signature.getParamTypes();
  if (structParams.size() != functionParams.size() + 1)
    return false;

  // The function's parameters and the struct's leading ones become the same
  // placeholders, so that the function type and the declared type of the
  // last parameter, each written over its own scope, compare as types.
  ParamBinder common = session.makeParamBinder();
  for (mlir::Type param : functionParams)
    pushMatcherPlaceholder(common.substituteType(param, 0), common);
  mlir::Type functionType =
      common.substituteType(generator.getResultType(), 0);
  mlir::Type lastType = common.substituteType(structParams.back(), 0);
  auto last = llvm::dyn_cast_or_null<GeneratorType>(strip(lastType));
  if (!functionType || !last || !FuncTypeGeneratorType::classof(last) ||
      !last.getInputParams().empty() ||
      !isSameTypeIgnoringSugar(getDesugaredType(last.getResultType()),
                               getDesugaredType(functionType)))
    return false;
  for (auto [functionParam, structParam] :
       llvm::zip(functionParams, structParams))
    if (!isSameTypeIgnoringSugar(functionParam, structParam))
      return false;
  return true;
}

mlir::Type V::ZADO::getClosureStructForValue(const UValue &value,
                                             mlir::Type target,
                                             ParserSession &session) {
  auto source = llvm::dyn_cast_or_null<GeneratorType>(strip(value.getTypeInfo()));
  if (!source || !target ||
      !(source.isFuncTypeGenerator() || source.isFuncLiteralGenerator()) ||
      !isStructMetaType(strip(getMetaTypeOfType(target))))
    return {};
  mlir::TypedAttr function =
      value.is(UValue::Param) ? value.getAttr() : mlir::TypedAttr();
  // A function literal stands for the function it names.
  if (function && source.isFuncLiteralGenerator())
    function = source.getFuncLiteralSymbolConstant();
  mlir::Type structType =
      llvm::cast<LIT::MetaType>(strip(getMetaTypeOfType(target))).getType();
  // A struct whose last parameter names a function stands for that one:
  // another function of the same type is not it.
  if (auto type = llvm::dyn_cast<LIT::StructType>(strip(structType)))
    if (!type.getParams().empty()) {
      mlir::TypedAttr last = type.getParams().back();
      if (!llvm::isa<UnboundAttr>(stripAllSugar(last)) &&
          (!function || !isSameAttrIgnoringSugar(last, function)))
        return {};
    }
  return canBuildClosureStruct(session, function, structType) ? structType
                                                              : mlir::Type();
}
