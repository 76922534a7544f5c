//===- SignatureSyntax.cpp - Parameter lists, effects and results ---------===//
//
// One routine reads one entry of any list (convention word, marker or
// variadic star, name, type, `where` clauses, default); the list parser
// applies the rules about the whole list (markers, unnamed entries, `out`
// arguments); the effects, capture list and result follow the argument list.
// Misused markers, duplicated effects and similar slips are reported and
// parsing goes on, so that one pass reports all of them.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/parse/SignatureSyntax.h"

#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/frontend/parse/Parser.h"
#include "ZADO/frontend/session/ParserSession.h"

using namespace V;
using namespace V::ZADO;
using mlir::failure;
using mlir::LogicalResult;
using mlir::success;

// The slot is filled outside the list code when the result comes from `->`, so its variadic kind
// is set here, as ListState::onEntry does for each entry it reads.
SignatureSyntax::SignatureSyntax() { result.vararg = VariadicKind::not_vararg; }

// Gives the enumerator's own spelling, so `mut` yields "Mut"; it is not the source keyword and
// does not fit a message that quotes the user's code.
llvm::StringRef V::ZADO::getParamConventionName(ParamConvention convention) {
  switch (convention) {
  case ParamConvention::Unspec:
    return "Unspec";
  case ParamConvention::Mut:
    return "Mut";
  case ParamConvention::Var:
    return "Var";
  case ParamConvention::Read:
    return "Read";
  case ParamConvention::Ref:
    return "Ref";
  case ParamConvention::Out:
    return "Out";
  case ParamConvention::Deinit:
    return "Deinit";
  case ParamConvention::RefResult:
    return "RefResult";
  }
  // Reached only by a value outside the listed enumerators. The switch has no default, so a
  // compiler can warn when a new convention lacks a case.
  return "";
}

llvm::StringRef V::ZADO::getKwArgHandlingName(KwArgHandling handling) {
  switch (handling) {
  case KwArgHandling::Inferred:
    return "Inferred";
  case KwArgHandling::PositionalOnly:
    return "PositionalOnly";
  case KwArgHandling::PositionalOrKeyword:
    return "PositionalOrKeyword";
  case KwArgHandling::KeywordOnly:
    return "KeywordOnly";
  }
  return "";
}

// Tells compile-time lists from run-time ones. Much of the entry code branches on this: which
// words are conventions, whether `//` is accepted, whether packs are, and how `where` is treated.
static bool isParameterList(ParamListKind kind) {
  return kind == ParamListKind::DeclParams ||
         kind == ParamListKind::FnTypeParams;
}

static const char *getListWord(ParamListKind kind) {
  return isParameterList(kind) ? "parameter" : "argument";
}

/// The identifier \p word at the current token (not a backtick name).
static bool atWord(Parser &parser, llvm::StringRef word) {
  return parser.tok().is(Token::identifier) && parser.tok().spelling == word;
}

// Switching on the length first leaves at most one string comparison. A new word must go under the
// case of its exact length or it will not be found. `where` is no effect but has to be listed:
// parseArgsAndEffects uses this test to stop in front of it, and to avoid reading it as the error
// type after `raises`.
bool V::ZADO::isEffectKeyword(llvm::StringRef text) {
  switch (text.size()) {
  case 3:
    return text == "abi";
  case 4:
    return text == "thin";
  case 5:
    return text == "where";
  case 6:
    return text == "raises";
  case 8:
    return text == "escaping";
  case 9:
    return text == "capturing";
  case 17:
    return text == "register_passable";
  default:
    return false;
  }
}


//===----------------------------------------------------------------------===//
// One entry
//===----------------------------------------------------------------------===//

