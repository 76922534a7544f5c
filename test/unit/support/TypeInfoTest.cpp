//===- TypeInfoTest.cpp - Registration order, growth and sharing ----------===//

#include "ZADO/support/ir/TypeInfo.h"

#include "ZADO/support/globals/Globals.h"

#include "gtest/gtest.h"

#include <dlfcn.h>
#include <memory>
#include <string>
#include <vector>

using namespace V;
using V::Detail::TypeInfoTable;

namespace {
// Two functions that do nothing but have different addresses, so a test can tell whose
// registration an entry came from.
void destroyA(void *) {}
void destroyB(void *) {}
} // namespace

// Ids are the positions in the table, counted from 0. Registering "V::Config" again returns 0 and
// adds no entry, and the destroyB passed with it is dropped in favour of the first function.
TEST(TypeInfoTable, IdsInOrderAndFirstRegistrationWins) {
  std::unique_ptr<TypeInfoTable> table(TypeInfoTable::create());
  EXPECT_EQ(table->getOrRegister("V::Config", destroyA), 0);
  EXPECT_EQ(table->getOrRegister("V::Init::Options", destroyA), 1);
  EXPECT_EQ(table->getOrRegister("V::Config", destroyB), 0);
  EXPECT_EQ(table->getEntry(0).destroy, &destroyA);
  EXPECT_EQ(table->getEntry(0).getName(), "V::Config");
  EXPECT_EQ(table->getCount(), 2u);
}

TEST(TypeInfoTable, GrowsIntoANewGenerationKeepingTheOldArray) {
  std::unique_ptr<TypeInfoTable> table(TypeInfoTable::create());
  // Names must outlive the table: keep them for the whole test process.
  static std::vector<std::string> names;
  // The vector is static, so a repeated run in the same process finds the old names. They can go
  // now, because the table that used them ended with that run.
  names.clear();
  names.reserve(130);
  for (int i = 0; i < 130; ++i)
    names.push_back("type" + std::to_string(i));

  for (int i = 0; i < 64; ++i)
    ASSERT_EQ(table->getOrRegister(names[i], destroyA), i);
  EXPECT_EQ(table->getGeneration(), 0u);
  // Held across the growth below, as a reader would that fetched the array just before it.
  auto [oldArray, oldCapacity] = table->getEntryArray(0);
  EXPECT_EQ(oldCapacity, 64u);

  // The 65th registration moves to an array of 128.
  EXPECT_EQ(table->getOrRegister(names[64], destroyB), 64);
  EXPECT_EQ(table->getGeneration(), 1u);
  EXPECT_EQ(table->getEntryArray(1).second, 128u);
  // The first 64 entries must be readable through both arrays: growth copies them and leaves the
  // old array intact.
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(oldArray[i].getName(), names[i]);
    EXPECT_EQ(table->getEntry(i).getName(), names[i]);
  }
  EXPECT_EQ(table->getEntry(64).destroy, &destroyB);

  for (int i = 65; i < 130; ++i)
    ASSERT_EQ(table->getOrRegister(names[i], destroyA), i);
  // The array of 128 is full after id 127, so the registration of id 128 moves the table to
  // generation 2.
  EXPECT_EQ(table->getGeneration(), 2u);
  EXPECT_EQ(table->getEntry(129).getName(), "type129");
}

TEST(TypeInfoTable, OneTablePerProcess) {
  // The id is not compared with a fixed number, since other code in this process may have
  // registered types before.
  uint16_t id = lookupTypeInfoId("std::basic_string<char>",
                                 destroyInPlace<std::string>);
  EXPECT_EQ(lookupTypeInfoId("std::basic_string<char>", destroyA), id);
  // Whatever factory a later caller passes, the first table is returned.
  TypeInfoTable *table = Globals::getTypeInfoTableSingleton(
      [] { return static_cast<TypeInfoTable *>(nullptr); });
  // The factory above returns null, so a null result here would mean that it had been called.
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->getEntry(id).getName(), "std::basic_string<char>");

  // The destroy function runs the type's destructor in place.
  alignas(std::string) unsigned char storage[sizeof(std::string)];
  // A string of 100 characters does not fit inside the object in common libraries and owns heap
  // memory, so a memory checker would notice a destroy that did nothing. The storage is raw bytes,
  // so no second destructor runs.
  new (storage) std::string(100, 'x');
  table->getEntry(id).destroy(storage);
}

TEST(TypeInfoTable, SharedWithSeparatelyLoadedLibraries) {
  std::string path = std::string(ZELK_TEST_PLUGIN_DIR) +
                     "/libZelkTestTypeInfoUser.so";
  // RTLD_NOW makes an unresolved symbol fail here rather than at the first call, and RTLD_LOCAL
  // keeps the library's symbols from serving libraries loaded later.
  void *library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << ::dlerror();
  auto lookup = reinterpret_cast<uint16_t (*)(const char *)>(
      ::dlsym(library, "zelkTestLookupTypeInfoId"));
  ASSERT_NE(lookup, nullptr);

  // Sharing is tested in both directions: this name is registered from the test and then looked up
  // by the library, the next one the other way round.
  uint16_t here = lookupTypeInfoId("V::Config", destroyA);
  EXPECT_EQ(lookup("V::Config"), here);
  uint16_t there = lookup("V::Telemetry::TelemetryContext");
  EXPECT_EQ(lookupTypeInfoId("V::Telemetry::TelemetryContext", destroyB),
            there);
  EXPECT_NE(here, there);
}
