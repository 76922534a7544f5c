//===- ZADOClosureKinds.h - Whether any closure kind exists ---*- C++ -*-===//
//
// A closure type, a closure value or a closure method symbol is made only
// for a program that forms closures. Passes that look for them through the
// whole module ask first whether the process ever made one.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOCLOSUREKINDS_H
#define ZADO_DIALECTS_ZADO_ZADOCLOSUREKINDS_H

namespace V::ZADO {

/// Whether this process has made a closure kind (a closure type, a closure
/// value or a closure method symbol) in any context. It only ever turns
/// true: while it is false, nothing anywhere holds one.
bool anyClosureKindMade();

/// Called by the storages of the closure kinds as each is first made.
void noteClosureKindMade();

} // namespace V::ZADO

#endif // ZADO_DIALECTS_ZADO_ZADOCLOSUREKINDS_H