/// The convention word that starts \p entry, if any; in compile-time lists
/// the words mut, read, out and deinit are plain names. A second
/// convention is reported and skipped.
static LogicalResult parseEntryConvention(ParamSyntax &entry, Parser &parser,
                                          ParamListKind kind) {
  mlir::MLIRContext *context = parser.getSession().getContext();
  bool paramList = isParameterList(kind);
  auto conventionWord = [&](ParamConvention convention) {
    // The spelling is taken before consume(), which moves the current token on. In a compile-time
    // list it becomes the name, so `[mut: Bool]` declares a parameter named mut, its convention
    // stays untouched, and parseEntryName finds the name already set.
    llvm::StringRef word = parser.tok().spelling;
    parser.consume();
    if (paramList)
      entry.name = mlir::StringAttr::get(context, word);
    else
      entry.convention = convention;
  };
  // `ref` and `var` are keyword tokens, so they act as conventions in compile-time lists too. The
  // other four are plain identifiers matched by spelling, which is why those go through the
  // lambda.
  if (parser.tok().is(Token::kw_ref)) {
    parser.consume();
    if (failed(parser.parseRefOriginSpecifier(entry.refOriginExpr)))
      return failure();
    entry.convention = ParamConvention::Ref;
  } else if (parser.tok().is(Token::kw_var)) {
    parser.consume();
    entry.convention = ParamConvention::Var;
  } else if (atWord(parser, "out")) {
    conventionWord(ParamConvention::Out);
    // In a compile-time list `out` was just stored as a name, so what follows it must not be read
    // as an origin specifier.
    if (!paramList &&
        failed(parser.parseRefOriginSpecifier(entry.refOriginExpr)))
      return failure();
  } else if (atWord(parser, "mut")) {
    conventionWord(ParamConvention::Mut);
  } else if (atWord(parser, "read")) {
    conventionWord(ParamConvention::Read);
  } else if (atWord(parser, "deinit")) {
    // Kept for the fix-it, which must replace the word itself; the current token has moved on by
    // then.
    llvm::SMLoc word = parser.tok().getLoc();
    conventionWord(ParamConvention::Deinit);
    // The convention test is false when the lambda stored the word as a name, so a parameter named
    // deinit is not reported. Elsewhere the entry carries on as `var` after the error.
    if (entry.convention == ParamConvention::Deinit &&
        kind != ParamListKind::DefArgs) {
      parser.emitError(entry.loc, "function types do not support 'deinit'; "
                                  "replace with 'var'")
          .addFixIt(FixIt::createTokenSubstitution(word, "var"));
      entry.convention = ParamConvention::Var;
    }
  }

  // The first convention stands: `var ref x` is reported and stays Var. Only the keyword tokens
  // are skipped, because an identifier here may be the name, as in `var mut: Int`, which declares
  // an argument named mut.
  while (parser.tok().isAny({Token::kw_var, Token::kw_ref})) {
    parser.emitError(parser.tok().getLoc(),
                     "argument already has a convention specified");
    parser.consume();
  }
  return success();
}

/// A list marker in place of an entry (`/`, a bare `*`, `//`), setting
/// \p marker to its code (2, 3, 1; else 0), or the `*` or `**` that makes
/// \p entry variadic. Whether the entry is a marker, and ends there.
static bool parseEntryMarker(ParamSyntax &entry, Parser &parser,
                             unsigned &marker, bool paramList) {
  marker = 0;
  // A caller may pass an entry that is already variadic, and the `out` rule below has to hold for
  // that one as well.
  bool variadicCheck = entry.vararg != VariadicKind::not_vararg;
  switch (parser.tok().kind) {
  case Token::slash:
    parser.consume();
    marker = 2;
    return true;
  case Token::star:
    parser.consume();
    // The token after the star decides. In `(a, *, b)` a comma follows, so it is a marker; in `(a,
    // *args)` a name follows, so the star belongs to that entry.
    if (parser.tok().isAny({Token::comma, Token::r_paren, Token::r_square})) {
      marker = 3;
      return true;
    }
    entry.vararg = VariadicKind::pos_vararg;
    variadicCheck = true;
    break;
  case Token::starstar:
    parser.consume();
    entry.vararg = VariadicKind::kw_vararg;
    // Set on the entry directly, whatever handling the list has reached, since a `**` entry
    // collects keyword arguments even when no `*` came before it.
    entry.kwArgHandling = KwArgHandling::KeywordOnly;
    variadicCheck = true;
    break;
  // Outside parameter lists the marker is reported but still consumed and returned as code 1, so
  // the list rules run on it and parsing goes on.
  case Token::slashslash:
    if (!paramList)
      parser.emitError(parser.tok().getLoc(),
                       "'//' is reserved for parameter lists; it marks the "
                       "end of 'infer-only' parameter listings");
    parser.consume();
    marker = 1;
    return true;
  default:
    break;
  }
  // The convention is read before the star, so `out *x` arrives here with Out already set. The
  // entry is turned back into a single argument and flagged, and parsing goes on with its name.
  if (variadicCheck && entry.convention == ParamConvention::Out) {
    parser.emitError(entry.loc, "'out' convention must not be variadic");
    entry.hasError = true;
    entry.vararg = VariadicKind::not_vararg;
  }
  return false;
}

/// The entry's name, unless a convention word already was it; in a
/// function type the name may be left out (\p named false then, and the
/// name empty).
static LogicalResult parseEntryName(ParamSyntax &entry, Parser &parser,
                                    ParamListKind kind, bool &named) {
  // A name is already present when a word such as `mut` was taken as one in a compile-time list;
  // reading another here would swallow the wrong token.
  named = static_cast<bool>(entry.name);
  if (!named) {
    if (kind == ParamListKind::FnTypeArgs ||
        kind == ParamListKind::FnTypeParams) {
      // With no `name:` ahead the entry is a bare type, as in `def(Int)`. parseEntryType then
      // reads the type from the current token, so a negative answer must leave the identifier
      // unread.
      named = parser.parseIdentifierFollowedBy(entry.name, Token::colon);
    } else {
      if (failed(parser.parseIdentifier(
              entry.name,
              llvm::Twine("expected ") +
                  (kind == ParamListKind::DeclParams ? "parameter"
                                                     : "argument") +
                  " name")))
        return failure();
      named = true;
    }
  }
  // An empty attribute, not a null one: parseEntryType and the list code call getValue() on the
  // name without a null check.
  if (!named)
    entry.name = mlir::StringAttr::get(parser.getSession().getContext(), "");
  return success();
}

