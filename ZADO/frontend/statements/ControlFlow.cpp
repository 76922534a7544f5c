//===- ControlFlow.cpp - if, while, for and comprehension loops -----------===//
//
// The compound statements of function bodies: their heads, clause placement
// and bodies, each body in a lexical scope of its own. A clause keyword
// belongs to the statement when it is not the first token of its line, or
// starts a line at or right of the statement's column.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/statements/StatementParser.h"

#include "ZADO/dialects/hlcf/HLCFOps.h"
#include "ZADO/dialects/zado/ZADODataOps.h"
#include "ZADO/dialects/zado/ZADOParamRegionOps.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/statements/BlockTails.h"
#include "ZADO/frontend/statements/LITBuilders.h"

#include "llvm/ADT/SetVector.h"

using namespace V;
using namespace V::ZADO;

// A clause keyword that starts its line is compared by indentation: for an `if` at column 4, an
// `else` at 4 or 6 belongs to it, while one at 0 does not and is left to an enclosing statement.
// Both sides are compared unsigned, so a column of -1 becomes the largest 64-bit value, which no
// ordinary indentation reaches. The token kind is not looked at here; callers test it themselves.
bool StatementParser::clauseBelongsTo(int64_t column) const {
  return !tok().startsLine() || static_cast<uint64_t>(tok().indentation) >=
                                    static_cast<uint64_t>(column);
}

// Does nothing unless an `else` for this column comes next, so callers can run it right after
// skipping a body, whether or not a clause follows. The clause is passed over without asking for
// its colon or emitting its body.
void StatementParser::skipElseClause(int64_t column) {
  if (!tok().is(Token::kw_else) || !clauseBelongsTo(column))
    return;
  consume();
  skipStatement(column, /*stopAtSemicolon=*/false);
}

// Consumes the current token without looking at it, so the caller must first have checked for
// `else` and asked clauseBelongsTo. The body is emitted wherever the builder stands, which is also
// the caller's job to set.
bool StatementParser::parseElseClause(int64_t column, const char *message) {
  consume();
  Parser parser = makeParser(0, false);
  if (failed(parser.expect(Token::colon, message)))
    return false;
  return parseNestedBlock(column);
}

//===----------------------------------------------------------------------===//
// Conditionals
//===----------------------------------------------------------------------===//

/// A copy of \p elif with exactly \p regions regions: the first ones move
/// over, the rest start empty, and the old operation is erased.
static HLCF::ElifOp resizeElif(mlir::OpBuilder &builder, HLCF::ElifOp elif,
                               unsigned regions) {
  // Callers work with the builder inside the regions of `elif`. takeBody moves blocks instead of
  // cloning them, so the insertion point the guard restores is still good after the move. The old
  // handle is not: whoever goes on working must use the returned operation.
  mlir::OpBuilder::InsertionGuard guard(builder);
  builder.setInsertionPoint(elif);
  // The count passed here leaves out the else region: an operation created with 2 has regions 0, 1
  // and 2. Hence `regions - 1` for a total of `regions`.
  auto resized = HLCF::ElifOp::create(builder, elif.getLoc(), mlir::TypeRange(),
                                      regions - 1);
  // When growing, the old count is the smaller one and every region moves over. When trimming, the
  // first `regions` move and the rest go away with the erased operation.
  unsigned kept = std::min(regions, elif->getNumRegions());
  for (unsigned i = 0; i < kept; ++i)
    resized->getRegion(i).takeBody(elif->getRegion(i));
  elif.erase();
  return resized;
}

/// Makes room in \p elif, of which the first \p used regions hold clauses,
/// for the condition and body of one more clause, and gives both a block.
/// The region count of an operation is fixed when it is built, so growing
/// means a copy that takes over every region: room for twice as many
/// clauses is made at once, so that a long chain moves each region a few
/// times rather than once per later clause. The spare regions stay empty
/// until trimElif drops them.
static HLCF::ElifOp growElif(mlir::OpBuilder &builder, HLCF::ElifOp elif,
                             unsigned &used) {
  // `2 * used - 1` is the else region plus twice the present clauses. Starting from 3 regions for
  // one clause, the second clause grows the operation to 5 and the third to 9; the fourth finds 7
  // + 2 = 9 and fits, and the fifth grows it to 17.
  if (used + 2 > elif->getNumRegions())
    elif = resizeElif(builder, elif, 2 * used - 1);
  // Region `used` takes the condition and the next one its body. Both need their block now,
  // because emitIfCondition and parseIfStatement reach it through front().
  elif->getRegion(used).emplaceBlock();
  elif->getRegion(used + 1).emplaceBlock();
  used += 2;
  return elif;
}

