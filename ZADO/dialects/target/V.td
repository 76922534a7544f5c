//===- V.td - The target description dialect, all definitions ------------===//

include "ZADO/dialects/target/VAttributes.td"
include "ZADO/dialects/target/VTypes.td"