/// The entry's type after `:` (or in place of a left-out name), with the
/// `*` that makes a variadic argument a pack.
static LogicalResult parseEntryType(ParamSyntax &entry, Parser &parser,
                                    ParamListKind kind, bool named) {
  // In `lambda x: x + 1` the colon ends the argument list. It must stay unread here, or the body
  // would be parsed as the type of x.
  if (kind == ParamListKind::LambdaArgs)
    return success();
  bool readType = false;
  // Three cases: `x: Int` has its type after the colon, an unnamed entry is itself the type, and a
  // named entry without a colon has no type, which is accepted and leaves typeExpr unset.
  if (parser.tok().is(Token::colon)) {
    parser.consume();
    readType = true;
  } else if (!named) {
    readType = true;
  }
  if (!readType)
    return success();
  // This is the second star, the one before the type. `*args: *Ts` turns pos_vararg into
  // pack_vararg, while `x: *Ts` and `**kw: *Ts` both end in the error because neither entry is
  // pos_vararg.
  if (parser.tok().is(Token::star)) {
    llvm::SMLoc star = parser.tok().getLoc();
    parser.consume();
    if (entry.vararg == VariadicKind::pos_vararg) {
      if (isParameterList(kind)) {
        parser.emitError(star, "parameters must not be variadic packs");
        return failure();
      }
      entry.vararg = VariadicKind::pack_vararg;
    } else {
      ParserDiagnostic diagnostic = parser.emitError(
          star, "variadic unpacking with '*' requires a variadic "
                "argument");
      if (!entry.name.getValue().empty())
        diagnostic.attachNote(entry.loc)
            << "'" << entry.name.getValue() << "' is not a variadic argument";
      return failure();
    }
  }
  return parser.parseExpr(entry.typeExpr, 3);
}

/// The `where` clauses inside the entry: deprecated in parameter lists,
/// refused in a function's arguments.
static LogicalResult parseEntryWhereClauses(ParamSyntax &entry, Parser &parser,
                                            ParamListKind kind,
                                            bool trailingWhereAllowed) {
  // Clauses are gathered in a local vector that dies on return, so the entry must be given the
  // result of parser.copy and not a view of this vector.
  llvm::SmallVector<WhereClause, 3> whereClauses;
  while (atWord(parser, "where")) {
    llvm::SMLoc word = parser.tok().getLoc();
    parser.consume();
    // Parameter lists warn and keep the clause, and a function's arguments fail. For function type
    // and lambda arguments neither branch applies, so the clause is kept without a diagnostic.
    if (isParameterList(kind)) {
      ParserDiagnostic warning = parser.getSession().emitWarning(
          word, "'where' clauses inside parameter lists are deprecated");
      // The trailing form is suggested only if the caller says it can be written at this place.
      if (trailingWhereAllowed)
        warning.attachNote(word)
            << "use a trailing 'where' clause after the signature instead";
    } else if (kind == ParamListKind::DefArgs) {
      parser.emitError(entry.loc, "'where' clauses must be used with "
                                  "parameters and cannot be used with "
                                  "arguments");
      return failure();
    }
    // `where` is already consumed, so the clause's location is that of its expression; the warning
    // above points at the word.
    WhereClause clause{parser.tok().getLoc(), nullptr};
    if (failed(parser.parseExpr(clause.expr, 3)))
      return failure();
    whereClauses.push_back(clause);
  }
  entry.whereClauses = parser.copy<WhereClause>(whereClauses);
  return success();
}

/// The entry's default after `=`; one on a `mut`, `out` or variadic entry
/// is reported and dropped.
static LogicalResult parseEntryDefault(ParamSyntax &entry, Parser &parser) {
  if (!parser.tok().is(Token::equal))
    return success();
  llvm::SMLoc equal = parser.tok().getLoc();
  parser.consume();
  // The expression is parsed even where a default is not allowed. That moves past its tokens and
  // gives the errors below a source range to highlight.
  if (failed(parser.parseExpr(entry.initExpr, 3)))
    return failure();
  // Both checks run on their own, so `mut *x = 1` gets two errors. The expression can be cleared
  // only after them, because each reads its source range.
  bool drop = false;
  if (entry.convention == ParamConvention::Mut ||
      entry.convention == ParamConvention::Out) {
    parser.emitError(equal, llvm::Twine(entry.convention == ParamConvention::Mut
                                            ? "'mut'"
                                            : "'out'") +
                                " arguments must not have defaults")
        << entry.initExpr->getSourceRange();
    drop = true;
  }
  if (entry.vararg != VariadicKind::not_vararg) {
    parser.emitError(equal, "variadic arguments must not have defaults")
        << entry.initExpr->getSourceRange();
    drop = true;
  }
  if (drop)
    entry.initExpr = nullptr;
  return success();
}

