//===- ContextualEvalTest.cpp - Evaluation of reflection and list queries -===//
//
// Each case: a query attribute, the context it is evaluated in, and the
// expected answer (nothing, or a value) with the failure reported, if any.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOEvalContext.h"
#include "ZADO/dialects/zado/ZADOOps.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"

#include "mlir/AsmParser/AsmParser.h"

#include <gtest/gtest.h>

using namespace mlir;
using namespace V::ZADO;

namespace {

/// A module-backed context that keeps the last failure it was told about and
/// may play the final evaluation.
class RecordingContext : public ParamEvalContext {
public:
  using ParamEvalContext::ParamEvalContext;
  // Stays false unless a test sets the field, so evaluation normally runs as a non-final attempt.
  bool shouldReportErrors() override { return final; }
  // The Twine is flattened at once because it may point to temporaries that die when the call
  // ends. A later message overwrites an earlier one, and an empty string means that nothing was
  // reported.
  void reportError(const llvm::Twine &message) override {
    reported = message.str();
  }
  // Once an operation is set, it answers for every symbol and the name is ignored. With a null
  // pointer the base class does its ordinary lookup.
  Operation *lookupGenerator(SymbolRefAttr symbol) override {
    if (functionOp)
      return functionOp;
    return ParamEvalContext::lookupGenerator(symbol);
  }
  // As with functions, a preset record answers whatever attribute is asked about, so the struct
  // operand in such a test need not denote a struct at all.
  std::optional<StructGeneratorRecord>
  lookupStructGenerator(Attribute attr) override {
    if (structRecord)
      return structRecord;
    return ParamEvalContext::lookupStructGenerator(attr);
  }
  std::string reported;
  bool final = false;
  std::optional<StructGeneratorRecord> structRecord;
  // Not owned; the operation must stay alive in a module for as long as the context is used.
  Operation *functionOp = nullptr;
};

/// A function declaration made of a module whose `flags` integer are the
/// flags of its function type.
struct ModuleFunc : public FuncInterface::ExternalModel<ModuleFunc, ModuleOp> {
  // The integer is cast straight to the flag enumeration, so a test picks flags by their bits. The
  // cast requires the attribute to be present, hence `flags` must be set before a query reaches
  // this module.
  GeneratorType getFuncTypeGenerator(Operation *op) const {
    MLIRContext *context = op->getContext();
    auto flags = cast<IntegerAttr>(op->getAttr("flags")).getInt();
    auto funcType = FuncType::get(getFunctionType(op), {},
                                  static_cast<FuncTypeFlags>(flags));
    return GeneratorType::get(context, {}, funcType, {});
  }
  FunctionType getFunctionType(Operation *op) const {
    return FunctionType::get(op->getContext(), {}, {});
  }
  InlineLevel getInlineLevel(Operation *) const { return InlineLevel::none; }
  ArrayRef<TypedAttr> getDecorators(Operation *) const { return {}; }
};

/// A struct declaration made of a module: its fields are the `fields`
/// dictionary's entries in order (name to type value), its parameters the
/// `params` declarations.
struct ModuleStructDecl
    : public StructDeclInterface::ExternalModel<ModuleStructDecl, ModuleOp> {
  // The returned range points into attribute storage owned by the MLIRContext, so it stays valid
  // after the local DictionaryAttr handle is gone.
  static ArrayRef<NamedAttribute> fields(Operation *op) {
    return cast<DictionaryAttr>(op->getAttr("fields")).getValue();
  }
  // A field is stored in one of two ways. A TypeAttr becomes a concrete type value, so i32 gives a
  // TypeParamAttr of i32. Anything else must be a parameter reference, which is rebuilt with the
  // requested type and stays symbolic until the evaluator substitutes the parameter's value.
  static TypedAttr asValue(Attribute field, Type type) {
    if (auto typeAttr = dyn_cast<TypeAttr>(field))
      return TypeParamAttr::get(type.getContext(), typeAttr.getValue(),
                                typeAttr.getValue(), type);
    auto ref = cast<ParamDeclRefAttr>(field);
    return ParamDeclRefAttr::get(type.getContext(), ref.getName(), type);
  }
  // The position is the entry's place in the dictionary: with fields a, b and t, the name b gives
  // 1. An unknown name gives nullopt, which callers must keep apart from index 0.
  std::optional<unsigned> getFieldIndex(Operation *op, StringRef name) const {
    for (auto [index, field] : llvm::enumerate(fields(op)))
      if (field.getName() == name)
        return index;
    return std::nullopt;
  }
  // An unknown name gives a null TypedAttr, the counterpart of nullopt in the index lookup.
  TypedAttr getFieldTypeValue(Operation *op, StringRef name) const {
    for (NamedAttribute field : fields(op))
      if (field.getName() == name)
        return asValue(field.getValue(), TypeType::get(op->getContext()));
    return {};
  }
  void getFieldNames(Operation *op, SmallVectorImpl<StringAttr> &names) const {
    for (NamedAttribute field : fields(op))
      names.push_back(field.getName());
  }
  // Here the caller chooses the type of the produced values, whereas the lookup by name fixes it
  // to TypeType. Values are appended in the same order as the names, so the two lists match by
  // position.
  void getFieldTypeValues(Operation *op, SmallVectorImpl<TypedAttr> &types,
                          Type type) const {
    for (NamedAttribute field : fields(op))
      types.push_back(asValue(field.getValue(), type));
  }
  ArrayRef<ParamDeclAttr> getParamDecls(Operation *op) const {
    return cast<ParamDeclArrayAttr>(op->getAttr("params")).getValue();
  }
};

class ZADOContextualEvalTest : public ::testing::Test {
protected:
  // The dialect is loaded before any test body runs, so the helpers below can build its types at
  // once. The module starts empty and each test fills it with the declarations it needs.
  ZADOContextualEvalTest() : builder(&context) {
    context.loadDialect<ZADODialect>();
    module = ModuleOp::create(UnknownLoc::get(&context));
  }

