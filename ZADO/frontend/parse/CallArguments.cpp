//===- CallArguments.cpp - Call and subscript argument lists --------------===//
//
// What follows a callee or a base in the postfix chain: call arguments,
// subscript arguments with their slices (subscripts double as the parameter
// lists of parametric types, hence "parameter" in their messages), and the
// argument lists of the builtin keyword forms. Argument order and keyword
// uniqueness are checked here so that the emitter only sees well-formed
// lists. Inside the brackets line starts never end anything.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/parse/Parser.h"

#include "ZADO/frontend/session/ParserSession.h"

#include "llvm/ADT/DenseMap.h"

using namespace V;
using namespace V::ZADO;
using mlir::failure;
using mlir::LogicalResult;
using mlir::success;


// Turns bracketed text into argument records and wraps the expression parsed so far in a new node.
// parseCallArguments and parseSubscriptArguments share this routine for one argument, gather the
// records in a local vector, pass them through checkArguments, and only then build the node and
// store it back through the reference they were given. In a subscript, values go through
// parseSubscriptElement, so slices can appear there and not in calls. parseMagicFunction stands
// apart: it takes bare expressions, with no keywords, unpacking or argument checks. Failures
// return early and leave that reference unchanged.
LogicalResult Parser::parseCallArgument(llvm::SmallVectorImpl<CallArgument> &out,
                                        bool inSubscript) {
  CallArgument argument;
  // Taken before any token is consumed, so diagnostics point at the `**`, the `*` or the keyword's
  // name and not at the value after it.
  argument.loc = tok().getLoc();
  // The precedence matters only for calls; parseSubscriptElement sets its own for each part of a
  // slice.
  auto value = [&](ASTNode *&result, unsigned precedence) {
    return inSubscript ? parseSubscriptElement(result)
                       : parseExpr(result, precedence);
  };

  if (tok().is(Token::starstar)) {
    consume();
    if (failed(value(argument.expr, 3)))
      return failure();
    argument.passKind = PassKind::StarStar;
  } else if (tok().is(Token::star)) {
    if (failed(parseStarExpr(argument.expr, /*allowWalrus=*/false)))
      return failure();
    argument.passKind = PassKind::Star;
  } else {
    bool keyword = false;
    if (tok().isIdentifier()) {
      // An identifier may open `name = x` or an ordinary expression, and only the next token tells
      // which. For `f(a=1)` the `=` is found and consumed; for `f(a.b)` the lexer is rewound so
      // that the expression is parsed again from `a`.
      LexerState saved = lexer->getState();
      mlir::StringAttr name;
      (void)parseIdentifier(name, "<<already know this is identifier>>");
      if (tok().is(Token::equal)) {
        consume();
        if (failed(value(argument.expr, 3)))
          return failure();
        argument.passKind = PassKind::Keyword;
        argument.name = name;
        keyword = true;
      } else {
        lexer->restoreState(saved);
      }
    }
    if (!keyword) {
      if (failed(value(argument.expr, 2)))
        return failure();
      argument.passKind = PassKind::Positional;
    }
  }
  out.push_back(argument);
  return success();
}

// Expects the `(` to be consumed already, with its position in lParen. On success the old callee
// becomes the child of the new call, which lets the next postfix form wrap it in turn.
LogicalResult Parser::parseCallArguments(ASTNode *&callee,
                                         llvm::SMLoc lParen) {
  llvm::SmallVector<CallArgument, 6> arguments;
  // Already right for `f()`, where the current token is the `)`; otherwise expect overwrites it.
  llvm::SMLoc rParen = tok().getLoc();
  if (tok().is(Token::r_paren)) {
    consume();
  } else {
    // Lives to the end of this block, so it covers the closing `)` as well as the list.
    LineRuleOff lineRuleOff(*this);
    if (failed(parseCommaSeparatedList(
            [&] { return parseCallArgument(arguments, /*inSubscript=*/false); },
            {Token::r_paren}, indentLimit, /*lineSensitive=*/false)) ||
        failed(expect(Token::r_paren, "expected ')' in call argument list",
                      &rParen)))
      return failure();
  }
  if (failed(checkArguments(arguments, /*isCall=*/true)))
    return failure();
  // The node keeps only an ArrayRef, so the records must be copied out of this stack vector before
  // it goes away.
  callee = create<CallExpr>(callee, lParen, copy<CallArgument>(arguments),
                            rParen);
  return success();
}

