//===- SignatureElementsTest.cpp - Markers, defaults, annotations ---------===//
//
// The signature lists with argument metadata are read and written by the
// front-end dialect; a small test dialect with one operation drives each form
// through MLIR's own parser and printer and keeps what was read as
// attributes, so that the argument metadata can be checked too.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOSignatureElements.h"
#include "ZADO/dialects/zado/ZADOSyntax.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/IR/OpDefinition.h"
#include "mlir/Parser/Parser.h"
#include "llvm/Support/raw_ostream.h"

#include "CaseRoundTrip.h"

#include <gtest/gtest.h>

using namespace mlir;
using namespace V::ZADO;

namespace elements_test {

/// `elements.case <form> ...`: `decls` and `args` are the two signature
/// lists (`args_omit` prints an empty one as nothing), `annotation` the
/// convention/variadic annotation, `variadic` a variadic keyword alone.
class CaseOp : public Op<CaseOp, OpTrait::ZeroRegions, OpTrait::ZeroResults,
                         OpTrait::ZeroOperands> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "elements.case"; }
  static ArrayRef<StringRef> getAttributeNames() { return {}; }

  static ParseResult parse(OpAsmParser &parser, OperationState &state) {
    StringRef form;
    if (parser.parseKeyword(&form))
      return failure();
    Builder builder(parser.getContext());
    state.addAttribute("form", builder.getStringAttr(form));
    if (form == "decls") {
      SmallVector<ParamDeclAttr> decls;
      PogListAttr pogs;
      if (parseParamDeclSignature(parser, decls, pogs))
        return failure();
      state.addAttribute("decls",
                         ParamDeclArrayAttr::get(parser.getContext(), decls));
      state.addAttribute("pogs", pogs);
      return success();
    }
    if (form == "args" || form == "args_omit") {
      SmallVector<Type> types;
      PogListAttr pogs;
      // The extra parser reads a trailing `done` keyword when one is there.
      auto extra = [&]() -> ParseResult {
        if (succeeded(parser.parseOptionalKeyword("done")))
          state.addAttribute("done", builder.getUnitAttr());
        else if (succeeded(parser.parseOptionalKeyword("fail")))
          return failure();
        return success();
      };
      if (parseFuncSignature(parser, types, pogs, extra))
        return failure();
      SmallVector<Attribute> attrs;
      for (Type t : types)
        attrs.push_back(TypeAttr::get(t));
      state.addAttribute("types", builder.getArrayAttr(attrs));
      state.addAttribute("pogs", pogs);
      return success();
    }
    if (form == "annotation") {
      uint32_t convention = 77, pack = 9;
      VariadicKind variadic = VariadicKind::not_vararg;
      if (parseConventionAndVariadic(parser, convention, variadic, pack))
        return failure();
      state.addAttribute("convention", builder.getI32IntegerAttr(convention));
      state.addAttribute("variadic",
                         builder.getI32IntegerAttr(uint32_t(variadic)));
      state.addAttribute("pack", builder.getI32IntegerAttr(pack));
      return success();
    }
    if (form == "variadic") {
      VariadicKind variadic = VariadicKind::kw_vararg;
      if (parseVariadicKind(parser, variadic))
        return failure();
      state.addAttribute("variadic",
                         builder.getI32IntegerAttr(uint32_t(variadic)));
      return success();
    }
    return parser.emitError(parser.getCurrentLocation(), "unknown form");
  }

  uint32_t getInt(StringRef name) {
    return (*this)->getAttrOfType<IntegerAttr>(name).getInt();
  }

  void print(OpAsmPrinter &printer) {
    StringRef form = (*this)->getAttrOfType<StringAttr>("form").getValue();
    printer << ' ' << form << ' ';
    auto pogs = (*this)->getAttrOfType<PogListAttr>("pogs");
    if (form == "decls") {
      printParamDeclSignature(
          printer, (*this)->getAttrOfType<ParamDeclArrayAttr>("decls").getValue(),
          pogs);
    } else if (form == "args" || form == "args_omit") {
      SmallVector<Type> types;
      for (Attribute attr : (*this)->getAttrOfType<ArrayAttr>("types"))
        types.push_back(cast<TypeAttr>(attr).getValue());
      printFuncSignature(printer, types, pogs, form == "args_omit");
      if ((*this)->hasAttr("done"))
        printer << " done";
    } else if (form == "annotation") {
      printConventionAndVariadic(printer, getInt("convention"),
                                 VariadicKind(getInt("variadic")));
    } else if (form == "variadic") {
      printVariadicKind(printer, VariadicKind(getInt("variadic")), '|');
    }
  }
};

