/*
 * Memory for tables that are read at random, such as the sampling kernels' choice tables and
 * template geometry.
 */
#ifndef QDL_BASE_TABLES_H
#define QDL_BASE_TABLES_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A block of `bytes` (at least one byte), or null when out of memory.  On Linux a block of a
 * large page or more gets whole large pages, so that each read at random does not also miss
 * the address translation (and the block is provisioned a large page at a time).  Released with
 * free(). */
void *randomAccessBlock(size_t bytes);

#ifdef __cplusplus
}
#endif

#endif
