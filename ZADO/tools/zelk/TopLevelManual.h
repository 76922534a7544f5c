//===- TopLevelManual.h - The manual of `zelk --help` ---------------------===//

#ifndef ZADO_TOOLS_ZELK_TOPLEVELMANUAL_H
#define ZADO_TOOLS_ZELK_TOPLEVELMANUAL_H

#include <string>

namespace V {
/// The fixed top-level manual, written for both --help and --help-hidden.
std::string getTopLevelManual();
} // namespace V

#endif // ZADO_TOOLS_ZELK_TOPLEVELMANUAL_H
