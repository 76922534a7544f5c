//===- ParamValuePrinter.cpp - Compile-time values and origins as source ---===//
//
// One rule per attribute kind, tried in a fixed order. Internal wrappers
// (builtin casts, rebinds, upcasts, memory stores) are invisible; a few
// library structs get the short forms users write (`x` for an `Int` built
// from `x`, `DType.float32`); parameter references are named as the
// enclosing declaration names them. Origins have a printer of their own
// with two forms: as origins, and as values of the prelude `Origin` struct.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/printing/SourcePrinter.h"

#include "ZADO/support/diagnostics/TerminalText.h"

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/lit/LITOrigins.h"
#include "ZADO/dialects/pop/POPDialect.h"
#include "ZADO/dialects/pop/POPLiterals.h"
#include "ZADO/dialects/zado/ZADOParamExpr.h"
#include "ZADO/dialects/zado/ZADOSignature.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/dialects/zado/ZADOText.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/types/TypeClassification.h"
#include "ZADO/interpreter/InterpDialect.h"

#include "llvm/Support/raw_ostream.h"

#include <cstdio>
#include <cstdlib>

using namespace V;
using namespace V::ZADO;
using mlir::TypedAttr;

/// Values joined by ", ", each through the value printer.
static void printValueList(const SourcePrintContext &context,
                           llvm::ArrayRef<TypedAttr> values,
                           bool unwrap = false) {
  // An empty list prints nothing. With `unwrap`, a value that extracts a field from a struct is
  // shown as the struct.
  llvm::interleave(
      values, context.os,
      [&](TypedAttr value) {
        printParamValue(context, unwrap ? unwrapStructExtract(value) : value);
      },
      ", ");
}

// Removes a single extraction, whichever field it reads. Null and all other values come back
// unchanged.
TypedAttr V::ZADO::unwrapStructExtract(TypedAttr value) {
  if (auto extract = llvm::dyn_cast_or_null<LIT::StructExtractAttr>(value))
    return extract.getStructValue();
  return value;
}

// The declaration being resolved right now is the scope from which names are printed. The same
// value can therefore print differently depending on when it is printed.
DeclNode *V::ZADO::getPrintScopeDecl(ParserSession &session) {
  return session.getDeclResolver().getCurrentDecl();
}

// Cuts at the first `[` or `(`, so `foo[T](Int)` yields `foo`. A leaf with neither comes back
// whole, because take_front with npos keeps the entire string. The result is a view into the
// symbol's own storage.
llvm::StringRef V::ZADO::getPlainLeafName(mlir::SymbolRefAttr symbol) {
  llvm::StringRef leaf = symbol.getLeafReference().getValue();
  return leaf.take_front(leaf.find_first_of("[("));
}

void V::ZADO::printShortestFloat(llvm::raw_ostream &os, double value) {
  // NaN and infinity have to be handled before the digit loop. Their text holds neither `.` nor,
  // in the usual spelling, `e`, so the last step would turn them into `nan.0` and `inf.0`.
  if (std::isnan(value)) {
    os << "nan";
    return;
  }
  if (std::isinf(value)) {
    os << (value < 0 ? "-inf" : "inf");
    return;
  }
  // The fewest significant digits that read back as the same double.
  char buffer[40];
  // Seventeen significant digits are enough to read back any double, so the buffer holds a
  // faithful text when the loop ends. 0.1 stops at one digit, while 1.0/3.0 needs sixteen.
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(buffer, sizeof(buffer), "%.*g", digits, value);
    if (std::strtod(buffer, nullptr) == value)
      break;
  }
  llvm::StringRef text(buffer);
  os << text;
  // Keeps the text a float rather than an integer: 12.0 formats as `12` and gets `.0`. 10.0
  // already stops at one digit as `1e+01` and is left alone.
  if (text.find_first_of(".e") == llvm::StringRef::npos)
    os << ".0";
}

//===----------------------------------------------------------------------===//
// Parameter references
//===----------------------------------------------------------------------===//

std::optional<llvm::StringRef>
V::ZADO::getCommonDisplayPrefix(llvm::ArrayRef<TypedAttr> values) {
  // Gives the shared text before the first dot, so `rhs.a` and `rhs.b` yield `rhs`. One value that
  // is not a parameter reference, has no dotted display name or has another prefix makes the
  // result empty, and so does an empty list.
  std::optional<llvm::StringRef> prefix;
  for (TypedAttr value : values) {
    auto ref = llvm::dyn_cast_or_null<ParamDeclRefAttr>(stripAllSugar(value));
    if (!ref)
      return std::nullopt;
    llvm::StringRef full = ref.getName().getValue();
    llvm::StringRef display = getDisplayName(full, /*lastComponent=*/false);
    if (display == full || display.empty() || !display.contains('.'))
      return std::nullopt;
    llvm::StringRef mine = display.take_front(display.find('.'));
    if (prefix && *prefix != mine)
      return std::nullopt;
    prefix = mine;
  }
  return prefix;
}

/// Whether \p ref is among the parameter values of the struct behind
/// \p type.
static bool isParamOfType(mlir::Type type, TypedAttr ref) {
  // Each value is compared both as it is and without sugar, so a parameter wrapped in an alias is
  // still found. `ref` itself is not stripped and should be passed in bare.
  for (TypedAttr value : getGeneratorOrStructInfo(type))
    if (value == ref || (value && stripAllSugar(value) == ref))
      return true;
  return false;
}

/// The declarations of the parameters \p op declares.
static llvm::ArrayRef<ParamDeclAttr> getDeclaredParams(mlir::Operation *op) {
  // Functions are asked first, through their own parameter list; other operations go through the
  // shared declaration interface. A null operation or one without parameters gives an empty array,
  // so callers can loop without a check.
  if (!op)
    return {};
  if (auto fn = llvm::dyn_cast<LIT::FnOp>(op))
    return fn.getParams().getValue();
  if (auto decl = llvm::dyn_cast<DeclInterface>(op))
    return decl.getParamDecls();
  return {};
}