class ElementsDialect : public Dialect {
public:
  explicit ElementsDialect(MLIRContext *context)
      : Dialect(getDialectNamespace(), context,
                TypeID::get<ElementsDialect>()) {
    addOperations<CaseOp>();
  }
  static StringRef getDialectNamespace() { return "elements"; }
};

} // namespace elements_test

MLIR_DECLARE_EXPLICIT_TYPE_ID(elements_test::ElementsDialect)
MLIR_DEFINE_EXPLICIT_TYPE_ID(elements_test::ElementsDialect)
MLIR_DECLARE_EXPLICIT_TYPE_ID(elements_test::CaseOp)
MLIR_DEFINE_EXPLICIT_TYPE_ID(elements_test::CaseOp)

namespace {

using elements_test::CaseOp;

class ZADOSignatureElementsTest : public ::testing::Test {
protected:
  ZADOSignatureElementsTest() {
    context.loadDialect<ZADODialect, elements_test::ElementsDialect>();
  }

  /// The operation read from `text`, with the first error in `error`.
  OwningOpRef<ModuleOp> read(StringRef text, std::string &error) {
    return zelk_test::readCaseOp(context, "elements.case", text, error);
  }

  CaseOp getCase(ModuleOp module) {
    return cast<CaseOp>(module.getBody()->front());
  }

  /// The operation read from `text` and printed back, or "error: " and the
  /// first error (nothing when reading failed without a message).
  std::string roundTrip(StringRef text) {
    return zelk_test::roundTripCaseOp(context, "elements.case", text);
  }

  /// The pog list that `text` was read into, printed.
  std::string pogsOf(StringRef text) {
    std::string error;
    OwningOpRef<ModuleOp> module = read(text, error);
    if (!module)
      return "error: " + error;
    std::string printed;
    llvm::raw_string_ostream os(printed);
    getCase(*module)->getAttr("pogs").print(os);
    return printed;
  }