/// \p elif without the spare regions growElif left past its \p used ones.
static HLCF::ElifOp trimElif(mlir::OpBuilder &builder, HLCF::ElifOp elif,
                             unsigned used) {
  // With one or two clauses every region is in use and the operation comes back as it is. With
  // three clauses 7 of 9 regions are used, so a copy with 7 replaces it.
  if (elif->getNumRegions() == used)
    return elif;
  return resizeElif(builder, elif, used);
}

// `count` is the number of regions in use, including the pair for this clause: its condition lies
// in region `count - 2` and its body in `count - 1`. The builder is left inside the condition
// region, so the caller has to move it before it emits the body.
bool StatementParser::emitIfCondition(
    mlir::Operation *elif, unsigned count, int64_t column,
    mlir::Location clauseLoc,
    llvm::SmallVectorImpl<ConstantCondition> &constants) {
  builder.setInsertionPointToStart(&elif->getRegion(count - 2).front());
  ASTNode *condition;
  if (failed(parseExpression(session, lexer, condition,
                             static_cast<uint64_t>(column), true, 2)))
    return false;
  mlir::FailureOr<ExpressionLowering::Condition> value =
      emitCondition(condition);
  if (failed(value))
    return false;
  // Emission can succeed without producing a value. There is then nothing to yield and no constant
  // to record, but the clause still counts as parsed so that its body is read.
  if (!value->value)
    return true;
  HLCF::ElifYieldOp::create(builder, clauseLoc, value->value,
                            mlir::ValueRange());
  // The recorded index is the region just before the clause's condition: 0 for the `if`, where
  // `count` is 3, and 2 for the first `elif`, where it is 5. The condition is therefore at index +
  // 1, the body at index + 2 and the next clause at index + 3.
  if (value->constant)
    constants.push_back({*value->constant,
                         session.getLoc(condition->getLoc()), count - 3});
  return true;
}

void StatementParser::reportConstantConditions(
    mlir::Operation *elif, llvm::ArrayRef<ConstantCondition> constants,
    mlir::Location loc) {
  // This loop bound takes every region to be filled, since front() needs a block. The method may
  // therefore run only after trimElif has dropped the spare regions and the else region has its
  // block.
  unsigned count = elif->getNumRegions();
  // Constants were recorded in source order and are visited from the last clause to the first, so
  // the warnings come out in that order as well.
  for (const ConstantCondition &constant : llvm::reverse(constants)) {
    session.emitWarning(constant.loc,
                        llvm::Twine("'if' condition always evaluates to '") +
                            (constant.value ? "True" : "False") +
                            (constant.value
                                 ? "'; 'else' branch is unreachable"
                                 : "'; 'if' branch is unreachable"));
    // A false condition rules out just its own body; the clauses after it and the `else` can still
    // run.
    if (!constant.value) {
      makeBlockUnreachable(
          session, elif->getRegion(constant.regionIndex + 2).front(), loc);
      continue;
    }
    // A true condition rules out the else region and everything after its own body, conditions
    // included. For `if a`, `elif True`, `elif b` and `else` there are 7 regions and the recorded
    // index is 2, so regions 0, 5 and 6 are marked.
    makeBlockUnreachable(session, elif->getRegion(0).front(), loc);
    for (unsigned i = constant.regionIndex + 3; i < count; ++i)
      makeBlockUnreachable(session, elif->getRegion(i).front(), loc);
  }
}

