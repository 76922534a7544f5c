//===- ObjectJoining.cpp - Joining relocatable ELF objects in-process -----===//
//
// The pieces of a module generated in parallel are relocatable objects of
// one target, made by the same code generator: their sections, symbols and
// relocations are joined here into one relocatable object, without starting
// a linker (whose start-up alone costs more than the join). Sections of the
// same name and kind are concatenated in the pieces' order, each piece's
// part aligned as it asked; local symbols stay local, one definition of a
// global symbol answers every piece's references, and the symbols the split
// made global only to let pieces reach each other become local again.
//
// Only what this code generator puts in such objects is joined: 64-bit
// little-endian ELF of x86-64, with RELA relocations. Anything
// else (section groups, sections ordered by a link, common symbols, one
// symbol defined twice, ...) is left to `lld -r`.
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/object/ObjectJoining.h"

#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/StringMap.h"
#include "llvm/BinaryFormat/ELF.h"
#include "llvm/MC/StringTableBuilder.h"
#include "llvm/Object/ELF.h"
#include "llvm/Support/MathExtras.h"

#include <cstring>
#include <map>
#include <tuple>

using namespace V;
using namespace V::ZADO;

namespace {
using ELFT = llvm::object::ELF64LE;
using Ehdr = ELFT::Ehdr;
using Shdr = ELFT::Shdr;
using Sym = ELFT::Sym;
using Rela = ELFT::Rela;

/// What an input symbol became in the output.
struct SymbolRef {
  enum Kind : uint8_t { None, Section, Local, Global } kind = None;
  unsigned index = 0;
  /// Added to a relocation's addend: the offset of the input section in its
  /// output section, for a relocation against the input section's symbol.
  uint64_t addend = 0;
};

struct Relocation {
  uint64_t offset;
  uint32_t type;
  int64_t addend;
  SymbolRef symbol;
};

/// One output section: its identity, its pieces' bytes and its relocations.
/// Names are kept as views of the inputs' bytes, which outlive the join.
struct OutputSection {
  llvm::StringRef name;
  uint32_t type = 0;
  uint64_t flags = 0;
  uint64_t entrySize = 0;
  uint64_t alignment = 1;
  uint64_t size = 0;
  llvm::StringRef relocationName;
  uint64_t relocationFlags = 0;
  llvm::SmallVector<std::pair<uint64_t, llvm::ArrayRef<uint8_t>>> contents;
  std::vector<Relocation> relocations;
  bool wantsSymbol = false;
};

/// A symbol of the output other than a section's: the section holding it
/// (output index + 1, 0 for none) and its value there.
struct OutputSymbol {
  llvm::StringRef name;
  Sym symbol{};
  unsigned section = 0;
};

struct Input {
  llvm::object::ELFFile<ELFT> file;
  llvm::SmallVector<const Shdr *> sections;
  /// For each input section, its output section (or -1) and offset there.
  llvm::SmallVector<std::pair<int, uint64_t>> placement;
};

class Joiner {
public:
  explicit Joiner(const llvm::StringMap<uint64_t> &localNames)
      : localNames(localNames) {}

  /// False when \p bytes hold something this join does not handle.
  bool add(llvm::StringRef bytes);
  /// False when a symbol to make local is not defined.
  bool write(llvm::raw_ostream &output);

private:
  bool addSections(Input &input, const Shdr *&symtab);
  bool addSymbols(Input &input, const Shdr &symtab);

  const llvm::StringMap<uint64_t> &localNames;
  std::vector<std::unique_ptr<Input>> inputs;
  std::vector<OutputSection> sections;
  std::map<std::tuple<llvm::StringRef, uint32_t, uint64_t, uint64_t>, unsigned> sectionIndex;
  std::vector<OutputSymbol> locals;
  std::vector<OutputSymbol> globals;
  /// Whether each global is defined.
  std::vector<bool> globalDefined;
  llvm::DenseMap<llvm::StringRef, unsigned> globalIndex;
  llvm::StringRef lastFileName;
  bool haveFileName = false;
  Ehdr header{};
  bool haveHeader = false;
};

template <typename T> bool take(llvm::Expected<T> &value) {
  if (value)
    return true;
  llvm::consumeError(value.takeError());
  return false;
}
} // namespace