LogicalResult Parser::parseSubscriptArguments(ASTNode *&base,
                                              llvm::SMLoc lSquare) {
  LineRuleOff lineRuleOff(*this);
  llvm::SmallVector<CallArgument, 6> arguments;
  llvm::SMLoc rSquare = tok().getLoc();
  if (tok().is(Token::r_square)) {
    consume();
    base = create<SubscriptExpr>(base, lSquare, llvm::ArrayRef<CallArgument>(),
                                 rSquare);
    return success();
  }
  if (failed(parseCommaSeparatedList(
          [&] { return parseCallArgument(arguments, /*inSubscript=*/true); },
          {Token::r_square, Token::arrow}, indentLimit,
          /*lineSensitive=*/false)))
    return failure();
  // Unlike calls, the checks come before the closing bracket.
  rSquare = tok().getLoc();
  // The bracket is looked for only once the checks pass, so `x[a=1, a=2` reports the duplicate
  // keyword and not the missing `]`.
  if (failed(checkArguments(arguments, /*isCall=*/false)) ||
      failed(expect(Token::r_square, "expected ']' in call argument list")))
    return failure();
  base = create<SubscriptExpr>(base, lSquare, copy<CallArgument>(arguments),
                               rSquare);
  return success();
}

// The caller must have seen `:` or `=` already, since the current token is consumed whatever it
// is. An `=` is reported but then treated as a colon, so parsing goes on and the slice is still
// built.
llvm::SMLoc Parser::consumeSliceColon() {
  llvm::SMLoc loc = tok().getLoc();
  if (tok().is(Token::equal))
    emitError(loc, "expected ':' in subscript slice, not '='")
        .addFixIt(FixIt::createTokenSubstitution(loc, ":"));
  consume();
  return loc;
}

// Parses a plain element or a slice, leaving absent parts null. For `x[::2]` lower is null, the
// second colon follows at once so upper is null too, and stride is 2. For `x[1:]` secondColon
// stays an invalid location, which is all that tells it from `x[1::]`.
LogicalResult Parser::parseSubscriptElement(ASTNode *&result) {
  ASTNode *lower = nullptr;
  if (!tok().is(Token::colon)) {
    if (failed(parseExpr(lower, 3)))
      return failure();
    // Without a colon the element is returned bare, not as a slice. `x[a=1]` does not get here
    // with its `=`, because parseCallArgument has taken it as a keyword; `x[0=1]` does.
    if (!tok().isAny({Token::colon, Token::equal})) {
      result = lower;
      return success();
    }
  }
  llvm::SMLoc firstColon = consumeSliceColon();
  ASTNode *upper = nullptr, *stride = nullptr;
  llvm::SMLoc secondColon;
  if (!tok().isAny({Token::comma, Token::colon, Token::equal,
                    Token::r_square}) &&
      failed(parseExpr(upper, 3)))
    return failure();
  if (tok().isAny({Token::colon, Token::equal})) {
    secondColon = consumeSliceColon();
    if (!tok().isAny({Token::comma, Token::r_square}) &&
        failed(parseExpr(stride, 3)))
      return failure();
  }
  result =
      create<SliceLiteralExpr>(lower, firstColon, upper, secondColon, stride);
  return success();
}