// Starts at the condition, so the `if` keyword must be consumed already and `loc` is its location.
// The whole chain becomes one operation that is replaced as it grows, which is why `elif` is
// reassigned and its regions are looked up again for each clause.
bool StatementParser::parseIfStatement(StatementState &state,
                                       mlir::Location loc) {
  int64_t column = state.column;
  mlir::OpBuilder::InsertionGuard guard(builder);
  // Region 0 is the else body; then a condition and a body per clause. The
  // first `used` regions hold the clauses parsed so far.
  auto elif = HLCF::ElifOp::create(builder, loc, mlir::TypeRange(), 2);
  elif->getRegion(1).emplaceBlock();
  elif->getRegion(2).emplaceBlock();
  unsigned used = 3;
  llvm::SmallVector<ConstantCondition> constants;
  if (!emitIfCondition(elif, used, column, loc, constants))
    return false;
  Parser parser = makeParser(0, false);
  if (failed(parser.expect(Token::colon, "expected ':' after 'if' expression")))
    return false;
  mlir::Location clauseLoc = loc;
  ChainedClauseCounter clauses(session);
  while (true) {
    // The last region in use is the body of the clause just read. Parsing it can leave the builder
    // in some other block, so the end of this block is set again before the yield that terminates
    // it.
    mlir::Block &body = elif->getRegion(used - 1).front();
    builder.setInsertionPointToEnd(&body);
    if (!parseNestedBlock(column)) {
      // A failure after growth would otherwise leave spare regions without a block in the
      // operation. The failures before the loop need no trimming, as the operation then has just
      // the 3 regions it was created with.
      trimElif(builder, elif, used);
      return false;
    }
    builder.setInsertionPointToEnd(&body);
    HLCF::YieldOp::create(builder, clauseLoc);
    if (!tok().is(Token::kw_elif) || !clauseBelongsTo(column))
      break;
    if (!clauses.add(tok().getLoc())) {
      trimElif(builder, elif, used);
      return false;
    }
    clauseLoc = session.getLoc(tok().getLoc());
    consume();
    elif = growElif(builder, elif, used);
    if (!emitIfCondition(elif, used, column, clauseLoc, constants) ||
        failed(parser.expect(Token::colon,
                             "expected ':' after 'elif' expression"))) {
      trimElif(builder, elif, used);
      return false;
    }
  }
  // Trimming has to come before the else block is taken, as it may replace the operation. The else
  // region gets its block and yield even when no `else` is written, so falling through all
  // conditions has somewhere to go.
  elif = trimElif(builder, elif, used);
  mlir::Block &elseBody = elif.getElseRegion().emplaceBlock();
  builder.setInsertionPointToEnd(&elseBody);
  if (tok().is(Token::kw_else) && clauseBelongsTo(column) &&
      !parseElseClause(column, "expected ':' after else"))
    return false;
  builder.setInsertionPointToEnd(&elseBody);
  HLCF::YieldOp::create(builder, loc);
  reportConstantConditions(elif, constants, loc);
  return true;
}

// Creates the operation at the builder's current point and leaves the blocks of both regions to
// the caller. Null means that no condition was obtained; an evaluation that succeeds with a null
// attribute is reported here as not known at compile time.
mlir::Operation *StatementParser::emitComptimeIfCondition(
    ASTNode *condition, mlir::Location clauseLoc) {
  mlir::FailureOr<mlir::TypedAttr> value =
      session.getExpressionLowering()->evaluateComptimeCondition(scope,
                                                                 condition);
  if (failed(value))
    return nullptr;
  if (!*value) {
    session.emitError(condition->getLoc(),
                      "'comptime if' condition must be evaluable at "
                      "compile-time")
        << condition->getSourceRange();
    return nullptr;
  }
  return ZADO::ParamIfOp::create(builder, clauseLoc, *value);
}

// Derives the constraint from the condition stored in the operation: as it stands for the then
// branch, negated for whatever follows once the condition is false.
mlir::Attribute StatementParser::makeComptimeBranchConstraint(
    mlir::Operation *paramIf, mlir::Location loc, bool negate) {
  return session.getExpressionLowering()->makeBranchConstraint(
      llvm::cast<ZADO::ParamIfOp>(paramIf).getCond(), loc, negate);
}

