/*===- CompilerRT.c - The runtime library of compiled Zelk programs -------===*
 *
 * Compiled programs call into this library for the few services that code
 * generation does not write inline: heap memory with a requested alignment,
 * the text of the current stack trace, the text of a floating-point value,
 * and the end of a program whose output cannot be written. The JIT of `zelk run` resolves a
 * program's external symbols through this library and the libraries it
 * depends on (libc, libm, libgcc_s), so it is linked against all three even
 * though it calls only into libc itself.
 *
 *===----------------------------------------------------------------------===*/

/* strfromd is declared only on request. */
#define __STDC_WANT_IEC_60559_BFP_EXT__ 1

#include "CompilerRT.h"

#include <errno.h>
#include <execinfo.h>
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Alignment used when the caller asks for none (0) or a negative one, as the
 * compile-time interpreter does. */
#define ZADO_DEFAULT_ALIGNMENT 64

static void reportOutOfMemory(int64_t size, int64_t alignment) {
  char text[160];
  int length = snprintf(text, sizeof text,
                        "error: out of memory: could not allocate %lld bytes "
                        "aligned to %lld\n",
                        (long long)size, (long long)alignment);
  if (length > 0)
    (void)!write(2, text, (size_t)length);
}

/* The alignment an allocation asking for \p alignment gets: a power of two
 * no smaller than a pointer, as posix_memalign needs. */
static uint64_t effectiveAlignment(int64_t alignment) {
  uint64_t align =
      alignment <= 0 ? ZADO_DEFAULT_ALIGNMENT : (uint64_t)alignment;
  if (align < sizeof(void *))
    align = sizeof(void *);
  if (align & (align - 1)) {
    uint64_t power = sizeof(void *);
    while (power < align && power <= (UINT64_MAX >> 1))
      power <<= 1;
    align = power;
  }
  return align;
}

ZADO_RT_EXPORT void *ZADO_CompilerRT_AlignedAlloc(int64_t alignment,
                                                  int64_t size) {
  uint64_t align = effectiveAlignment(alignment);
  void *memory = NULL;
  if (size < 0 || posix_memalign(&memory, (size_t)align, (size_t)size) != 0 ||
      (!memory && size != 0)) {
    /* The callers have no failure path: going on would write through null. */
    reportOutOfMemory(size, alignment);
    abort();
  }
  return memory;
}

ZADO_RT_EXPORT void ZADO_CompilerRT_AlignedFree(void *pointer) {
  free(pointer);
}

ZADO_RT_EXPORT void *ZADO_CompilerRT_AlignedRealloc(void *pointer,
                                                    int64_t alignment,
                                                    int64_t oldSize,
                                                    int64_t newSize) {
  uint64_t align = effectiveAlignment(alignment);
  if (oldSize < 0 || newSize < 0) {
    reportOutOfMemory(newSize, alignment);
    abort();
  }
  /* realloc keeps the alignment malloc guarantees and, for a large block,
   * moves its pages instead of copying them; a block that asks for more is
   * moved by hand. realloc(p, 0) may free p and give null, which callers
   * would write through, so an empty block is a fresh allocation. */
  if (align > _Alignof(max_align_t) || newSize == 0) {
    void *memory = ZADO_CompilerRT_AlignedAlloc(alignment, newSize);
    size_t kept = (size_t)(oldSize < newSize ? oldSize : newSize);
    if (kept && pointer)
      memcpy(memory, pointer, kept);
    free(pointer);
    return memory;
  }
  void *memory = realloc(pointer, (size_t)newSize);
  if (!memory) {
    /* The old block is still allocated, but the callers have no failure
     * path either. */
    reportOutOfMemory(newSize, alignment);
    abort();
  }
  return memory;
}

ZADO_RT_EXPORT int64_t ZADO_CompilerRT_CheckWrite(int64_t fd, int64_t result) {
  int error = result < 0 ? errno : 0;
  if (error == EINTR)
    return 1;
  /* A program whose output is lost must not end as if it had succeeded;
   * nothing that is still to run can write it either. */
  if (fd != 2) {
    char target[48];
    if (fd == 1)
      snprintf(target, sizeof target, "standard output");
    else
      snprintf(target, sizeof target, "file descriptor %lld", (long long)fd);
    char text[256];
    int length = snprintf(text, sizeof text, "error: cannot write to %s: %s\n",
                          target,
                          error ? strerror(error) : "no byte was written");
    if (length > 0)
      (void)!write(2, text, (size_t)length);
  }
  _exit(1);
}

/* The deepest stack a trace shows. */
#define ZADO_MAX_TRACE_FRAMES 256

ZADO_RT_EXPORT intptr_t ZADO_CompilerRT_GetStackTrace(void) {
  void *frames[ZADO_MAX_TRACE_FRAMES];
  int count = backtrace(frames, ZADO_MAX_TRACE_FRAMES);
  /* Frame 0 is this function: the trace starts at its caller. */
  if (count <= 1)
    return 0;
  char **symbols = backtrace_symbols(frames + 1, count - 1);
  if (!symbols)
    return 0;

  size_t length = 1;
  for (int i = 0; i < count - 1; ++i)
    length += strlen(symbols[i]) + 16;
  char *text = malloc(length);
  if (!text) {
    free(symbols);
    return 0;
  }
  size_t used = 0;
  for (int i = 0; i < count - 1; ++i) {
    int written =
        snprintf(text + used, length - used, "#%d %s\n", i, symbols[i]);
    if (written < 0 || (size_t)written >= length - used)
      break;
    used += (size_t)written;
  }
  text[used] = '\0';
  free(symbols);
  return (intptr_t)text;
}

