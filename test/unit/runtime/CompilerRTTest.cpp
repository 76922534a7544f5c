//===- CompilerRTTest.cpp - The runtime library of compiled programs ------===//

#include "ZADO/runtime/CompilerRT.h"

#include "gtest/gtest.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

uint16_t bits(__bf16 value) {
  uint16_t result;
  std::memcpy(&result, &value, sizeof result);
  return result;
}

float floatOf(uint32_t pattern) {
  float value;
  std::memcpy(&value, &pattern, sizeof value);
  return value;
}

double doubleOf(uint64_t pattern) {
  double value;
  std::memcpy(&value, &pattern, sizeof value);
  return value;
}

//===----------------------------------------------------------------------===//
// Aligned allocation
//===----------------------------------------------------------------------===//

struct AllocCase {
  int64_t alignment, size;
  uint64_t expectedAlignment;
};

TEST(CompilerRT, AlignedAllocHonoursTheAlignment) {
  const AllocCase cases[] = {
      {0, 10, 64},      // none asked: the interpreter's default
      {-5, 10, 64},     // negative: likewise
      {1, 3, 8},        // below a pointer's alignment
      {48, 100, 64},    // not a power of two: the next one
      {4096, 1, 4096},  // larger than a page's start
      {16, 1 << 20, 16},
  };
  for (const AllocCase &c : cases) {
    void *memory = ZADO_CompilerRT_AlignedAlloc(c.alignment, c.size);
    ASSERT_NE(memory, nullptr) << c.alignment << ", " << c.size;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(memory) % c.expectedAlignment, 0u)
        << c.alignment << ", " << c.size;
    std::memset(memory, 0xAB, static_cast<size_t>(c.size));
    ZADO_CompilerRT_AlignedFree(memory);
  }
  // An empty allocation and freeing null are fine.
  ZADO_CompilerRT_AlignedFree(ZADO_CompilerRT_AlignedAlloc(16, 0));
  ZADO_CompilerRT_AlignedFree(nullptr);
}

struct ReallocCase {
  int64_t alignment, oldSize, newSize;
  uint64_t expectedAlignment;
};

TEST(CompilerRT, AlignedReallocKeepsTheBytesAndTheAlignment) {
  const ReallocCase cases[] = {
      {1, 16, 32, 8},                // a string's small growth
      {16, 1 << 16, 1 << 22, 16},    // past the sizes the heap keeps in place
      {16, 100, 10, 16},             // shrinking keeps the first bytes
      {0, 40, 80, 64},               // none asked: the default, as allocation
      {64, 100, 5000, 64},           // over-aligned: moved by hand
      {4096, 10, 100000, 4096},
      {16, 50, 0, 16},               // to nothing: still a pointer to free
      {16, 0, 24, 16},               // from an empty block
  };
  for (const ReallocCase &c : cases) {
    auto *old = static_cast<unsigned char *>(
        ZADO_CompilerRT_AlignedAlloc(c.alignment, c.oldSize));
    for (int64_t i = 0; i < c.oldSize; ++i)
      old[i] = static_cast<unsigned char>(i * 7 + 1);
    auto *memory = static_cast<unsigned char *>(ZADO_CompilerRT_AlignedRealloc(
        old, c.alignment, c.oldSize, c.newSize));
    ASSERT_NE(memory, nullptr) << c.alignment << ", " << c.newSize;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(memory) % c.expectedAlignment, 0u)
        << c.alignment << ", " << c.newSize;
    int64_t kept = c.oldSize < c.newSize ? c.oldSize : c.newSize;
    for (int64_t i = 0; i < kept; ++i)
      ASSERT_EQ(memory[i], static_cast<unsigned char>(i * 7 + 1))
          << c.alignment << ", " << c.oldSize << " -> " << c.newSize << " at " << i;
    std::memset(memory, 0xCD, static_cast<size_t>(c.newSize));
    ZADO_CompilerRT_AlignedFree(memory);
  }
  // Null is an empty block.
  void *fresh = ZADO_CompilerRT_AlignedRealloc(nullptr, 16, 0, 64);
  ASSERT_NE(fresh, nullptr);
  std::memset(fresh, 0, 64);
  ZADO_CompilerRT_AlignedFree(fresh);
}

TEST(CompilerRTDeathTest, AlignedAllocFailureEndsTheProgram) {
  // Generated code has no failure path: a null result would be written
  // through, so the runtime stops with a message instead.
  EXPECT_DEATH(ZADO_CompilerRT_AlignedAlloc(8, -1), "out of memory");
  EXPECT_DEATH(ZADO_CompilerRT_AlignedAlloc(8, int64_t(1) << 62),
               "error: out of memory: could not allocate 4611686018427387904 "
               "bytes aligned to 8");
  // A failed resize leaves nothing to write through either.
  void *block = ZADO_CompilerRT_AlignedAlloc(16, 8);
  EXPECT_DEATH(ZADO_CompilerRT_AlignedRealloc(block, 16, 8, int64_t(1) << 62),
               "could not allocate 4611686018427387904 bytes aligned to 16");
  EXPECT_DEATH(ZADO_CompilerRT_AlignedRealloc(block, 64, 8, int64_t(1) << 62),
               "could not allocate 4611686018427387904 bytes aligned to 64");
  EXPECT_DEATH(ZADO_CompilerRT_AlignedRealloc(block, 16, 8, -1), "out of memory");
  ZADO_CompilerRT_AlignedFree(block);
}

