//===- ZADOParamExprPrinter.cpp - Writing parameter expressions -----------===//
//
// The writer of compile-time values: one canonical form per value, which
// the reader of ZADOParamExprReader.cpp accepts.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOSyntax.h"
#include "ZADO/dialects/zado/ZADOSIMDCasts.h"
#include "ZADO/dialects/zado/ZADOParamExpr.h"
#include "ZADO/dialects/zado/ZADOSignatureElements.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/dialects/zado/ZADOWalks.h"

#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/StringSwitch.h"
#include "mlir/IR/Builders.h"

using namespace mlir;
using namespace V::ZADO;

//===----------------------------------------------------------------------===//
// Printing parameter expressions
//===----------------------------------------------------------------------===//

static bool isBoolConstant(TypedAttr value) {
  if (!isa<IntegerAttr, SIMDAttr>(value))
    return false;
  Type type = value.getType();
  if (type.isSignlessInteger(1))
    return true;
  auto simd = dyn_cast<SIMDType>(type);
  return simd && simd.getConstantDType() == DTypeCodes::Bool;
}

static void printOperands(AsmPrinter &printer, POC opcode,
                          ArrayRef<TypedAttr> operands) {
  auto printAll = [&](ArrayRef<TypedAttr> list) {
    printParamExprs(printer, list);
  };
  auto printTypePrefix = [&](TypedAttr first) {
    if (first && !isa<IndexType>(first.getType())) {
      printer << ':';
      printZADOType(printer, first.getType());
      printer << ' ';
    }
  };
  printer << '(';
  switch (opcode) {
  case POC::eq:
  case POC::lt:
  case POC::le:
  case POC::rebind:
  case POC::apply:
  case POC::apply_result_slot:
    if (!operands.empty())
      printTypePrefix(operands[0]);
    printAll(operands);
    break;
  case POC::in:
    if (!operands.empty()) {
      printTypePrefix(operands[0]);
      printParamExpr(printer, operands[0]);
      printer << ", [";
      printAll(operands.drop_front());
      printer << ']';
    }
    break;
  case POC::cond:
    printAll(operands.take_front(3));
    break;
  case POC::ptr_bitcast:
  case POC::load_from_mem:
  case POC::variadic_ptrremove_map:
    if (!operands.empty())
      printParamExprWithOptionalType(printer, operands[0]);
    break;
  case POC::variadic_ptr_map:
    if (!operands.empty())
      printParamExprWithOptionalType(printer, operands[0]);
    if (operands.size() > 1) {
      printer << ", ";
      printParamExpr(printer, operands[1]);
    }
    break;
  case POC::data_to_str:
    if (!operands.empty()) {
      printer << ':';
      printZADOType(printer, operands[0].getType());
      printer << ' ';
      printAll(operands.take_front(2));
    }
    break;
  default:
    printAll(operands);
    break;
  }
  printer << ')';
}

static void printOperator(AsmPrinter &printer, ParamOperatorAttr op) {
  ArrayRef<TypedAttr> operands = op.getOperands();
  if (op.getOpcode() == POC::xor_ && operands.size() == 2 &&
      isBoolConstant(operands[1])) {
    if (auto inner = dyn_cast<ParamOperatorAttr>(operands[0])) {
      StringRef negated;
      switch (inner.getOpcode()) {
      case POC::eq: negated = "ne"; break;
      case POC::lt: negated = "ge"; break;
      case POC::le: negated = "gt"; break;
      default: break;
      }
      if (!negated.empty()) {
        printer << negated;
        printOperands(printer, inner.getOpcode(), inner.getOperands());
        return;
      }
    }
    printer << "not(";
    printParamExpr(printer, operands[0]);
    printer << ')';
    return;
  }
  printer << stringifyPOC(op.getOpcode());
  printOperands(printer, op.getOpcode(), operands);
}

void V::ZADO::printParamExprs(AsmPrinter &printer,
                              ArrayRef<TypedAttr> elements) {
  llvm::interleaveComma(elements, printer,
                        [&](TypedAttr v) { printParamExpr(printer, v); });
}

