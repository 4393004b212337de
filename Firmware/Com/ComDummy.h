#pragma once
// A serial device that is none: every operation fails with -1, the read
// count and the flush are 0.

#include "Com.h"

class CL_ComDummy : public CL_Com {
 public:
  int32_t Open() override { return -1; }
  int32_t Close() override { return -1; }
  int32_t Read(char*, int32_t) override { return -1; }
  int32_t Write(char*, int32_t) override { return -1; }
  int32_t Ioctl(int32_t, int32_t) override { return -1; }
  int32_t GetReadCount() override { return 0; }
  int32_t Flush(bool, bool) override { return 0; }
};
