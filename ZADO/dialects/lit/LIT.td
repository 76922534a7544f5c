//===- LIT.td - The lit dialect, attributes and types ------*- tablegen -*-===//
//
// Everything of the dialect but its operations, for the generators that need
// all of it at once.
//
//===----------------------------------------------------------------------===//

#ifndef LIT_TD
#define LIT_TD

include "ZADO/dialects/lit/LITAttributes.td"
include "ZADO/dialects/lit/LITTypes.td"

#endif // LIT_TD