TEST(CompilerRT, StackTraceStartsAtTheCaller) {
  intptr_t address = ZADO_CompilerRT_GetStackTrace();
  ASSERT_NE(address, 0);
  char *text = reinterpret_cast<char *>(address);
  std::string trace(text);
  std::free(text);
  EXPECT_EQ(trace.rfind("#0 ", 0), 0u) << trace;
  EXPECT_NE(trace.find("\n#1 "), std::string::npos) << trace;
  EXPECT_EQ(trace.back(), '\n');
}

//===----------------------------------------------------------------------===//
// bfloat16
//===----------------------------------------------------------------------===//

struct FloatCase {
  uint32_t input;
  uint16_t expected;
};

TEST(CompilerRT, FloatToBFloat16RoundsToNearestEven) {
  const FloatCase cases[] = {
      {0x3F800000, 0x3F80}, // 1
      {0x3DCCCCCD, 0x3DCD}, // 0.1 rounds up
      {0x3F808000, 0x3F80}, // tie, even stays
      {0x3F818000, 0x3F82}, // tie, odd rounds up
      {0x3F808001, 0x3F81}, // just above the tie
      {0x7F7FFFFF, 0x7F80}, // the largest float overflows
      {0x80000000, 0x8000}, // -0
      {0x7F800000, 0x7F80}, // +inf
      {0xFF800000, 0xFF80}, // -inf
      {0x00010000, 0x0001}, // smallest subnormal
      {0x00008000, 0x0000}, // half of it: tie to even zero
      {0x00008001, 0x0001},
      {0x007FFFFF, 0x0080}, // largest subnormal rounds to the smallest normal
      {0xC0490FDB, 0xC049}, // -pi
  };
  for (const FloatCase &c : cases)
    EXPECT_EQ(bits(__truncsfbf2(floatOf(c.input))), c.expected)
        << std::hex << c.input;
}

TEST(CompilerRT, FloatToBFloat16MatchesTheReferenceEverywhere) {
  // Round-to-nearest-even on the raw bits is exact for every non-NaN float.
  for (uint64_t pattern = 0; pattern <= 0xFFFFFFFFu; pattern += 4099) {
    uint32_t input = static_cast<uint32_t>(pattern);
    if (std::isnan(floatOf(input)))
      continue;
    uint16_t expected =
        static_cast<uint16_t>((input + 0x7FFF + ((input >> 16) & 1)) >> 16);
    ASSERT_EQ(bits(__truncsfbf2(floatOf(input))), expected)
        << std::hex << input;
  }
}

TEST(CompilerRT, NaNsStayQuietNaNsOfTheirSign) {
  uint16_t fromFloat = bits(__truncsfbf2(floatOf(0x7FA00000))); // signalling
  uint16_t fromNegative = bits(__truncsfbf2(floatOf(0xFFC00001)));
  uint16_t fromDouble = bits(__truncdfbf2(doubleOf(0x7FF0000000000001)));
  for (uint16_t nan : {fromFloat, fromNegative, fromDouble}) {
    EXPECT_EQ(nan & 0x7F80, 0x7F80) << std::hex << nan;
    EXPECT_NE(nan & 0x0040, 0) << std::hex << nan;
  }
  EXPECT_EQ(fromNegative & 0x8000, 0x8000);
  EXPECT_EQ(fromFloat & 0x8000, 0);
}