// Unlike the runtime `if`, a chain is nested: each `elif` becomes a ParamIfOp in the else region
// of the one before, and `current` is the innermost so far. Bodies are parsed under constraints
// that say which conditions hold there. For conditions A, B and C the second body gets not A and
// B, the third not A, not B and C, and the `else` all three negations.
bool StatementParser::parseComptimeIf(mlir::Location loc, int64_t column) {
  if (!session.getExpressionLowering())
    return parseComptimeIfSyntax(column);
  uint64_t limit = static_cast<uint64_t>(column);
  mlir::OpBuilder::InsertionGuard guard(builder);
  Parser parser = makeParser(0, false);
  ASTNode *condition;
  if (failed(parseExpression(session, lexer, condition, limit, true, 2)))
    return false;
  auto current = llvm::cast_or_null<ZADO::ParamIfOp>(
      emitComptimeIfCondition(condition, loc));
  if (!current ||
      failed(parser.expect(Token::colon, "expected ':' after 'if' expression")))
    return false;
  mlir::Block *then = &current.getThenRegion().emplaceBlock();
  builder.setInsertionPointToEnd(then);
  if (!parseBlockUnderConstraints(
          {makeComptimeBranchConstraint(current, loc, false)}, column))
    return false;
  builder.setInsertionPointToEnd(then);
  ZADO::ParamYieldOp::create(builder, loc);

  // Each later branch assumes every earlier condition false. They are
  // kept apart as they come, so that no clause has to tell its own apart.
  llvm::SetVector<mlir::Attribute> negations;
  mlir::Location clauseLoc = loc;
  ChainedClauseCounter clauses(session);
  while (tok().is(Token::kw_elif) && clauseBelongsTo(column)) {
    if (!clauses.add(tok().getLoc()))
      return false;
    // The negation belongs to the clause before this one. Its location has to be saved before
    // `clauseLoc` moves on, and the constraint made while `current` is still that clause's
    // operation.
    mlir::Location previous = clauseLoc;
    clauseLoc = session.getLoc(tok().getLoc());
    consume();
    negations.insert(makeComptimeBranchConstraint(current, previous, true));
    if (failed(parseExpression(session, lexer, condition, limit,
                               /*lineSensitive=*/false, 2)))
      return false;
    mlir::Block &elseBlock = current.getElseRegion().emplaceBlock();
    builder.setInsertionPointToEnd(&elseBlock);
    auto next = llvm::cast_or_null<ZADO::ParamIfOp>(
        emitComptimeIfCondition(condition, clauseLoc));
    if (!next || failed(parser.expect(Token::colon,
                                      "expected ':' after 'elif' expression")))
      return false;
    // The enclosing else block is closed now, directly after the nested operation. From here on
    // the builder works inside the regions of `next` and does not come back to this block.
    builder.setInsertionPointToEnd(&elseBlock);
    ZADO::ParamYieldOp::create(builder, clauseLoc);
    llvm::SmallVector<mlir::Attribute> constraints(negations.begin(),
                                                   negations.end());
    // The clause's own condition is added unless the same attribute is already among the
    // negations, which keeps the list free of repeats as `distinct` announces.
    mlir::Attribute own = makeComptimeBranchConstraint(next, clauseLoc, false);
    if (!negations.contains(own))
      constraints.push_back(own);
    then = &next.getThenRegion().emplaceBlock();
    builder.setInsertionPointToEnd(then);
    if (!parseBlockUnderConstraints(constraints, column, /*distinct=*/true))
      return false;
    builder.setInsertionPointToEnd(then);
    ZADO::ParamYieldOp::create(builder, clauseLoc);
    current = next;
  }

  // The loop filled the else region of every operation but the innermost, so this block completes
  // the chain. It gets a yield with or without an `else` clause.
  mlir::Block &elseBlock = current.getElseRegion().emplaceBlock();
  builder.setInsertionPointToEnd(&elseBlock);
  if (tok().is(Token::kw_else) && clauseBelongsTo(column)) {
    consume();
    if (failed(parser.expect(Token::colon, "expected ':' after else")))
      return false;
    negations.insert(makeComptimeBranchConstraint(current, clauseLoc, true));
    if (!parseBlockUnderConstraints(negations.getArrayRef(), column,
                                    /*distinct=*/true))
      return false;
    builder.setInsertionPointToEnd(&elseBlock);
  }
  ZADO::ParamYieldOp::create(builder, loc);
  return true;
}

// Follows the grammar of parseComptimeIf without evaluating conditions or creating ParamIfOps. The
// lack of an emitter is reported once, at the first condition, and not again for later clauses.
bool StatementParser::parseComptimeIfSyntax(int64_t column) {
  uint64_t limit = static_cast<uint64_t>(column);
  Parser parser = makeParser(0, false);
  ASTNode *condition;
  if (failed(parseExpression(session, lexer, condition, limit, true, 2)))
    return false;
  reportNoExpressionEmitter(condition->getLoc());
  if (failed(parser.expect(Token::colon, "expected ':' after 'if' expression")))
    return false;
  if (!parseNestedBlock(column))
    return false;
  while (tok().is(Token::kw_elif) && clauseBelongsTo(column)) {
    consume();
    if (failed(parseExpression(session, lexer, condition, limit,
                               /*lineSensitive=*/false, 2)) ||
        failed(parser.expect(Token::colon,
                             "expected ':' after 'elif' expression")) ||
        !parseNestedBlock(column))
      return false;
  }
  if (tok().is(Token::kw_else) && clauseBelongsTo(column))
    return parseElseClause(column, "expected ':' after else");
  return true;
}

