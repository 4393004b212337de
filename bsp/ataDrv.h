#pragma once
// The board's ATA driver over the IDE channels: the drives found by
// IDENTIFY DEVICE at the start, their geometry and identify data in the
// controller table, and raw sector transfers in CHS.

#include <cstdint>

#include "semLib.h"
#include "vxWorks.h"

#define ATA_MAX_CTRLS 2
#define ATA_MAX_DRIVES 2

// A drive's geometry.
struct ATA_TYPE {
  int cylinders;
  int heads;
  int sectors;  // per track
  int bytes;    // per sector
  int precomp;
};

// The identify data as the drive gives it: 256 words, texts with the two
// characters of each word swapped.
struct ATA_PARAM {
  uint16_t config;      // 0
  uint16_t cylinders;   // 1
  uint16_t removcyl;    // 2
  uint16_t heads;       // 3
  uint16_t bytesTrack;  // 4
  uint16_t bytesSec;    // 5
  uint16_t sectors;     // 6
  uint16_t bytesGap;    // 7
  uint16_t bytesSync;   // 8
  uint16_t vendstat;    // 9
  char serial[20];      // 10-19
  uint16_t rest1[3];    // 20-22
  char rev[8];          // 23-26
  char model[40];       // 27-46
  uint16_t rest2[209];  // 47-255
};
static_assert(sizeof(ATA_PARAM) == 512, "identify data is 256 words");

struct ATA_DRIVE {
  ATA_PARAM param;
  ATA_TYPE type;
  // The geometry record; null when no drive answers in this slot.
  ATA_TYPE* pType;
};

struct ATA_CTRL {
  ATA_DRIVE drive[ATA_MAX_DRIVES];
  uint16_t ioBase;
  uint16_t controlPort;
  int intLevel;
  SEM_ID muteSem;  // one transfer at a time on the channel
  BOOL installed;
};

// One raw transfer: nSecs sectors from the CHS address (sector from 1).
struct ATA_RAW {
  UINT cylinder;
  UINT head;
  UINT sector;
  char* pBuf;
  UINT nSecs;
  int direction;  // 0 read, 1 write
};

extern "C" {
extern ATA_CTRL ataCtrl[ATA_MAX_CTRLS];

// Finds the drives of both channels; the number found.
int ataDrvInit(void);
// OK, or ERROR (no drive, an address or count outside the drive's
// geometry, a null record or buffer, a failed command).
STATUS ataRawio(int ctrl, int drive, ATA_RAW* pAtaRaw);
}
