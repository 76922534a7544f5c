/*===- CompilerRT.h - The runtime library of compiled Zelk programs -------===*
 *
 * The functions that generated code calls by name. Their signatures are what
 * the lowering to LLVM declares; the bf16 conversions follow the C ABI of the
 * conversion helpers that LLVM emits calls to.
 *
 *===----------------------------------------------------------------------===*/

#ifndef ZADO_RUNTIME_COMPILERRT_H
#define ZADO_RUNTIME_COMPILERRT_H

#include <stdint.h>

#define ZADO_RT_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* \p size bytes aligned to \p alignment (64 when it is 0 or negative, the
 * next power of two when it is none). Never null: running out of memory
 * ends the program with a message. */
ZADO_RT_EXPORT void *ZADO_CompilerRT_AlignedAlloc(int64_t alignment,
                                                  int64_t size);
/* Frees memory of ZADO_CompilerRT_AlignedAlloc; null is ignored. */
ZADO_RT_EXPORT void ZADO_CompilerRT_AlignedFree(void *pointer);
/* Memory of ZADO_CompilerRT_AlignedAlloc (or null) resized to \p newSize
 * bytes aligned as ZADO_CompilerRT_AlignedAlloc(\p alignment, ...) aligns
 * them; the first of its \p oldSize bytes that fit are kept and the old
 * pointer is no longer valid. Grows in place where the allocator can; never
 * null. */
ZADO_RT_EXPORT void *ZADO_CompilerRT_AlignedRealloc(void *pointer,
                                                    int64_t alignment,
                                                    int64_t oldSize,
                                                    int64_t newSize);
/* The calling thread's stack trace as a NUL-terminated text, one frame per
 * line starting with the caller, in memory the caller releases with free();
 * 0 when no trace can be made. */
ZADO_RT_EXPORT intptr_t ZADO_CompilerRT_GetStackTrace(void);

/* Called by the standard library's writer after write() returned \p result
 * (not above 0) for descriptor \p fd: 1 when the write was interrupted and
 * is to be tried again; otherwise the program ends with status 1, after a
 * message on standard error naming the descriptor and the reason. */
ZADO_RT_EXPORT int64_t ZADO_CompilerRT_CheckWrite(int64_t fd, int64_t result);

/* The element-type codes of the floating-point types whose text
 * ZADO_CompilerRT_FloatText writes (the codes of the `DType`s). */
#define ZADO_RT_DTYPE_FLOAT16 79
#define ZADO_RT_DTYPE_BFLOAT16 80
#define ZADO_RT_DTYPE_FLOAT32 81
#define ZADO_RT_DTYPE_FLOAT64 82

/* Writes to \p text (40 bytes, NUL-terminated) the text of \p value, a
 * value of the type with element-type code \p dtypeCode widened exactly to
 * double, and gives its length: the fewest significant digits that read
 * back as the same value of that type, laid out as Python writes floats
 * (`0.1`, `2.5`, `1e+16`, `1.5e-07`, `inf`, `nan`). A code other than the
 * four above is taken as Float64. */
ZADO_RT_EXPORT int64_t ZADO_CompilerRT_FloatText(char *text, double value,
                                                 int64_t dtypeCode);

/* Rounding conversions to bfloat16 (to nearest, ties to even; NaN stays a
 * quiet NaN of the same sign). */
ZADO_RT_EXPORT __bf16 __truncsfbf2(float value);
ZADO_RT_EXPORT __bf16 __truncdfbf2(double value);
ZADO_RT_EXPORT __bf16 __truncxfbf2(long double value);
ZADO_RT_EXPORT __bf16 __trunctfbf2(__float128 value);
/* Exact widening of bfloat16. */
ZADO_RT_EXPORT float __extendbfsf2(__bf16 value);

#ifdef __cplusplus
}
#endif

#endif /* ZADO_RUNTIME_COMPILERRT_H */
