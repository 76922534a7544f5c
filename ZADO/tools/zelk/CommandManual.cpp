//===- CommandManual.cpp - Manuals of the compiling commands --------------===//

#include "CommandManual.h"

#include "ZADO/support/cli/CommandOptions.h"
#include "ZADO/support/diagnostics/DiagnosticOutput.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Option/Option.h"
#include "llvm/Support/raw_ostream.h"

using namespace V;

static constexpr size_t kManualWidth = 81;

/// Writes \p text as lines of at most kManualWidth columns indented by
/// \p indent. A newline in \p text starts a new line (an empty one stays
/// empty), and the blanks that begin a line add to its indentation.
static void writeWrapped(llvm::raw_ostream &os, llvm::StringRef text,
                         unsigned indent) {
  llvm::SmallVector<llvm::StringRef, 8> lines;
  text.split(lines, '\n');
  for (llvm::StringRef line : lines) {
    if (line.trim().empty() && lines.size() > 1) {
      os << "\n";
      continue;
    }
    unsigned lineIndent = indent + (line.size() - line.ltrim(' ').size());
    llvm::SmallVector<llvm::StringRef, 32> words;
    line.split(words, ' ', -1, /*KeepEmpty=*/false);
    size_t column = 0;
    for (llvm::StringRef word : words) {
      if (column != 0 && column + 1 + word.size() > kManualWidth) {
        os << "\n";
        column = 0;
      }
      if (column == 0) {
        os.indent(lineIndent);
        column = lineIndent;
      } else {
        os << ' ';
        ++column;
      }
      os << word;
      column += word.size();
    }
    if (column != 0)
      os << "\n";
  }
}

namespace {
/// One option of the table as the manual sees it.
struct ManualOption {
  llvm::opt::Option option;
  unsigned id;
};
} // namespace

static bool takesValue(const llvm::opt::Option &option) {
  switch (option.getKind()) {
  case llvm::opt::Option::JoinedClass:
  case llvm::opt::Option::SeparateClass:
  case llvm::opt::Option::JoinedOrSeparateClass:
  case llvm::opt::Option::JoinedAndSeparateClass:
  case llvm::opt::Option::CommaJoinedClass:
  case llvm::opt::Option::MultiArgClass:
    return true;
  default:
    return false;
  }
}

