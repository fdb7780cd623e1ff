/*
 * Declares conversions between 32-bit numbers and four bytes, least significant first unless named
 * big.
 */
#ifndef VELMO_BASE_UINT32_H
#define VELMO_BASE_UINT32_H

#include "export.h"

VELMO_BEGIN_DECLS

typedef unsigned int uint32;

void uint32_pack(char s[4], uint32 u);
void uint32_pack_big(char s[4], uint32 u);
void uint32_unpack(const char s[4], uint32 *u);
void uint32_unpack_big(const char s[4], uint32 *u);

VELMO_END_DECLS

#endif
