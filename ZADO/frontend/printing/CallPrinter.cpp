//===- CallPrinter.cpp - Compile-time calls as the user wrote them ---------===//
//
// An `apply` expression prints back as an operator for the special
// methods, a method call on its receiver, a constructor call on the struct
// name, a subscript, or a plain call. Parameter and argument lists are
// rebuilt from the callee's metadata, so defaults, implicit parameters and
// internal wrappers stay hidden and keywords appear where source needs them.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/printing/SourcePrinter.h"

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/pop/POPDialect.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOParamExpr.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/types/TypeClassification.h"
#include "ZADO/interpreter/InterpDialect.h"

#include "llvm/ADT/StringMap.h"
#include "llvm/Support/raw_ostream.h"

using namespace V;
using namespace V::ZADO;
using mlir::TypedAttr;

// Rebuilds source text for compile-time calls, given an operand list whose first entry is the
// callee. printCall first tries forms chosen by the callee's name alone: Bool and i1 wrappers, the
// operator tables, then subscripts. Otherwise it looks up the declaration, writes the callee as a
// method, constructor, static member or plain symbol, and hands over to printBoundParamList and
// then printCallArgs. Those two walk the values in step with the signature's metadata entries, so
// the order and number of entries they skip must match how the operands were laid out. Nested
// values go back through printParamValue, which may in turn call printCall for an inner call.
static const llvm::StringMap<const char *> &getBinaryMethods() {
  static const llvm::StringMap<const char *> methods = {
      {"__add__", " + "},      {"__sub__", " - "},    {"__mul__", " * "},
      {"__mod__", " % "},      {"__truediv__", " / "},
      {"__floordiv__", " // "}, {"__xor__", " ^ "},    {"__and__", " & "},
      {"__or__", " | "},       {"__lshift__", " << "}, {"__rshift__", " >> "},
      {"__eq__", " == "},      {"__lt__", " < "},     {"__le__", " <= "},
      {"__in__", " in "},      {"__ne__", " != "},    {"__gt__", " > "},
      {"__ge__", " >= "},      {"__matmul__", " @ "}, {"__pow__", " ** "},
      {"__is__", " is "},      {"__isnot__", " isnot "},
      {"__contains__", " in "},
  };
  return methods;
}

static const llvm::StringMap<const char *> &getUnaryMethods() {
  static const llvm::StringMap<const char *> methods = {
      {"__invert__", "not "}, {"__neg__", "-"}, {"__pos__", "+"}};
  return methods;
}

// With a session the text is just the leaf of the symbol, cut at its overload suffix unless the
// declaration is a struct or trait. Without one the whole path is joined with `::`, since nothing
// can tell which part matters.
void V::ZADO::printSymbolName(llvm::raw_ostream &os,
                              mlir::SymbolRefAttr symbol,
                              ParserSession *session) {
  std::string text;
  if (session) {
    // A struct's or trait's symbol is its name as written, whatever it
    // holds in backticks; a function's carries its overload suffix.
    DeclNode *decl = lookupDeclBySymbol(symbol, *session);
    // A failed lookup leaves the operation null, and such a symbol is then treated like a
    // function: its leaf is cut at the first `[` or `(`.
    mlir::Operation *op = decl ? decl->getOp() : nullptr;
    if (llvm::isa_and_nonnull<LIT::StructDeclOp, LIT::TraitDeclOp>(op))
      text = symbol.getLeafReference().getValue().str();
    else
      text = getPlainLeafName(symbol).str();
  } else {
    llvm::raw_string_ostream textStream(text);
    textStream << symbol.getRootReference().getValue();
    for (mlir::FlatSymbolRefAttr nested : symbol.getNestedReferences())
      textStream << "::" << nested.getValue();
  }
  llvm::StringRef name(text);
  // Library names print without their module path.
  if ((name.starts_with("std::") && name.size() > 4) ||
      name.starts_with("layout::"))
    name = name.substr(name.rfind("::") + 2);
  // For example, `std::builtin::Int` has its last `::` at offset 12, so the text from offset 14,
  // `Int`, is what gets printed.
  os << name;
}

//===----------------------------------------------------------------------===//
// Bound parameter lists
//===----------------------------------------------------------------------===//