// Finds a name that a reader could write at the current scope. After locating the declaring scope,
// it looks for another parameter whose type holds this one, then for an argument whose type holds
// it or whose reference has it as origin. The first match wins, and the plain display name is the
// last resort. `originMode` chooses between `x` and `origin_of(x)` for an argument's origin.
void V::ZADO::printParamRefName(const SourcePrintContext &context,
                                mlir::StringAttr name, mlir::Type type,
                                bool originMode) {
  llvm::StringRef full = name.getValue();
  llvm::StringRef display = getDisplayName(full, /*lastComponent=*/true);
  // A name that needs no shortening has no owner to search for. Without a session there are no
  // scopes to search either, so the full internal name is written with escapes.
  if (display == full || !context.session) {
    if (context.session)
      context.os << display;
    else
      printEscapedString(full, context.os);
    return;
  }
  // A name as written (a signature's list holds `rhs.value`) stands for
  // the declaration that carries it with the mark of its nesting depth
  // (`rhs.value`2`).
  auto declaresName = [&](ParamDeclAttr decl) {
    // The type has to match as well, so a parameter of the same name but another type in an inner
    // scope does not end the search too early.
    if (decl.getType() != type)
      return false;
    llvm::StringRef declared = decl.getName().getValue();
    return declared == full ||
           (!full.contains('`') && declared.split('`').first == full);
  };
  // The innermost enclosing scope that declares the parameter.
  DeclNode *scope = getPrintScopeDecl(*context.session);
  for (; scope; scope = scope->getParent()) {
    auto decls = getDeclaredParams(scope->getOp());
    const ParamDeclAttr *found = llvm::find_if(decls, declaresName);
    if (found != decls.end()) {
      // Takes over the declaration's spelling. The reference built below is compared by identity
      // with those inside types, and it would not match under the shorter name.
      name = found->getName();
      break;
    }
  }
  auto ref = ParamDeclRefAttr::get(name.getContext(), name, type);
  if (scope) {
    // A parameter held by another parameter's type is written through its owner, as `owner.name`.
    // The owner goes back through printParamValue, so longer chains build up step by step.
    for (ParamDeclAttr decl : getDeclaredParams(scope->getOp())) {
      // A parameter must not count as its own owner, as printing the owner would then lead back to
      // the same name.
      if (decl.getName() == name)
        continue;
      if (isParamOfType(decl.getType(), ref)) {
        printParamValue(context.withoutSelf(),
                        ParamDeclRefAttr::get(decl.getName().getContext(), decl.getName(), decl.getType()));
        context.os << "." << display;
        return;
      }
    }
    if (auto fn = llvm::dyn_cast_or_null<LIT::FnOp>(scope->getOp())) {
      auto function = llvm::dyn_cast_or_null<FuncType>(
          fn.getFullFuncTypeGenerator()
              ? fn.getFullFuncTypeGenerator().getFuncType()
              : mlir::Type());
      if (function) {
        llvm::ArrayRef<uint32_t> conventions = function.getArgConventions();
        for (auto [index, input] : llvm::enumerate(function.getInputs())) {
          // Arguments past the end of the convention list count as convention 0, so a shorter list
          // is not read out of bounds.
          uint32_t convention =
              index < conventions.size() ? conventions[index] : 0;
          mlir::StringAttr argName = function.getArgName(index);
          size_t argIndex = index;
          // An argument without a name is shown by its position, as in `arg0`.
          auto printArgName = [&] {
            if (argName && !argName.getValue().empty())
              context.os << argName.getValue();
            else
              context.os << "arg" << argIndex;
          };
          // The generator refers to the function's own parameters by
          // position; the function's resolved type names them.
          mlir::FunctionType resolved = fn.getFunctionType();
          mlir::Type resolvedInput = resolved && index < resolved.getNumInputs()
                                         ? resolved.getInput(index)
                                         : mlir::Type();
          // The type is reduced to the value type for its convention before its parameters are
          // searched. The resolved type is tried as well, because the generator's type may refer
          // to the parameter by index, which never equals the named reference.
          if (isParamOfType(LIT::getValueTypeForConvention(input, convention),
                            ref) ||
              (resolvedInput &&
               isParamOfType(
                   LIT::getValueTypeForConvention(resolvedInput, convention),
                   ref))) {
            printArgName();
            context.os << "." << display;
            return;
          }
          // The other link to an argument is through its reference: the parameter is the origin of
          // the reference itself, not a part of the value's type.
          auto refType = llvm::dyn_cast<LIT::RefType>(input);
          auto origin = refType ? llvm::dyn_cast<ParamDeclRefAttr>(
                                      refType.getOrigin())
                                : ParamDeclRefAttr();
          // If the generator's origin is not a named parameter, the same argument in the resolved
          // type may still name it.
          if (!origin && resolvedInput)
            if (auto named = llvm::dyn_cast<LIT::RefType>(resolvedInput))
              origin = llvm::dyn_cast<ParamDeclRefAttr>(named.getOrigin());
          if (origin && origin.getName() == name) {
            // As a value the origin needs the call form, `origin_of(x)`; where an origin is
            // already expected, `x` alone is enough.
            if (!originMode)
              context.os << "origin_of(";
            printArgName();
            if (!originMode)
              context.os << ")";
            return;
          }
        }
      }
    }
  }
  context.os << display;
}