  Type index() { return IndexType::get(&context); }
  TypedAttr intValue(int64_t v) { return IntegerAttr::get(index(), v); }
  ParamListType listOf(Type element) {
    return ParamListType::get(&context, element);
  }
  // The element type is fixed to index even when there are no elements, so an empty expected list
  // still has a definite type and can be compared by equality.
  TypedAttr list(ArrayRef<TypedAttr> elements) {
    return ParamListAttr::get(&context, elements, listOf(index()));
  }
  // The position counts the parameters of the enclosing generator from zero: position 2 in (index,
  // list, index) is the trailing index.
  TypedAttr ref(size_t position, Type type) {
    return ParamIndexRefAttr::get(&context, 0, position, type);
  }
  // Gives an index-typed reference that nothing binds. Tests use it for a count, a name or a
  // function that is still symbolic.
  TypedAttr declRef(StringRef name) {
    return ParamDeclRefAttr::get(&context, StringAttr::get(&context, name),
                                 index());
  }
  // The result has NoneType, unlike the StringType values expected in name lists, so the two are
  // unequal even for the same text.
  StringAttr str(StringRef text) { return StringAttr::get(&context, text); }

  /// A `zado.generator` named `name` with parameters `params` and, when
  /// given, the source parameter names `sourceNames`.
  void addGenerator(StringRef name, ArrayRef<StringRef> params,
                    std::optional<ArrayRef<StringRef>> sourceNames = {}) {
    // The operation is assembled from a raw state and is never verified here, so it can do without
    // a region and carry just the attributes that the queries read.
    OperationState state(UnknownLoc::get(&context), "zado.generator");
    state.addAttribute(SymbolTable::getSymbolAttrName(), str(name));
    SmallVector<ParamDeclAttr> decls;
    for (StringRef param : params)
      decls.push_back(ParamDeclAttr::get(&context, str(param), index()));
    state.addAttribute("inputParams", ParamDeclArrayAttr::get(&context, decls));
    // The optional separates having no source list from having an empty one; the attribute is
    // attached only when the caller passes names.
    if (sourceNames) {
      SmallVector<PogMetadataAttr> pogs;
      for (StringRef source : *sourceNames)
        pogs.push_back(PogMetadataAttr::get(&context, str(source),
                                            PassingKind::pos_or_kw,
                                            VariadicKind::not_vararg, {}, {}));
      state.addAttribute("sourceParamList",
                         PogListAttr::get(&context, pogs, {}, 0));
    }
    // Inserting the operation into the block hands its ownership to the module, which destroys it
    // with the fixture.
    module->getBody()->push_back(Operation::create(state));
  }
  // Builds only a symbol reference with an empty signature and does not look the symbol up. It can
  // therefore name something absent from the module, which the lookup-failure rows depend on.
  TypedAttr function(StringRef name) {
    auto funcType = FuncType::get(FunctionType::get(&context, {}, {}), {},
                                  FuncTypeFlags::None);
    auto generatorType = cast<FuncTypeGeneratorType>(
        GeneratorType::get(&context, {}, funcType, {}));
    return SymbolConstantAttr::get(&context, FlatSymbolRefAttr::get(str(name)),
                                   {}, generatorType);
  }