namespace {
// One item between the brackets. A null keyword means the value is written by position, and
// `unpacked` puts a `*` before it.
struct BoundEntry {
  mlir::StringAttr keyword;
  TypedAttr value;
  bool unpacked = false;
};
} // namespace

// Collects the visible entries first and prints afterwards, because whether brackets are needed at
// all is known only once every value has been looked at. Null metadata means that nothing can be
// hidden or named, so all values are listed by position.
void V::ZADO::printBoundParamList(const SourcePrintContext &context,
                                  PogListAttr pogs,
                                  llvm::ArrayRef<TypedAttr> values,
                                  bool forType) {
  if (values.empty())
    return;
  llvm::SmallVector<BoundEntry, 4> entries;
  if (!pogs) {
    for (TypedAttr value : values)
      entries.push_back({{}, value});
  } else {
    // Defaults may be written in terms of earlier parameters.
    ParamBinder binder = ParamBinder::initPositional(values);
    // Once a default has been left out, later positional-or-keyword values no longer line up by
    // position and need their names. With `[a, b=1, c=2]` bound to 5, 1, 7, `b` is dropped and the
    // result is `[5, c=7]`.
    bool omittedPositional = false;
    for (auto [index, value] : llvm::enumerate(values)) {
      // Values beyond the metadata have no name, default or kind to consult, so they are written
      // by position.
      if (index >= pogs.getPogs().size()) {
        entries.push_back({{}, value});
        continue;
      }
      PogMetadataAttr pog = pogs.getPogs()[index];
      PassingKind kind = pog.getPassingKind();
      // A variadic parameter holds one list value. A known list is spread into its elements, so an
      // empty one adds no entry; an unknown one is kept whole and written as `*list`. Any other
      // value goes on to the ordinary rules below.
      if (pog.getVariadic() == VariadicKind::pos_vararg) {
        auto [elementType, list] = getListParamInfo(value.getType());
        if (auto elements = llvm::dyn_cast_or_null<ParamListAttr>(list)) {
          for (TypedAttr element : elements.getElements())
            entries.push_back({{}, element});
          continue;
        }
        if (list && llvm::isa<UnknownAttr>(stripAllSugar(value))) {
          entries.push_back({{}, list, /*unpacked=*/true});
          continue;
        }
      }
      // Positional-only parameters are written even when they equal their default: a later
      // positional-only value could not be given by keyword, so leaving one out would shift its
      // neighbours.
      if (TypedAttr defaultValue = pog.getDefaultValue();
          defaultValue && kind != PassingKind::pos) {
        // The default is compared after the actual values have been put into it. For `[n, m=n]`
        // bound to 4, 4, the default of `m` becomes 4 and the second value can be omitted.
        auto substituted = llvm::dyn_cast_or_null<TypedAttr>(
            binder.substituteAttr(defaultValue, 0));
        if (substituted && isSameAttrIgnoringSugar(value, substituted)) {
          omittedPositional |= kind == PassingKind::pos_or_kw;
          continue;
        }
      }
      // The caller cannot write these, so they are skipped whatever their value. This does not set
      // omittedPositional, as they take up no position in the source list.
      if (kind == PassingKind::implicit || kind == PassingKind::inferred)
        continue;
      if (kind == PassingKind::kw ||
          (kind == PassingKind::pos_or_kw && omittedPositional))
        entries.push_back({pog.getName(), value});
      else
        entries.push_back({{}, value});
    }
  }
  // Parameters the source never writes leave no brackets behind.
  if (entries.empty())
    return;
  llvm::raw_ostream &os = context.os;
  os << "[";
  llvm::interleave(
      entries, os,
      [&](const BoundEntry &entry) {
        if (entry.keyword)
          os << entry.keyword.getValue() << "=";
        if (entry.unpacked)
          os << "*";
        TypedAttr value = entry.value;
        // Inside a type, a value wrapped in an implicit constructor call is shown as its bare
        // argument. Without a session the constructor's declaration could not be checked, so the
        // value stays as it is.
        if (forType && context.session)
          value = stripImplicitConversion(value, context.session);
        printParamValue(context, value);
      },
      ", ");
  os << "]";
}

//===----------------------------------------------------------------------===//
// Calls
//===----------------------------------------------------------------------===//