// Walks outwards to the first function that declares more than `index` parameters. With index 2,
// an inner function with one parameter is passed over and an outer one with three supplies its
// third. The result is a named reference, so callers can print it again without returning here;
// null means that no function fits.
TypedAttr V::ZADO::resolveParamIndexRef(ParserSession &session, size_t index,
                                        mlir::Type type) {
  for (DeclNode *scope = getPrintScopeDecl(session); scope;
       scope = scope->getParent()) {
    auto fn = llvm::dyn_cast_or_null<LIT::FnOp>(scope->getOp());
    if (!fn)
      continue;
    llvm::ArrayRef<ParamDeclAttr> decls = getDeclaredParams(fn);
    if (decls.size() > index)
      return ParamDeclRefAttr::get(session.getContext(), decls[index].getName(),
                                   decls[index].getType());
  }
  return {};
}

//===----------------------------------------------------------------------===//
// Values
//===----------------------------------------------------------------------===//

/// Prints `P.member` when the struct type value carries parameters that all
/// belong to one prefix P.
static bool printWitnessShorthand(const SourcePrintContext &context,
                                  TypedAttr typeValue,
                                  mlir::StringAttr member) {
  // Needs a session, which callers test before calling. Nothing is written before all checks have
  // passed, so after a false result the caller can print the longer form.
  auto typeParam = llvm::dyn_cast_or_null<TypeParamAttr>(typeValue);
  auto structType = typeParam ? llvm::dyn_cast<LIT::StructType>(
                                    typeParam.getValue())
                              : LIT::StructType();
  if (!structType)
    return false;
  llvm::ArrayRef<TypedAttr> values = structType.getParams();
  std::optional<llvm::StringRef> prefix = getCommonDisplayPrefix(values);
  if (!prefix)
    return false;
  // The shared prefix is not enough when the declaration is known: the values must also be its
  // parameters in the declared order. For a struct declaring `a, b`, the values `P.a, P.b` qualify
  // but `P.b, P.a` do not. If the lookup finds no declaration, the prefix alone decides.
  if (DeclNode *decl = lookupDeclOfType(structType, *context.session)) {
    auto declaring = llvm::dyn_cast_or_null<DeclInterface>(decl->getOp());
    if (!declaring || declaring.getParamDecls().size() != values.size())
      return false;
    for (auto [value, declared] :
         llvm::zip(values, declaring.getParamDecls())) {
      // The cast holds because getCommonDisplayPrefix has already returned empty for any value
      // that is not a parameter reference once sugar is removed.
      auto ref = llvm::cast<ParamDeclRefAttr>(stripAllSugar(value));
      if (getDisplayName(ref.getName().getValue(), true) !=
          getDisplayName(declared.getName().getValue(), true))
        return false;
    }
  }
  context.os << *prefix << "." << member.getValue();
  return true;
}

static void printOperator(const SourcePrintContext &context,
                          ParamOperatorAttr op) {
  // Opcodes without a source form of their own fall out of the switch and print as `(opcode a,
  // b)`. A conditional with an unexpected number of operands ends up there too.
  llvm::ArrayRef<TypedAttr> operands = op.getOperands();
  auto join = [&](llvm::StringRef separator) {
    llvm::interleave(
        operands, context.os,
        [&](TypedAttr value) { printParamValue(context, value); }, separator);
  };
  switch (op.getOpcode()) {
  case POC::and_:
    return join(" and ");
  case POC::or_:
    return join(" or ");
  case POC::apply:
  case POC::apply_result_slot:
    // The first operand is the callee and the rest are its arguments, which is the layout
    // printCall expects.
    return printCall(context, operands);
  case POC::rebind:
    return printParamValue(context, operands.front());
  case POC::cond: {
    if (operands.size() != 3)
      break;
    // The operands are condition, value if true, value if false. The condition is unwrapped first,
    // because it may be a field read out of a Bool struct while the branches hold the struct
    // itself.
    TypedAttr c = unwrapStructExtract(operands[0]);
    // If the condition is also the false branch, the expression gives `c` when `c` is false and
    // the other value when it is true, which is exactly `c and x`.
    if (context.session && c == operands[2]) {
      printParamValue(context, c);
      context.os << " and ";
      printParamValue(context, operands[1]);
      return;
    }
    // If the condition is also the true branch, the result is `c` when true and the other value
    // otherwise, so it reads `c or x`.
    if (context.session && c == operands[1]) {
      printParamValue(context, c);
      context.os << " or ";
      printParamValue(context, operands[2]);
      return;
    }
    // In source the true value comes before the condition, so operand 1 is printed ahead of
    // operand 0.
    printParamValue(context, operands[1]);
    context.os << " if ";
    printParamValue(context, c);
    context.os << " else ";
    printParamValue(context, operands[2]);
    return;
  }
  default:
    break;
  }
  context.os << "(" << stringifyPOC(op.getOpcode()) << " ";
  join(", ");
  context.os << ")";
}

static void printStructConstant(const SourcePrintContext &context,
                                LIT::LITStructAttr constant) {
  // Sugar is removed for the name tests only. The general form at the end prints the constant's
  // own type, so an alias stays visible there.
  auto structType = llvm::dyn_cast<LIT::StructType>(
      stripSugarFromParamType(constant.getType(), false));
  llvm::ArrayRef<LIT::StructFieldEntry> fields = constant.getValues();
  if (structType && fields.size() == 1) {
    llvm::StringRef leaf = structType.getSymbol().getLeafReference();
    TypedAttr field = fields.front().value;
    // The short forms go by the struct's leaf name and need exactly one field. An `Int` holding x
    // prints as `x`.
    if (leaf == "Int" || leaf == "UInt" || leaf == "Bool")
      return printParamValue(context, unwrapStructExtract(field));
    if (leaf == "DType")
      if (auto dtype = llvm::dyn_cast_or_null<DTypeConstantAttr>(
              stripAllSugar(field))) {
        context.os << "DType." << stringifyDTypeKeyword(dtype.getDType(), true);
        return;
      }
    // Only a constant zero has a short form here. Other address spaces go on to the general
    // `Type(field)` form.
    if (leaf == "AddressSpace")
      if (auto space =
              llvm::dyn_cast_or_null<mlir::IntegerAttr>(stripAllSugar(field));
          space && space.getValue().isZero()) {
        context.os << "AddressSpace.GENERIC";
        return;
      }
  }
  // General form: the type followed by the field values in stored order, without field names.
  printType(context, constant.getType());
  context.os << "(";
  llvm::interleave(
      fields, context.os,
      [&](const LIT::StructFieldEntry &field) {
        printParamValue(context, unwrapStructExtract(field.value));
      },
      ", ");
  context.os << ")";
}