// Reads one entry in fixed order: convention, marker or star, name, type, `where` clauses,
// default. A nonzero marker means that reading stopped early and the entry has no type or default,
// so callers must test the marker before they use the entry.
LogicalResult V::ZADO::parseParamEntry(ParamSyntax &entry, Parser &parser,
                                       unsigned &marker, ParamListKind kind,
                                       bool trailingWhereAllowed) {
  // The location is that of the entry's first token, which may be a convention word or a star and
  // not the name. Diagnostics about the entry as a whole point there.
  entry.loc = parser.tok().getLoc();
  entry.startToken = parser.tok();
  if (failed(parseEntryConvention(entry, parser, kind)))
    return failure();
  if (parseEntryMarker(entry, parser, marker, isParameterList(kind)))
    return success();
  bool named = false;
  if (failed(parseEntryName(entry, parser, kind, named)) ||
      failed(parseEntryType(entry, parser, kind, named)) ||
      failed(parseEntryWhereClauses(entry, parser, kind, trailingWhereAllowed)))
    return failure();
  return parseEntryDefault(entry, parser);
}

//===----------------------------------------------------------------------===//
// Lists
//===----------------------------------------------------------------------===//

namespace {
// Holds what has to be remembered from one entry of a list to the next. `/` and `//` rewrite the
// entries already in `out`, whereas `*` changes `current` and so affects the entries still to
// come. One object serves exactly one list.
struct ListState {
  ListState(Parser &parser, llvm::SmallVectorImpl<ParamSyntax> &out,
            ParamSyntax *resultSlot, ParamListKind kind)
      : parser(parser), out(out), resultSlot(resultSlot), kind(kind),
        word(getListWord(kind)) {
    // The terminators have two uses: they tell the list parser where to stop, and they let
    // applyStarMarker see that a bare `*` comes last. They stay unread, so the caller still has to
    // consume the closing token.
    switch (kind) {
    case ParamListKind::DefArgs:
    case ParamListKind::FnTypeArgs:
      terminators = {Token::r_paren};
      break;
    case ParamListKind::LambdaArgs:
      terminators = {Token::colon};
      break;
    case ParamListKind::DeclParams:
    case ParamListKind::FnTypeParams:
      terminators = {Token::r_square, Token::arrow};
      break;
    }
  }

  ParserDiagnostic error(llvm::SMLoc loc, const llvm::Twine &message) {
    return parser.emitError(loc, message);
  }

  // Shared by the bare `*` and by `*args`, since both make later entries keyword-only and a list
  // may have one of them. Only a second star returns false, which ends the list. `bare` matters
  // for the end check alone: `(a, *args)` is fine, `(a, *)` is reported.
  bool applyStarMarker(llvm::SMLoc loc, bool bare) {
    if (starSeen) {
      error(loc, llvm::Twine("cannot have two '*' markers in the same ") +
                     word + " list");
      return false;
    }
    if (bare && llvm::is_contained(terminators, parser.tok().kind))
      error(loc, llvm::Twine("'*' marker is not allowed at end of ") + word +
                     " list");
    // Affects later entries only. In `(a, *args, b)` the handling of `args` was copied from
    // `current` before this ran, so a and args keep PositionalOrKeyword and b gets KeywordOnly.
    current = KwArgHandling::KeywordOnly;
    starSeen = true;
    return true;
  }

  // Success means that the list goes on, even if an error was reported; failure ends the whole
  // list. Marker mistakes mostly take the first way, while entries that cannot be placed take the
  // second.
  LogicalResult onEntry(bool trailingWhereAllowed);

  Parser &parser;
  llvm::SmallVectorImpl<ParamSyntax> &out;
  // Receives the `out` argument in place of the list. It is null for parameter lists.
  ParamSyntax *resultSlot;
  ParamListKind kind;
  const char *word;
  llvm::SmallVector<Token::Kind, 2> terminators;
  // The handling copied into the next entry when its parsing starts.
  KwArgHandling current = KwArgHandling::PositionalOrKeyword;
  bool slashSeen = false, starSeen = false, doubleSlashSeen = false,
       namedSeen = false, kwVariadicSeen = false;
};
} // namespace