/// \p value without the sugar and `rebind` operators that only retype it.
static TypedAttr stripRetyping(TypedAttr value) {
  // Sugar and rebinds can be nested in turn, so one pass of each may uncover another layer. The
  // loop ends when a pass changes nothing; attributes are uniqued, so `==` is an identity test.
  for (;;) {
    TypedAttr stripped = stripAllSugar(stripRebindOperator(value));
    if (stripped == value)
      return value;
    value = stripped;
  }
}

/// Whether \p value is the address of an array without elements (what an
/// empty variadic list is built from).
static bool isEmptyArrayAddress(TypedAttr value) {
  // The array may be given directly or behind a reference type, and both are accepted. Only the
  // type is examined, never the stored contents.
  mlir::Type type = value.getType();
  if (auto ref = llvm::dyn_cast<LIT::RefType>(type))
    type = ref.getElementType();
  auto array = llvm::dyn_cast<POP::ArrayType>(type);
  return array && array.getConstantSize() == 0;
}

/// The elements a variadic argument was passed as, or nothing.
static std::optional<llvm::SmallVector<TypedAttr, 4>>
getVariadicElements(TypedAttr argument) {
  // The expected shape is a store of an operator whose last operand carries the elements. An empty
  // vector means that the call passed no elements, while nullopt means that the shape was not
  // recognised; printCallArgs omits the argument in the first case and prints it whole in the
  // second.
  auto store = llvm::dyn_cast_or_null<StoreToMemAttr>(stripRetyping(argument));
  auto op = store ? llvm::dyn_cast<ParamOperatorAttr>(
                        stripRetyping(store.getValue()))
                  : ParamOperatorAttr();
  if (!op || op.getOperands().empty())
    return std::nullopt;
  TypedAttr last = stripRetyping(op.getOperands().back());
  llvm::SmallVector<TypedAttr, 4> elements;
  // A reference pack already lists its values, so they are copied over as they are. The other two
  // shapes are a stored array and the address of an array without elements.
  if (auto pack = llvm::dyn_cast<LIT::RefPackAttr>(last)) {
    llvm::append_range(elements, pack.getValues());
    return elements;
  }
  if (auto inner = llvm::dyn_cast<StoreToMemAttr>(last))
    if (auto array = llvm::dyn_cast<POP::ArrayAttr>(inner.getValue())) {
      // Each element is stored on its own, retyped to the list's reference
      // type.
      for (mlir::Attribute element : array.getValue())
        if (auto typed = llvm::dyn_cast<TypedAttr>(element))
          if (auto stored =
                  llvm::dyn_cast<StoreToMemAttr>(stripRetyping(typed)))
            elements.push_back(stored.getValue());
      return elements;
    }
  if (isEmptyArrayAddress(last))
    return elements;
  return std::nullopt;
}

