#ifndef VELMO_BASE_UINT16_H
#define VELMO_BASE_UINT16_H

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned short uint16;

void uint16_pack(char s[2], uint16 u);
void uint16_pack_big(char s[2], uint16 u);
void uint16_unpack(const char s[2], uint16 *u);
void uint16_unpack_big(const char s[2], uint16 *u);

#ifdef __cplusplus
}
#endif

#endif