TEST(CompilerRT, WiderFormatsRoundOnceStraightToBFloat16) {
  // 1 + 2^-8 + 2^-40 lies just above a tie of bfloat16. Through float it
  // would first become the tie 1 + 2^-8 and then round to even (0x3F80).
  double aboveTie = doubleOf(0x3FF0100000000000 | (uint64_t(1) << 12));
  EXPECT_EQ(bits(__truncdfbf2(aboveTie)), 0x3F81);
  EXPECT_EQ(bits(__truncdfbf2(1.0)), 0x3F80);
  EXPECT_EQ(bits(__truncdfbf2(-0.0)), 0x8000);
  EXPECT_EQ(bits(__truncdfbf2(1e300)), 0x7F80);
  EXPECT_EQ(bits(__truncdfbf2(-1e-300)), 0x8000);
  EXPECT_EQ(bits(__truncdfbf2(std::ldexp(1.0, -133))), 0x0001);
  EXPECT_EQ(bits(__truncdfbf2(std::ldexp(1.0, -134))), 0x0000);
  EXPECT_EQ(bits(__truncdfbf2(std::ldexp(1.5, -134))), 0x0001);
  EXPECT_EQ(bits(__truncdfbf2(doubleOf(1))), 0x0000); // a double subnormal

  // x87: a 64-bit significand with an explicit integer bit.
  long double extended = 0;
  uint64_t significand = (uint64_t(1) << 63) | (uint64_t(1) << 55) | 1;
  uint16_t signAndExponent = 16383;
  std::memcpy(&extended, &significand, 8);
  std::memcpy(reinterpret_cast<char *>(&extended) + 8, &signAndExponent, 2);
  EXPECT_EQ(bits(__truncxfbf2(extended)), 0x3F81);
  EXPECT_EQ(bits(__truncxfbf2(-2.0L)), 0xC000);
  EXPECT_EQ(bits(__truncxfbf2(1e4000L)), 0x7F80);

  // IEEE quad: 1 + 2^-8 + 2^-100.
  unsigned __int128 quadBits = (static_cast<unsigned __int128>(16383) << 112) |
                               (static_cast<unsigned __int128>(1) << 104) |
                               (static_cast<unsigned __int128>(1) << 12);
  __float128 quad;
  std::memcpy(&quad, &quadBits, sizeof quad);
  EXPECT_EQ(bits(__trunctfbf2(quad)), 0x3F81);
  unsigned __int128 quadInfinity = static_cast<unsigned __int128>(0x7FFF) << 112;
  std::memcpy(&quad, &quadInfinity, sizeof quad);
  EXPECT_EQ(bits(__trunctfbf2(quad)), 0x7F80);
}

TEST(CompilerRT, BFloat16WidensExactly) {
  uint16_t pattern = 0x3F81;
  __bf16 value;
  std::memcpy(&value, &pattern, sizeof value);
  EXPECT_EQ(__extendbfsf2(value), 1.0078125f);
  pattern = 0xFF80;
  std::memcpy(&value, &pattern, sizeof value);
  EXPECT_TRUE(std::isinf(__extendbfsf2(value)));
}

//===----------------------------------------------------------------------===//
// The text of a float
//===----------------------------------------------------------------------===//

struct FloatTextCase {
  double value; // a value of the type, widened exactly
  int64_t dtypeCode;
  const char *expected;
};

TEST(CompilerRT, FloatTextIsTheShortestThatReadsBackInItsType) {
  auto bfloat16 = [](double value) {
    return static_cast<double>(__extendbfsf2(__truncdfbf2(value)));
  };
  const FloatTextCase cases[] = {
      {0.1, ZADO_RT_DTYPE_FLOAT64, "0.1"},
      {0.30000000000000004, ZADO_RT_DTYPE_FLOAT64, "0.30000000000000004"},
      {9.999999999999999e-05, ZADO_RT_DTYPE_FLOAT64, "9.999999999999999e-05"},
      {9999999999999998.0, ZADO_RT_DTYPE_FLOAT64, "9999999999999998.0"},
      {1e16, ZADO_RT_DTYPE_FLOAT64, "1e+16"},
      {doubleOf(1), ZADO_RT_DTYPE_FLOAT64, "5e-324"},
      {-1.7976931348623157e308, ZADO_RT_DTYPE_FLOAT64,
       "-1.7976931348623157e+308"},
      {-0.0, ZADO_RT_DTYPE_FLOAT64, "-0.0"},
      {doubleOf(0xFFF8000000000000), ZADO_RT_DTYPE_FLOAT64, "nan"},
      {-HUGE_VAL, ZADO_RT_DTYPE_FLOAT64, "-inf"},
      // Float32 reads its digits back directly; its integer part can be
      // longer than the digits.
      {static_cast<double>(0.1f), ZADO_RT_DTYPE_FLOAT32, "0.1"},
      {static_cast<double>(123456789.0f), ZADO_RT_DTYPE_FLOAT32, "123456790.0"},
      {static_cast<double>(3.4028234663852886e38f), ZADO_RT_DTYPE_FLOAT32,
       "3.4028235e+38"},
      {65504.0, ZADO_RT_DTYPE_FLOAT16, "65500.0"},
      {std::ldexp(1.0, -24), ZADO_RT_DTYPE_FLOAT16, "6e-08"},
      {2048.0, ZADO_RT_DTYPE_FLOAT16, "2048.0"},
      // Two digits read back at 2^-69, three do not.
      {bfloat16(-1.7e-21), ZADO_RT_DTYPE_BFLOAT16, "-1.7e-21"},
      {bfloat16(1e10), ZADO_RT_DTYPE_BFLOAT16, "10000000000.0"},
  };
  for (const FloatTextCase &c : cases) {
    char text[40];
    std::memset(text, 'x', sizeof text);
    int64_t length = ZADO_CompilerRT_FloatText(text, c.value, c.dtypeCode);
    EXPECT_EQ(std::string(text), c.expected) << c.dtypeCode;
    EXPECT_EQ(length, static_cast<int64_t>(std::strlen(c.expected)));
  }
}

} // namespace
