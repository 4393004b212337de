#pragma once
// The boot line: the string the target boots with, "bootDev(unit,proc)
// host:bootFile e=... b=... h=... g=... u=... pw=... f=... tn=... s=...
// o=...", kept in low memory; the firmware reads its flags from the
// "other" field (o=).

#include "vxWorks.h"

#define BOOT_DEV_LEN 40
#define BOOT_HOST_LEN 20
#define BOOT_ADDR_LEN 30
#define BOOT_TARGET_ADDR_LEN 50
#define BOOT_FILE_LEN 160
#define BOOT_USR_LEN 20
#define BOOT_PASSWORD_LEN 20
#define BOOT_OTHER_LEN 80
#define BOOT_LINE_SIZE 255

// Boot parameters: every text field is zero-terminated within its size
// (a longer value is cut).
typedef struct {
  char bootDev[BOOT_DEV_LEN];
  char hostName[BOOT_HOST_LEN];
  char targetName[BOOT_HOST_LEN];
  char ead[BOOT_TARGET_ADDR_LEN];  // address, ":" and the mask in hex
  char bad[BOOT_TARGET_ADDR_LEN];
  char had[BOOT_ADDR_LEN];
  char gad[BOOT_ADDR_LEN];
  char bootFile[BOOT_FILE_LEN];
  char startupScript[BOOT_FILE_LEN];
  char usr[BOOT_USR_LEN];
  char passwd[BOOT_PASSWORD_LEN];
  char other[BOOT_OTHER_LEN];
  int procNum;
  int flags;
  int unitNum;
} BOOT_PARAMS;

// The boot line (BOOT_LINE_SIZE + 1 bytes in low memory).
extern char* sysBootLine;

// Stands in for bootStringToStruct: fills pBootParams (cleared first)
// from bootString; returns where parsing stopped, the string's end when
// it all parsed.
char* bootStringToStruct(char* bootString, BOOT_PARAMS* pBootParams);

namespace host {

// Sets the boot line (a start option); false, and the line unchanged,
// when it is longer than BOOT_LINE_SIZE.
bool bootLineSet(const char* line);

}  // namespace host
