#pragma once
// The memory test a provider of NVRAM hands in with its segment: true
// when the memory can be trusted. Here until the NVRAM controller's own
// module holds it.

class CL_NvramTest {
 public:
  virtual ~CL_NvramTest() = default;
  virtual bool MemTestOk() = 0;
};