LogicalResult ListState::onEntry(bool trailingWhereAllowed) {
  ParamSyntax entry;
  entry.vararg = VariadicKind::not_vararg;
  entry.kwArgHandling = current;
  unsigned marker = 0;
  if (failed(parseParamEntry(entry, parser, marker, kind,
                             trailingWhereAllowed)))
    return failure();
  // Tested before the markers, so that nothing may follow a `**` entry, not even `/` or `*`. The
  // offending entry has already been parsed, and the error points at it.
  if (kwVariadicSeen) {
    error(entry.loc, llvm::Twine("'**' marker must be at end of ") + word +
                         " list");
    return failure();
  }

  // Every marker case must return: parseParamEntry stops at a marker before it reads a name, so
  // entry.name can be null and the code below would dereference it.
  switch (marker) {
  case 3:
    return mlir::success(applyStarMarker(entry.loc, /*bare=*/true));
  case 2:
    if (slashSeen)
      error(entry.loc,
            llvm::Twine("cannot have two '/' markers in the same ") + word +
                " list");
    else if (starSeen)
      error(entry.loc,
            llvm::Twine("cannot specify '/' marker after '*' marker in ") +
                word + " list");
    else if (out.empty()) {
      error(entry.loc,
            llvm::Twine("'/' marker cannot be used at the start of the ") +
                word + " list");
      // Recorded in spite of the error, so that a second `/` is reported as a duplicate and not
      // once more as being at the start.
      slashSeen = true;
    } else {
      // Entries before `//` must keep Inferred. In `[T, //, a, /, b]`, T stays Inferred, a becomes
      // PositionalOnly, and b, read later, gets PositionalOrKeyword.
      for (ParamSyntax &previous : out)
        if (previous.kwArgHandling != KwArgHandling::Inferred)
          previous.kwArgHandling = KwArgHandling::PositionalOnly;
      slashSeen = true;
    }
    return success();
  // `//` has to be the first marker of the list. The loop below can therefore overwrite every
  // earlier entry without losing a handling that `/` or `*` had set.
  case 1:
    if (doubleSlashSeen)
      error(entry.loc,
            llvm::Twine("cannot have two '//' markers in the same ") + word +
                " list");
    else if (slashSeen)
      error(entry.loc,
            llvm::Twine("cannot specify '//' marker after '/' marker in ") +
                word + " list");
    else if (starSeen)
      error(entry.loc,
            llvm::Twine("cannot specify '//' marker after '*' marker in ") +
                word + " list");
    else if (out.empty()) {
      error(entry.loc,
            llvm::Twine("'//' marker cannot be used at the start of the ") +
                word + " list");
      doubleSlashSeen = true;
    } else {
      for (ParamSyntax &previous : out)
        previous.kwArgHandling = KwArgHandling::Inferred;
      doubleSlashSeen = true;
    }
    return success();
  default:
    break;
  }

  // parseEntryName leaves the name empty only in function types. `(x: Int, Int)` fails here;
  // `(Int, x: Int)` passes this test but is caught after the list, unless a `/` follows the first
  // Int.
  if (entry.name.getValue().empty()) {
    if (namedSeen) {
      error(entry.loc, llvm::Twine("unnamed ") + word +
                           " cannot follow named " + word);
      return failure();
    }
    // The star of this very entry is not recorded yet, as applyStarMarker runs further down. A
    // lone unnamed variadic such as `(*Int)` thus gets through.
    if (slashSeen || starSeen) {
      error(entry.loc,
            llvm::Twine("unnamed ") + word + " cannot follow '/' or '*'");
      return failure();
    }
  } else {
    namedSeen = true;
  }

  if (entry.vararg == VariadicKind::pos_vararg ||
      entry.vararg == VariadicKind::pack_vararg) {
    if (!applyStarMarker(entry.loc, /*bare=*/false))
      return failure();
  }
  if (entry.vararg == VariadicKind::kw_vararg) {
    // Set before the entry is accepted, so that the next call of onEntry refuses whatever comes
    // after it.
    kwVariadicSeen = true;
    if (isParameterList(kind)) {
      error(entry.loc, "variadic keyword parameters not supported yet");
      return failure();
    }
    if (entry.convention != ParamConvention::Unspec &&
        entry.convention != ParamConvention::Var) {
      error(entry.loc,
            "non-owned variadic keyword arguments are not supported yet");
      return failure();
    }
    out.push_back(entry);
    return success();
  }
  // The slot's own convention shows whether an `out` argument was seen. For `(out r: Int, b:
  // Int)`, r goes into the slot and the list holds b alone. The entry's location goes with it, and
  // parseResult relies on that to keep it.
  if (entry.convention == ParamConvention::Out && resultSlot) {
    if (resultSlot->convention == ParamConvention::Out) {
      error(entry.loc, "function may not have multiple 'out' arguments");
      return failure();
    }
    *resultSlot = entry;
    return success();
  }
  out.push_back(entry);
  return success();
}

