//===- ZADODialectOf.h - The zado dialect an element belongs with -*- C++ -*-===//
//
// The memos of sugar stripping and of substitution live in the context's
// zado dialect, which every query of them has to find. Found by name it
// costs a hash of the name and a table probe on each query; a dialect whose
// attributes and types hold zado's (the front end's) names it once, through
// an interface of its own that is found by type id.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADODIALECTOF_H
#define ZADO_DIALECTS_ZADO_ZADODIALECTOF_H

#include "ZADO/dialects/zado/ZADODialect.h"

#include "mlir/IR/DialectInterface.h"

namespace V::ZADO {

/// Names the zado dialect of the context for the dialect that registers it.
class ZADOCompanionInterface
    : public mlir::DialectInterface::Base<ZADOCompanionInterface> {
public:
  ZADOCompanionInterface(mlir::Dialect *dialect, ZADODialect *zado)
      : Base(dialect), zado(zado) {}

  ZADODialect *getZADODialect() const { return zado; }

private:
  ZADODialect *zado;
};

/// The zado dialect of the context \p element lives in, or null when the
/// context has not loaded it: \p element's own dialect when that is zado,
/// the one its dialect names, else the context's found by name.
template <typename ElementT> ZADODialect *getZADODialectOf(ElementT element) {
  mlir::Dialect &own = element.getDialect();
  if (own.getTypeID() == mlir::TypeID::get<ZADODialect>())
    return static_cast<ZADODialect *>(&own);
  if (auto *companion = own.getRegisteredInterface<ZADOCompanionInterface>())
    return companion->getZADODialect();
  return element.getContext()->template getLoadedDialect<ZADODialect>();
}

} // namespace V::ZADO

#endif // ZADO_DIALECTS_ZADO_ZADODIALECTOF_H