  MLIRContext context;
};

TEST_F(ZADOSignatureElementsTest, MarkersGivePassingKinds) {
  struct Case {
    const char *text;
    const char *pogs;
  } cases[] = {
      // Every kind, in the one order markers allow.
      {"decls <A, B, +, C, |, D, *, E, ?, F>",
       "#zado.pog_list<[<\"A\", inferred, not_vararg>, "
       "<\"B\", inferred, not_vararg>, <\"C\", pos, not_vararg>, "
       "<\"D\", pos_or_kw, not_vararg>, <\"E\", kw, not_vararg>, "
       "<\"\", implicit, not_vararg>]>"},
      // `+` and `?` with nothing before `?`: every parameter is implicit and
      // has no pog name unless one is given in brackets.
      {"decls <+, ?, a, [\"x\"] b>",
       "#zado.pog_list<[<\"\", implicit, not_vararg>, "
       "<\"x\", implicit, not_vararg>]>"},
      // A quoted name after `*` is a parameter; the pog name stops at the
      // first backquote.
      {"decls <*\"a b`1\", *, k>",
       "#zado.pog_list<[<\"a b\", pos_or_kw, not_vararg>, "
       "<\"k\", kw, not_vararg>]>"},
      // A pack parameter passes its pack as `read`; an argument pack as
      // `read_mem`.
      {"decls <xs pack_vararg = #zado.unknown>",
       "#zado.pog_list<[<\"xs\", pos_or_kw, pack_vararg, default *?>], >"},
      {"args <\"xs\": i32 pos_vararg, |>",
       "#zado.pog_list<[<\"xs\", pos, pos_vararg>],  read_mem>"},
      {"args <i32, *, \"k\": i64>",
       "#zado.pog_list<[<\"\", pos_or_kw, not_vararg>, "
       "<\"k\", kw, not_vararg>]>"},
      {"decls", "#zado.pog_list<[]>"},
      {"args", "#zado.pog_list<[]>"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(pogsOf(c.text), c.pogs) << c.text;
}

TEST_F(ZADOSignatureElementsTest, ListsReadBackAsPrinted) {
  struct Case {
    const char *text;
    const char *printed;
  } cases[] = {
      {"decls <a, *, b, c>", "decls <a, *, b, c>"},
      // An implicit parameter's pog name is not written.
      {"decls <+, ?, a, [\"x\"] b>", "decls <?, a, b>"},
      // Defaults: the declared type is not repeated, another type is.
      {"decls <N: i32 = 4, M = :i32 5>", "decls <N: i32 = 4, M = :i32 5>"},
      // A name needing quotes is a parameter, not the `*` marker.
      {"decls <*\"a b\", *, k>", "decls <*\"a b\", *, k>"},
      // Constraints per parameter and for the whole body (read through the
      // simplifier, so they come back in its form).
      {"decls <N {<eq(N, 1), loc(unknown)>}, {<eq(N, 2), loc(unknown)>}>",
       "decls <N {<eq(:scalar<index> from_builtin(N), 1), "
       "loc(unknown)>}, {<eq(:scalar<index> from_builtin(N), 2), "
       "loc(unknown)>}>"},
      {"decls <{<eq(1, 1), loc(unknown)>}>",
       "decls <{<true, loc(unknown)>}>"},
      {"decls <() -> ()>", "decls"},
      {"decls <>", "decls"},
      {"decls <xs pos_vararg = #zado.unknown>", "decls <xs pos_vararg = *?>"},
      // Argument lists: names are optional and the markers are the same.
      {"args <\"a\": i32, i64, |, \"c\": index = 3, *, \"k\": i1 kw_vararg>",
       "args <\"a\": i32, i64, |, \"c\": index = 3, *, \"k\": i1 kw_vararg>"},
      {"args <\"n\": index {<eq(n, 1), loc(unknown)>}, {<eq(n, 2), "
       "loc(unknown)>}>",
       "args <\"n\": index {<eq(:scalar<index> from_builtin(n), 1), "
       "loc(unknown)>}, {<eq(:scalar<index> from_builtin(n), 2), "
       "loc(unknown)>}>"},
      {"args <{<eq(1, 1), loc(unknown)>}>",
       "args <{<true, loc(unknown)>}>"},
      {"args <>", "args <>"},
      {"args", "args <>"},
      {"args_omit <>", "args_omit"},
      {"args <i32> done", "args <i32> done"},
  };
  for (const Case &c : cases) {
    std::string printed = roundTrip(c.text);
    EXPECT_EQ(printed, c.printed) << c.text;
    EXPECT_EQ(roundTrip(printed), c.printed) << "re-read: " << printed;
  }
}

TEST_F(ZADOSignatureElementsTest, Errors) {
  struct Case {
    const char *text;
    const char *error;
  } cases[] = {
      {"decls <?, a, +>", "'?' cannot precede '+' in signature"},
      {"args <?, i32, ?>", "only one '?' allowed in signature"},
      {"decls <a, {<eq(1, 1), loc(unknown)>}, b>",
       "expected '>' after body constraints"},
      {"args <{<eq(1, 1), loc(unknown)>}, |>",
       "expected '>' after body constraints"},
      {"decls <[a] b>", "expected string"},
      // Results are plain declarations: markers there change nothing.
      {"decls <a -> +>", "expected valid keyword"},
      {"decls <a frob>", "expected variadic kind, got: frob"},
      {"args <\"a\" i32>", "expected ':'"},
      {"args <i32> fail", ""},
      {"variadic frob", "expected variadic kind, got: frob"},
  };
  for (const Case &c : cases) {
    std::string error;
    OwningOpRef<ModuleOp> module = read(c.text, error);
    EXPECT_FALSE(module) << c.text;
    StringRef message = error;
    message.consume_front("custom op 'elements.case' ");
    EXPECT_EQ(message, c.error) << c.text;
  }
}

TEST_F(ZADOSignatureElementsTest, ConventionAndVariadicAnnotations) {
  struct Case {
    const char *text;
    uint32_t convention, variadic;
    uint32_t pack; // 9: none
    const char *printed;
  } cases[] = {
      {"annotation", 0, 0, 9, "annotation"},
      {"annotation kw_vararg", 0, 3, 9, "annotation  kw_vararg"},
      // A pack alone passes the pack as `read` and the argument in memory.
      {"annotation pos_vararg", 1, 1, 0, "annotation  read_mem|pos_vararg"},
      // The written convention goes to the pack; the argument is in memory.
      {"annotation mut|pos_vararg", 1, 1, 5, "annotation  read_mem|pos_vararg"},
      {"annotation owned|kw_vararg", 2, 3, 9, "annotation  owned|kw_vararg"},
      {"annotation owned|", 2, 0, 9, "annotation  owned"},
      {"variadic", 0, 3, 9, "variadic |kw_vararg"},
  };
  for (const Case &c : cases) {
    std::string error;
    OwningOpRef<ModuleOp> module = read(c.text, error);
    ASSERT_TRUE(module) << c.text << ": " << error;
    CaseOp op = getCase(*module);
    if (StringRef(c.text).starts_with("annotation")) {
      EXPECT_EQ(op.getInt("convention"), c.convention) << c.text;
      EXPECT_EQ(op.getInt("pack"), c.pack) << c.text;
    }
    EXPECT_EQ(op.getInt("variadic"), c.variadic) << c.text;
    EXPECT_EQ(roundTrip(c.text), c.printed) << c.text;
  }
}

// The marker printer of source declarations: `/` ends the positional-only
// parameters, `//` the inferred ones, and a lone positional-only first
// parameter may go unmarked.
TEST_F(ZADOSignatureElementsTest, MarkerPrinterOptions) {
  auto print = [](std::vector<PassingKind> kinds, bool omit) {
    std::string text;
    llvm::raw_string_ostream os(text);
    SignatureMarkerPrinter markers = SignatureMarkerPrinter::init(
        os, kinds.size(), [&](unsigned i) { return kinds[i]; }, omit, "/",
        "//");
    for (unsigned i = 0; i < kinds.size(); ++i) {
      if (i)
        os << ", ";
      markers.beforeElement(i);
      os << char('a' + i);
      markers.afterElement(i);
    }
    return text;
  };
  using K = PassingKind;
  EXPECT_EQ(print({K::inferred, K::pos, K::pos_or_kw}, false),
            "a, //, b, /, c");
  EXPECT_EQ(print({K::pos}, false), "a, /");
  EXPECT_EQ(print({K::pos}, true), "a");
  EXPECT_EQ(print({K::pos, K::kw}, true), "a, *, b");
  EXPECT_EQ(print({K::pos, K::pos}, true), "a, b, /");
  EXPECT_EQ(print({K::pos_or_kw, K::kw, K::implicit}, false),
            "a, *, b, ?, c");
  EXPECT_EQ(print({}, false), "");
}

// Defaults and constraints of a built generator refer to its parameters by
// position; the declaration list writes them with the declarations' names.
TEST_F(ZADOSignatureElementsTest, OwnParametersPrintWithNames) {
  Builder builder(&context);
  Type index = builder.getIndexType();
  auto name = [&](StringRef text) { return builder.getStringAttr(text); };
  Type boolType = SIMDType::getScalarBool(&context);
  TypedAttr first = ParamIndexRefAttr::get(&context, 0, 0, index);
  auto constraint = ConstraintAttr::get(
      &context, ParamIndexRefAttr::get(&context, 0, 1, boolType),
      UnknownLoc::get(&context));
  PogListAttr pogs = PogListAttr::getFromSignature(
      &context, {name("N"), name("B")}, {0, 0}, std::nullopt, {},
      {TypedAttr(), first}, {{}, {constraint}}, {constraint});
  SmallVector<ParamDeclAttr> decls = {
      ParamDeclAttr::get(&context, name("N"), index),
      ParamDeclAttr::get(&context, name("B"), boolType)};

  OperationState state(UnknownLoc::get(&context), CaseOp::getOperationName());
  state.addAttribute("form", name("decls"));
  state.addAttribute("decls", ParamDeclArrayAttr::get(&context, decls));
  state.addAttribute("pogs", pogs);
  OwningOpRef<Operation *> op = Operation::create(state);
  std::string printed;
  llvm::raw_string_ostream os(printed);
  op->print(os);
  EXPECT_EQ(printed, "#loc = loc(unknown)\n"
                     "elements.case decls <N, B: scalar<bool> = :index N "
                     "{<B, #loc>}, {<B, #loc>}>\n");
}

/// Function metadata that writes its function types in a syntax of its own.
struct NamedMetadata
    : public FnMetadataAttrInterface::ExternalModel<NamedMetadata, UnitAttr> {
  void printSignature(Attribute, AsmPrinter &printer, Type) const {
    printer << "metadata signature";
  }
};

// A generator with argument metadata prints in the front end's form.
TEST_F(ZADOSignatureElementsTest, GeneratorWithPogListPrintsLitForm) {
  std::string error;
  OwningOpRef<ModuleOp> module = read("args <\"n\": index, |>", error);
  ASSERT_TRUE(module) << error;
  auto pogs = getCase(*module)->getAttrOfType<PogListAttr>("pogs");
  Builder builder(&context);
  auto print = [](Type type) {
    std::string text;
    llvm::raw_string_ostream os(text);
    type.print(os);
    return text;
  };
  auto generator = GeneratorType::get(&context, {builder.getIndexType()},
                                      builder.getI32Type(), pogs);
  EXPECT_EQ(print(generator),
            "!zado.generator<!lit.generator<<\"n\": index, |>i32>>");
  auto empty = GeneratorType::get(&context, {}, builder.getI32Type(),
                                  PogListAttr::getEmpty(&context));
  EXPECT_EQ(print(empty), "!zado.generator<!lit.generator<<>i32>>");
  // A generated function type with metadata is written by the metadata,
  // and no parameters then write nothing.
  UnitAttr::attachInterface<NamedMetadata>(context);
  auto metadata = cast<FnMetadataAttrInterface>(
      Attribute(UnitAttr::get(&context)));
  FunctionType fnType = builder.getFunctionType({}, {});
  Type withMetadata = GeneratorType::getForFuncType(
      {}, fnType, {}, 0, metadata, PogListAttr::getEmpty(&context), {});
  EXPECT_EQ(print(withMetadata),
            "!zado.generator<!lit.generator<metadata signature>>");
  Type withParams = GeneratorType::getForFuncType(
      {builder.getIndexType()}, fnType, {}, 0, metadata, pogs, {});
  EXPECT_EQ(print(withParams), "!zado.generator<!lit.generator<<\"n\": index, "
                               "|>metadata signature>>");
  // Without argument metadata the zado form stays.
  EXPECT_EQ(print(GeneratorType::get(&context, {builder.getIndexType()},
                                     builder.getI32Type(), {})),
            "!zado.generator<<index>i32>");
}

} // namespace
