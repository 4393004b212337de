// The main component's parameter interfaces: by id and by descriptor
// through the registry, the elements of type-26 parameters, the
// enumeration for the registry, and the IEC entries with their dummy
// area, method handles and waiting function blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CmpOrimTestDoubles.h"
#include "IoDrvOrim.h"
#include "kernelHost.h"

using namespace orimtest;

namespace {

// The registry's object access: records each sized access by packed
// address; reads fill the element's bytes with its address's low byte.
struct RegDouble final : public TestObj {
  RegDouble() : TestObj(0x02010000) {}
  // *plSize works both ways: it comes in as the room in bytes and goes out as the element length,
  // even when less was filled. With 12 in and an element of 4, four bytes are filled and 4 goes
  // back, from which the driver can step on to the next element.
  int32_t LeseParCom(int lLogAdr, void* pBuffer, int* plSize) override {
    m_vCalls.push_back("read " + Hex(static_cast<uint32_t>(lLogAdr)) + " " + std::to_string(*plSize));
    // The smaller of the two lengths, so the fill stays inside the caller's buffer; an element
    // length of 0 fills nothing.
    const int l = *plSize < m_lElement ? *plSize : m_lElement;
    memset(pBuffer, lLogAdr & 0xFF, static_cast<size_t>(l > 0 ? l : 0));
    *plSize = m_lElement;
    return m_lResult;
  }
  // Leaves *plSize as it came, unlike the read: a write tells its caller nothing about the element
  // length.
  int32_t SchreibParCom(int lLogAdr, void*, int* plSize) override {
    m_vCalls.push_back("write " + Hex(static_cast<uint32_t>(lLogAdr)) + " " + std::to_string(*plSize));
    return m_lResult;
  }
  // The same element for whatever address is asked. An m_lElement of 0 takes the element away as
  // well, so length and instance agree.
  CL_Kel7Par* ErmittleParInstanz(int) const override { return m_lElement > 0 ? m_pElement.get() : nullptr; }
  // Answers by the type byte alone: 0x3D010005 >> 24 is 0x3D and gives m_pContr. That is null
  // until a test sets it, so by default no object is found.
  CL_Kel7ParZugriffe* ErmittleInstanzVonLogAdr(int lLogAdr) override {
    return (lLogAdr >> 24 & 0xFF) == 0x3D ? m_pContr : nullptr;
  }
  int m_lElement = 4;
  // Returned by reads and writes alike, after the call was recorded; a read with an error here has
  // still filled the buffer.
  int32_t m_lResult = 0;
  int32_t m_lVar = 0;
  // Declared after m_lVar and so destroyed before it, and before the TestObj base whose pointer it
  // gets.
  std::unique_ptr<TestPar> m_pElement{new TestPar(1, "ED", "E", this, &m_lVar)};
  // Not owned: a test that points it at a local object has to clear it before that object ends.
  CL_Kel7ParZugriffe* m_pContr = nullptr;
  std::vector<std::string> m_vCalls;
};

class IoDrvOrimParTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The kernel belongs to the process, not to the fixture: the first test starts it and later
    // ones find it running.
    if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
    m_drv.m_pIoMgr = &m_ioMgr;
    m_drv.m_pConfig = &m_cfg;
    // A maker device: its object's packed address 0x3D010000.
    m_lDev = m_cfg.Add(0x803D, -1, 0);
    // Lengths are in bits: 32 is a value of 4 bytes, 96 the 12 bytes of m_abyArray. The order
    // counts too, since a later test takes entry 2 of this device's list and expects id 5 there.
    m_cfg.AddPointer(m_lDev, 0x10000000, &m_ulPacked, 32);
    m_cfg.AddPointer(m_lDev, 5, m_abyValue, 32);
    m_cfg.AddPointer(m_lDev, 6, m_abyArray, 96, 26);
    CL_Kel7Identifizierbar::m_pObjVerwRegistry = &m_reg;
    g_vecParameterFBAddr.clear();
  }
  // The static pointer leads into this fixture's m_reg, so it must not outlive the test.
  void TearDown() override { CL_Kel7Identifizierbar::m_pObjVerwRegistry = nullptr; }
  IoConfigConnector* Dev() { return m_cfg.C(m_lDev); }

  IoMgrDouble m_ioMgr;
  Config m_cfg;
  DrvDouble m_drv;
  RegDouble m_reg;
  int m_lDev = 0;
  // The parameter id is added to this address: id 5 reaches the registry as 0x3D010005.
  uint32_t m_ulPacked = 0x3D010000;
  uint8_t m_abyValue[4] = {1, 2, 3, 4};
  uint8_t m_abyArray[12] = {};
};

}  // namespace

