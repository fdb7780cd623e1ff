#ifndef VELMO_BASE_EXPORT_H
#define VELMO_BASE_EXPORT_H

/* Every public header brackets its declarations with VELMO_BEGIN_DECLS and
   VELMO_END_DECLS: C linkage for C++ callers, and default visibility for
   what lies between. The library is built with hidden visibility, so what a
   public header declares is exactly what the shared library exports. */

#if defined(__GNUC__)
#define VELMO_VISIBLE_BEGIN _Pragma("GCC visibility push(default)")
#define VELMO_VISIBLE_END _Pragma("GCC visibility pop")
#else
#define VELMO_VISIBLE_BEGIN
#define VELMO_VISIBLE_END
#endif

#ifdef __cplusplus
/* The formatter would move the braces of these two. */
/* clang-format off */
#define VELMO_BEGIN_DECLS extern "C" { VELMO_VISIBLE_BEGIN
#define VELMO_END_DECLS VELMO_VISIBLE_END }
/* clang-format on */
#else
#define VELMO_BEGIN_DECLS VELMO_VISIBLE_BEGIN
#define VELMO_END_DECLS VELMO_VISIBLE_END
#endif

#endif