// The special kinds are settled first, as a rational number can express neither negative zero,
// infinity nor NaN. Normal literals are rounded to a 64-bit float, so the exact fraction 1/3
// prints as `0.3333333333333333`.
static void printFloatLiteral(llvm::raw_ostream &os,
                              POP::FloatLiteralAttr literal) {
  switch (literal.getKindValue()) {
  case POP::FloatLiteralSpecialValues::neg_zero:
    os << "-0.0";
    return;
  case POP::FloatLiteralSpecialValues::inf:
    os << "inf";
    return;
  case POP::FloatLiteralSpecialValues::neg_inf:
    os << "-inf";
    return;
  case POP::FloatLiteralSpecialValues::nan:
    os << "nan";
    return;
  case POP::FloatLiteralSpecialValues::normal:
    break;
  }
  std::optional<llvm::APFloat> value =
      literal.getValue()
          ? POP::roundRationalToFloat(*literal.getValue(),
                                      DTypeCodes::F64)
          : std::nullopt;
  // A literal without a usable rational value falls back to the generic attribute text instead of
  // printing nothing.
  if (!value) {
    os << paramExprToString(literal);
    return;
  }
  printShortestFloat(os, value->convertToDouble());
}

static const char *getIntLiteralOperator(POP::IntLiteralBinKind kind) {
  // Indexed by the enum's numeric value, so the order of these texts has to follow the order of
  // IntLiteralBinKind. A kind past the end gives ` ? ` rather than reading outside the table.
  static const char *const texts[] = {" + ",  " - ",  " * ", " // ",
                                      " % ",  " << ", " >> ", " & ",
                                      " | ",  " ^ ",  " ** "};
  unsigned index = static_cast<unsigned>(kind);
  return index < std::size(texts) ? texts[index] : " ? ";
}

/// The literal-struct and `Origin` forms of values not known yet.
static bool printUnknownOfLibraryStruct(const SourcePrintContext &context,
                                        UnknownAttr unknown) {
  // Such a value has no contents, but the parameters of its type still say what it stands for.
  // Nothing is written when the result is false, so the caller can try its remaining rules.
  auto structType = llvm::dyn_cast_or_null<LIT::StructType>(unknown.getType());
  if (!context.session || !structType)
    return false;
  llvm::StringRef leaf = structType.getSymbol().getLeafReference();
  llvm::ArrayRef<TypedAttr> params = structType.getParams();
  if (leaf == "Origin" && params.size() >= 2) {
    // The second parameter of `Origin` carries the origin itself, hence the size check of at least
    // two.
    printOriginValue(context, params[1]);
    return true;
  }
  if ((leaf == "IntLiteral" || leaf == "FloatLiteral" ||
       leaf == "StringLiteral") &&
      !params.empty()) {
    printParamValue(context, params.front());
    return true;
  }
  return false;
}

/// Prints \p value when it is a cast of another value, a function, a
/// generator, a pack, an operator or a witness; whether it was.
static bool printCallableForms(const SourcePrintContext &context,
                               TypedAttr value) {
  llvm::raw_ostream &os = context.os;
  mlir::Attribute attr = value;
  // Casts to and from builtin types add nothing that the source shows, so just their argument is
  // printed.
  if (auto cast = llvm::dyn_cast<CastFromBuiltinAttr>(attr)) {
    printParamValue(context, cast.getArg());
    return true;
  }
  if (auto cast = llvm::dyn_cast<CastToBuiltinAttr>(attr)) {
    printParamValue(context, cast.getArg());
    return true;
  }
  if (auto bind = llvm::dyn_cast<BindParamsAttr>(attr)) {
    printParamValue(context, bind.getGenerator());
    os << "[";
    printValueList(context, bind.getParams(), /*unwrap=*/true);
    os << "]";
    return true;
  }
  if (llvm::isa<GeneratorAttr>(attr)) {
    os << "comptime";
    printComptimeGenerator(context, value);
    return true;
  }
  // An unknown value of function-literal type has to be caught here; the later rule for unknown
  // values recognises only a few library structs.
  if (llvm::isa<UnknownAttr>(attr) &&
      llvm::isa<FuncLiteralType>(value.getType())) {
    os << "fn_literal";
    return true;
  }
  if (auto symbol = llvm::dyn_cast<SymbolConstantAttr>(attr)) {
    printSymbolName(os, symbol.getSymbol(), context.session);
    // All bound values are listed by position. Defaults are not left out here, unlike in
    // printBoundParamList, because no parameter metadata is consulted.
    if (!symbol.getParamValues().empty()) {
      os << "[";
      printValueList(context, symbol.getParamValues(), /*unwrap=*/true);
      os << "]";
    }
    return true;
  }
  if (auto pack = llvm::dyn_cast<LIT::RefPackAttr>(attr)) {
    printValueList(context, pack.getValues());
    return true;
  }
  if (auto op = llvm::dyn_cast<ParamOperatorAttr>(attr)) {
    printOperator(context, op);
    return true;
  }
  if (auto witness = llvm::dyn_cast<GetWitnessAttr>(attr)) {
    // The session test protects printWitnessShorthand, which dereferences it. If the shorthand
    // does not apply, the full type is printed, followed by the member name.
    if (context.session &&
        printWitnessShorthand(context, witness.getTypeValue(),
                              witness.getWitnessName()))
      return true;
    printParamValue(context, witness.getTypeValue());
    os << "." << witness.getWitnessName().getValue();
    return true;
  }
  return false;
}