// Parses the entries between the brackets, neither of which it consumes, then settles how unnamed
// entries are passed. That has to wait for the end, because a name or marker may still come after
// an unnamed entry.
LogicalResult V::ZADO::parseParamOrArgList(
    Parser &parser, llvm::SmallVectorImpl<ParamSyntax> &out,
    ParamSyntax *resultSlot, ParamListKind kind, bool trailingWhereAllowed) {
  ListState state(parser, out, resultSlot, kind);
  if (failed(parser.parseCommaSeparatedList(
          [&] { return state.onEntry(trailingWhereAllowed); },
          state.terminators, parser.indentLimit, parser.lineSensitive)))
    return failure();
  // Also taken when the list held just an `out` argument, which went to the result slot.
  if (out.empty())
    return success();
  // The comparison relies on the order of the KwArgHandling enumerators: what ranks above
  // PositionalOnly could be passed by keyword, which an entry without a name cannot be.
  auto mustBePositional = [](const ParamSyntax &entry) {
    return entry.name.getValue().empty() &&
           entry.kwArgHandling > KwArgHandling::PositionalOnly &&
           entry.vararg == VariadicKind::not_vararg;
  };
  // Once a name, `/` or `*` appears, unnamed entries must have been made positional by a `/`.
  // `(Int, /, x: Int)` is accepted and `(Int, x: Int)` is an error, while `(Int, Int)` falls
  // through to the loop below.
  if (state.slashSeen || state.starSeen || state.namedSeen) {
    for (const ParamSyntax &entry : out) {
      if (mustBePositional(entry)) {
        parser.emitError(entry.loc, llvm::Twine("unnamed ") + state.word +
                                        " must be positional-only");
        return failure();
      }
    }
    return success();
  }
  // A function type written with unnamed arguments takes them by position.
  for (ParamSyntax &entry : out)
    if (mustBePositional(entry))
      entry.kwArgHandling = KwArgHandling::PositionalOnly;
  return success();
}

// The list is optional: without `[` nothing is consumed and the call succeeds. `[]` succeeds too
// and leaves the list as it was, so the two cannot be told apart from the result.
LogicalResult V::ZADO::parseParamList(ParamListSyntax &list, Parser &parser,
                                      ParamListKind kind,
                                      bool trailingWhereAllowed) {
  if (!parser.tok().is(Token::l_square))
    return success();
  parser.consume();
  if (parser.tok().is(Token::r_square)) {
    parser.consume();
    return success();
  }
  // Lives until the function returns, so the closing `]` is read under the same setting as the
  // entries.
  LineRuleOff lineRuleOff(parser);
  if (failed(parseParamOrArgList(parser, list.entries, nullptr, kind,
                                 trailingWhereAllowed)))
    return failure();
  return parser.expect(Token::r_square, "expected ']' for parameter list");
}

// Adds to the list's own clauses, apart from those held by its entries. parseArgsAndEffects stops
// in front of `where` without consuming it, which leaves the word for this loop.
LogicalResult V::ZADO::parseTrailingWhereClauses(ParamListSyntax &list,
                                                 Parser &parser) {
  while (atWord(parser, "where")) {
    parser.consume();
    WhereClause clause{parser.tok().getLoc(), nullptr};
    if (failed(parser.parseExpr(clause.expr, 3)))
      return failure();
    list.whereClauses.push_back(clause);
  }
  return success();
}

//===----------------------------------------------------------------------===//
// Arguments and effects
//===----------------------------------------------------------------------===//

static const char *const kAbiCRaises =
    "'abi(\"C\")' function may not be marked 'raises'; remove 'raises' or "
    "use 'abi(\"Zelk\")'";

