/*
 * Declares conversions between 16-bit numbers and two bytes, least significant first unless named
 * big.
 */
#ifndef VELMO_BASE_UINT16_H
#define VELMO_BASE_UINT16_H

#include "export.h"

VELMO_BEGIN_DECLS

typedef unsigned short uint16;

void uint16_pack(char s[2], uint16 u);
void uint16_pack_big(char s[2], uint16 u);
void uint16_unpack(const char s[2], uint16 *u);
void uint16_unpack_big(const char s[2], uint16 *u);

VELMO_END_DECLS

#endif
