//===- Version.cpp - Build version records --------------------------------===//
//
// The revision and addresses come from build settings (compile definitions
// on this file only, so a change rebuilds one translation unit).
//
//===----------------------------------------------------------------------===//

#include "ZADO/support/config/Version.h"

using namespace V;

#define ZELK_STRINGIFY_(x) #x
#define ZELK_STRINGIFY(x) ZELK_STRINGIFY_(x)

#define ZELK_LANGUAGE_VERSION "1.0.0b2"

static constexpr const char *kBuildType = "production";

VersionInfo V::getReleaseVersion() {
  return {26, 4, 0, "", ZELK_REVISION, kBuildType};
}

const char *V::getReleaseVersionString() { return "26.4.0"; }

VersionInfo V::getLanguageVersion() {
  return {1, 0, 0, "b2", ZELK_REVISION, kBuildType};
}

const char *V::getLanguageVersionString() { return ZELK_LANGUAGE_VERSION; }

const char *V::getVersionLine() {
  return "Zelk " ZELK_LANGUAGE_VERSION " (" ZELK_REVISION ")\n";
}

const char *V::getIssueTrackerAddress() { return ZELK_ISSUE_TRACKER; }

const char *V::getReleasesPageAddress() { return ZELK_RELEASES_PAGE; }