/*===----------------------------------------------------------------------===*
 * The text of a floating-point value
 *===----------------------------------------------------------------------===*/

/* The C formats "%.<n>e" for n of 0 to 16, then "%.<n>f" for n of 0 to 20:
 * a search over the digit count picks its format by index. */
static const char kFloatFormats[][6] = {
    "%.0e",  "%.1e",  "%.2e",  "%.3e",  "%.4e",  "%.5e",  "%.6e",  "%.7e",
    "%.8e",  "%.9e",  "%.10e", "%.11e", "%.12e", "%.13e", "%.14e", "%.15e",
    "%.16e", "%.0f",  "%.1f",  "%.2f",  "%.3f",  "%.4f",  "%.5f",  "%.6f",
    "%.7f",  "%.8f",  "%.9f",  "%.10f", "%.11f", "%.12f", "%.13f", "%.14f",
    "%.15f", "%.16f", "%.17f", "%.18f", "%.19f", "%.20f"};

/* The index in kFloatFormats of "%.0f". */
#define ZADO_FIXED_FORMS 17

/* The size of the text buffer the caller gives. */
#define ZADO_FLOAT_TEXT_SIZE 40

/* Writes \p value to \p text with the format at \p form and gives the
 * text's length. */
static int64_t convertFloat(char *text, double value, int form) {
  return strfromd(text, ZADO_FLOAT_TEXT_SIZE, kFloatFormats[form], value);
}

static float floatOfBFloat16(__bf16 value) { return __extendbfsf2(value); }

/* Whether the NUL-terminated decimal \p text reads as \p value once
 * rounded to the type of \p dtypeCode, as the text of a literal would. */
static int readsBack(const char *text, double value, int64_t dtypeCode) {
  switch (dtypeCode) {
  case ZADO_RT_DTYPE_FLOAT32: {
    /* Float32 reads its text directly: going through double could round
     * twice. */
    float parsed = strtof(text, NULL);
    float wanted = (float)value;
    return parsed == wanted;
  }
  case ZADO_RT_DTYPE_FLOAT16: {
    /* Rounded straight from double, as generated code converts. */
    _Float16 parsed = (_Float16)strtod(text, NULL);
    _Float16 wanted = (_Float16)value;
    return parsed == wanted;
  }
  case ZADO_RT_DTYPE_BFLOAT16:
    /* Compared as floats, as generated code compares bfloat16. */
    return floatOfBFloat16(__truncdfbf2(strtod(text, NULL))) ==
           floatOfBFloat16(__truncdfbf2(value));
  default:
    return strtod(text, NULL) == value;
  }
}

/* Rewrites the \p length bytes of \p text, the C exponent form
 * `[-]d.ddde[+-]xx` of \p value with \p precision significant digits, as
 * Python writes the number, and gives the new length: between 1e-4 and
 * 1e16 positional, with at least one digit after the point; else the
 * exponent form, whose sign and two or more digits are Python's already. */
static int64_t pythonForm(char *text, int64_t length, double value,
                          int precision) {
  /* An exponent of three digits is out of the positional range, so the byte
   * before the last two tells whether the exponent has two; "inf" and "nan"
   * have none. */
  char sign = text[length - 3];
  if (sign != '+' && sign != '-')
    return length;
  int exponent = (text[length - 2] - '0') * 10 + (text[length - 1] - '0');
  if (sign == '-')
    exponent = -exponent;
  if (exponent < -4 || exponent >= 16)
    return length;
  int places = precision - 1 - exponent;
  if (places > 0)
    /* Rounded at the same decimal place as the exponent form, so to the
     * same digits, carries included. */
    return convertFloat(text, value, ZADO_FIXED_FORMS + places);
  /* The digits end at or before the point: padded with zeros they are an
   * integer below 1e16, which a double holds exactly, but not always
   * \p value (a Float32 has fewer digits than its integer part). */
  return convertFloat(text, strtod(text, NULL), ZADO_FIXED_FORMS + 1);
}

ZADO_RT_EXPORT int64_t ZADO_CompilerRT_FloatText(char *text, double value,
                                                 int64_t dtypeCode) {
  /* The C library writes "-nan" for a NaN with its sign bit set; a NaN's
   * text has no sign. An infinity reads back with any count of digits and
   * a NaN with none, and neither text has an exponent, so both come out of
   * the search below as they are. */
  if (isnan(value))
    value = fabs(value);
  /* The digits come from the exponent form with the fewest significant
   * digits whose text reads back as \p value. Seventeen always do, and
   * halving the range finds the fewest when every count above one that
   * reads back does too. That fails only at a power of two, where the
   * values below are twice as close as those above, and of the types
   * written here only for bfloat16 (2^-69 reads back at two digits and not
   * at three): its counts are tried in turn, four at most. */
  int halving = dtypeCode != ZADO_RT_DTYPE_BFLOAT16;
  int low = 1, high = 17;
  /* The digit count of the text in \p text and its length: when the last
   * probe read back, it holds the answer already. */
  int written = 0;
  int64_t length = 0;
  while (low < high) {
    int middle = halving ? (low + high) / 2 : low;
    length = convertFloat(text, value, middle - 1);
    written = middle;
    if (readsBack(text, value, dtypeCode))
      high = middle;
    else
      low = middle + 1;
  }
  if (written != low)
    length = convertFloat(text, value, low - 1);
  return pythonForm(text, length, value, low);
}
