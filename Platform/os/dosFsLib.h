#pragma once
// The dosFs file system's types.

// Stands in for DOS_DATE_TIME: a file's date and time as dosFs keeps it.
typedef struct dosDateTime {
  int dosdt_year;    // e.g. 2009
  int dosdt_month;   // 1 to 12
  int dosdt_day;     // 1 to 31
  int dosdt_hour;    // 0 to 23
  int dosdt_minute;  // 0 to 59
  int dosdt_second;  // 0 to 59
} DOS_DATE_TIME;

struct DEV_HDR;

// Stands in for dosFsVolUnmount on the device record of a volume: the
// host's files need no flush and, as on dosFs, the volume mounts again
// at its next use. OK (0) for a card volume, ERROR (-1) otherwise.
int dosFsVolUnmount(DEV_HDR* pDev);

namespace host {
// Test side: how many unmounts of a card volume there were.
int cardUnmountCount();
}  // namespace host
