/* Between the fixed runtime part (talo4rt.c) and the glue the builder
 * generates for each application. */
#ifndef TALO4RT_H
#define TALO4RT_H

#include <stddef.h>
#include <stdint.h>

#include "talo4app.h"

#define TALO4_AREAS 10
#define TALO4_RELOC_MAGIC 0x4C523454u /* "T4RL" */
#define TALO4_REL_ABS32 1
#define TALO4_REL_ABS64 2
#define TALO4_REL_PC32 3
#define TALO4_RELOC_ONLINE_CHANGE 1

#define TALO4_OK 0u
#define TALO4_FAILED 1u
#define TALO4_RIGHT_READ 1u
#define TALO4_RIGHT_WRITE 2u

/* Property records: the key as 81 UTF-16 characters, then the value. */
#define TALO4_PROP_CHARS 81
#define TALO4_PROP_VALUE 162
int talo4_key_is(const uint16_t* pwKey, const char* psz);
void talo4_wcopy(uint16_t* pw, const char* psz);

/* One node of the published symbol tree; node 1 is the root. */
typedef struct {
  const char* pszName;
  void* pAddr;
  uint32_t ulParent;
  uint32_t ulFirstChild;
  uint32_t ulNext;
  uint32_t ulKind;
  uint32_t ulTypeClass;
  uint32_t ulSize;
  uint32_t ulSwapSize;
  uint32_t ulRights;
} TALO4_SYM_NODE;
#define TALO4_NODE_STRUCT 0x131Cu
#define TALO4_NODE_VAR 0x060Du
extern const TALO4_SYM_NODE talo4_sym_nodes[];
extern const uint32_t talo4_sym_count;

void* memcpy(void* d, const void* s, size_t n);
void* memmove(void* d, const void* s, size_t n);
void* memset(void* d, int c, size_t n);
int memcmp(const void* a, const void* b, size_t n);

#endif