// Pairs the arguments with the metadata entries of the function type. When selfShown is set the
// caller must already have removed the receiver from the arguments, because here only its metadata
// entry is skipped.
static void printCallArgs(const SourcePrintContext &context,
                          llvm::ArrayRef<TypedAttr> arguments,
                          FuncType function, bool selfShown) {
  llvm::raw_ostream &os = context.os;
  os << "(";
  // Without a function type there are no names or variadic marks, so each argument is written by
  // position.
  if (!function) {
    llvm::interleave(
        arguments, os,
        [&](TypedAttr value) {
          printParamValue(context, unwrapStructExtract(value));
        },
        ", ");
    os << ")";
    return;
  }
  PogListAttr pogs = function.getPogList();
  llvm::ArrayRef<uint32_t> conventions = function.getArgConventions();
  // Counts the entries the source shows. The by-reference result and the error slot of a throwing
  // function sit at the end of the list, and the receiver at its start. With entries self, x, y,
  // result and selfShown set, 4 drops to 2 and entries 1 and 2 are paired with arguments 0 and 1.
  size_t count = pogs ? pogs.getPogs().size() : 0;
  if (function.hasByRefResult() && count)
    --count;
  if (selfShown && count)
    --count;
  if (function.hasFlag(FuncTypeFlags::Throws) && count)
    --count;
  size_t first = selfShown ? 1 : 0;
  size_t next = 0;
  bool printedAny = false;
  // The walk also ends when the arguments run out, so a call with fewer operands than metadata
  // entries prints what it has.
  for (size_t i = 0; i != count && next < arguments.size(); ++i) {
    size_t index = first + i;
    PogMetadataAttr pog = pogs.getPogs()[index];
    TypedAttr argument = arguments[next++];
    bool variadic = pog.getVariadic() == VariadicKind::pos_vararg ||
                    pog.getVariadic() == VariadicKind::pack_vararg;
    if (variadic) {
      std::optional<llvm::SmallVector<TypedAttr, 4>> elements =
          getVariadicElements(argument);
      // Skipping before the separator is written keeps an empty variadic from leaving a stray
      // comma; printedAny stays unchanged for the same reason.
      if (elements && elements->empty())
        continue;
      if (printedAny)
        os << ", ";
      if (elements)
        llvm::interleave(
            *elements, os,
            [&](TypedAttr value) {
              printParamValue(context, unwrapStructExtract(value));
            },
            ", ");
      else
        printParamValue(context, argument);
      printedAny = true;
      continue;
    }
    if (printedAny)
      os << ", ";
    // A keyword-only argument has to be named. Other kinds are written by position, since no
    // argument is omitted here for equalling a default.
    if (pog.getPassingKind() == PassingKind::kw)
      os << pog.getName().getValue() << "=";
    uint32_t convention = index < conventions.size() ? conventions[index] : 0;
    // For the remaining conventions the operand may be a store to memory, possibly under sugar.
    // The stored value is taken out so that it prints in place of the sugar around it.
    if (convention != 0 && convention != 2)
      if (auto store = llvm::dyn_cast_or_null<StoreToMemAttr>(stripAllSugar(argument)))
        argument = store.getValue();
    printParamValue(context, argument);
    printedAny = true;
  }
  os << ")";
}

/// The struct or trait whose method \p decl is, or null.
static DeclNode *getMethodOwner(DeclNode *decl) {
  // Looks at the direct parent only. A function nested inside a method has the method as its
  // parent, so it has no owner and prints as a plain function.
  DeclNode *parent = decl ? decl->getParent() : nullptr;
  if (!parent)
    return nullptr;
  DeclContext context = parent->getContext();
  return context == DeclContext::Struct || context == DeclContext::Trait ||
                 context == DeclContext::Extension
             ? parent
             : nullptr;
}