void V::ZADO::printParamExpr(AsmPrinter &printer, TypedAttr value) {
  if (succeeded(printer.printAlias(value)))
    return;
  if (auto hook = dyn_cast<ParameterTypeInterface>(value.getType()))
    if (hook.printParamValue(printer, value))
      return;
  raw_ostream &os = printer.getStream();
  if (isa<UnknownAttr>(value)) {
    os << "*?";
    return;
  }
  if (isa<UnboundAttr>(value)) {
    os << '?';
    return;
  }
  if (auto bind = dyn_cast<BindParamsAttr>(value)) {
    os << "bind_params(";
    printBindParamsBody(printer, bind.getGenerator(), bind.getParams(),
                        bind.getDischargedMask());
    os << ')';
    return;
  }
  if (auto ref = dyn_cast<ParamDeclRefAttr>(value)) {
    Type type = ref.getType();
    bool typeLike = isTypeValuedType(type);
    if (auto hook = dyn_cast<ParameterTypeInterface>(type))
      typeLike |= hook.isTypeLike();
    // Where a SIMD value is expected, bare `true` and `false` read as lane
    // literals, so parameters of those names keep the quoted form.
    StringRef name = ref.getName().getValue();
    if (isa<SIMDType>(type) && (name == "true" || name == "false")) {
      os << "*\"" << name << '"';
      return;
    }
    printIdentifierOrString(printer, ref.getName(), typeLike);
    return;
  }
  if (auto ref = dyn_cast<ParamIndexRefAttr>(value)) {
    os << "*(" << uint64_t(ref.getDepth()) << ',' << uint64_t(ref.getIndex())
       << ')';
    return;
  }
  if (auto dtype = dyn_cast<DTypeConstantAttr>(value)) {
    std::string keyword = getDTypeSyntax(dtype.getDType());
    if (!StringRef(keyword).contains('<')) {
      os << keyword;
      return;
    }
  }
  if (auto cast = dyn_cast<CastFromBuiltinAttr>(value)) {
    os << "from_builtin(";
    printParamExprWithOptionalType(printer, cast.getArg());
    os << ')';
    Type inferred = getSIMDEquivalentType(cast.getArg().getType());
    if (cast.getType() != inferred) {
      os << " : ";
      printZADOType(printer, cast.getType());
    }
    return;
  }
  if (auto cast = dyn_cast<CastToBuiltinAttr>(value)) {
    os << "to_builtin(";
    printParamExprWithOptionalType(printer, cast.getArg());
    os << ')';
    Type inferred = getBuiltinTypeForSIMD(cast.getArg().getType());
    if (cast.getType() != inferred) {
      os << " : ";
      printZADOType(printer, cast.getType());
    }
    return;
  }
  if (auto op = dyn_cast<ParamOperatorAttr>(value))
    return printOperator(printer, op);
  if (auto conforms = dyn_cast<TypeConformsToTraitAttr>(value)) {
    os << "conforms_to(:";
    printZADOType(printer, conforms.getTypeValue().getType());
    os << ' ';
    printParamExpr(printer, conforms.getTypeValue());
    os << ", [";
    llvm::interleaveComma(conforms.getTraitSymbols(), printer,
                          [&](SymbolRefAttr s) { printer.printAttribute(s); });
    os << "])";
    return;
  }
  if (auto upcast = dyn_cast<UpcastAttr>(value)) {
    os << "upcast(:";
    printZADOType(printer, upcast.getInputTypeValue().getType());
    os << ' ';
    printParamExpr(printer, upcast.getInputTypeValue());
    os << ')';
    return;
  }
  if (auto downcast = dyn_cast<DowncastAttr>(value)) {
    os << "downcast(:";
    printZADOType(printer, downcast.getInputTypeValue().getType());
    os << ' ';
    printParamExpr(printer, downcast.getInputTypeValue());
    os << ')';
    return;
  }
  if (auto integer = dyn_cast<IntegerAttr>(value)) {
    if (integer.getType().isSignlessInteger(1)) {
      os << (integer.getValue().isZero() ? "0" : "1");
      return;
    }
  }
  if (auto sugar = dyn_cast<SugarAttr>(value)) {
    switch (sugar.getKind()) {
    case SugarKind::member_alias:
      os << "sugar_member_alias(";
      printer.printType(sugar.getSugared().getType());
      os << ", ";
      printer.printAttribute(sugar.getMemberName());
      os << ", ";
      printParamExpr(printer, sugar.getExpanded());
      os << ')';
      return;
    case SugarKind::aibuiltin: os << "sugar_builtin("; break;
    case SugarKind::preserved: os << "sugar_preserved("; break;
    case SugarKind::alias: os << "sugar_alias("; break;
    }
    printParamExpr(printer, sugar.getSugared());
    os << ", ";
    printParamExpr(printer, sugar.getExpanded());
    os << ')';
    return;
  }
  printer.printAttributeWithoutType(value);
}

void V::ZADO::printParamExprAttr(AsmPrinter &printer, Attribute value) {
  if (!value)
    return;
  if (auto typed = dyn_cast<TypedAttr>(value))
    return printParamExpr(printer, typed);
  printer.printAttribute(value);
}

void V::ZADO::printParamExprWithOptionalType(AsmPrinter &printer,
                                             TypedAttr value) {
  if (!isa<IndexType>(value.getType())) {
    printer << ':';
    printZADOType(printer, value.getType());
    printer << ' ';
  }
  printParamExpr(printer, value);
}

void V::ZADO::printTypeValueExpr(AsmPrinter &printer, TypedAttr value) {
  if (!isa<TypeType>(value.getType())) {
    printer << ':';
    printZADOType(printer, value.getType());
    printer << ' ';
  }
  printParamExpr(printer, value);
}