/// Prints \p value when it is a type, a conversion between types, a
/// conformance test or a field of a struct value; whether it was.
static bool printTypeForms(const SourcePrintContext &context, TypedAttr value) {
  llvm::raw_ostream &os = context.os;
  mlir::Attribute attr = value;
  if (auto typeParam = llvm::dyn_cast<TypeParamAttr>(attr)) {
    // The self type is dropped from the context before printing, as in the other places where a
    // type or an owner is printed on its own.
    printType(context.withoutSelf(), typeParam.getSugaredValue());
    return true;
  }
  // An upcast is invisible, whereas the downcast below is written as the input followed by the
  // target type in parentheses.
  if (auto upcast = llvm::dyn_cast<UpcastAttr>(attr)) {
    printParamValue(context, upcast.getInputTypeValue());
    return true;
  }
  if (auto downcast = llvm::dyn_cast<DowncastAttr>(attr)) {
    printParamValue(context, downcast.getInputTypeValue());
    os << "(";
    printType(context.withoutSelf(), downcast.getType());
    os << ")";
    return true;
  }
  if (auto conforms = llvm::dyn_cast<TypeConformsToTraitAttr>(attr)) {
    os << "conforms_to(";
    // A pack of types is asked about by its own name: its list is the
    // parameter the pack hoists, `Ts.values`.
    auto pack = llvm::dyn_cast<ParamDeclRefAttr>(
        stripAllSugar(conforms.getTypeValue()));
    llvm::StringRef packName =
        pack && llvm::isa<ParamListType>(pack.getType())
            ? getDisplayName(pack.getName().getValue(), /*lastComponent=*/false)
            : llvm::StringRef();
    // consume_back both tests for the suffix and removes it, so `Ts.values` prints as `Ts`. In all
    // other cases packName is empty or lacks the suffix, and the type value is printed normally.
    if (packName.consume_back(".values"))
      os << packName;
    else
      printParamValue(context, conforms.getTypeValue());
    os << ", ";
    llvm::interleave(
        conforms.getTraitSymbols(), os,
        [&](mlir::SymbolRefAttr trait) {
          os << trait.getLeafReference().getValue();
        },
        " & ");
    os << ")";
    return true;
  }
  if (auto extract = llvm::dyn_cast<LIT::StructExtractAttr>(attr)) {
    printParamValue(context, extract.getStructValue());
    // With a session the wrapper field `_mlir_value` is hidden and the struct stands for it.
    // Without one the field is shown like any other.
    if (!context.session || extract.getField().getValue() != "_mlir_value")
      os << "." << extract.getField().getValue();
    return true;
  }
  return false;
}

/// Prints \p value when it is a parameter list or an operation on one;
/// whether it was.
static bool printParamListForms(const SourcePrintContext &context,
                                TypedAttr value) {
  llvm::raw_ostream &os = context.os;
  mlir::Attribute attr = value;
  if (auto list = llvm::dyn_cast<ParamListAttr>(attr)) {
    // The elements are written without brackets of their own, so that they can stand inside a list
    // that is already open.
    printValueList(context, list.getElements());
    return true;
  }
  if (auto reduce = llvm::dyn_cast<ParamListReduceAttr>(attr)) {
    // Reduce, concat and tabulate are written in attribute notation, while the size and element
    // rules further down use the source forms `len(list)` and `list[index]`.
    os << "#zado.param_list.reduce(";
    printParamValue(context, reduce.getParamList());
    os << ", base=";
    printParamValue(context, reduce.getBase());
    os << ", reducer=";
    printComptimeGenerator(context, reduce.getGenerator());
    os << ")";
    return true;
  }
  if (auto concat = llvm::dyn_cast<ParamListConcatAttr>(attr)) {
    os << "#zado.param_list.concat(";
    printParamValue(context, concat.getParamLists());
    os << ")";
    return true;
  }
  if (auto tabulate = llvm::dyn_cast<ParamListTabulateAttr>(attr)) {
    os << "#zado.param_list.tabulate(";
    printParamValue(context, tabulate.getCount());
    os << ", ";
    printComptimeGenerator(context, tabulate.getGenerator());
    os << ")";
    return true;
  }
  if (auto size = llvm::dyn_cast<ParamListSizeAttr>(attr)) {
    os << "len(";
    printParamValue(context, size.getParamList());
    os << ")";
    return true;
  }
  if (auto get = llvm::dyn_cast<ParamListGetAttr>(attr)) {
    printParamValue(context, get.getParamList());
    os << "[";
    printParamValue(context, get.getIndex());
    os << "]";
    return true;
  }
  return false;
}

