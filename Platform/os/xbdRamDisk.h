#pragma once
// RAM disks: a block device in memory with a dosFs volume on it. On the
// host the volume is a size-limited folder beside the NVRAM file, so that
// it never lies in the card's folder; like the board's RAM it does not
// survive a restart.

#include "vxWorks.h"

typedef int device_t;
constexpr device_t NULLDEV = 0;

// dosFsVolFormat's options.
constexpr int DOS_OPT_BLANK = 0x2;
constexpr int DOS_OPT_QUIET = 0x4;

// Stands in for xbdRamDiskDevCreate: a RAM disk of diskSize bytes in
// blocks of blockSize under the device name ("ram0:"), over the folder
// "<NVRAM file>.<name without its colon>", emptied first. NULLDEV for a
// name other than 1 to 14 letters, digits or '_' and one colon, a size
// that is not a positive multiple of the block size, a name that is
// taken, or before the NVRAM file is known (host::ramDiskBesideSet).
device_t xbdRamDiskDevCreate(int blockSize, int diskSize, BOOL partFlag, const char* name);

// Stands in for dosFsVolFormat on a RAM disk: empties the volume and
// reserves its boot sector, two FATs and the root directory. OK, or
// ERROR for a name that is no RAM disk.
STATUS dosFsVolFormat(const char* path, int opt, FUNCPTR pPromptFunc);

namespace host {

// The NVRAM file the RAM disks' folders go beside (talo4's main sets it).
void ramDiskBesideSet(const char* nvramPath);
// Test side: dosFsVolFormat fails while failing is set, as a format
// that finds the device unusable does.
void ramDiskFormatFail(bool bFail);
// Test side: removes a RAM disk's device, so that a test may make it
// again; its folder stays. False when the name is no RAM disk.
bool ramDiskDelete(const char* name);

}  // namespace host
