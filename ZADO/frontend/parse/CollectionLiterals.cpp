//===- CollectionLiterals.cpp - List, dictionary and set literals ---------===//
//
// Every `[` and `{` that starts a primary: list literals, dictionaries,
// brace initializers (which also carry «name = value» entries) and the three
// comprehensions with their `for` and `if` clauses. Mismatched entries and
// surplus elements before `for` are reported and parsing goes on.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/parse/Parser.h"

#include "ZADO/frontend/session/ParserSession.h"

using namespace V;
using namespace V::ZADO;
using mlir::failure;
using mlir::LogicalResult;
using mlir::success;

// Runs with `[` already consumed by parsePrimaryExpr. Nothing is known about the kind of literal
// until the first element has been parsed: a `for` after it turns that element into the body of a
// comprehension.
LogicalResult Parser::parseListLiteral(ASTNode *&result, llvm::SMLoc lSquare) {
  if (tok().is(Token::r_square)) {
    llvm::SMLoc rSquare = tok().getLoc();
    consume();
    result =
        create<ListExpr>(lSquare, llvm::ArrayRef<ASTNode *>(), rSquare);
    return success();
  }
  llvm::SmallVector<ASTNode *, 6> elements;
  if (failed(parseCommaSeparatedList(
          [&]() -> LogicalResult {
            ASTNode *element;
            // Precedence 2 applies here, so an element may be a whole ternary or a walrus: in `[a
            // if c else b for x in y]` the first `if` belongs to the element and only `for` ends
            // it.
            if (failed(parseStarExpr(element, /*allowWalrus=*/true)))
              return failure();
            elements.push_back(element);
            return success();
          },
          {Token::r_square}, indentLimit, lineSensitive)))
    return failure();

  if (tok().is(Token::kw_for)) {
    // `[a, b for x in y]` is reported at `b`, then parsed on as if it were `[a for x in y]`, so
    // the clauses are still checked.
    if (elements.size() > 1)
      emitError(elements[1]->getLoc(),
                "list comprehension must have a single expression before "
                "'for'; remove extra expressions")
          << elements[1]->getSourceRange();
    // front() is valid because parseCommaSeparatedList succeeds only after at least one element;
    // the empty list has already returned above.
    return parseComprehensionClauses(result, ExprKind::ListComprehension,
                                     lSquare, elements.front(), nullptr);
  }
  if (!tok().is(Token::r_square)) {
    emitError(tok().getLoc(), "expected ']' in list expression");
    return failure();
  }
  llvm::SMLoc rSquare = tok().getLoc();
  consume();
  result = create<ListExpr>(lSquare, copy<ASTNode *>(elements), rSquare);
  return success();
}

