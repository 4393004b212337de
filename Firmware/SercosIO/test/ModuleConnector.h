#pragma once
// One I/O module connector of a test's own I/O configuration: values kept
// in the parameter or behind a pointer, in bytes of their own exactly as
// long as the parameter says (a read past them shows under
// AddressSanitizer), in the low memory a configuration's 32-bit value
// pointers reach.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "CmpOrimTestDoubles.h"

namespace sercosiotest {

// The I/O manager's own look-ups of parameters, values and children.
struct IoMgr final : public orimtest::IoMgrStub {
  IoConfigParameter* IIoMgrConfigGetParameter(IoConfigConnector* p, RTS_UI32 id) override {
    return ::IoMgrConfigGetParameter(p, id);
  }
  void* IIoMgrConfigGetParameterValuePointer(IoConfigParameter* p, RTS_RESULT* pResult) override {
    return ::IoMgrConfigGetParameterValuePointer(p, pResult);
  }
  IoConfigConnector* IIoMgrConfigGetFirstChild(IoConfigConnector* l, int* n, IoConfigConnector* f) override {
    return ::IoMgrConfigGetFirstChild(l, n, f);
  }
  IoConfigConnector* IIoMgrConfigGetNextChild(IoConfigConnector* l, int* n, IoConfigConnector* f) override {
    return ::IoMgrConfigGetNextChild(l, n, f);
  }
};

class ModuleConnector {
 public:
  ModuleConnector() { m_iModule = m_cfg.Add(72); }
  // A value kept in the parameter itself.
  void Value(RTS_UI32 id, RTS_UI32 ul, RTS_UI16 usBits) {
    m_cfg.Pars(m_iModule).push_back(IoConfigParameter{id, ul, 4, usBits, PVF_VALUE, 0});
    m_cfg.Fix(m_iModule);
  }
  // A value behind a pointer; its bytes.
  uint8_t* Pointer(RTS_UI32 id, size_t bytes, RTS_UI16 usBits) {
    m_vValues.push_back(std::make_unique<uint8_t[]>(bytes));
    uint8_t* p = m_vValues.back().get();
    std::memset(p, 0, bytes);
    m_cfg.AddPointer(m_iModule, id, p, usBits);
    EXPECT_NE(m_cfg.Pars(m_iModule).back().dwValue, 0u) << "value above 4 GiB";
    return p;
  }
  // A parameter without value (a channel): its length in bits.
  void Channel(RTS_UI32 id, RTS_UI16 usBits) {
    m_cfg.Pars(m_iModule).push_back(IoConfigParameter{id, 0, 4, usBits, 0, 0});
    m_cfg.Fix(m_iModule);
  }
  IoConfigConnector* Connector() { return m_cfg.C(m_iModule); }
  // The n-th value made by Pointer.
  uint8_t* Made(size_t n) { return m_vValues.at(n).get(); }

 private:
  orimtest::Config m_cfg;
  std::vector<std::unique_ptr<uint8_t[]>> m_vValues;
  int m_iModule = -1;
};

}  // namespace sercosiotest