bool Joiner::add(llvm::StringRef bytes) {
  llvm::Expected<llvm::object::ELFFile<ELFT>> file =
      llvm::object::ELFFile<ELFT>::create(bytes);
  if (!take(file))
    return false;
  const Ehdr &fileHeader = file->getHeader();
  if (fileHeader.e_ident[llvm::ELF::EI_CLASS] != llvm::ELF::ELFCLASS64 ||
      fileHeader.e_ident[llvm::ELF::EI_DATA] != llvm::ELF::ELFDATA2LSB ||
      fileHeader.e_type != llvm::ELF::ET_REL ||
      fileHeader.e_machine != llvm::ELF::EM_X86_64)
    return false;
  if (!haveHeader) {
    header = fileHeader;
    haveHeader = true;
  } else if (std::memcmp(header.e_ident, fileHeader.e_ident, llvm::ELF::EI_NIDENT) ||
             header.e_machine != fileHeader.e_machine ||
             header.e_flags != fileHeader.e_flags) {
    return false;
  }
  auto sectionList = file->sections();
  if (!take(sectionList))
    return false;
  inputs.push_back(std::make_unique<Input>(Input{std::move(*file), {}, {}}));
  Input &input = *inputs.back();
  for (const Shdr &section : *sectionList)
    input.sections.push_back(&section);
  input.placement.assign(input.sections.size(), {-1, 0});
  const Shdr *symtab = nullptr;
  if (!addSections(input, symtab) || !symtab)
    return false;
  return addSymbols(input, *symtab);
}

bool Joiner::addSections(Input &input, const Shdr *&symtab) {
  for (auto [index, section] : llvm::enumerate(input.sections)) {
    if (index == 0)
      continue;
    switch (section->sh_type) {
    case llvm::ELF::SHT_SYMTAB:
      if (symtab)
        return false;
      symtab = section;
      continue;
    case llvm::ELF::SHT_STRTAB:
    case llvm::ELF::SHT_RELA:
      continue;
    case llvm::ELF::SHT_PROGBITS:
    case llvm::ELF::SHT_NOBITS:
    case llvm::ELF::SHT_NOTE:
    case llvm::ELF::SHT_INIT_ARRAY:
    case llvm::ELF::SHT_FINI_ARRAY:
    case llvm::ELF::SHT_PREINIT_ARRAY:
    case llvm::ELF::SHT_X86_64_UNWIND:
      break;
    default:
      return false;
    }
    // Sections in groups, or tied to another section, would need their
    // links rewritten and their groups merged: left to the linker.
    if (section->sh_flags & (llvm::ELF::SHF_LINK_ORDER | llvm::ELF::SHF_GROUP))
      return false;
    llvm::Expected<llvm::StringRef> name = input.file.getSectionName(*section);
    if (!take(name))
      return false;
    auto key = std::make_tuple(*name, uint32_t(section->sh_type),
                               uint64_t(section->sh_flags),
                               uint64_t(section->sh_entsize));
    auto [found, inserted] = sectionIndex.try_emplace(key, sections.size());
    if (inserted) {
      OutputSection output;
      output.name = *name;
      output.type = section->sh_type;
      output.flags = section->sh_flags;
      output.entrySize = section->sh_entsize;
      sections.push_back(std::move(output));
    }
    OutputSection &output = sections[found->second];
    uint64_t alignment = std::max<uint64_t>(1, section->sh_addralign);
    if (!llvm::isPowerOf2_64(alignment))
      return false;
    output.alignment = std::max(output.alignment, alignment);
    uint64_t offset = llvm::alignTo(output.size, alignment);
    output.size = offset + section->sh_size;
    if (section->sh_type != llvm::ELF::SHT_NOBITS) {
      auto contents = input.file.getSectionContents(*section);
      if (!take(contents))
        return false;
      output.contents.push_back({offset, *contents});
    }
    input.placement[index] = {int(found->second), offset};
  }
  return true;
}

