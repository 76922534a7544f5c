//===- DocStringChecks.h - Warnings about doc strings -----------*- C++ -*-===//
//
// The checks run while the front end resolves declarations, in every
// command that parses source: the commands hand checkDocString to their
// parse as the session's doc-string checker.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DOCGEN_DOCSTRINGCHECKS_H
#define ZADO_DOCGEN_DOCSTRINGCHECKS_H

namespace V::ZADO {
class DeclNode;
} // namespace V::ZADO

namespace V::ZADO::docgen {

/// Reports the malformed and, when the session asks for it, the missing doc
/// strings of \p node's declaration as warnings of its session.
void checkDocString(DeclNode &node);

} // namespace V::ZADO::docgen

#endif // ZADO_DOCGEN_DOCSTRINGCHECKS_H