//===----------------------------------------------------------------------===//
// Loops
//===----------------------------------------------------------------------===//

bool StatementParser::parseWhileStatement(StatementState &state) {
  int64_t column = state.column;
  mlir::Location loc = session.getLoc(tok().getLoc());
  consume();
  ASTNode *condition;
  // The condition is parsed before the loop exists but emitted below, inside the loop's body
  // region, so that it is evaluated anew on every iteration.
  if (failed(parseExpression(session, lexer, condition,
                             static_cast<uint64_t>(column), true, 2)))
    return false;
  mlir::OpBuilder::InsertionGuard guard(builder);
  mlir::Operation *loop = createLoop(builder, loc);
  mlir::Block &body = loop->getRegion(0).front();
  builder.setInsertionPointToEnd(&body);
  mlir::FailureOr<ExpressionLowering::Condition> value =
      emitCondition(condition);
  Parser parser = makeParser(0, false);
  // The colon is read before the emission result is looked at, so on a failed condition the
  // skipping below starts at the body and not in the middle of the head.
  if (failed(parser.expect(Token::colon, "expected ':' after expression")))
    return false;
  // The emitter has said why the condition failed; the body and an `else`
  // clause are left unparsed, and skipped so that their lines do not read
  // as statements.
  if (failed(value)) {
    skipStatement(column, /*stopAtSemicolon=*/false);
    skipElseClause(column);
    return true;
  }
  // A false condition leaves through the else region; `break` skips it.
  if (value->value) {
    auto test = HLCF::IfOp::create(builder, loc, value->value);
    builder.setInsertionPointToEnd(&test.getThenRegion().emplaceBlock());
    HLCF::YieldOp::create(builder, loc);
    builder.setInsertionPointToEnd(&test.getElseRegion().emplaceBlock());
    createLoopExit(builder, loc, LoopExit::BreakElse);
    builder.setInsertionPointToEnd(&body);
  }
  if (!parseNestedBlock(column))
    return false;
  // The body region now holds the condition, the test that leaves on false, and the statements.
  // The Continue at its end leads back to the condition.
  builder.setInsertionPointToEnd(&body);
  createLoopExit(builder, loc, LoopExit::Continue);
  mlir::Block &elseBody = loop->getRegion(1).front();
  builder.setInsertionPointToEnd(&elseBody);
  if (tok().is(Token::kw_else) && clauseBelongsTo(column) &&
      !parseElseClause(column, "expected ':' after else"))
    return false;
  builder.setInsertionPointToEnd(&elseBody);
  createLoopExit(builder, loc, LoopExit::Yield);
  return true;
}

// Expects `for` as the current token and reads up to and including the colon. The chain stops at
// the first part that fails, so `targets` and `iterable` may be used only when the result is true.
bool StatementParser::parseForHead(int64_t column, llvm::SMLoc &forLoc,
                                   ASTNode *&targets, ASTNode *&iterable) {
  forLoc = tok().getLoc();
  consume();
  Parser parser = makeParser(0, false);
  return succeeded(parseTargetList(session, lexer, targets,
                                   static_cast<uint64_t>(column), true)) &&
         succeeded(parser.expect(Token::kw_in,
                                 "expected 'in' after target identifier")) &&
         succeeded(parseExpression(session, lexer, iterable,
                                   static_cast<uint64_t>(column), false, 3)) &&
         succeeded(parser.expect(Token::colon,
                                 "expected ':' after expression"));
}

bool StatementParser::parseForStatement(StatementState &state, bool comptime) {
  llvm::SMLoc forLoc;
  ASTNode *targets, *iterable;
  if (!parseForHead(state.column, forLoc, targets, iterable))
    return false;
  if (!session.getExpressionLowering()) {
    // Without an emitter the loop is only parsed.
    reportNoExpressionEmitter(iterable->getLoc());
    if (!parseNestedBlock(state.column))
      return false;
    if (tok().is(Token::kw_else) && clauseBelongsTo(state.column))
      return parseElseClause(state.column, "expected ':' after else");
    return true;
  }
  mlir::OpBuilder::InsertionGuard guard(builder);
  if (comptime)
    return parseComptimeFor(state.column, forLoc, targets, iterable);
  return parseRuntimeFor(state.column, forLoc, targets, iterable);
}

