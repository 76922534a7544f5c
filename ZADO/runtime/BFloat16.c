/*===- BFloat16.c - Conversions to and from bfloat16 ----------------------===*
 *
 * LLVM lowers conversions to bfloat16 into calls of these helpers on targets
 * without a native instruction. libgcc_s of this platform predates them and
 * LLVM's own builtins archive keeps its symbols hidden, so the runtime that
 * compiled programs link defines them. Every source format is rounded once,
 * straight to bfloat16: going through float first would round twice and
 * give wrong results for doubles that lie just beside a tie.
 *
 * No conversion here is written as a C cast to __bf16: the compiler would
 * turn it into a call of the very function being defined.
 *
 *===----------------------------------------------------------------------===*/

#include "CompilerRT.h"

#include <stdint.h>
#include <string.h>

typedef unsigned __int128 u128;

static const uint16_t kBF16Infinity = 0x7F80;
static const uint16_t kBF16QuietNaN = 0x7FC0;

static __bf16 fromBits(uint16_t bits) {
  __bf16 value;
  memcpy(&value, &bits, sizeof value);
  return value;
}

static int countLeadingZeros128(u128 value) {
  uint64_t high = (uint64_t)(value >> 64);
  if (high)
    return __builtin_clzll(high);
  return 64 + __builtin_clzll((uint64_t)value);
}

/* The bfloat16 nearest to significand * 2^exponent (the significand is not
 * zero), with the sign bit \p sign. */
static uint16_t roundToBF16(uint16_t sign, u128 significand, int exponent) {
  /* Normalise: the value is (sig / 2^127) * 2^top with bit 127 of sig set. */
  int shiftUp = countLeadingZeros128(significand);
  u128 sig = significand << shiftUp;
  int top = exponent + 127 - shiftUp;
  if (top > 127)
    return sign | kBF16Infinity;

  /* Keep the bits whose weight is at least the last place of the result:
   * 2^(top-7) for normal results, 2^-133 for subnormal ones. */
  int dropped = top >= -126 ? 120 : 120 + (-126 - top);
  if (dropped > 128)
    return sign; /* below half the smallest subnormal */
  uint64_t kept = dropped == 128 ? 0 : (uint64_t)(sig >> dropped);
  u128 half = (u128)1 << (dropped - 1);
  u128 rest = sig & ((half << 1) - 1);
  if (rest > half || (rest == half && (kept & 1)))
    ++kept;

  /* A carry out of the significand moves into the exponent field, up to
   * infinity when the largest finite value overflows. */
  uint32_t bits = top >= -126 ? ((uint32_t)(top + 126) << 7) + (uint32_t)kept
                              : (uint32_t)kept;
  if (bits >= kBF16Infinity)
    return sign | kBF16Infinity;
  return sign | (uint16_t)bits;
}

/* A quiet NaN that keeps the sign and as much of the payload as fits. */
static uint16_t makeNaN(uint16_t sign, uint16_t payloadTopBits) {
  return sign | kBF16QuietNaN | (payloadTopBits & 0x3F);
}

ZADO_RT_EXPORT __bf16 __truncsfbf2(float value) {
  uint32_t bits;
  memcpy(&bits, &value, sizeof bits);
  uint16_t sign = (uint16_t)((bits >> 16) & 0x8000);
  uint32_t field = (bits >> 23) & 0xFF;
  uint32_t fraction = bits & 0x7FFFFF;
  if (field == 0xFF)
    return fromBits(fraction ? makeNaN(sign, (uint16_t)(fraction >> 16))
                             : (uint16_t)(sign | kBF16Infinity));
  if (field == 0 && fraction == 0)
    return fromBits(sign);
  if (field == 0)
    return fromBits(roundToBF16(sign, fraction, -126 - 23));
  return fromBits(
      roundToBF16(sign, fraction | (1u << 23), (int)field - 127 - 23));
}

ZADO_RT_EXPORT __bf16 __truncdfbf2(double value) {
  uint64_t bits;
  memcpy(&bits, &value, sizeof bits);
  uint16_t sign = (uint16_t)((bits >> 48) & 0x8000);
  uint32_t field = (uint32_t)(bits >> 52) & 0x7FF;
  uint64_t fraction = bits & ((UINT64_C(1) << 52) - 1);
  if (field == 0x7FF)
    return fromBits(fraction ? makeNaN(sign, (uint16_t)(fraction >> 45))
                             : (uint16_t)(sign | kBF16Infinity));
  if (field == 0 && fraction == 0)
    return fromBits(sign);
  if (field == 0)
    return fromBits(roundToBF16(sign, fraction, -1022 - 52));
  return fromBits(roundToBF16(sign, fraction | (UINT64_C(1) << 52),
                              (int)field - 1023 - 52));
}

ZADO_RT_EXPORT __bf16 __truncxfbf2(long double value) {
  /* The x87 format: a 64-bit significand with an explicit integer bit, then
   * the sign and a 15-bit exponent. */
  unsigned char bytes[sizeof(long double)];
  memcpy(bytes, &value, sizeof bytes);
  uint64_t significand;
  uint16_t signAndField;
  memcpy(&significand, bytes, 8);
  memcpy(&signAndField, bytes + 8, 2);
  uint16_t sign = signAndField & 0x8000;
  uint32_t field = signAndField & 0x7FFF;
  if (field == 0x7FFF) {
    uint64_t fraction = significand & ((UINT64_C(1) << 63) - 1);
    return fromBits(fraction ? makeNaN(sign, (uint16_t)(fraction >> 56))
                             : (uint16_t)(sign | kBF16Infinity));
  }
  if (significand == 0)
    return fromBits(sign);
  int exponent = (field == 0 ? 1 : (int)field) - 16383 - 63;
  return fromBits(roundToBF16(sign, significand, exponent));
}

ZADO_RT_EXPORT __bf16 __trunctfbf2(__float128 value) {
  u128 bits;
  memcpy(&bits, &value, sizeof bits);
  uint16_t sign = (uint16_t)((bits >> 112) & 0x8000);
  uint32_t field = (uint32_t)(bits >> 112) & 0x7FFF;
  u128 fraction = bits & (((u128)1 << 112) - 1);
  if (field == 0x7FFF)
    return fromBits(fraction ? makeNaN(sign, (uint16_t)(fraction >> 105))
                             : (uint16_t)(sign | kBF16Infinity));
  if (field == 0 && fraction == 0)
    return fromBits(sign);
  if (field == 0)
    return fromBits(roundToBF16(sign, fraction, -16382 - 112));
  return fromBits(roundToBF16(sign, fraction | ((u128)1 << 112),
                              (int)field - 16383 - 112));
}

ZADO_RT_EXPORT float __extendbfsf2(__bf16 value) {
  uint16_t half;
  memcpy(&half, &value, sizeof half);
  uint32_t bits = (uint32_t)half << 16;
  float result;
  memcpy(&result, &bits, sizeof result);
  return result;
}