/// Prints \p value when it is a constant: a dtype, a boolean, None, a
/// string, a struct or a literal; whether it was.
static bool printConstantForms(const SourcePrintContext &context,
                               TypedAttr value) {
  llvm::raw_ostream &os = context.os;
  mlir::Attribute attr = value;
  if (auto dtype = llvm::dyn_cast<DTypeConstantAttr>(attr)) {
    os << stringifyDTypeKeyword(dtype.getDType(), /*sourceForm=*/true);
    return true;
  }
  // Only one-bit integers are booleans. Wider ones fail this test and reach the generic text at
  // the end of printParamValue.
  if (auto integer = llvm::dyn_cast<mlir::IntegerAttr>(attr);
      integer && integer.getType().isInteger(1)) {
    os << (integer.getValue().isZero() ? "False" : "True");
    return true;
  }
  if (auto simd = llvm::dyn_cast<SIMDAttr>(attr)) {
    auto type = llvm::cast<SIMDType>(simd.getType());
    // A vector with exactly one boolean element prints as a plain boolean; other vectors are left
    // to the generic text.
    if (type.getConstantSize() == 1 &&
        type.getConstantDType() == DTypeCodes::Bool) {
      os << (simd.getElements().front().isOne() ? "True" : "False");
      return true;
    }
  }
  if (llvm::isa<NoneAttr>(attr)) {
    os << "None";
    return true;
  }
  if (auto string = llvm::dyn_cast<mlir::StringAttr>(attr)) {
    os << '"';
    printEscapedString(string.getValue(), os);
    os << '"';
    return true;
  }
  // A store is only the way a value is passed in memory, so the stored value is printed in its
  // place.
  if (auto store = llvm::dyn_cast<StoreToMemAttr>(attr)) {
    printParamValue(context, store.getValue());
    return true;
  }
  if (auto constant = llvm::dyn_cast<LIT::LITStructAttr>(attr)) {
    printStructConstant(context, constant);
    return true;
  }
  if (auto convert = llvm::dyn_cast<POP::IntLiteralConvertAttr>(attr)) {
    printParamValue(context, convert.getInput());
    return true;
  }
  if (auto binary = llvm::dyn_cast<POP::IntLiteralBinAttr>(attr)) {
    // The parentheses keep the structure of nested literal arithmetic, because operator precedence
    // is not considered.
    os << "(";
    printParamValue(context, binary.getLhs());
    os << getIntLiteralOperator(binary.getOper().getValue());
    printParamValue(context, binary.getRhs());
    os << ")";
    return true;
  }
  if (auto literal = llvm::dyn_cast<POP::FloatLiteralAttr>(attr)) {
    printFloatLiteral(os, literal);
    return true;
  }
  // This returns true only if one of the library forms was printed. Any other unknown value must
  // go on to the later rules.
  if (auto unknown = llvm::dyn_cast<UnknownAttr>(attr))
    if (printUnknownOfLibraryStruct(context, unknown))
      return true;
  return false;
}

// The four helpers write nothing when they return false, which is what allows them to be tried one
// after another. What they leave over is handled below: references, origins, sugar and, last, the
// generic attribute text.
void V::ZADO::printParamValue(const SourcePrintContext &context,
                              TypedAttr value) {
  llvm::raw_ostream &os = context.os;
  mlir::Attribute attr = value;
  if (printCallableForms(context, value) || printTypeForms(context, value) ||
      printParamListForms(context, value) || printConstantForms(context, value))
    return;
  if (auto ref = llvm::dyn_cast<ParamDeclRefAttr>(attr))
    return printParamRefName(context, ref.getName(), ref.getType(),
                             /*originMode=*/false);
  if (auto ref = llvm::dyn_cast<ParamIndexRefAttr>(attr)) {
    // If an enclosing function declares the parameter, its name is used. Otherwise the position is
    // shown: index 0 at depth 0 is `$0`, and at depth 1 it is `$1|0`.
    if (context.session)
      if (TypedAttr resolved = resolveParamIndexRef(
              *context.session, ref.getIndex(), ref.getType()))
        return printParamValue(context, resolved);
    os << "$";
    if (ref.getDepth() != 0)
      os << ref.getDepth() << "|";
    os << ref.getIndex();
    return;
  }
  // printOrigin sends forms it does not know back here with originFallback set. Without that flag
  // the two functions would call each other endlessly on such a value.
  if (llvm::isa<LIT::OriginType>(value.getType()) && !context.originFallback)
    return printOrigin(context, value);
  if (auto sugar = llvm::dyn_cast<SugarAttr>(attr)) {
    bool memberAlias = sugar.getKind() == SugarKind::member_alias;
    if (context.session && memberAlias && sugar.getMemberName() &&
        printWitnessShorthand(context, sugar.getSugared(),
                              sugar.getMemberName()))
      return;
    // With a session the value prints as it was written; without one the expanded form is used.
    // For a member alias the sugared part is what precedes the dot, so the member name is added
    // after it.
    printParamValue(context,
                    context.session ? sugar.getSugared() : sugar.getExpanded());
    if (context.session && memberAlias && sugar.getMemberName())
      os << "." << sugar.getMemberName().getValue();
    return;
  }
  if (auto eq = llvm::dyn_cast<LIT::OriginEqAttr>(attr)) {
    os << "(origin_eq ";
    printOrigin(context, eq.getLhs());
    os << " == ";
    printOrigin(context, eq.getRhs());
    os << ")";
    return;
  }
  if (llvm::isa<UnboundAttr>(attr)) {
    os << "_";
    return;
  }
  os << paramExprToString(attr);
}

// Entry point for a raw stream: it wraps the stream once and builds the context. Nested calls pass
// that context along, so all text they produce goes through the same filter.
void V::ZADO::printParamValue(llvm::raw_ostream &os, TypedAttr value,
                              ParserSession *session, mlir::Type selfType) {
  // A name in backticks may hold control characters.
  TerminalSafeStream safe(os);
  printParamValue(SourcePrintContext{safe, session, selfType}, value);
}

std::string V::ZADO::printParamValueToString(TypedAttr value,
                                             ParserSession *session) {
  std::string text;
  llvm::raw_string_ostream os(text);
  printParamValue(os, value, session);
  return text;
}