// The body callback uses parseBlock and not parseNestedBlock, since emitForLoop has already opened
// the scope that holds the targets. The failure callback passes over the body and any `else`,
// because neither has been read by then.
bool StatementParser::parseRuntimeFor(int64_t column, llvm::SMLoc forLoc,
                                      ASTNode *targets, ASTNode *iterable) {
  auto [loop, status] = emitForLoop(
      forLoc, targets, iterable, [&] { return parseBlock(column); },
      [&] {
        skipStatement(column, /*stopAtSemicolon=*/false);
        skipElseClause(column);
      });
  // A loop that could not be emitted was skipped whole and counts as a parsed statement; a failure
  // inside the body is passed on. The returned loop is null in both cases, so the status is what
  // tells them apart.
  if (!loop)
    return status != LoopStatus::BodyFailed;
  if (!tok().is(Token::kw_else) || !clauseBelongsTo(column))
    return true;
  // The `else` body runs before the else region's `lit.loop.yield`.
  builder.setInsertionPointToStart(&loop->getRegion(1).front());
  return parseElseClause(column, "expected ':' after else");
}

// Builds the loop for both `for` statements and comprehension clauses; `body` fills in the
// innermost part with the builder and scope already set. The result holds the loop only when
// everything succeeded. `onFailure` may be empty and runs for NotEmitted but not for BodyFailed,
// where `body` has already started.
std::pair<mlir::Operation *, StatementParser::LoopStatus>
StatementParser::emitForLoop(llvm::SMLoc forLoc, ASTNode *targets,
                             ASTNode *iterable,
                             llvm::function_ref<bool()> body,
                             llvm::function_ref<void()> onFailure) {
  ExpressionLowering &lowering = *session.getExpressionLowering();
  mlir::OpBuilder::InsertionGuard guard(builder);
  mlir::Location loc = session.getLoc(forLoc);
  DeclNode *outer = scope;
  DebugScopeSlot debugScope;
  mlir::Operation *loop = nullptr;
  // The work sits in a lambda so that each early return still passes through the code below it,
  // which restores the scope and pops the debug scope before `onFailure` runs.
  LoopStatus status = [&] {
    // Each loop has an iterator variable of its own, in front of it.
    mlir::Value iterVar = declareHiddenVariable("$ITER", loc);
    if (failed(lowering.emitIterator(builder, scope, iterable, iterVar)))
      return LoopStatus::NotEmitted;
    mlir::Type iteratorType = getVariableType(iterVar);
    mlir::FailureOr<ExpressionLowering::IteratorNext> next =
        lowering.resolveIteratorNext(scope, iteratorType, iterable->getLoc());
    if (failed(next))
      return LoopStatus::NotEmitted;
    if (*next == ExpressionLowering::IteratorNext::Missing) {
      ParserDiagnostic error = session.emitError(iterable->getLoc(), "");
      appendType(error, iteratorType)
          << " does not conform to 'Iterable'; add conformance to use in a "
             "'for' loop"
          << iterable->getSourceRange();
      error.attachNote(iterable->getLoc())
          << "to conform to 'Iterable', add it to the struct declaration: "
             "'struct Foo(Iterable):'";
      return LoopStatus::NotEmitted;
    }

    loop = createLoop(builder, loc);
    // The else region is terminated right away. A comprehension has no `else` and leaves through
    // it as it is; parseRuntimeFor later puts an `else` body in front of this yield.
    builder.setInsertionPointToEnd(&loop->getRegion(1).front());
    createLoopExit(builder, loc, LoopExit::Yield);
    mlir::Block &bodyBlock = loop->getRegion(0).front();
    builder.setInsertionPointToEnd(&bodyBlock);
    // A comprehension's clauses are emitted without source: its lexical
    // block starts at the clause.
    debugScope = openScope(forLoc);
    mlir::LogicalResult stored = mlir::failure();
    // Both forms leave through the else region when the iterator is exhausted. A raising iterator
    // does so on the error path of the call for the next value; otherwise a test is emitted first,
    // and the next value is fetched after it, so only when there is one.
    if (*next == ExpressionLowering::IteratorNext::Raising) {
      // The iterator ends the loop by raising.
      stored = lowering.emitNext(
          builder, scope, iterVar, targets,
          [&](mlir::OpBuilder &errorPath) {
            createLoopExit(errorPath, loc, LoopExit::BreakElse);
          },
          loc);
    } else {
      mlir::FailureOr<mlir::Value> hasNext =
          lowering.emitHasNext(builder, scope, iterVar, forLoc);
      if (failed(hasNext))
        return LoopStatus::NotEmitted;
      auto test = HLCF::IfOp::create(builder, loc, *hasNext);
      builder.setInsertionPointToEnd(&test.getThenRegion().emplaceBlock());
      HLCF::YieldOp::create(builder, loc);
      builder.setInsertionPointToEnd(&test.getElseRegion().emplaceBlock());
      createLoopExit(builder, loc, LoopExit::BreakElse);
      builder.setInsertionPointToEnd(&bodyBlock);
      stored = lowering.emitNext(builder, scope, iterVar, targets, {}, loc);
    }
    if (failed(stored))
      return LoopStatus::NotEmitted;
    if (!body())
      return LoopStatus::BodyFailed;
    builder.setInsertionPointToEnd(&bodyBlock);
    createLoopExit(builder, loc, LoopExit::Continue);
    return LoopStatus::Emitted;
  }();
  scope = outer;
  debugScope.pop();
  if (status == LoopStatus::NotEmitted && onFailure)
    onFailure();
  return {status == LoopStatus::Emitted ? loop : nullptr, status};
}