bool Joiner::addSymbols(Input &input, const Shdr &symtab) {
  auto symbols = input.file.symbols(&symtab);
  if (!take(symbols))
    return false;
  auto names = input.file.getStringTableForSymtab(symtab);
  if (!take(names))
    return false;
  llvm::SmallVector<SymbolRef> refs(symbols->size());
  globalIndex.reserve(globalIndex.size() + symbols->size());
  for (auto [index, symbol] : llvm::enumerate(*symbols)) {
    if (index == 0)
      continue;
    llvm::Expected<llvm::StringRef> name = symbol.getName(*names);
    if (!take(name))
      return false;
    unsigned shndx = symbol.st_shndx;
    if (shndx == llvm::ELF::SHN_COMMON || shndx == llvm::ELF::SHN_XINDEX ||
        (shndx >= llvm::ELF::SHN_LORESERVE && shndx != llvm::ELF::SHN_ABS))
      return false;
    bool undefined = shndx == llvm::ELF::SHN_UNDEF;
    bool regular = !undefined && shndx != llvm::ELF::SHN_ABS;
    unsigned section = 0;
    uint64_t offset = 0;
    if (regular) {
      if (shndx >= input.placement.size() || input.placement[shndx].first < 0)
        return false;
      section = input.placement[shndx].first + 1;
      offset = input.placement[shndx].second;
    }
    Sym out = symbol;
    out.st_value = symbol.st_value + offset;
    out.st_name = 0;
    if (symbol.getType() == llvm::ELF::STT_SECTION) {
      if (!regular)
        return false;
      sections[section - 1].wantsSymbol = true;
      refs[index] = {SymbolRef::Section, section - 1, offset};
      continue;
    }
    if (symbol.getBinding() == llvm::ELF::STB_LOCAL) {
      if (symbol.getType() == llvm::ELF::STT_FILE) {
        // The pieces of one module name the same file: one symbol says it.
        if (haveFileName && *name == lastFileName)
          continue;
        haveFileName = true;
        lastFileName = *name;
      } else if (undefined) {
        return false;
      }
      refs[index] = {SymbolRef::Local, unsigned(locals.size()), 0};
      locals.push_back({*name, out, section});
      continue;
    }
    if (symbol.getBinding() != llvm::ELF::STB_GLOBAL &&
        symbol.getBinding() != llvm::ELF::STB_WEAK)
      return false;
    auto [found, inserted] = globalIndex.try_emplace(*name, globals.size());
    refs[index] = {SymbolRef::Global, found->second, 0};
    if (inserted) {
      globals.push_back({*name, out, section});
      globalDefined.push_back(!undefined);
      continue;
    }
    OutputSymbol &global = globals[found->second];
    // The strictest visibility of all mentions holds.
    unsigned char visibility = global.symbol.getVisibility();
    unsigned char other = symbol.getVisibility();
    if (visibility == llvm::ELF::STV_DEFAULT ||
        (other != llvm::ELF::STV_DEFAULT && other < visibility))
      visibility = other;
    if (!undefined && globalDefined[found->second]) {
      // Two definitions: only weak ones may meet, and the first stays.
      if (global.symbol.getBinding() != llvm::ELF::STB_WEAK ||
          symbol.getBinding() != llvm::ELF::STB_WEAK)
        return false;
    } else if (!undefined) {
      global = {*name, out, section};
      globalDefined[found->second] = true;
    } else if (!globalDefined[found->second]) {
      // A reference that one piece needs is no weak reference.
      if (symbol.getBinding() == llvm::ELF::STB_GLOBAL)
        global.symbol.setBinding(llvm::ELF::STB_GLOBAL);
      if (global.symbol.getType() == llvm::ELF::STT_NOTYPE)
        global.symbol.setType(symbol.getType());
    }
    global.symbol.setVisibility(visibility);
  }

  for (const Shdr *relocations : input.sections) {
    if (relocations->sh_type != llvm::ELF::SHT_RELA)
      continue;
    if (relocations->sh_link >= input.sections.size() ||
        input.sections[relocations->sh_link] != &symtab)
      return false;
    unsigned target = relocations->sh_info;
    if (target >= input.placement.size() || input.placement[target].first < 0)
      return false;
    auto [section, base] = input.placement[target];
    OutputSection &output = sections[section];
    llvm::Expected<llvm::StringRef> name = input.file.getSectionName(*relocations);
    if (!take(name))
      return false;
    auto entries = input.file.relas(*relocations);
    if (!take(entries))
      return false;
    output.relocationName = *name;
    output.relocationFlags = relocations->sh_flags;
    for (const Rela &entry : *entries) {
      uint32_t symbol = entry.getSymbol(false);
      if (symbol >= refs.size() || (symbol && refs[symbol].kind == SymbolRef::None))
        return false;
      SymbolRef ref = symbol ? refs[symbol] : SymbolRef();
      output.relocations.push_back(
          {entry.r_offset + base, entry.getType(false),
           entry.r_addend + int64_t(ref.addend), ref});
    }
  }
  return true;
}

