//===- Version.h - Build version records ----------------------------------===//
//
// Two versions are fixed when the program is built: the release of the
// product suite the compiler ships in, and the Zelk language and compiler
// version. Both are stamped into --version, the compiler identity,
// precompiled packages, the cache folder, telemetry and profiles.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_VERSION_H
#define ZADO_SUPPORT_VERSION_H

#include <cstdint>

namespace V {

struct VersionInfo {
  uint32_t major;
  uint32_t minor;
  uint32_t patch;
  const char *label;
  const char *revision;
  const char *buildType;
};

VersionInfo getReleaseVersion();
/// "26.4.0".
const char *getReleaseVersionString();
VersionInfo getLanguageVersion();
/// "1.0.0b2".
const char *getLanguageVersionString();
/// What --version prints: "Zelk 1.0.0b2 (<revision>)" and a newline.
const char *getVersionLine();

/// The issue-tracker address printed by the crash and out-of-memory texts.
const char *getIssueTrackerAddress();
/// The releases page named in the top-level manual.
const char *getReleasesPageAddress();

} // namespace V

#endif // ZADO_SUPPORT_VERSION_H