LogicalResult V::ZADO::parseArgsAndEffects(SignatureSyntax &signature,
                                           Parser &parser,
                                           ParamListKind kind) {
  // Lambda arguments have no parentheses and no effects. The `:` that ends them is left for the
  // caller.
  if (kind == ParamListKind::LambdaArgs)
    return parseParamOrArgList(parser, signature.args, &signature.result,
                               kind, false);

  if (failed(parser.expect(Token::l_paren, "expected '(' for argument list")))
    return failure();
  if (parser.tok().is(Token::r_paren)) {
    parser.consume();
  } else {
    // The scope closes before the effects are read, because the loop below depends on which tokens
    // start a line.
    LineRuleOff lineRuleOff(parser);
    if (failed(parseParamOrArgList(parser, signature.args, &signature.result,
                                   kind, false)) ||
        failed(parser.expect(Token::r_paren, "expected ')' in argument list")))
      return failure();
  }

  // Reports at the current token, so it must be called before the repeated word is consumed.
  auto duplicate = [&](llvm::StringRef effect) {
    parser.emitError(parser.tok().getLoc(),
                     llvm::Twine("function effect '") + effect +
                         "' was already specified; remove the duplicate");
  };
  while (parser.tok().is(Token::identifier)) {
    // A copy, since consume() replaces the parser's current token while `word` and `loc` are still
    // needed after it.
    const Token token = parser.tok();
    llvm::StringRef word = token.spelling;
    llvm::SMLoc loc = token.getLoc();
    if (!isEffectKeyword(word)) {
      // An unknown word that starts a line after a function's signature is taken as its body: `def
      // f()` followed by a line `g(x)` is reported as a missing ':' just after the `)`, not as an
      // unknown effect named g.
      if (kind == ParamListKind::DefArgs && token.startsLine()) {
        parser.emitError(parser.getLexer().getPrevTokenEnd(loc),
                         "missing ':' at end of function signature");
        return failure();
      }
      parser.emitError(loc, llvm::Twine("unknown function effect '") + word +
                                "', expected 'raises', 'capturing', or "
                                "'thin'");
      parser.consume();
      continue;
    }
    // Left unread for parseTrailingWhereClauses.
    if (word == "where")
      return success();
    if (word == "raises") {
      if (bitEnumContainsAny(signature.effects, FuncTypeFlags::Throws))
        duplicate("raises");
      signature.effects |= FuncTypeFlags::Throws;
      parser.consume();
      // The clash is tested here and again under `abi`, so that both `abi("C") raises` and `raises
      // abi("C")` are caught.
      if (bitEnumContainsAny(signature.effects, FuncTypeFlags::CABI)) {
        parser.emitError(loc, kAbiCRaises);
        return failure();
      }
      // An error type may follow, as in `raises Error`. It has to be on the same line, or the
      // first word of the body would be taken for it when the ':' is missing, and it must not be
      // an effect word, so `raises capturing` reads as two effects.
      const Token &next = parser.tok();
      if (!next.startsLine() &&
          ((next.is(Token::identifier) && !isEffectKeyword(next.spelling)) ||
           next.is(Token::backtick_identifier) || next.is(Token::l_paren)))
        (void)parser.parseExpr(signature.raisesTypeExpr, 18);
      continue;
    }
    if (word == "capturing") {
      if (bitEnumContainsAny(signature.effects, FuncTypeFlags::Capturing))
        duplicate("capturing");
      signature.effects |= FuncTypeFlags::Capturing;
      parser.consume();
      continue;
    }
    if (word == "thin") {
      if (kind != ParamListKind::FnTypeArgs)
        parser.emitError(loc, "function effect 'thin' must only be used on "
                              "function types");
      else if (signature.isThin)
        duplicate("thin");
      signature.isThin = true;
      parser.consume();
      continue;
    }
    if (word == "abi") {
      parser.consume();
      if (failed(parser.expect(Token::l_paren, "expected '(' after 'abi'")))
        return failure();
      if (!parser.tok().is(Token::string)) {
        parser.emitError(parser.tok().getLoc(),
                         "expected calling convention string after 'abi('");
        return failure();
      }
      // The spelling still has its quotes: `"C"` has three characters and yields C. The size test
      // keeps a shorter spelling from being cut below zero length.
      llvm::StringRef literal = parser.tok().spelling;
      llvm::StringRef convention =
          literal.size() >= 2 ? literal.drop_front().drop_back() : literal;
      bool isC = convention == "C";
      if (!isC && convention != "Zelk") {
        parser.emitError(parser.tok().getLoc(),
                         llvm::Twine("unsupported calling convention ") +
                             literal + ", expected \"C\" or \"Zelk\"");
        return failure();
      }
      parser.consume();
      if (failed(parser.expect(Token::r_paren,
                               isC ? "expected ')' after 'abi(\"C\"'"
                                   : "expected ')' after 'abi(\"Zelk\"'")))
        return failure();
      // Uses the saved location and not the `duplicate` helper, since the current token is already
      // past the closing parenthesis.
      if (signature.hasAbi)
        parser.emitError(loc, "'abi()' effect was already specified; remove "
                              "the duplicate");
      signature.hasAbi = true;
      // Only "C" sets an effect flag. The other accepted convention leaves its trace in hasAbi
      // alone.
      if (isC) {
        signature.effects |= FuncTypeFlags::CABI;
        if (bitEnumContainsAny(signature.effects, FuncTypeFlags::Throws)) {
          parser.emitError(loc, kAbiCRaises);
          return failure();
        }
      }
      continue;
    }
    if (word == "escaping") {
      parser.emitError(loc,
                       "the 'escaping' function effect is no longer supported");
      return failure();
    }
    // register_passable
    parser.getSession().emitWarning(
        loc, "the 'register_passable' function effect is no longer "
             "supported; use trait constraints like 'RegisterPassable & "
             "def(...) -> ...' instead");
    parser.consume();
  }
  return success();
}