// Matches a call with exactly one argument to a function with this plain name, looking through
// sugar and a rebind around the callee. Any mismatch returns a pair of nulls, so callers can
// simply test the argument.
std::pair<mlir::SymbolRefAttr, TypedAttr>
V::ZADO::matchOneArgumentCall(TypedAttr value, llvm::StringRef calleeName) {
  auto call = llvm::dyn_cast_or_null<ParamOperatorAttr>(stripAllSugar(value));
  if (!call ||
      (call.getOpcode() != POC::apply &&
       call.getOpcode() != POC::apply_result_slot) ||
      call.getOperands().size() != 2)
    return {};
  auto callee = llvm::dyn_cast<SymbolConstantAttr>(
      stripAllSugar(stripRebindOperator(call.getOperands().front())));
  if (!callee || getPlainLeafName(callee.getSymbol()) != calleeName)
    return {};
  return {callee.getSymbol(), call.getOperands()[1]};
}

// Returns the original value, sugar included, unless a conversion is really taken off. Just one
// conversion is removed per call.
TypedAttr V::ZADO::stripImplicitConversion(TypedAttr value,
                                           ParserSession *session) {
  TypedAttr candidate = value;
  // With a session any sugar may hide the constructor call. Without one, only the `aibuiltin` kind
  // is opened.
  if (auto sugar = llvm::dyn_cast_or_null<SugarAttr>(value))
    if (session || sugar.getKind() == SugarKind::aibuiltin)
      candidate = sugar.getSugared();
  auto [callee, argument] = matchOneArgumentCall(candidate, "__init__");
  if (!argument)
    return value;
  if (session) {
    DeclNode *decl = lookupDeclBySymbol(callee, *session);
    auto fn = llvm::dyn_cast_or_null<LIT::FnOp>(decl ? decl->getOp()
                                                     : nullptr);
    // An explicit conversion must stay visible, so the constructor has to be declared implicit.
    // Without a session this cannot be checked, and any one-argument `__init__` is taken off.
    if (!fn ||
        fn.getImplicitConversion() == LIT::ImplicitConversionKind::none)
      return value;
  }
  return argument;
}

void V::ZADO::printParamValueWithoutConversion(llvm::raw_ostream &os,
                                               TypedAttr value,
                                               ParserSession *session) {
  printParamValue(os, stripImplicitConversion(value, session), session);
}

//===----------------------------------------------------------------------===//
// Origins
//===----------------------------------------------------------------------===//

static bool isKnownImmutable(mlir::Type originType) {
  // This and isKnownMutable can both be false for one type, namely when its mutability depends on
  // a parameter. Callers therefore need a third case and must not treat one as the negation of the
  // other.
  auto type = llvm::dyn_cast_or_null<LIT::OriginType>(originType);
  return type && type.hasMutability(false);
}

static bool isKnownMutable(mlir::Type originType) {
  auto type = llvm::dyn_cast_or_null<LIT::OriginType>(originType);
  return type && type.hasMutability(true);
}

static bool isStaticConstantOrigin(TypedAttr origin) {
  // The mutability is part of the test: the same field with another mutability is printed as an
  // ordinary field path, `StaticOrigin.__constants__`.
  auto field = llvm::dyn_cast_or_null<LIT::OriginFieldAttr>(origin);
  return field && llvm::isa<LIT::StaticOriginAttr>(field.getBase()) &&
         field.getField().getValue() == "__constants__" &&
         isKnownImmutable(field.getType());
}

/// The name of the argument whose reference type has \p origin, searching
/// the enclosing functions outwards.
static bool printImplicitOriginArg(const SourcePrintContext &context,
                                   TypedAttr origin) {
  // Requires a session. The origin has to be identical to that of the argument's reference type;
  // functions without a usable type are passed over. When the result is false nothing has been
  // written, and the caller can print the raw indices.
  for (DeclNode *scope = getPrintScopeDecl(*context.session); scope;
       scope = scope->getParent()) {
    auto fn = llvm::dyn_cast_or_null<LIT::FnOp>(scope->getOp());
    if (!fn || !fn.getFullFuncTypeGenerator())
      continue;
    auto function = llvm::dyn_cast<FuncType>(
        fn.getFullFuncTypeGenerator().getFuncType());
    if (!function)
      continue;
    for (auto [index, input] : llvm::enumerate(function.getInputs())) {
      auto ref = llvm::dyn_cast<LIT::RefType>(input);
      if (!ref || ref.getOrigin() != origin)
        continue;
      mlir::StringAttr name = function.getArgName(index);
      context.os << (name ? name.getValue() : llvm::StringRef());
      return true;
    }
  }
  return false;
}

