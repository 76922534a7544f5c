//===- FrontendTestSupport.h - A session over one in-memory source ---------===//
//
// The front end's unit tests parse a short text in a fresh session and read
// back the diagnostics, each as "line:column: kind: message" (notes
// included), in the order they were reported.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_TEST_UNIT_FRONTEND_FRONTENDTESTSUPPORT_H
#define ZADO_TEST_UNIT_FRONTEND_FRONTENDTESTSUPPORT_H

#include "ZADO/frontend/session/ParserSession.h"

#include "mlir/IR/MLIRContext.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SourceMgr.h"

#include <memory>
#include <string>
#include <vector>

namespace V::ZADO::test {

class SourceFixture {
public:
  /// Without \p prelude, questions about the prelude's traits get no
  /// answer instead of importing it.
  explicit SourceFixture(llvm::StringRef text,
                         llvm::StringRef name = "test.zelk",
                         bool prelude = true) {
    sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(text, name), llvm::SMLoc());
    sourceMgr.setDiagHandler(
        [](const llvm::SMDiagnostic &diagnostic, void *context) {
          auto *self = static_cast<SourceFixture *>(context);
          const char *kind = "error";
          if (diagnostic.getKind() == llvm::SourceMgr::DK_Warning)
            kind = "warning";
          else if (diagnostic.getKind() == llvm::SourceMgr::DK_Note)
            kind = "note";
          std::string line = std::to_string(diagnostic.getLineNo()) + ":" +
                             std::to_string(diagnostic.getColumnNo() + 1) +
                             ": " + kind + ": " +
                             diagnostic.getMessage().str();
          for (const llvm::SMFixIt &fixIt : diagnostic.getFixIts())
            line += " [fix-it '" + fixIt.getText().str() + "']";
          self->diagnostics.push_back(line);
        },
        this);
    ParserSessionOptions options;
    options.mlirContext = &context;
    options.preludeEnabled = prelude;
    session = std::make_unique<ParserSession>(sourceMgr, options);
  }

  const llvm::MemoryBuffer &buffer() const {
    return *sourceMgr.getMemoryBuffer(1);
  }
  /// The position of the \p n-th occurrence of \p text in the source.
  llvm::SMLoc find(llvm::StringRef text, unsigned n = 0) const {
    llvm::StringRef source = buffer().getBuffer();
    size_t at = source.find(text);
    while (n-- && at != llvm::StringRef::npos)
      at = source.find(text, at + 1);
    return llvm::SMLoc::getFromPointer(source.data() + at);
  }

  mlir::MLIRContext context;
  llvm::SourceMgr sourceMgr;
  std::unique_ptr<ParserSession> session;
  std::vector<std::string> diagnostics;
};

} // namespace V::ZADO::test

#endif