TEST_F(IoDrvOrimParTest, ConfigurationParametersComeFromTheConnector) {
  uint8_t ab[12] = {};
  // 96 bits are the 12 bytes of a logical address. The device's own configuration answers, and the
  // registry must see no call.
  EXPECT_EQ(ERR_OK, m_drv.IIoDrvReadParameterById(Dev(), 0x10000003, ab, 96, 0));
  EXPECT_EQ(0x803Du, reinterpret_cast<S_LogicalAddress*>(ab)->ulModuleType);
  EXPECT_TRUE(m_reg.m_vCalls.empty());
  // Neither the id nor parameter 0x10000000: nothing copied.
  const int lPlain = m_cfg.Add(0x8040);
  EXPECT_EQ(static_cast<RTS_RESULT>(-219), m_drv.IIoDrvReadParameterById(m_cfg.C(lPlain), 5, ab, 8, 0));
  EXPECT_EQ(static_cast<RTS_RESULT>(-219), m_drv.IIoDrvWriteParameterById(m_cfg.C(lPlain), 5, ab, 8, 0));
  // A range beyond the value: refused, nothing copied.
  memset(ab, 0xEE, sizeof ab);
  // Bit offset 8 plus 96 bits ends at 104, past the 96 bits of the value. The 0xEE fill shows that
  // not even the part that would fit is copied.
  EXPECT_EQ(ERR_PARAMETER, m_drv.IIoDrvReadParameterById(Dev(), 0x10000003, ab, 96, 8));
  EXPECT_EQ(0xEE, ab[0]);
}

TEST_F(IoDrvOrimParTest, ObjectParametersGoThroughTheRegistry) {
  int32_t l = 0;
  m_reg.m_lResult = -104;
  EXPECT_EQ(static_cast<RTS_RESULT>(-104), m_drv.IIoDrvReadParameterById(Dev(), 5, &l, 32, 0));
  EXPECT_EQ(static_cast<RTS_RESULT>(-104), m_drv.IIoDrvWriteParameterById(Dev(), 5, &l, 32, 0));
  // The 32 bits asked for arrive at the registry as 4 bytes.
  EXPECT_EQ((std::vector<std::string>{"read 0x3d010005 4", "write 0x3d010005 4"}), m_reg.m_vCalls);
  // The descriptor forms pass the registry's answer on too.
  IoConfigParameter* pPar = &m_cfg.Pars(m_lDev)[2];
  EXPECT_EQ(static_cast<RTS_RESULT>(-104), m_drv.IIoDrvWriteParameter(Dev(), pPar, &l, 32, 0));
  m_reg.m_lResult = 0;
  EXPECT_EQ(ERR_OK, m_drv.IIoDrvReadParameter(Dev(), pPar, &l, 32, 0));
  EXPECT_EQ(0x05050505, l);
  // A buffer shorter than the descriptor's value is refused.
  m_reg.m_vCalls.clear();
  // 16 bits offered for a value of 32: the refusal must come before the registry is called, hence
  // the cleared call list.
  EXPECT_EQ(ERR_PARAMETER, m_drv.IIoDrvWriteParameter(Dev(), pPar, &l, 16, 0));
  EXPECT_TRUE(m_reg.m_vCalls.empty());
}

TEST_F(IoDrvOrimParTest, ElementsOfAnArrayParameter) {
  uint8_t ab[12] = {};
  EXPECT_EQ(ERR_OK, m_drv.IIoDrvReadParameterById(Dev(), 6, ab, 96, 0));
  // The first read offers the whole 12 bytes and learns the element length 4; the ids 7 and 8 then
  // follow for the bytes 4 to 7 and 8 to 11.
  EXPECT_EQ((std::vector<std::string>{"read 0x3d010006 12", "read 0x3d010007 4", "read 0x3d010008 4"}),
            m_reg.m_vCalls);
  EXPECT_EQ(0x06, ab[0]);
  EXPECT_EQ(0x07, ab[4]);
  EXPECT_EQ(0x08, ab[11]);
  m_reg.m_vCalls.clear();
  EXPECT_EQ(ERR_OK, m_drv.IIoDrvWriteParameterById(Dev(), 6, ab, 96, 0));
  // A write differs from a read: after the attempt with all 12 bytes, the first element is written
  // again by itself with 4, then the other two.
  EXPECT_EQ((std::vector<std::string>{"write 0x3d010006 12", "write 0x3d010006 4", "write 0x3d010007 4",
                                      "write 0x3d010008 4"}),
            m_reg.m_vCalls);
  // An element length of 0: no further elements.
  m_reg.m_lElement = 0;
  m_reg.m_vCalls.clear();
  // With a step of 0 bytes the 12 would never be used up, so the access has to end after its first
  // call.
  EXPECT_EQ(ERR_OK, m_drv.IIoDrvReadParameterById(Dev(), 6, ab, 96, 0));
  EXPECT_EQ(ERR_OK, m_drv.IIoDrvWriteParameterById(Dev(), 6, ab, 96, 0));
  EXPECT_EQ((std::vector<std::string>{"read 0x3d010006 12", "write 0x3d010006 12"}), m_reg.m_vCalls);
}

