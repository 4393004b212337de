#pragma once
// The memory test a provider of NVRAM hands in with its segment: true
// when the memory can be trusted. A missing test counts as passed.

class CL_NvramTest {
 public:
  virtual ~CL_NvramTest() = default;
  virtual bool MemTestOk() = 0;
};
