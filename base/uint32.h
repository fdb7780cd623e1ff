#ifndef VELMO_BASE_UINT32_H
#define VELMO_BASE_UINT32_H

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned int uint32;

void uint32_pack(char s[4], uint32 u);
void uint32_pack_big(char s[4], uint32 u);
void uint32_unpack(const char s[4], uint32 *u);
void uint32_unpack_big(const char s[4], uint32 *u);

#ifdef __cplusplus
}
#endif

#endif