TEST_F(IoDrvOrimParTest, WithoutRegistryAWriteLandsInTheConnector) {
  CL_Kel7Identifizierbar::m_pObjVerwRegistry = nullptr;
  uint8_t ab[4] = {9, 8, 7, 6};
  // The result is an error although the bytes have reached m_abyValue: -204 does not mean that
  // nothing was stored.
  EXPECT_EQ(static_cast<RTS_RESULT>(-204), m_drv.IIoDrvWriteParameterById(Dev(), 5, ab, 32, 0));
  EXPECT_EQ(0, memcmp(ab, m_abyValue, 4));
  uint8_t abRead[4] = {};
  EXPECT_EQ(ERR_OK, m_drv.IIoDrvReadParameterById(Dev(), 5, abRead, 32, 0));
  EXPECT_EQ(0, abRead[0]);
}

TEST_F(IoDrvOrimParTest, EnumerationOfTheMakersParameters) {
  m_cfg.Add(0x0022);  // not the maker's
  // Has a parameter but neither 0x10000000 nor 0x10000001, so the enumeration passes it over; the
  // next device carries 0x10000001 and is listed.
  const int lNoAddr = m_cfg.Add(0x8041);
  m_cfg.AddPointer(lNoAddr, 1, m_abyValue, 32);
  const int lSecond = m_cfg.Add(0x8042, -1, 3);
  m_cfg.AddPointer(lSecond, 0x10000001, m_abyValue, 32);
  m_cfg.AddPointer(lSecond, 9, m_abyValue, 16, 3);
  // The position is kept in the driver between calls, so a fresh pass has to start with the reset.
  m_drv.ResetReadParameterIndex();
  std::vector<std::string> v;
  bool bMore = true;
  while (bMore) {
    S_LogicalAddress st{};
    void* pv = nullptr;
    uint16_t usSize = 0, usType = 0;
    bMore = m_drv.GetParameterWithStLogAdr(&st, &pv, &usSize, &usType);
    // Stored before bMore is looked at, because the last entry comes together with false: 0x8042
    // has no "more". A loop that stops on false without using the entry would lose it.
    v.push_back(Hex(st.ulModuleType) + " " + std::to_string(st.ulInstance) + " " + Hex(st.ulParameterId) + " " +
                std::to_string(usSize) + " " + std::to_string(usType) + (bMore ? " more" : ""));
  }
  EXPECT_EQ((std::vector<std::string>{"0x803d 0 0x5 4 4 more", "0x803d 0 0x6 12 26 more", "0x8042 3 0x9 2 3"}), v);
  EXPECT_FALSE(m_drv.GetParameterWithStLogAdr(nullptr, nullptr, nullptr, nullptr));
  void* pv = nullptr;
  uint16_t usSize = 0, usType = 0;
  EXPECT_EQ(0, m_drv.GetParameterFromStLogAdr(S_LogicalAddress{0x8042, 3, 9}, &pv, &usSize, &usType));
  EXPECT_EQ(m_abyValue, pv);
  EXPECT_EQ(2, usSize);
  // Type, instance and id must all match: instance 4 or id 10 in place of 3 and 9 finds nothing.
  EXPECT_EQ(-1, m_drv.GetParameterFromStLogAdr(S_LogicalAddress{0x8042, 4, 9}, &pv, &usSize, &usType));
  EXPECT_EQ(-1, m_drv.GetParameterFromStLogAdr(S_LogicalAddress{0x8042, 3, 10}, &pv, &usSize, &usType));
}

TEST_F(IoDrvOrimParTest, UnresolvedParametersGiveTheDummies) {
  void* pData = nullptr;
  int32_t lBit = 77;
  // An unknown parameter still gives 0, so the result does not tell whether the parameter exists;
  // the dummy area does. The bit output keeps its 77.
  EXPECT_EQ(0, CL_IoDrvOrim::GetParameterDataAddrIec(S_LogicalAddress{0x8050, 0, 1}, &pData, &lBit));
  EXPECT_EQ(static_cast<void*>(g_DummyArrayForNotResovedParAdr), pData);
  EXPECT_EQ(77, lBit);
  uint32_t ulMeth = 0, ulInst = 5;
  EXPECT_EQ(0, CL_IoDrvOrim::GetParameterReadMethAddrIec(S_LogicalAddress{0x8050, 0, 1}, &ulMeth, &ulInst));
  EXPECT_EQ(CL_IoDrvOrim::kMethAddrDummy, ulMeth);
  EXPECT_EQ(0u, ulInst);
  int32_t l = 0;
  // The dummy handle can be called with the instance 0 it was handed out with; the next test shows
  // it refused with another one.
  EXPECT_EQ(0, CL_IoDrvOrim::GetSetParameterWithAddrIec(ulMeth, ulInst, &l));
}