std::string V::renderCommandManual(const llvm::opt::OptTable &table,
                                   const ManualText &text,
                                   bool includeHidden) {
  std::string manual;
  llvm::raw_string_ostream os(manual);
  os << "NAME\n";
  writeWrapped(os, text.name, 8);
  os << "\nSYNOPSIS\n";
  writeWrapped(os, text.synopsis, 8);
  os << "\nDESCRIPTION\n";
  for (size_t i = 0; i < text.descriptionParagraphs.size(); ++i) {
    if (i)
      os << "\n";
    writeWrapped(os, text.descriptionParagraphs[i], 8);
  }
  os << "\nOPTIONS\n";

  std::vector<ManualOption> options;
  for (unsigned id = 1; id <= table.getNumOptions(); ++id)
    options.push_back({table.getOption(id), id});

  auto isEqualsForm = [](const llvm::opt::Option &option) {
    return option.getAlias().isValid() &&
           option.getKind() == llvm::opt::Option::JoinedClass &&
           option.getName().ends_with("=");
  };
  auto metaVar = [&](unsigned id, unsigned fallback) -> llvm::StringRef {
    const char *meta = table.getOptionMetaVar(id);
    if (!meta && fallback)
      meta = table.getOptionMetaVar(fallback);
    return meta ? meta : "";
  };

  for (llvm::StringRef group : text.groupOrder) {
    std::string section;
    // A group's own help text introduces its options.
    std::string intro;
    for (const ManualOption &entry : options)
      if (entry.option.getKind() == llvm::opt::Option::GroupClass &&
          entry.option.getName() == group)
        if (const char *help = table.getOptionHelpText(entry.id)) {
          llvm::raw_string_ostream introStream(intro);
          writeWrapped(introStream, help, 8);
          introStream << "\n";
        }
    // Each entry's text with its place in the section.
    llvm::SmallVector<std::pair<size_t, std::string>> entries;
    for (const ManualOption &entry : options) {
      const llvm::opt::Option &option = entry.option;
      if (option.getKind() != llvm::opt::Option::FlagClass &&
          !takesValue(option))
        continue;
      if (option.getAlias().isValid() || !option.getGroup().isValid() ||
          option.getGroup().getName() != group)
        continue;
      if (option.hasFlag(llvm::opt::HelpHidden) && !includeHidden)
        continue;

      std::string entryText;
      llvm::raw_string_ostream body(entryText);
      const auto *ordered =
          llvm::find(text.optionOrder, option.getPrefixedName());
      entries.emplace_back(ordered != text.optionOrder.end()
                               ? size_t(ordered - text.optionOrder.begin())
                               : text.optionOrder.size() + entry.id,
                           std::string());
      body.indent(8) << option.getPrefixedName();
      if (takesValue(option))
        body << " <" << metaVar(entry.id, 0) << ">";
      // The "=" spelling first, then the other aliases.
      for (int pass = 0; pass < 2; ++pass) {
        for (const ManualOption &alias : options) {
          const llvm::opt::Option &candidate = alias.option;
          if (!candidate.getAlias().isValid() ||
              candidate.getAlias().getID() != option.getID())
            continue;
          bool equals = isEqualsForm(candidate);
          if (equals != (pass == 0))
            continue;
          if (equals) {
            if (includeHidden)
              body << ", " << candidate.getPrefixedName();
            continue;
          }
          body << ", " << candidate.getPrefixedName();
          if (const char *args = candidate.getAliasArgs())
            body << " (" << metaVar(alias.id, entry.id) << "=" << args << ")";
          else if (takesValue(candidate))
            body << " <" << metaVar(alias.id, entry.id) << ">";
        }
      }
      body << "\n";
      if (const char *help = table.getOptionHelpText(entry.id))
        writeWrapped(body, help, 12);
      body << "\n";
      entries.back().second = std::move(entryText);
    }
    llvm::stable_sort(entries, [](const auto &a, const auto &b) {
      return a.first < b.first;
    });
    for (const auto &entry : entries)
      section += entry.second;
    if (section.empty())
      continue;
    os.indent(4) << group << "\n" << intro << section;
  }
  return manual;
}

int V::printCommandManual(const CommandInvocation &invocation,
                          const llvm::opt::OptTable &table,
                          llvm::StringRef name, llvm::StringRef synopsis,
                          llvm::ArrayRef<llvm::StringLiteral> description,
                          llvm::ArrayRef<llvm::StringLiteral> groupOrder,
                          bool includeHidden,
                          llvm::ArrayRef<llvm::StringLiteral> optionOrder) {
  llvm::SmallVector<llvm::StringRef> paragraphs(description.begin(),
                                                description.end());
  llvm::SmallVector<llvm::StringRef> groups(groupOrder.begin(),
                                            groupOrder.end());
  llvm::SmallVector<llvm::StringRef> order(optionOrder.begin(),
                                           optionOrder.end());
  ManualText text{name, synopsis, paragraphs, groups, order};
  std::string manual = renderCommandManual(table, text, includeHidden);
  return printManual(invocation, manual.size(), manual.data());
}

std::optional<llvm::opt::InputArgList>
V::parseArgumentsOrReport(const llvm::opt::OptTable &table,
                          const CommandInvocation &invocation) {
  unsigned missingIndex = 0, missingCount = 0;
  llvm::opt::InputArgList args =
      parseCommandArguments(table, invocation, missingIndex, missingCount);
  if (!missingCount)
    return args;
  reportCommandError(invocation, getMissingValueMessage(args, missingIndex));
  return std::nullopt;
}