// The order of the tests matters: name-based forms come first and work without a session, but they
// do not show the callee's parameter values. An empty operand list prints nothing.
void V::ZADO::printCall(const SourcePrintContext &context,
                        llvm::ArrayRef<TypedAttr> operands) {
  llvm::raw_ostream &os = context.os;
  if (operands.empty())
    return;
  TypedAttr calleeValue = stripAllSugar(stripRebindOperator(operands.front()));
  llvm::ArrayRef<TypedAttr> args = operands.drop_front();
  auto printArgs = [&](llvm::ArrayRef<TypedAttr> values,
                       llvm::StringRef separator) {
    llvm::interleave(
        values, os,
        [&](TypedAttr value) {
          printParamValue(context, unwrapStructExtract(value));
        },
        separator);
  };
  auto callee = llvm::dyn_cast_or_null<SymbolConstantAttr>(calleeValue);
  // The callee is a computed value, such as a parameter holding a function. It prints as an
  // expression, followed by all its arguments by position.
  if (!callee) {
    printParamValue(context, operands.front());
    os << "(";
    printArgs(args, ", ");
    os << ")";
    return;
  }
  mlir::SymbolRefAttr symbol = callee.getSymbol();
  llvm::StringRef name = getPlainLeafName(symbol);
  llvm::ArrayRef<mlir::FlatSymbolRefAttr> nested = symbol.getNestedReferences();
  // The component just before the leaf. In `std::builtin::Int::__init__` the nested references are
  // `builtin`, `Int`, `__init__`, so index 3 - 2 = 1 gives `Int`. With a single nested reference
  // it is the root, and with none it stays empty.
  llvm::StringRef parent =
      nested.empty() ? llvm::StringRef()
      : nested.size() == 1 ? symbol.getRootReference().getValue()
                           : nested[nested.size() - 2].getValue();
  llvm::ArrayRef<TypedAttr> paramValues = callee.getParamValues();

  // A Bool built from a conformance test reads as the test itself, `conforms_to(...)`, without the
  // constructor around it.
  if (name == "__init__" && !args.empty() && parent == "Bool" &&
      llvm::isa<TypeConformsToTraitAttr>(stripAllSugar(args.back())))
    return printParamValue(context, args.back());
  if (name == "__mlir_i1__" && args.size() == 1)
    return printParamValue(context, args.front());
  const auto &binary = getBinaryMethods();
  if (auto it = binary.find(name); it != binary.end()) {
    // The parentheses keep the grouping of nested operators, as no precedence is tracked: adding a
    // and b and then multiplying by c gives `((a + b) * c)`.
    os << "(";
    // The container is the receiver and so comes first in the operands, but source writes it last:
    // `c.__contains__(x)` becomes `x in c`.
    if (name == "__contains__" && args.size() == 2) {
      printParamValue(context, args[1]);
      os << " in ";
      printParamValue(context, args[0]);
    } else {
      printArgs(args, it->second);
    }
    os << ")";
    return;
  }
  const auto &unary = getUnaryMethods();
  if (auto it = unary.find(name); it != unary.end() && !args.empty()) {
    os << it->second;
    return printParamValue(context, args.front());
  }
  if (name == "__getitem__" && !args.empty()) {
    printParamValue(context, args.front());
    os << "[";
    printArgs(args.drop_front(), ", ");
    os << "]";
    return;
  }

  DeclNode *decl = context.session
                       ? lookupDeclBySymbol(symbol, *context.session)
                       : nullptr;
  // Both stay null without a session or when the lookup fails. The owner is then null as well, and
  // the call prints under the symbol's name with its arguments by position.
  auto fn = llvm::dyn_cast_or_null<LIT::FnOp>(decl ? decl->getOp() : nullptr);
  DeclNode *owner = getMethodOwner(decl);
  bool selfShown = false;
  // Writes `receiver.name`, then removes the receiver from `args` and sets selfShown, so that
  // printCallArgs skips the matching metadata entry. Both changes are needed together, or
  // arguments and names would be off by one. Callers check that `args` is not empty.
  auto printMethodForm = [&] {
    printParamValue(context, args.front());
    os << "." << name;
    args = args.drop_front();
    selfShown = true;
  };
  if (!owner) {
    printSymbolName(os, symbol, context.session);
  } else if (!fn) {
    if (!args.empty())
      printMethodForm();
    else
      os << name;
  } else if (!fn.getIsStatic()) {
    if (!args.empty())
      printMethodForm();
    else
      os << name;
  } else if (name != "__init__" && args.size() == 1 &&
             (parent == "Origin" || parent == "IntLiteral" ||
              parent == "FloatLiteral" || parent == "StringLiteral")) {
    // Static helpers on these types that take one argument are shown as that argument alone.
    return printParamValue(context, args.front());
  } else if (name == "__init__" && args.empty() && paramValues.size() == 1 &&
             (parent == "IntLiteral" || parent == "FloatLiteral" ||
              parent == "StringLiteral")) {
    // A literal made from nothing is the literal its parameter holds.
    return printParamValue(context, paramValues.front());
  } else if (name == "__init__" && !nested.empty()) {
    // A constructor call without arguments whose parameters all share one prefix stands for the
    // thing they came from: parameters shown as `a.x` and `a.y` print as just `a`. With no
    // parameters there is no prefix, so `S()` is still written in full.
    if (args.empty())
      if (std::optional<llvm::StringRef> prefix =
              getCommonDisplayPrefix(paramValues)) {
        os << *prefix;
        return;
      }
    os << parent;
  } else {
    os << parent << "." << name;
  }
  FuncTypeGeneratorType generator =
      fn ? fn.getFullFuncTypeGenerator() : FuncTypeGeneratorType();
  // A null generator yields null metadata here and a null function type below, and both printers
  // then list everything by position.
  printBoundParamList(context, generator ? generator.getPogList() : PogListAttr(),
                      paramValues, /*forType=*/false);
  printCallArgs(context, args,
                generator ? llvm::dyn_cast<FuncType>(generator.getFuncType())
                          : FuncType(),
                selfShown);
}