// The iterator is a compile-time value, and the loop carries it as a parameter that the body
// refers to by name. The first two stubs go to the operation itself, while the third is called in
// terms of that parameter to give the value bound to the targets.
bool StatementParser::parseComptimeFor(int64_t column, llvm::SMLoc forLoc,
                                       ASTNode *targets, ASTNode *iterable) {
  ExpressionLowering *lowering = session.getExpressionLowering();
  mlir::Location loc = session.getLoc(forLoc);
  // A loop that cannot be set up is skipped whole.
  auto skip = [&] {
    skipStatement(column, /*stopAtSemicolon=*/false);
    return false;
  };
  mlir::FailureOr<mlir::TypedAttr> initial =
      lowering->evaluateComptimeIterator(scope, iterable);
  if (failed(initial))
    return skip();
  mlir::Type iteratorType = initial->getType();
  mlir::TypedAttr stubs[3];
  const char *names[] = {"paramfor_has_next", "paramfor_next_iter",
                         "paramfor_next_value"};
  for (unsigned i = 0; i < 3; ++i)
    if (!(stubs[i] = lowering->instantiateLoopStub(scope, names[i],
                                                    iteratorType, forLoc)))
      return skip();

  mlir::MLIRContext *context = builder.getContext();
  auto paramDecl = ParamDeclAttr::get(
      context, decl->makeNestedName(mlir::StringAttr::get(context, "iter")),
      iteratorType);
  auto loop = ZADO::ParamForOp::create(builder, loc, *initial, stubs[0],
                                       stubs[1], paramDecl);
  mlir::Block &body = loop.getBody().emplaceBlock();
  builder.setInsertionPointToEnd(&body);
  // The stubs below are applied to this reference and not to `initial`, so the test and the value
  // describe any iteration and not just the first.
  auto iter = ParamDeclRefAttr::get(context, paramDecl.getName(),
                                    paramDecl.getType());
  mlir::FailureOr<mlir::TypedAttr> hasNext =
      lowering->callLoopStub(scope, stubs[0], iter, true, forLoc);
  if (failed(hasNext))
    return skip();
  auto test = ZADO::ParamIfOp::create(builder, loc, *hasNext);
  mlir::Block &then = test.getThenRegion().emplaceBlock();
  builder.setInsertionPointToEnd(&test.getElseRegion().emplaceBlock());
  ZADO::ParamForGotoElseOp::create(builder, loc);
  // Control does not come back from the test: its else branch goes to the loop's else region and
  // its then branch ends in a continue. The body block still needs a terminator, hence the
  // unreachable.
  builder.setInsertionPointToEnd(&body);
  ZADO::UnreachableOp::create(builder, loc, mlir::BoolAttr());
  mlir::FailureOr<mlir::TypedAttr> value =
      lowering->callLoopStub(scope, stubs[2], iter, false, forLoc);
  if (failed(value))
    return skip();

  DeclNode *outer = scope;
  DebugScopeSlot debugScope = openScope();
  builder.setInsertionPointToEnd(&then);
  // The targets are bound in the new scope before the body is parsed, and a failed binding leaves
  // the body unread. Scope and debug scope are restored on either outcome before the result is
  // checked.
  bool parsed = succeeded(lowering->bindComptimeValue(scope, targets, *value)) &&
                parseBlock(column);
  scope = outer;
  debugScope.pop();
  if (!parsed)
    return false;
  builder.setInsertionPointToEnd(&then);
  ZADO::ParamForContinueOp::create(builder, loc, mlir::ValueRange());

  // The `else` is parsed after the loop's scope has been closed, so it runs under the outer scope
  // and not the one in which the targets were bound.
  mlir::Block &elseBlock = loop.getElseRegion().emplaceBlock();
  builder.setInsertionPointToEnd(&elseBlock);
  if (tok().is(Token::kw_else) && clauseBelongsTo(column) &&
      !parseElseClause(column, "expected ':' after else"))
    return false;
  builder.setInsertionPointToEnd(&elseBlock);
  ZADO::ParamYieldOp::create(builder, loc);
  return true;
}