// Runs with `{` already consumed. An entry's first member is null for `value` and `**value`, and
// holds the left side for both `key: value` and `name = value`; only the colon form makes the
// literal a dictionary. `{}` leaves the kind undecided and so becomes an empty SetInitExpr.
LogicalResult Parser::parseBraceLiteral(ASTNode *&result, llvm::SMLoc lBrace) {
  llvm::SmallVector<EntryPair, 6> entries;
  // Kept parallel to entries: each push to one is paired with a push to the other, so index 1
  // names the same entry in both.
  llvm::SmallVector<llvm::SMLoc, 6> valueLocs;
  // Decided by the first entry that is parsed by the general rule.
  std::optional<bool> isDictionary;
  bool first = true;

  while (true) {
    if (!first) {
      // Tested before the comma, since a comprehension's `for` follows its entry directly. It is
      // not tested before the first entry, so `{for` fails as a bad expression.
      if (tok().is(Token::kw_for))
        break;
      if (!tok().is(Token::comma))
        break;
      consume();
    }
    first = false;
    // Reached for `{}` and after a trailing comma, as in `{1, 2,}`; the brace itself is consumed
    // by the expect() below.
    if (tok().is(Token::r_brace))
      break;

    llvm::SMLoc entryLoc = tok().getLoc();
    if (tok().is(Token::starstar)) {
      consume();
      ASTNode *value;
      if (failed(parseExpr(value, 3)))
        return failure();
      // A `**` entry does not touch isDictionary, so it fits both kinds: in `{**a, b: c}` it is
      // `b: c` that decides for a dictionary.
      entries.push_back({nullptr, value});
      valueLocs.push_back(value->getLoc());
      continue;
    }
    ASTNode *key;
    // Precedence 3 admits a ternary but stops before `:=`, which has 2.
    if (failed(parseExpr(key, 3)))
      return failure();
    EntryPair entry{nullptr, key};
    bool isKeyValue = false;
    if (tok().isAny({Token::colon, Token::equal})) {
      // Must be read before consume() replaces the token. `a = 1` gives false here and is
      // therefore grouped with the plain values of a set.
      isKeyValue = tok().is(Token::colon);
      consume();
      ASTNode *value;
      if (failed(parseExpr(value, 3)))
        return failure();
      entry = {key, value};
    }
    if (!isDictionary) {
      isDictionary = isKeyValue;
    } else if (*isDictionary != isKeyValue) {
      emitError(entryLoc, *isDictionary
                              ? "expected 'key: value' in dictionary "
                                "expression"
                              : "cannot have a 'key: value' pair in set "
                                "initializer");
      // The mismatched entry is dropped, not stored, so the entries kept agree in kind. `{1: 2, 3,
      // 4: 5}` reports `3` and keeps two pairs.
      continue;
    }
    entries.push_back(entry);
    valueLocs.push_back(entry.second->getLoc());
  }

  bool dictionary = isDictionary.value_or(false);
  if (tok().is(Token::kw_for) && !entries.empty()) {
    if (entries.size() > 1)
      emitError(valueLocs[1], "comprehension must have a single expression "
                              "before 'for'; remove extra expressions")
          << entries[1].second->getSourceRange();
    EntryPair entry = entries.front();
    if (dictionary)
      return parseComprehensionClauses(result, ExprKind::DictComprehension,
                                       lBrace, entry.first, entry.second);
    // `{a = 1 for x in y}` gets here with `a` as first and `1` as second. After the error the name
    // is dropped and the comprehension is built over `1`.
    if (entry.first)
      emitError(entry.first->getLoc(),
                "cannot use keyword argument in set comprehension")
          << entry.first->getSourceRange();
    return parseComprehensionClauses(result, ExprKind::SetComprehension,
                                     lBrace, entry.second, nullptr);
  }

  llvm::SMLoc rBrace;
  if (failed(expect(Token::r_brace,
                    dictionary ? "expected '}' at end of dictionary"
                               : "expected '}' at end of set",
                    &rBrace)))
    return failure();
  if (dictionary)
    result =
        create<DictionaryExpr>(lBrace, copy<EntryPair>(entries), rBrace);
  else
    result = create<SetInitExpr>(lBrace, copy<EntryPair>(entries), rBrace);
  return success();
}

// Both callers arrive with `for` as the current token, so the first clause is a `for`. The clauses
// stay in source order in one flat array, and value is null except for a dictionary comprehension,
// where element is the key.
LogicalResult Parser::parseComprehensionClauses(ASTNode *&result,
                                                ExprKind kind,
                                                llvm::SMLoc open,
                                                ASTNode *element,
                                                ASTNode *value) {
  llvm::SmallVector<ComprehensionClause, 4> clauses;
  // `[a for a in b or c if d]` yields two clauses: the iterable `b or c`, because `or` has
  // precedence 4, and the condition `d`. A ternary has 3, so as an iterable or condition it needs
  // parentheses.
  while (tok().isAny({Token::kw_for, Token::kw_if})) {
    ComprehensionClause clause;
    clause.loc = tok().getLoc();
    clause.isIf = tok().is(Token::kw_if);
    consume();
    if (!clause.isIf) {
      // The targets may continue on any line; `in` ends them.
      Parser targets = withLineRule(0, false);
      // Without walrus the targets are parsed at precedence 8, above the comparisons at 7. That is
      // what keeps `x in y` from being read as a membership test and leaves `in` for expect().
      if (failed(targets.parseExprList(clause.target, {},
                                       /*allowWalrus=*/false)) ||
          failed(targets.expect(Token::kw_in,
                                "expected 'in' after target for 'for'")))
        return failure();
    }
    // At precedence 4 an `if` after the iterable starts the next clause.
    if (failed(parseExpr(clause.expr, 4)))
      return failure();
    clauses.push_back(clause);
  }

  llvm::SMLoc close;
  const char *message = kind == ExprKind::DictComprehension
                            ? "expected '}' in dict comprehension"
                        : kind == ExprKind::SetComprehension
                            ? "expected '}' in set comprehension"
                            : "expected ']' in list comprehension";
  if (failed(expect(kind == ExprKind::ListComprehension ? Token::r_square
                                                        : Token::r_brace,
                    message, &close)))
    return failure();
  result = create<ComprehensionExpr>(kind, open, element, value,
                                     copy<ComprehensionClause>(clauses),
                                     close);
  return success();
}