// Makes one pass and stops at the first violation. Both forms reject repeated keywords and a
// positional after `**`; only calls also reject a second `*` and a positional after `*` or after a
// keyword. So `f(*a, b)` fails while `x[*a, b]` passes, and `f(k=1, *a)` passes because the
// keyword rule is tested for plain positionals only.
LogicalResult Parser::checkArguments(llvm::ArrayRef<CallArgument> arguments,
                                     bool isCall) {
  const char *word = isCall ? "argument" : "parameter";
  bool sawStarStar = false, sawKeyword = false;
  const CallArgument *firstStar = nullptr;
  // StringAttr values are uniqued in their context, so equal names are equal keys. The mapped
  // pointers refer into the caller's array, which does not change during the loop.
  llvm::SmallDenseMap<mlir::StringAttr, const CallArgument *, 8> keywords;

  for (const CallArgument &argument : arguments) {
    switch (argument.passKind) {
    case PassKind::StarStar:
      sawStarStar = true;
      continue;
    case PassKind::Keyword: {
      sawKeyword = true;
      // A failed insertion leaves the earlier entry in place: in `f(a=1, b=2, a=3)` the error
      // lands on the third argument and the note on the first.
      auto [it, inserted] = keywords.try_emplace(argument.name, &argument);
      if (!inserted) {
        ParserDiagnostic diagnostic =
            emitError(argument.loc, llvm::Twine("keyword ") + word + " ");
        diagnostic.appendQuotedName(argument.name)
            << " was already used; remove the duplicate";
        diagnostic.attachNote(it->second->loc) << "previously specified here";
        return failure();
      }
      continue;
    }
    case PassKind::Star:
      if (isCall && firstStar) {
        emitError(argument.loc,
                  "unpack markers (*name syntax) must not appear more than "
                  "once in a call; remove the second unpack")
                .attachNote(firstStar->loc)
            << "previous unpacked positional argument specified here";
        return failure();
      }
      if (!firstStar)
        firstStar = &argument;
      continue;
    case PassKind::Positional:
      // Tested before the keyword rule, so `f(*a, k=1, b)` is reported as following an unpack.
      if (isCall && firstStar) {
        emitError(argument.loc,
                  "positional argument must not follow an unpack; move it "
                  "before or convert to a keyword argument")
                .attachNote(firstStar->loc)
            << "unpacked positional argument specified here";
        return failure();
      }
      if (isCall && sawKeyword) {
        emitError(argument.loc,
                  "positional argument must not follow a keyword argument; "
                  "move it before or convert to a keyword argument");
        return failure();
      }
      if (sawStarStar) {
        emitError(argument.loc,
                  llvm::Twine("positional ") + word +
                      " must not follow keyword unpacking; move it before "
                      "or convert to a keyword argument");
        return failure();
      }
      continue;
    }
  }
  return success();
}

LogicalResult Parser::parseMagicFunction(ASTNode *&result) {
  // Copied because consume moves on to the next token, while the kind, location and spelling of
  // the keyword are still needed for the node.
  const Token keyword = tok();
  ExprKind kind = getMagicFunctionKind(keyword.kind);
  consume();
  if (failed(expect(Token::l_paren, "expected '('")))
    return failure();

  llvm::SmallVector<ASTNode *, 4> arguments;
  llvm::SMLoc rParen = tok().getLoc();
  if (tok().is(Token::r_paren)) {
    consume();
  } else if (failed(parseCommaSeparatedList(
                 [&]() -> LogicalResult {
                   ASTNode *argument;
                   if (failed(parseExpr(argument, 3)))
                     return failure();
                   arguments.push_back(argument);
                   return success();
                 },
                 {Token::r_paren}, indentLimit, /*lineSensitive=*/false)) ||
             failed(expect(Token::r_paren, "expected ')'", &rParen))) {
    return failure();
  }
  result = create<MagicFunctionExpr>(kind, keyword.getLoc(), keyword.spelling,
                                     copy<ASTNode *>(arguments), rParen);
  return success();
}