//===----------------------------------------------------------------------===//
// Comprehensions
//===----------------------------------------------------------------------===//

bool StatementParser::emitComprehensionClauses(
    llvm::ArrayRef<ComprehensionClause> clauses,
    llvm::function_ref<bool()> element) {
  if (clauses.empty())
    return element();
  const ComprehensionClause &clause = clauses.front();
  llvm::ArrayRef<ComprehensionClause> rest = clauses.drop_front();
  if (!clause.isIf) {
    // The failure callback is left empty because the clauses are already parsed and there is no
    // text to skip.
    auto [loop, status] = emitForLoop(
        clause.loc, clause.target, clause.expr,
        [&] { return emitComprehensionClauses(rest, element); }, {});
    return loop != nullptr;
  }

  // Later operations follow the `hlcf.elif`.
  mlir::OpBuilder::InsertionGuard guard(builder);
  mlir::Location loc = session.getLoc(clause.loc);
  auto elif = HLCF::ElifOp::create(builder, loc, mlir::TypeRange(), 2);
  builder.setInsertionPointToEnd(&elif->getRegion(1).emplaceBlock());
  mlir::FailureOr<ExpressionLowering::Condition> condition =
      emitCondition(clause.expr);
  // In contrast to the `if` statement, a condition without a value is a failure here, since the
  // region would have nothing to yield.
  if (failed(condition) || !condition->value)
    return false;
  HLCF::ElifYieldOp::create(builder, loc, condition->value,
                            mlir::ValueRange());
  mlir::Block &body = elif->getRegion(2).emplaceBlock();
  builder.setInsertionPointToEnd(&body);
  if (!emitComprehensionClauses(rest, element))
    return false;
  builder.setInsertionPointToEnd(&body);
  HLCF::YieldOp::create(builder, loc);
  // The else region just yields, so a false condition passes over the element and goes on with
  // whatever follows the operation.
  builder.setInsertionPointToEnd(&elif.getElseRegion().emplaceBlock());
  HLCF::YieldOp::create(builder, loc);
  return true;
}

bool V::ZADO::emitComprehensionLoops(
    ParserSession &session, DeclNode *decl, DeclNode *scope,
    mlir::OpBuilder &builder, const ComprehensionExpr &comprehension,
    llvm::function_ref<bool(mlir::OpBuilder &, DeclNode *)> element) {
  // Only the statement parser's emission is used: it reads no source.
  static const char noSource[1] = "";
  Lexer lexer(session, noSource, 0, noSource);
  StatementParser parser(session, lexer, decl, builder);
  parser.scope = scope;
  // `element` receives the parser's own builder and scope, so it emits inside the innermost clause
  // and sees the targets bound by all the loops around it.
  bool emitted = parser.emitComprehensionClauses(
      comprehension.clauses,
      [&] { return element(parser.builder, parser.scope); });
  // On success the caller's builder takes over the parser's position, so that its next operation
  // follows the loops. On failure its position is not changed here.
  if (emitted)
    builder.restoreInsertionPoint(parser.builder.saveInsertionPoint());
  return emitted;
}

void V::ZADO::reportComptimeComprehension(ParserSession &session,
                                          const ComprehensionExpr &node) {
  session.emitError(node.getLoc(), "list comprehension must execute in "
                                   "runtime contexts; remove 'comptime' and "
                                   "move this into a function body")
      << node.getSourceRange();
}