// Writes an origin where one is expected, so arguments appear by name without `origin_of`. The
// tests run from special to general, and whatever none of them recognises is printed as an
// ordinary value.
void V::ZADO::printOrigin(const SourcePrintContext &context,
                          TypedAttr origin) {
  llvm::raw_ostream &os = context.os;
  origin = stripAllSugar(origin);
  // Has to come before the field rule, which would also match this origin and spell it out as a
  // path.
  if (isStaticConstantOrigin(origin)) {
    os << "StaticConstantOrigin";
    return;
  }
  if (auto field = llvm::dyn_cast<LIT::OriginFieldAttr>(origin)) {
    printOrigin(context, field.getBase());
    os << "." << field.getField().getValue();
    return;
  }
  if (auto set = llvm::dyn_cast<LIT::OriginUnionAttr>(origin)) {
    // Braces show the union as a single origin, for example `{a, b}`. printOriginOperands lists
    // the same operands without them.
    os << "{";
    llvm::interleave(
        set.getOperands(), os,
        [&](TypedAttr operand) { printOrigin(context, operand); }, ", ");
    os << "}";
    return;
  }
  if (auto indirect = llvm::dyn_cast<LIT::IndirectOriginAttr>(origin)) {
    printOrigin(context, indirect.getBase());
    os << "[]";
    return;
  }
  if (auto cast = llvm::dyn_cast<LIT::OriginMutCastAttr>(origin)) {
    // With a session a change of mutability is not shown. Without one it is spelled out, as
    // `muttoimm` if the result is known to be immutable and as `mutcast` otherwise.
    if (context.session)
      return printOrigin(context, cast.getOperand());
    os << (isKnownImmutable(cast.getType()) ? "(muttoimm " : "(mutcast ");
    printOrigin(context.unscoped(), cast.getOperand());
    os << ")";
    return;
  }
  if (auto any = llvm::dyn_cast<LIT::AnyOriginAttr>(origin)) {
    os << (isKnownMutable(any.getType())     ? "MutAnyOrigin"
           : isKnownImmutable(any.getType()) ? "ImmutAnyOrigin"
                                             : "SomeAnyOrigin");
    return;
  }
  if (llvm::isa<LIT::ComptimeOriginAttr>(origin)) {
    os << "ComptimeOrigin";
    return;
  }
  if (auto ref = llvm::dyn_cast<ParamDeclRefAttr>(origin))
    return printParamRefName(context, ref.getName(), ref.getType(),
                             /*originMode=*/true);
  // An index that cannot be resolved does not return here; it reaches the fallback at the end and
  // prints in `$` form.
  if (auto ref = llvm::dyn_cast<ParamIndexRefAttr>(origin))
    if (context.session)
      if (TypedAttr resolved = resolveParamIndexRef(
              *context.session, ref.getIndex(), ref.getType()))
        return printOrigin(context, resolved);
  if (auto ref = llvm::dyn_cast<LIT::ImplicitOriginRefAttr>(origin)) {
    // Names supplied by the context, keyed by depth and index, take precedence over the enclosing
    // functions. If neither knows the argument, the raw pair is printed, such as `*[0,1]`.
    if (context.session && context.argumentOrigins)
      if (mlir::StringAttr name = context.argumentOrigins->lookup(
              {ref.getDepth(), ref.getIndex()})) {
        os << name.getValue();
        return;
      }
    if (context.session && printImplicitOriginArg(context, origin))
      return;
    os << "*[" << ref.getDepth() << "," << ref.getIndex() << "]";
    return;
  }
  if (llvm::isa<UnboundAttr>(origin)) {
    os << "_";
    return;
  }
  if (llvm::isa<LIT::StaticOriginAttr>(origin)) {
    os << "StaticOrigin";
    return;
  }
  // The flag is set on a copy, so the caller's context is not affected. It makes printParamValue
  // go on to its own rules instead of handing the origin back.
  SourcePrintContext asValue = context.withoutSelf();
  asValue.originFallback = true;
  printParamValue(asValue, origin);
}

std::string V::ZADO::printOriginToString(TypedAttr origin,
                                         ParserSession *session) {
  std::string text;
  llvm::raw_string_ostream os(text);
  TerminalSafeStream safe(os);
  printOrigin(SourcePrintContext{safe, session, {}}, origin);
  return text;
}

void V::ZADO::printOriginOperands(const SourcePrintContext &context,
                                  TypedAttr origin) {
  // Casts are taken off before the union test, so a union behind a mutability cast is still listed
  // operand by operand, ready to stand inside `origin_of(...)`.
  origin = stripAllSugar(LIT::stripOriginCasts(origin));
  if (auto set = llvm::dyn_cast_or_null<LIT::OriginUnionAttr>(origin)) {
    llvm::interleave(
        set.getOperands(), context.os,
        [&](TypedAttr operand) { printOrigin(context, operand); }, ", ");
    return;
  }
  printOrigin(context, origin);
}

// Writes an origin as a value of the `Origin` struct. Origins with a prelude name use that name,
// and the rest are wrapped in `origin_of(...)`, where a union of a and b becomes `origin_of(a,
// b)`.
void V::ZADO::printOriginValue(const SourcePrintContext &context,
                               TypedAttr origin) {
  llvm::raw_ostream &os = context.os;
  TypedAttr stripped = stripAllSugar(origin);
  auto printMutability = [&](mlir::Type type) {
    if (auto originType = llvm::dyn_cast<LIT::OriginType>(type))
      printParamValue(context.withoutSelf(), originType.getIsMutable());
  };
  if (llvm::isa<LIT::ComptimeOriginAttr>(stripped)) {
    os << "ComptimeOrigin";
    return;
  }
  if (isStaticConstantOrigin(stripped)) {
    os << "StaticConstantOrigin";
    return;
  }
  if (auto set = llvm::dyn_cast<LIT::OriginUnionAttr>(origin);
      set && set.getOperands().empty()) {
    // An empty union has no operand to name, so the text is chosen by mutability. If that is not
    // fixed, the mutability expression itself goes between the brackets.
    if (isKnownMutable(set.getType()))
      os << "MutUntrackedOrigin";
    else if (isKnownImmutable(set.getType()))
      os << "ImmutUntrackedOrigin";
    else {
      os << "UntrackedOrigin[";
      printMutability(set.getType());
      os << "]";
    }
    return;
  }
  if (auto any = llvm::dyn_cast<LIT::AnyOriginAttr>(stripped)) {
    if (isKnownMutable(any.getType()))
      os << "MutAnyOrigin";
    else if (isKnownImmutable(any.getType()))
      os << "ImmutAnyOrigin";
    else {
      // Here the undecided mutability is spelled out as a parameter, whereas printOrigin uses the
      // fixed name `SomeAnyOrigin` for the same origin.
      os << "AnyOrigin[mut=";
      printMutability(any.getType());
      os << "]";
    }
    return;
  }
  os << "origin_of(";
  printOriginOperands(context, origin);
  os << ")";
}
