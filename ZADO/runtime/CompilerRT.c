/*===- CompilerRT.c - The runtime library of compiled Zelk programs -------===*
 *
 * Compiled programs call into this library for the few services that code
 * generation does not write inline: heap memory with a requested alignment,
 * the text of the current stack trace, and the end of a program whose output
 * cannot be written. The JIT of `zelk run` resolves a
 * program's external symbols through this library and the libraries it
 * depends on (libc, libm, libgcc_s), so it is linked against all three even
 * though it calls only into libc itself.
 *
 *===----------------------------------------------------------------------===*/

#include "CompilerRT.h"

#include <errno.h>
#include <execinfo.h>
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