bool Joiner::write(llvm::raw_ostream &stream) {
  // Section headers: the null one, each section followed by its
  // relocations, then the symbol table and the two string tables.
  unsigned headerCount = 1;
  llvm::SmallVector<unsigned> headerOf(sections.size()), relocationHeaderOf(sections.size());
  for (auto [index, section] : llvm::enumerate(sections)) {
    headerOf[index] = headerCount++;
    if (!section.relocations.empty())
      relocationHeaderOf[index] = headerCount++;
  }
  unsigned symtabHeader = headerCount++;
  unsigned strtabHeader = headerCount++;
  unsigned shstrtabHeader = headerCount++;
  if (headerCount >= llvm::ELF::SHN_LORESERVE)
    return false;

  // Symbols: null, sections, locals, the symbols made local, the globals.
  llvm::StringTableBuilder names(llvm::StringTableBuilder::ELF);
  std::vector<Sym> table(1, Sym{});
  std::vector<llvm::StringRef> tableNames(1);
  llvm::SmallVector<unsigned> sectionSymbol(sections.size(), 0);
  for (auto [index, section] : llvm::enumerate(sections)) {
    if (!section.wantsSymbol)
      continue;
    Sym symbol{};
    symbol.setBindingAndType(llvm::ELF::STB_LOCAL, llvm::ELF::STT_SECTION);
    symbol.st_shndx = headerOf[index];
    sectionSymbol[index] = table.size();
    table.push_back(symbol);
    tableNames.push_back("");
  }
  auto place = [&](const OutputSymbol &symbol) {
    Sym out = symbol.symbol;
    if (symbol.section)
      out.st_shndx = headerOf[symbol.section - 1];
    table.push_back(out);
    tableNames.push_back(symbol.name);
    return unsigned(table.size() - 1);
  };
  llvm::SmallVector<unsigned> localSymbol, globalSymbol(globals.size(), 0);
  for (const OutputSymbol &symbol : locals)
    localSymbol.push_back(place(symbol));
  llvm::SmallVector<bool> madeLocal(globals.size());
  for (auto [index, symbol] : llvm::enumerate(globals)) {
    madeLocal[index] = localNames.contains(symbol.name);
    if (!madeLocal[index])
      continue;
    if (!globalDefined[index])
      return false;
    globalSymbol[index] = place(symbol);
    table.back().setBinding(llvm::ELF::STB_LOCAL);
  }
  unsigned firstGlobal = table.size();
  for (auto [index, symbol] : llvm::enumerate(globals))
    if (!madeLocal[index])
      globalSymbol[index] = place(symbol);
  // Tables finalized in order keep the offset each string got when added.
  for (auto [symbol, name] : llvm::zip(table, tableNames))
    symbol.st_name = name.empty() ? 0 : names.add(name);
  llvm::StringTableBuilder sectionNames(llvm::StringTableBuilder::ELF);
  llvm::SmallVector<std::pair<size_t, size_t>> sectionNameOffsets;
  for (const OutputSection &section : sections) {
    size_t nameOffset = sectionNames.add(section.name);
    size_t relocationNameOffset =
        section.relocations.empty() ? 0
                                    : sectionNames.add(section.relocationName);
    sectionNameOffsets.push_back({nameOffset, relocationNameOffset});
  }
  size_t symtabName = sectionNames.add(".symtab");
  size_t strtabName = sectionNames.add(".strtab");
  size_t shstrtabName = sectionNames.add(".shstrtab");
  names.finalizeInOrder();
  sectionNames.finalizeInOrder();

  // Layout: the header, each section's bytes, its relocations, the tables
  // and the section headers.
  std::vector<Shdr> headers(headerCount, Shdr{});
  uint64_t offset = sizeof(Ehdr);
  for (auto [index, section] : llvm::enumerate(sections)) {
    Shdr &shdr = headers[headerOf[index]];
    shdr.sh_name = sectionNameOffsets[index].first;
    shdr.sh_type = section.type;
    shdr.sh_flags = section.flags;
    shdr.sh_addralign = section.alignment;
    shdr.sh_entsize = section.entrySize;
    shdr.sh_size = section.size;
    offset = llvm::alignTo(offset, section.alignment);
    shdr.sh_offset = offset;
    if (section.type != llvm::ELF::SHT_NOBITS)
      offset += section.size;
    if (section.relocations.empty())
      continue;
    Shdr &rela = headers[relocationHeaderOf[index]];
    rela.sh_name = sectionNameOffsets[index].second;
    rela.sh_type = llvm::ELF::SHT_RELA;
    rela.sh_flags = section.relocationFlags;
    rela.sh_addralign = 8;
    rela.sh_entsize = sizeof(Rela);
    rela.sh_link = symtabHeader;
    rela.sh_info = headerOf[index];
    rela.sh_size = section.relocations.size() * sizeof(Rela);
    offset = llvm::alignTo(offset, 8);
    rela.sh_offset = offset;
    offset += rela.sh_size;
  }
  Shdr &symtab = headers[symtabHeader];
  symtab.sh_name = symtabName;
  symtab.sh_type = llvm::ELF::SHT_SYMTAB;
  symtab.sh_addralign = 8;
  symtab.sh_entsize = sizeof(Sym);
  symtab.sh_link = strtabHeader;
  symtab.sh_info = firstGlobal;
  symtab.sh_size = table.size() * sizeof(Sym);
  offset = llvm::alignTo(offset, 8);
  symtab.sh_offset = offset;
  offset += symtab.sh_size;
  auto placeStrings = [&](unsigned index, size_t name, size_t size) {
    Shdr &strings = headers[index];
    strings.sh_name = name;
    strings.sh_type = llvm::ELF::SHT_STRTAB;
    strings.sh_addralign = 1;
    strings.sh_size = size;
    strings.sh_offset = offset;
    offset += size;
  };
  placeStrings(strtabHeader, strtabName, names.getSize());
  placeStrings(shstrtabHeader, shstrtabName, sectionNames.getSize());
  offset = llvm::alignTo(offset, 8);

  Ehdr elf = header;
  elf.e_shoff = offset;
  elf.e_shnum = headerCount;
  elf.e_shstrndx = shstrtabHeader;
  elf.e_phoff = 0;
  elf.e_phnum = 0;
  elf.e_entry = 0;
  elf.e_ehsize = sizeof(Ehdr);
  elf.e_shentsize = sizeof(Shdr);

  // Written in layout order, padding with zeros up to each offset; the
  // stream may be unbuffered, so each run of bytes goes in one write.
  uint64_t written = 0;
  auto padTo = [&](uint64_t to) {
    static constexpr char zeros[256] = {};
    while (written < to) {
      size_t size = std::min<uint64_t>(to - written, sizeof(zeros));
      stream.write(zeros, size);
      written += size;
    }
  };
  auto emit = [&](const void *data, size_t size) {
    stream.write(static_cast<const char *>(data), size);
    written += size;
  };
  emit(&elf, sizeof(elf));
  for (auto [index, section] : llvm::enumerate(sections)) {
    const Shdr &shdr = headers[headerOf[index]];
    if (section.type != llvm::ELF::SHT_NOBITS) {
      for (auto [at, bytes] : section.contents) {
        padTo(shdr.sh_offset + at);
        emit(bytes.data(), bytes.size());
      }
      padTo(shdr.sh_offset + shdr.sh_size);
    }
    if (section.relocations.empty())
      continue;
    padTo(headers[relocationHeaderOf[index]].sh_offset);
    std::vector<Rela> entries;
    entries.reserve(section.relocations.size());
    for (const Relocation &relocation : section.relocations) {
      unsigned symbol = 0;
      switch (relocation.symbol.kind) {
      case SymbolRef::None:
        break;
      case SymbolRef::Section:
        symbol = sectionSymbol[relocation.symbol.index];
        break;
      case SymbolRef::Local:
        symbol = localSymbol[relocation.symbol.index];
        break;
      case SymbolRef::Global:
        symbol = globalSymbol[relocation.symbol.index];
        break;
      }
      Rela out{};
      out.r_offset = relocation.offset;
      out.setSymbolAndType(symbol, relocation.type, false);
      out.r_addend = relocation.addend;
      entries.push_back(out);
    }
    emit(entries.data(), entries.size() * sizeof(Rela));
  }
  padTo(symtab.sh_offset);
  emit(table.data(), table.size() * sizeof(Sym));
  std::string strings(names.getSize(), '\0');
  names.write(reinterpret_cast<uint8_t *>(strings.data()));
  emit(strings.data(), strings.size());
  std::string sectionStrings(sectionNames.getSize(), '\0');
  sectionNames.write(reinterpret_cast<uint8_t *>(sectionStrings.data()));
  emit(sectionStrings.data(), sectionStrings.size());
  padTo(elf.e_shoff);
  emit(headers.data(), headers.size() * sizeof(Shdr));
  return true;
}

std::optional<RCRef<Buffer>>
V::ZADO::joinRelocatableObjects(llvm::ArrayRef<RCRef<Buffer>> objects,
                                const llvm::StringMap<uint64_t> &localNames) {
  Joiner joiner(localNames);
  for (const RCRef<Buffer> &object : objects)
    if (!joiner.add(object->getBytes()))
      return std::nullopt;
  RCRef<BufferOutputStream> output = BufferOutputStream::create();
  if (!joiner.write(*output))
    return std::nullopt;
  return RCRef<Buffer>(std::move(output));
}