// Reads the result after `->` into the slot that an `out` argument may already occupy. Without an
// arrow only a missing location is filled in, so an `out` argument keeps its own.
LogicalResult V::ZADO::parseResult(SignatureSyntax &signature,
                                   Parser &parser) {
  ParamSyntax &slot = signature.result;
  if (!parser.tok().is(Token::arrow)) {
    if (!slot.loc.isValid())
      slot.loc = parser.tok().getLoc();
    return success();
  }
  llvm::SMLoc arrow = parser.tok().getLoc();
  parser.consume();
  // Must be copied before the lines below write to the slot: it is the record of an `out`
  // argument, needed both to detect the conflict and to restore it.
  ParamSyntax saved = slot;
  slot.loc = parser.tok().getLoc();
  // A plain result counts as Out. Only a `ref` with an origin specifier makes it Ref; a `ref`
  // without one is reported and treated like a plain result.
  ParamConvention pending = ParamConvention::Out;
  if (parser.tok().is(Token::kw_ref)) {
    parser.consume();
    if (failed(parser.parseRefOriginSpecifier(slot.refOriginExpr)))
      return failure();
    if (slot.refOriginExpr) {
      pending = ParamConvention::Ref;
    } else {
      parser.emitError(slot.loc, "'ref' result requires an origin specifier");
    }
  }
  if (failed(parser.parseExpr(slot.typeExpr, 3)))
    return failure();
  if (saved.convention == ParamConvention::Out) {
    ParserDiagnostic diagnostic = parser.emitError(
        slot.loc, "functions must not declare both an 'out' argument and a "
                  "return type");
    // Dropping `-> None` loses nothing, so this case gets a fix-it that removes the text from the
    // arrow to the end of the type.
    if (slot.typeExpr->getKind() == ExprKind::NoneLiteral) {
      diagnostic << "; remove the '-> None' to fix it";
      diagnostic.addFixIt(
          FixIt::createRemoval(LocRange(arrow, slot.typeExpr->getEndLoc())));
    }
    // The `out` argument stays the result.
    slot = saved;
  }
  slot.convention = pending;
  return success();
}

LogicalResult V::ZADO::parseCaptureList(CaptureListSyntax &captures,
                                        Parser &parser) {
  if (!parser.tok().is(Token::l_brace))
    return success();
  parser.consume();
  // Set even for `{}`, so that an empty capture list can be told from none at all.
  captures.hasCaptureList = true;
  while (true) {
    // Tested at the top of each round, which covers both `{}` and a trailing comma, as in `{x,}`.
    if (parser.tok().is(Token::r_brace)) {
      parser.consume();
      return success();
    }
    llvm::SMLoc entryLoc = parser.tok().getLoc();
    // Codes: 0 for a move (`var^` or `x^`), 1 for `mut`, 2 for `var`, 3 for `read`, 4 for `ref`.
    // It stays empty if no convention was written, which the checks below must tell apart from
    // code 0.
    std::optional<uint8_t> convention;
    if (parser.tok().is(Token::kw_var)) {
      parser.consume();
      convention = 2;
      if (parser.tok().is(Token::caret)) {
        parser.consume();
        convention = 0;
      }
    } else if (atWord(parser, "mut")) {
      parser.consume();
      convention = 1;
    } else if (atWord(parser, "read")) {
      parser.consume();
      convention = 3;
    } else if (parser.tok().is(Token::kw_ref)) {
      parser.consume();
      convention = 4;
    }

    if (!parser.tok().isIdentifier()) {
      if (!convention) {
        parser.emitError(entryLoc,
                         "expected a capture convention (like 'mut' or 'var')");
        return failure();
      }
      // A convention without a name sets the default of every capture.
      if (captures.hasDefaultConvention) {
        parser.emitError(entryLoc, "default capture convention was already "
                                   "specified; remove the duplicate")
                .attachNote(entryLoc)
            << "a capture convention (like 'mut' or 'var') before the "
               "capture list sets the default for all captured variables";
        return failure();
      }
      captures.defaultConvention = *convention;
      captures.hasDefaultConvention = true;
    } else {
      llvm::StringRef name = parser.tok().spelling;
      parser.consume();
      // A name without a convention gets the code of `read`.
      uint8_t code = convention.value_or(3);
      if (parser.tok().is(Token::caret)) {
        // Refuses a caret after any written convention but plain `var`. `mut x^` fails, and so
        // does `var^ x^`, whose first caret already made the code 0; `x^` and `var x^` both store
        // 0.
        if (convention && *convention != 2) {
          parser.emitError(entryLoc, "'^' requires 'var' convention; write "
                                     "'var x^' to move a capture");
          return failure();
        }
        parser.consume();
        code = 0;
      } else if (!parser.tok().isAny({Token::r_brace, Token::comma})) {
        parser.emitError(entryLoc,
                         "unexpected token, expected ',' to separate captures");
        return failure();
      }
      captures.captures.push_back({entryLoc, code, name});
    }

    if (parser.tok().is(Token::comma)) {
      parser.consume();
      continue;
    }
    // A default convention such as `{mut}` has no check of its own for what follows, so a missing
    // comma after it is reported here.
    return parser.expect(Token::r_brace, "expected '}' in capture list");
  }
}
