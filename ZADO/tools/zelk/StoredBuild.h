//===- StoredBuild.h - A stored build taken without the compiler -*- C++ -*-===//
//
// The `zelk` executable answers a `zelk build` whose stored build holds
// (WarmBuild.h) itself: it makes the key with the compiler's own code,
// checks every dependency, and writes the stored output through the link's
// output policy. Anything it cannot be sure of, or that the compiler would
// do besides (diagnostics to show, crash reporting, a time trace, an output
// that cannot be written), is left to the compiler, which takes the same
// stored build, or builds, as it always does.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_TOOLS_ZELK_STOREDBUILD_H
#define ZADO_TOOLS_ZELK_STOREDBUILD_H

#include "ZADO/support/config/Config.h"

#include <optional>

namespace V {

/// True when the command line \p argv was answered by writing its stored
/// output (the status is then 0); false when the compiler at
/// \p compilerLibrary must run it. \p settings receives what the settings
/// files hold when they were read here, for the compiler to take.
bool runStoredBuild(int argc, char **argv, const char *compilerLibrary,
                    std::optional<Config> &settings);

} // namespace V

#endif // ZADO_TOOLS_ZELK_STOREDBUILD_H
