//===- VersionTest.cpp - The build's version records ----------------------===//

#include "ZADO/support/config/Version.h"

#include "llvm/ADT/StringRef.h"

#include "gtest/gtest.h"

#include <string>

using namespace V;

TEST(Version, RecordsAndTexts) {
  VersionInfo release = getReleaseVersion();
  VersionInfo language = getLanguageVersion();
  // Each text is major.minor.patch followed directly by the label.
  for (auto [info, text] : {std::pair{release, getReleaseVersionString()},
                            std::pair{language, getLanguageVersionString()}}) {
    // No separator stands before the label: 1, 0, 0 and "b2" give "1.0.0b2", and an empty label
    // leaves just the numbers.
    EXPECT_EQ(std::to_string(info.major) + "." + std::to_string(info.minor) +
                  "." + std::to_string(info.patch) + info.label,
              text);
  }
  // These literals have to be changed together with the version itself.
  EXPECT_STREQ(getReleaseVersionString(), "26.4.0");
  EXPECT_STREQ(release.label, "");
  EXPECT_STREQ(getLanguageVersionString(), "1.0.0b2");

  // Both records describe one build, so the checks below need to look at only one of them.
  EXPECT_STREQ(release.revision, language.revision);
  EXPECT_STREQ(release.buildType, language.buildType);
  EXPECT_STREQ(language.buildType, "production");
  llvm::StringRef revision = language.revision;
  // Exactly eight lowercase hexadecimal digits; npos means that no other character was found.
  EXPECT_EQ(revision.size(), 8u);
  EXPECT_EQ(revision.find_first_not_of("0123456789abcdef"),
            llvm::StringRef::npos);
}