// IEC code gets handles of methods, never addresses: only a handed-out
// handle with its own instance is called.
TEST_F(IoDrvOrimParTest, MethodsAreCalledOnlyThroughTheirHandles) {
  TestObj contr(0x3D010000, [](TestObj* p) { new TestPar(0x3D010005, "ED", "P5", p, &p->m_alVar[5]); });
  contr.m_alVar[5] = 0x1234;
  m_reg.m_pContr = &contr;
  const S_LogicalAddress st{0x803D, 0, 5};
  void* pData = nullptr;
  EXPECT_EQ(0, CL_IoDrvOrim::GetParameterDataAddrIec(st, &pData, nullptr));
  // The address of the object's own variable, not of a copy: IEC code works on the live value.
  EXPECT_EQ(&contr.m_alVar[5], pData);
  uint32_t ulRead = 0, ulReadInst = 0, ulWrite = 0, ulWriteInst = 0;
  CL_IoDrvOrim::GetParameterReadMethAddrIec(st, &ulRead, &ulReadInst);
  CL_IoDrvOrim::GetParameterWriteMethAddrIec(st, &ulWrite, &ulWriteInst);
  EXPECT_GT(ulRead, CL_IoDrvOrim::kMethAddrDummy);
  EXPECT_GT(ulWrite, CL_IoDrvOrim::kMethAddrDummy);
  EXPECT_NE(ulRead, ulWrite);
  // The same pair keeps its handle.
  uint32_t ulAgain = 0, ulAgainInst = 0;
  CL_IoDrvOrim::GetParameterReadMethAddrIec(st, &ulAgain, &ulAgainInst);
  EXPECT_EQ(ulRead, ulAgain);
  int32_t l = 0;
  EXPECT_EQ(0, CL_IoDrvOrim::GetSetParameterWithAddrIec(ulRead, ulReadInst, &l));
  EXPECT_EQ(0x1234, l);
  l = 0x4321;
  EXPECT_EQ(0, CL_IoDrvOrim::GetSetParameterWithAddrIec(ulWrite, ulWriteInst, &l));
  EXPECT_EQ(0x4321, contr.m_alVar[5]);
  // Anything else: -1, nothing called.
  l = 0;
  // A valid handle with an instance that is not its own. After the write above a read would have
  // put 0x4321 into l, so the 0 checked at the end proves that none ran.
  EXPECT_EQ(-1, CL_IoDrvOrim::GetSetParameterWithAddrIec(ulRead, ulReadInst + 4, &l));
  EXPECT_EQ(-1, CL_IoDrvOrim::GetSetParameterWithAddrIec(0, ulReadInst, &l));
  EXPECT_EQ(-1, CL_IoDrvOrim::GetSetParameterWithAddrIec(0x00401001, ulReadInst, &l));
  EXPECT_EQ(-1, CL_IoDrvOrim::GetSetParameterWithAddrIec(CL_IoDrvOrim::kMethAddrDummy, ulReadInst, &l));
  EXPECT_EQ(0, l);
  // contr is a local object and ends before m_reg does.
  m_reg.m_pContr = nullptr;
}

TEST_F(IoDrvOrimParTest, FunctionBlocksWaitForTheObjects) {
  // Static, because the waiting list is global and keeps its entries after the test returns.
  static uint32_t aulRecord[2] = {0x1000, 0};
  EXPECT_EQ(-5000, CL_IoDrvOrim::SetParameterReferenzPointerMethIec(aulRecord, 7));
  EXPECT_EQ(-5000, CL_IoDrvOrim::SetParameterReferenzPointerMethIec(aulRecord, 7));
  EXPECT_EQ(-5000, CL_IoDrvOrim::SetParameterReferenzPointerMethIec(aulRecord, 8));
  // Three calls, two entries: record and argument together identify a waiting block, so the
  // repeated 7 is not added while 8 is.
  ASSERT_EQ(2u, g_vecParameterFBAddr.size());
  EXPECT_EQ(7u, g_vecParameterFBAddr[0].ulArgument);
  // Still no objects: the replay keeps them all.
  CL_IoDrvOrim::SetParameterReferenzPointerMeth();
  EXPECT_EQ(2u, g_vecParameterFBAddr.size());
}
