//===- FunctionTypeExprs.cpp - Function types, lambdas, ref origins -------===//
//
// Function types are written in expression position («def(Int) raises ->
// Int») and read with the signature syntax of declarations. Lambdas parse
// and are then rejected with a message pointing to nested functions.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/parse/Parser.h"

#include "ZADO/frontend/parse/SignatureSyntax.h"
#include "ZADO/frontend/session/ParserSession.h"

using namespace V;
using namespace V::ZADO;
using mlir::failure;
using mlir::LogicalResult;
using mlir::success;

// Parses function types into a FunctionTypeExpr node, turns lambdas into an error, and reads the
// optional bracket after a ref. Each method starts at the current token, passes on the failure of
// any sub-parse, and takes its grammar from shared helpers that fill a SignatureSyntax. A function
// type is read strictly left to right: async, def, parameters, arguments with effects, origins,
// result.
LogicalResult Parser::parseFunctionTypeExpr(ASTNode *&result) {
  llvm::SMLoc start = tok().getLoc();
  FuncTypeFlags effects = FuncTypeFlags::None;
  if (tok().is(Token::kw_async)) {
    consume();
    effects |= FuncTypeFlags::Async;
  }
  // The removed spelling is reported but still consumed like 'def', so the rest of the type is
  // parsed and checked as usual.
  if (tok().is(Token::kw_fn))
    emitError(tok().getLoc(), "'fn' has been removed; use 'def' instead")
        .addFixIt(FixIt::createTokenSubstitution(tok().getLoc(), "def"));
  consume();

  ParamListSyntax params;
  SignatureSyntax signature;
  if (failed(parseParamList(params, *this, ParamListKind::FnTypeParams,
                            /*trailingWhereAllowed=*/false)) ||
      failed(parseArgsAndEffects(signature, *this, ParamListKind::FnTypeArgs)))
    return failure();

  ASTNode *origins = nullptr;
  if (tok().is(Token::l_square)) {
    consume();
    if (failed(parseExpr(origins, 3)) ||
        failed(expect(Token::r_square, "expected ']' in function origins")))
      return failure();
  }
  // Taken before parseResult moves on, so this is the token that follows the arguments, effects
  // and origins.
  llvm::SMLoc end = tok().getLoc();
  if (failed(parseResult(signature, *this)))
    return failure();

  // params and signature are locals of this call, so the node is built from created copies instead
  // of pointing into them.
  auto *resultSlot = create<ParamSyntax>(signature.result);
  result = create<FunctionTypeExpr>(start, copy<ParamSyntax>(params.entries),
                                    copy<ParamSyntax>(signature.args),
                                    resultSlot, effects | signature.effects,
                                    signature.isThin, signature.hasAbi,
                                    signature.raisesTypeExpr, origins, end);
  return success();
}

// Returns failure on every path, so callers never get a node. Arguments and body are parsed first,
// so a malformed lambda fails on its own syntax, and only a well-formed one gets the "not
// supported" message.
LogicalResult Parser::parseLambda() {
  llvm::SMLoc lambda = tok().getLoc();
  consume();
  if (!tok().is(Token::colon)) {
    SignatureSyntax signature;
    if (failed(parseArgsAndEffects(signature, *this,
                                   tok().is(Token::l_paren)
                                       ? ParamListKind::DefArgs
                                       : ParamListKind::LambdaArgs)))
      return failure();
  }
  if (failed(expect(Token::colon, "expected ':' in lambda expression")))
    return failure();
  ASTNode *body;
  if (succeeded(parseExpr(body, 3)))
    emitError(lambda, "lambda expressions are not supported; define a nested "
                      "function with 'def'");
  return failure();
}

// Success with a null result means that no bracket was present; callers must tell this apart from
// failure.
LogicalResult Parser::parseRefOriginSpecifier(ASTNode *&result) {
  result = nullptr;
  if (!tok().is(Token::l_square))
    return success();
  consume();
  if (failed(parseExprTuple(result, indentLimit, /*lineSensitive=*/false,
                            {Token::r_square})))
    return failure();
  return expect(Token::r_square, "expected ']' in ref specifier");
}
