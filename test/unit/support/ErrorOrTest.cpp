//===- ErrorOrTest.cpp - Ownership of error texts -------------------------===//

#include "ZADO/support/async/ErrorOr.h"

#include "gtest/gtest.h"

#include <string>

using namespace V;

// Checks how error texts and values are held and handed on: each test builds a result from a
// literal, a Twine, an LLVM error or a value, then reads back its state and message.
TEST(ErrorOrSuccess, StatesAndOwnership) {
  ErrorOrSuccess success;
  EXPECT_TRUE(success.isSuccess());

  ErrorOrSuccess fixed = ErrorOrSuccess::staticError("fixed text");
  EXPECT_EQ(fixed.getState(), ErrorOrSuccess::StaticError);
  EXPECT_EQ(fixed.getMessage(), "fixed text");

  std::string name = "abc";
  // The Twine refers to temporaries that die at the semicolon, so the text has to be rendered into
  // the object's own storage within this statement.
  ErrorOrSuccess owned("failed " + llvm::Twine(name) + " " + llvm::Twine(42));
  EXPECT_EQ(owned.getState(), ErrorOrSuccess::OwnedError);
  EXPECT_EQ(owned.getMessage(), "failed abc 42");

  // A null message still makes an error, with an empty text, not a success.
  ErrorOrSuccess fromNull(static_cast<const char *>(nullptr));
  EXPECT_EQ(fromNull.getState(), ErrorOrSuccess::OwnedError);
  EXPECT_EQ(fromNull.getMessage(), "");

  // Moving hands the text over; the source keeps nothing to free.
  ErrorOrSuccess moved = std::move(owned);
  EXPECT_EQ(moved.getMessage(), "failed abc 42");
  EXPECT_EQ(owned.getState(), ErrorOrSuccess::StaticError);
}

TEST(ErrorOrSuccess, FromLLVMError) {
  EXPECT_TRUE(ErrorOrSuccess::fromError(llvm::Error::success()).isSuccess());
  // joinErrors packs both errors into one, whose messages come out with a newline between them and
  // none at the end.
  llvm::Error list = llvm::joinErrors(
      llvm::createStringError("first"), llvm::createStringError("second"));
  ErrorOrSuccess joined = ErrorOrSuccess::fromError(std::move(list));
  EXPECT_EQ(joined.getMessage(), "first\nsecond");
}

TEST(ErrorOrValue, ValueAndError) {
  ErrorOr<std::string> value(std::string("path"));
  ASSERT_TRUE(value.hasValue());
  EXPECT_EQ(*value, "path");

  ErrorOr<std::string> error(ErrorOrSuccess("no " + llvm::Twine("file")));
  ASSERT_TRUE(error.isError());
  EXPECT_EQ(error.getMessage(), "no file");
  ErrorOrSuccess taken = error.takeError();
  EXPECT_EQ(taken.getMessage(), "no file");

  ErrorOr<std::string> movedValue = std::move(value);
  EXPECT_EQ(*movedValue, "path");
}