  /// Evaluates through the kind's interface model.
  std::optional<TypedAttr> evaluate(Attribute query, RecordingContext &ctx) {
    // The cast requires the attribute to implement the interface. An empty optional means no
    // answer, which differs from an optional holding a null attribute; tests that look inside an
    // answer check both.
    return cast<ContextuallyEvaluatedAttrInterface>(query).evaluate(ctx);
  }

  // Must stay the first member: members are destroyed in reverse order, so the module and its
  // operations go away while the context that owns their types and attributes still exists.
  MLIRContext context;
  OpBuilder builder;
  OwningOpRef<ModuleOp> module;
};

TEST_F(ZADOContextualEvalTest, ListOperators) {
  // A generator of one index parameter giving that parameter, and one of
  // (accumulator, list, index) giving the index.
  TypedAttr identity = GeneratorAttr::get(&context, ref(0, index()), {index()}, {});
  // Ignores the accumulator and the list, so the result of a reduction tells which index was
  // passed last.
  TypedAttr lastIndex = GeneratorAttr::get(
      &context, ref(2, index()), {index(), listOf(index()), index()}, {});
  auto tabulate = [&](TypedAttr count, TypedAttr generator) {
    return ParamListTabulateAttr::get(&context, listOf(index()), count,
                                      generator);
  };
  auto reduce = [&](TypedAttr base, TypedAttr values, TypedAttr generator) {
    return ParamListReduceAttr::get(&context, index(), base, values, generator);
  };
  // For three elements the generator sees indices 0, 1 and 2, so the reduction ends at 2, a value
  // that differs from the base 7 and from the elements 4, 5 and 6. An empty list never runs the
  // generator and gives the base. Symbolic operands and a negative count give no answer.
  struct Case {
    const char *what;
    Attribute query;
    std::optional<TypedAttr> expected;
  } cases[] = {
      {"tabulate three", tabulate(intValue(3), identity),
       list({intValue(0), intValue(1), intValue(2)})},
      {"tabulate none", tabulate(intValue(0), identity), list({})},
      {"tabulate a symbolic count", tabulate(declRef("N"), identity),
       std::nullopt},
      {"tabulate a negative count", tabulate(intValue(-1), identity),
       std::nullopt},
      {"reduce an empty list", reduce(intValue(7), list({}), lastIndex),
       intValue(7)},
      {"reduce three elements",
       reduce(intValue(7), list({intValue(4), intValue(5), intValue(6)}),
              lastIndex),
       intValue(2)},
      {"reduce a symbolic list", reduce(intValue(7),
              ParamDeclRefAttr::get(&context, str("L"), listOf(index())),
              lastIndex),
       std::nullopt},
  };
  for (const Case &c : cases) {
    RecordingContext ctx(*module);
    EXPECT_EQ(evaluate(c.query, ctx), c.expected) << c.what;
  }
}

TEST_F(ZADOContextualEvalTest, FunctionParameterQueries) {
  addGenerator("three", {"a", "b", "c"});
  // Three parameters are declared but only two source names are given, and the names differ too.
  // Both queries must prefer the source list, giving 2 and x, y instead of 3 and a, b, c.
  addGenerator("source", {"a", "b", "c"}, {{"x", "y"}});
  addGenerator("none", {});
  // Shared by all rows. A symbol table is built on first lookup and then cached, so the generators
  // have to be in the module before the loop starts.
  SymbolTableCollection tables;
  ParamListType namesType = listOf(StringType::get(&context));
  auto count = [&](TypedAttr func) {
    return GetFunctionParameterCountAttr::get(&context, func,
                                              IntegerType::get(&context, 32));
  };
  auto names = [&](TypedAttr func) {
    return GetFunctionParameterNamesAttr::get(&context, func, namesType);
  };
  // Elements get the dialect's string type explicitly; attributes of the same text with NoneType
  // would not compare equal to the answer.
  auto strings = [&](ArrayRef<StringRef> texts) -> TypedAttr {
    SmallVector<TypedAttr> values;
    for (StringRef text : texts)
      values.push_back(StringAttr::get(text, StringType::get(&context)));
    return ParamListAttr::get(&context, values, cast<ParamListType>(namesType));
  };
  // A symbolic function and a symbol that resolves to nothing end alike: no answer, plus the same
  // message. The contexts are not final, so these queries report without waiting for the final
  // evaluation.
  struct Case {
    const char *what;
    Attribute query;
    std::optional<TypedAttr> expected;
    const char *reported;
  } cases[] = {
      // The count is an index whatever the query's own type.
      {"count of declarations", count(function("three")), intValue(3), ""},
      {"count of the source list", count(function("source")), intValue(2), ""},
      {"count of none", count(function("none")), intValue(0), ""},
      {"count of a parameter", count(declRef("F")), std::nullopt,
       "get_function_parameter_count requires a concrete function value"},
      {"count of an unknown symbol", count(function("missing")), std::nullopt,
       "get_function_parameter_count requires a concrete function value"},
      {"names of declarations", names(function("three")),
       strings({"a", "b", "c"}), ""},
      {"names of the source list", names(function("source")),
       strings({"x", "y"}), ""},
      {"names of none", names(function("none")), strings({}), ""},
      {"names of a parameter", names(declRef("F")), std::nullopt,
       "get_function_parameter_names requires a concrete function value"},
  };
  for (const Case &c : cases) {
    // A new context for each row keeps a message from one query out of the next comparison.
    RecordingContext ctx(*module, &tables);
    EXPECT_EQ(evaluate(c.query, ctx), c.expected) << c.what;
    EXPECT_EQ(ctx.reported, c.reported) << c.what;
  }
}

/// A declaration made of a module whose `params` are its parameters.
struct ModuleDecl : public DeclInterface::ExternalModel<ModuleDecl, ModuleOp> {
  // Requires `params` to be set on the module, as the cast does not accept a missing attribute.
  ArrayRef<ParamDeclAttr> getParamDecls(Operation *op) const {
    return cast<ParamDeclArrayAttr>(op->getAttr("params")).getValue();
  }
};

TEST_F(ZADOContextualEvalTest, ParametersOfOtherDeclarations) {
  // A function found by a context that is no generator reports its
  // parameters through its declaration interface.
  ModuleOp::attachInterface<ModuleDecl>(context);
  auto decl = ModuleOp::create(UnknownLoc::get(&context), StringRef("d"));
  decl->setAttr("params",
                ParamDeclArrayAttr::get(
                    &context, {ParamDeclAttr::get(&context, str("u"), index()),
                               ParamDeclAttr::get(&context, str("v"), index())}));
  // The outer module takes ownership, so the raw pointer given to the context below remains valid
  // until the fixture is torn down.
  module->getBody()->push_back(decl);
  RecordingContext ctx(*module);
  // Skips symbol lookup altogether, so what is tested is how the parameters are read from an
  // operation that is not a `zado.generator`.
  ctx.functionOp = decl;
  EXPECT_EQ(evaluate(GetFunctionParameterCountAttr::get(&context, function("d"),
                                                        index()),
                     ctx),
            std::optional<TypedAttr>(intValue(2)));
  ParamListType namesType = listOf(StringType::get(&context));
  std::optional<TypedAttr> names = evaluate(
      GetFunctionParameterNamesAttr::get(&context, function("d"), namesType),
      ctx);
  // Stops the test before the cast if there is no answer or a null one.
  ASSERT_TRUE(names && *names);
  auto list = cast<ParamListAttr>(*names);
  ASSERT_EQ(list.getElements().size(), 2u);
  // Checking the second element also shows that declaration order is kept.
  EXPECT_EQ(cast<StringAttr>(list.getElements()[1]).getValue(), "v");
}

TEST_F(ZADOContextualEvalTest, RaisingFlag) {
  // Interfaces are attached per MLIRContext. Since each test has its own fixture and context, this
  // model does not leak into other tests.
  ModuleOp::attachInterface<ModuleFunc>(context);
  auto raising = ModuleOp::create(UnknownLoc::get(&context), StringRef("r"));
  raising->setAttr("flags", builder.getI32IntegerAttr(0x1));
  auto plain = ModuleOp::create(UnknownLoc::get(&context), StringRef("p"));
  // The flags are nonzero here as well, yet the expected answer is false. An implementation that
  // tested for any flag instead of the raising one would pass the first row and fail this one.
  plain->setAttr("flags", builder.getI32IntegerAttr(0x2));
  module->getBody()->push_back(raising);
  module->getBody()->push_back(plain);
  auto query = [&](TypedAttr func) {
    return GetFunctionIsRaisingAttr::get(&context, func,
                                         IntegerType::get(&context, 1));
  };
  // In the parameter row the context could supply a raising function, but the operand is symbolic
  // and must be refused anyway. In the last row the null pointer sends the lookup to the module,
  // which holds r and p but no x.
  struct Case {
    const char *what;
    Operation *function;
    TypedAttr func;
    std::optional<TypedAttr> expected;
    const char *reported;
  } cases[] = {
      {"throws", raising, function("r"), builder.getBoolAttr(true), ""},
      {"does not throw", plain, function("p"), builder.getBoolAttr(false), ""},
      {"a parameter", raising, declRef("F"), std::nullopt,
       "get_function_is_raising requires a concrete function value"},
      {"not found", nullptr, function("x"), std::nullopt,
       "get_function_is_raising requires a concrete function value"},
  };
  for (const Case &c : cases) {
    RecordingContext ctx(*module);
    ctx.functionOp = c.function;
    EXPECT_EQ(evaluate(query(c.func), ctx), c.expected) << c.what;
    EXPECT_EQ(ctx.reported, c.reported) << c.what;
  }
}

TEST_F(ZADOContextualEvalTest, StructQueriesOfNonStructs) {
  SymbolTableCollection tables;
  // A well-formed type value whose type is index, so the queries fail because it is not a struct
  // and not because it is unresolved.
  TypedAttr notStruct = TypeParamAttr::get(&context, index(), index(), index());
  // The cast also catches a parse failure, since parseAttribute returns null for text it cannot
  // parse.
  auto targetInfo = cast<::V::TargetInfoAttr>(parseAttribute(
      "#V.target<triple = \"x86_64-unknown-linux-gnu\", arch = \"\">",
      &context));
  TypedAttr target = TargetParamAttr::get(&context, targetInfo);
  ParamListType typesType = listOf(index());
  // There is no column for the answer because every row must give none; the rows differ in whether
  // they report. A symbolic field name or an unknown target stays silent even though the struct
  // operand is wrong too, and so does the witness query.
  struct Case {
    const char *what;
    Attribute query;
    const char *reported;
  } cases[] = {
      {"field types",
       StructFieldTypesAttr::get(&context, notStruct, typesType),
       "struct_field_types requires a struct type"},
      {"field names",
       StructFieldNamesAttr::get(&context, notStruct,
                                 listOf(StringType::get(&context))),
       "struct_field_names requires a struct type"},
      {"index by name",
       StructFieldIndexByNameAttr::get(&context, notStruct, str("x"), IndexType::get(&context)),
       "struct_field_index_by_name requires a struct type"},
      {"index by a symbolic name",
       StructFieldIndexByNameAttr::get(&context, notStruct, declRef("N"),
                                       IndexType::get(&context)),
       ""},
      {"type by name",
       StructFieldTypeByNameAttr::get(&context, notStruct, str("x"), IndexType::get(&context)),
       "struct_field_type_by_name requires a struct type"},
      {"offset by index",
       StructFieldOffsetByIndexAttr::get(&context, notStruct, intValue(0),
                                         target),
       "struct_field_offset_by_index requires a struct type"},
      {"offset by index without a target",
       StructFieldOffsetByIndexAttr::get(&context, notStruct, intValue(0),
                                         UnknownAttr::get(
                                             &context, TargetType::get(&context))),
       ""},
      {"offset by name",
       StructFieldOffsetByNameAttr::get(&context, notStruct, str("x"), target),
       "struct_field_offset_by_name requires a struct type"},
      {"witness", GetWitnessAttr::get(&context, notStruct, str("T"), str("w"),
                                      index()),
       ""},
  };
  for (const Case &c : cases) {
    RecordingContext ctx(*module, &tables);
    EXPECT_EQ(evaluate(c.query, ctx), std::nullopt) << c.what;
    EXPECT_EQ(ctx.reported, c.reported) << c.what;
  }
}

TEST_F(ZADOContextualEvalTest, StructQueriesOfADeclaration) {
  // struct S[T] { a: index, b: i32, t: T } with T bound to i64.
  ModuleOp::attachInterface<ModuleStructDecl>(context);
  // The module's symbol name serves as the struct's name, which is where the 'S' in the expected
  // messages comes from.
  auto decl = ModuleOp::create(UnknownLoc::get(&context), StringRef("S"));
  module->getBody()->push_back(decl);
  Type typeType = TypeType::get(&context);
  Type i32 = IntegerType::get(&context, 32), i64 = IntegerType::get(&context, 64);
  // The first two fields have concrete types, while t refers to the parameter T and so needs the
  // record's values to resolve.
  NamedAttribute fields[] = {
      {str("a"), TypeAttr::get(index())},
      {str("b"), TypeAttr::get(i32)},
      {str("t"), ParamDeclRefAttr::get(&context, str("T"), typeType)}};
  decl->setAttr("fields", DictionaryAttr::get(&context, fields));
  // DictionaryAttr sorts by name: a, b, t keeps the declared order.
  decl->setAttr("params", ParamDeclArrayAttr::get(
                              &context, {ParamDeclAttr::get(&context, str("T"),
                                                            typeType)}));
  auto typeValue = [&](Type type) -> TypedAttr {
    return TypeParamAttr::get(&context, type, type, typeType);
  };
  // Parameter values pair by position with the declaration's `params`: the single value i64 binds
  // T. A query for the type of t first gets the reference to T and then has to replace it with
  // i64.
  StructGeneratorRecord record;
  record.op = decl;
  record.paramValues.push_back(typeValue(i64));

  // Only a placeholder operand: the context returns the preset record for any attribute, so the
  // fact that this is the index type does not matter.
  TypedAttr someStruct = typeValue(index());
  ParamListType namesType = listOf(StringType::get(&context));
  auto strings = [&](ArrayRef<StringRef> texts) -> TypedAttr {
    SmallVector<TypedAttr> values;
    for (StringRef text : texts)
      values.push_back(StringAttr::get(text, StringType::get(&context)));
    return ParamListAttr::get(&context, values, namesType);
  };
  IndexType indexType = IndexType::get(&context);
  // Names a, b and t put b at index 1. The missing name c gives the same message from the index,
  // type and offset queries, so a failed lookup by name is reported alike in all three.
  struct Case {
    const char *what;
    Attribute query;
    std::optional<TypedAttr> expected;
    std::string reported;
  } cases[] = {
      {"names", StructFieldNamesAttr::get(&context, someStruct, namesType),
       strings({"a", "b", "t"}), ""},
      {"types",
       StructFieldTypesAttr::get(&context, someStruct, listOf(typeType)),
       ParamListAttr::get(&context,
                          {typeValue(index()), typeValue(i32), typeValue(i64)},
                          listOf(typeType)),
       ""},
      {"index of b",
       StructFieldIndexByNameAttr::get(&context, someStruct, str("b"), indexType),
       intValue(1), ""},
      {"index of a missing field",
       StructFieldIndexByNameAttr::get(&context, someStruct, str("c"), indexType),
       std::nullopt, "struct 'S' has no field named 'c'"},
      {"type of b",
       StructFieldTypeByNameAttr::get(&context, someStruct, str("b"), typeType),
       typeValue(i32), ""},
      {"type of a parameter field",
       StructFieldTypeByNameAttr::get(&context, someStruct, str("t"), typeType),
       typeValue(i64), ""},
      {"type of a missing field",
       StructFieldTypeByNameAttr::get(&context, someStruct, str("c"), typeType),
       std::nullopt, "struct 'S' has no field named 'c'"},
      {"offset of a missing field",
       StructFieldOffsetByNameAttr::get(
           &context, someStruct, str("c"),
           TargetParamAttr::get(
               &context, cast<::V::TargetInfoAttr>(parseAttribute(
                             "#V.target<triple = \"x86_64-unknown-linux-gnu\", "
                             "arch = \"\">",
                             &context)))),
       std::nullopt, "struct 'S' has no field named 'c'"},
  };
  for (const Case &c : cases) {
    RecordingContext ctx(*module);
    // The record is copied into the context, so every row starts from the same bindings.
    ctx.structRecord = record;
    EXPECT_EQ(evaluate(c.query, ctx), c.expected) << c.what;
    EXPECT_EQ(ctx.reported, c.reported) << c.what;
  }
}

TEST_F(ZADOContextualEvalTest, StructQueriesOfAnInstance) {
  // The context has instantiated S { a: i8, b: i32, c: i8, d: i16 }: the
  // instance's fields answer, without a declaration.
  Type instanceType = parseType(
      "!zado.struct_inst<\"S\"(a: i8, b: i32, c: i8, d: i16)>", &context);
  // Parsing gives a null type on failure, which must not reach TypeAttr::get below.
  ASSERT_TRUE(instanceType);
  OperationState state(UnknownLoc::get(&context), "test.struct_instance");
  // The evaluator finds the instantiated struct type through this attribute, so the operation
  // needs nothing else to describe its fields.
  state.addAttribute("valueDomainType", TypeAttr::get(instanceType));
  Operation *instance = Operation::create(state);
  module->getBody()->push_back(instance);
  // Only the instance is filled in. The declaration stays unset, which forces the queries to
  // answer from the instance's type.
  StructGeneratorRecord record;
  record.instance = instance;

  Type typeType = TypeType::get(&context);
  // The type value is built with the same type in both places, matching the form in which the
  // field types are expected back.
  auto typeValue = [&](unsigned width) -> TypedAttr {
    Type type = IntegerType::get(&context, width);
    return TypeParamAttr::get(&context, type, type, typeType);
  };
  TypedAttr someStruct = typeValue(8);
  TypedAttr target = TargetParamAttr::get(
      &context, cast<::V::TargetInfoAttr>(parseAttribute(
                    "#V.target<triple = \"x86_64-unknown-linux-gnu\", "
                    "arch = \"\">",
                    &context)));
  auto offsetOf = [&](int64_t index) {
    return StructFieldOffsetByIndexAttr::get(&context, someStruct,
                                             intValue(index), target);
  };
  IndexType indexType = IndexType::get(&context);
  // Offsets follow natural alignment: a takes byte 0, b is an i32 and moves up to 4, c follows at
  // 8, and d is an i16 that skips byte 9 to start at 10. Valid indices are 0 to 3, so 4 is the
  // first one out of bounds. Looking up d by name must agree with index 3.
  struct Case {
    const char *what;
    Attribute query;
    std::optional<TypedAttr> expected;
    std::string reported;
  } cases[] = {
      {"types",
       StructFieldTypesAttr::get(&context, someStruct, listOf(typeType)),
       ParamListAttr::get(&context,
                          {typeValue(8), typeValue(32), typeValue(8),
                           typeValue(16)},
                          listOf(typeType)),
       ""},
      {"type of b",
       StructFieldTypeByNameAttr::get(&context, someStruct, str("b"), typeType),
       typeValue(32), ""},
      {"type of a missing field",
       StructFieldTypeByNameAttr::get(&context, someStruct, str("e"), typeType),
       std::nullopt, "struct 'S' has no field named 'e'"},
      {"offset of a", offsetOf(0), intValue(0), ""},
      {"offset of b", offsetOf(1), intValue(4), ""},
      {"offset of c", offsetOf(2), intValue(8), ""},
      {"offset of d", offsetOf(3), intValue(10), ""},
      {"offset past the end", offsetOf(4), std::nullopt,
       "field index 4 is out of bounds for struct with 4 fields"},
      {"offset of d by name",
       StructFieldOffsetByNameAttr::get(&context, someStruct, str("d"), target),
       intValue(10), ""},
      {"offset of a missing field by name",
       StructFieldOffsetByNameAttr::get(&context, someStruct, str("e"), target),
       std::nullopt, "struct 'S' has no field named 'e'"},
      // Names and positions come from declarations only.
      {"index of b",
       StructFieldIndexByNameAttr::get(&context, someStruct, str("b"), indexType),
       std::nullopt, ""},
  };
  for (const Case &c : cases) {
    RecordingContext ctx(*module);
    // With a record present but no declaration in it, the index query gives nothing and reports
    // nothing, unlike the missing-field rows.
    ctx.structRecord = record;
    EXPECT_EQ(evaluate(c.query, ctx), c.expected) << c.what;
    EXPECT_EQ(ctx.reported, c.reported) << c.what;
  }
}

TEST_F(ZADOContextualEvalTest, KindsWithoutEvaluationGiveNothing) {
  // Only an evaluator's own hook answers these; their models mark them as
  // context-dependent and give nothing, whatever their operands.
  TypedAttr typeValue = TypeParamAttr::get(&context, index(), index(), index());
  // The operands are concrete on purpose: even a list of one known element gets no size from this
  // path, so the missing answer cannot be blamed on a symbolic operand.
  Attribute queries[] = {
      ParamListSizeAttr::get(&context, list({intValue(1)})),
      IsRefinedTypeAttr::get(&context, typeValue, typeValue),
      GetSourceNameAttr::get(&context, function("f"), StringType::get(&context)),
  };
  for (Attribute query : queries) {
    RecordingContext ctx(*module);
    EXPECT_EQ(evaluate(query, ctx), std::nullopt);
    EXPECT_EQ(ctx.reported, "");
  }
}

TEST_F(ZADOContextualEvalTest, ConformanceOfNonStructIsFalseOnlyWhenFinal) {
  TypedAttr notStruct = TypeParamAttr::get(&context, index(), index(), index());
  Attribute query = TypeConformsToTraitAttr::get(&context, notStruct, {});
  // While evaluation is not final, a type that is not a struct leaves the question open; answering
  // false here would settle it too early.
  RecordingContext pending(*module);
  EXPECT_EQ(evaluate(query, pending), std::nullopt);

  RecordingContext final(*module);
  // The same query and module are used again, so this flag alone accounts for the change from no
  // answer to false.
  final.final = true;
  std::optional<TypedAttr> answer = evaluate(query, final);
  ASSERT_TRUE(answer && *answer);
  // The answer is a one-element SIMD boolean and not a BoolAttr such as the raising query returns,
  // so code that reads it has to look at the element's payload.
  auto simd = dyn_cast<SIMDAttr>(*answer);
  ASSERT_TRUE(simd);
  EXPECT_EQ(simd.getType(), SIMDType::getScalarBool(&context));
  // Has to stop the test on a mismatch, because the next line reads the first element.
  ASSERT_EQ(simd.getElements().size(), 1u);
  EXPECT_TRUE(simd.getElements()[0].payload.isZero());
}

} // namespace
