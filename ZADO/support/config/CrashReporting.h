//===- CrashReporting.h - Start-up of crash reporting -----------*- C++ -*-===//
//
// When a command creates its process context, crash reporting starts: an
// out-of-process handler watches the program and uploads a report when it
// crashes. Nothing of this is fatal: a failed step prints one line on
// standard error and the command goes on without crash reporting.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_CRASHREPORTING_H
#define ZADO_SUPPORT_CRASHREPORTING_H

#include "ZADO/support/config/Config.h"
#include "ZADO/support/async/ErrorOr.h"

#include "llvm/ADT/StringRef.h"

#include <string>

namespace V {

/// crash_reporting.handler_path when set and not empty (unchecked), else
/// "vantrel-crashpad-handler" found on PATH.
ErrorOrValue<std::string> locateCrashHandler(Config *config);

/// Starts the crash-report handler for \p programName.
void startCrashReporting(llvm::StringRef programName, Config *config);

/// The upload address: crash_reporting.url (or the built-in endpoint when it
/// is absent or empty), "/" and the program name.
std::string getCrashUploadAddress(llvm::StringRef programName, Config *config);

} // namespace V

#endif // ZADO_SUPPORT_CRASHREPORTING_H
