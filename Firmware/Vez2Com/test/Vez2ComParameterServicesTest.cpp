// The parameter and I/O configuration services through the handler, over
// doubles of the I/O manager (connector parameters of a few connectors)
// and of the object registry: what the reply carries, what is refused,
// and that nothing is read or written beyond a value's bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <tuple>

#include "CmpIoMgr.h"
#include "CmpOrimImports.h"
#include "IoDrvOrim.h"
#include "Kel7Identifizierbar.h"
#include "GlobalException.h"
#include "Kel7Par.h"
#include "ObjVerwBasisContr.h"
#include "Vez2ComOrimBaseServiceImplementation.h"
#include "Vez2ComTestBench.h"

using namespace vez2comtest;

namespace {

struct IoMgrStub : public CmpStubObject<ICmpIoMgr, ITFID_ICmpIoMgr> {
  CMP_STUBS(CMPIOMGR_API)
};

// Connector parameters by (module type, instance, id): their bits. A read
// writes every byte the bits touch, as a driver does; 2 where nothing
// matches or the bits exceed the parameter, as the I/O manager answers.
struct IoMgrDouble final : public IoMgrStub {
  using Key = std::tuple<RTS_UI16, RTS_UI32, RTS_UI32>;
  // Parameters are read-only unless a test says otherwise, so a write to one of them gets 1 from
  // the double, while an unknown parameter gets 2.
  struct Par {
    Bytes value;
    bool bWritable = false;
  };
  // Refuses an unknown key, an offset other than 0 and more bits than the value has: 40 bits of a
  // 4-byte value exceed its 32 and give 2.
  RTS_RESULT IIoMgrReadParameter(RTS_UI16 wType, RTS_UI32 dwInstance, RTS_UI32 dwId, void* pData, RTS_UI32 dwBits,
                                 RTS_UI32 dwOffset) override {
    // Counted before any check, so refused calls count too. The tests rely on this when they claim
    // that a request never got as far as the I/O manager.
    m_nCalls++;
    auto it = m_mapPars.find({wType, dwInstance, dwId});
    if (it == m_mapPars.end() || dwOffset != 0 || dwBits > it->second.value.size() * 8) return 2;
    // Rounds up to whole bytes: 12 bits copy (12 + 7) / 8 = 2 bytes. The caller's buffer must have
    // room for the rounded size, not just for 12 / 8 = 1.
    memcpy(pData, it->second.value.data(), (dwBits + 7) / 8);
    return ERR_OK;
  }
  RTS_RESULT IIoMgrWriteParameter(RTS_UI16 wType, RTS_UI32 dwInstance, RTS_UI32 dwId, void* pData, RTS_UI32 dwBits,
                                  RTS_UI32 dwOffset) override {
    m_nCalls++;
    auto it = m_mapPars.find({wType, dwInstance, dwId});
    if (it == m_mapPars.end() || dwOffset != 0 || dwBits > it->second.value.size() * 8) return 2;
    // Comes after the lookup, so an unknown parameter gives 2 even on a write, and 1 always means
    // a known but read-only one.
    if (!it->second.bWritable) return 1;
    // Reads as many bytes from pData as the bits touch. For 12 bits the caller must provide two
    // bytes, even if the request's value has only one.
    memcpy(it->second.value.data(), pData, (dwBits + 7) / 8);
    return ERR_OK;
  }
  // Hands out a pointer into the connector's own list, not a copy. A null connector ends the loop
  // at once and gives nullptr, as does an id that is not in the list. These lookups are not
  // counted in m_nCalls.
  IoConfigParameter* IIoMgrConfigGetParameter(IoConfigConnector* pConnector, RTS_UI32 dwId) override {
    for (RTS_UI32 i = 0; pConnector != nullptr && i < pConnector->dwNumOfParameters; i++)
      if (pConnector->pParameterList.get()[i].dwParameterId == dwId) return &pConnector->pParameterList.get()[i];
    return nullptr;
  }
  std::map<Key, Par> m_mapPars;
  int m_nCalls = 0;
};

// A parameter of the registry double that knows only its size.
class SizedPar final : public CL_Kel7Par {
 public:
  explicit SizedPar(int32_t lSize) : m_lSize(lSize) {}
  int32_t GibTypCode() const override { return 0; }
  void* GibParAdr() const override { return nullptr; }
  int32_t GibGroesse() const override { return m_lSize; }
  int32_t LesePar(void*) override { return 0; }
  int32_t SchreibPar(void*) override { return 0; }
  void SetParAdr(void*) override {}
  int32_t m_lSize;
};

// Object parameters by packed address in their communication form; a
// read into a smaller buffer gets the first bytes and -1300, an unknown
// address -200.
class RegistryDouble final : public CL_ObjVerwBasisContr {
 public:
  RegistryDouble() : CL_ObjVerwBasisContr(0, 152) {}
  // The index is the top byte less one: 0x3A01003D gives 0x3A - 1 = 57. The unsigned cast keeps an
  // address with its highest bit set from being shifted as a negative number.
  int GibIndex(int lLogAdr) const override { return static_cast<int>(static_cast<uint32_t>(lLogAdr) >> 24) - 1; }
  int32_t LeseParCom(int lLogAdr, void* pBuffer, int* plSize) override {
    // Records the size offered before the lookup, so the tests can follow which buffer each
    // attempt came with, refused ones included.
    m_vReads.push_back(*plSize);
    auto it = m_mapPars.find(static_cast<uint32_t>(lLogAdr));
    if (it == m_mapPars.end()) return ERR_OBJVERW_BAD_INDEX;
    const Bytes& v = it->second;
    const size_t n = std::min(v.size(), static_cast<size_t>(*plSize));
    memcpy(pBuffer, v.data(), n);
    // On a short read *plSize keeps the size of the buffer. The full size is not told here, so the
    // caller has to learn it through ErmittleParInstanz().
    if (n < v.size()) return -1300;
    *plSize = static_cast<int>(n);
    return 0;
  }
  // All lookups share m_par. The pointer stays valid as long as the registry, but the next
  // successful lookup overwrites the size behind it.
  CL_Kel7Par* ErmittleParInstanz(S_LogicalAddress st) override {
    auto it = m_mapPars.find(static_cast<uint32_t>(CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(st)));
    if (it == m_mapPars.end()) return nullptr;
    m_par.m_lSize = static_cast<int32_t>(it->second.size());
    return &m_par;
  }
  std::map<uint32_t, Bytes> m_mapPars;
  std::vector<int> m_vReads;
  SizedPar m_par{0};
};

// Values of the connectors' parameter records: a value given by value,
// one through the value word (a long text), one whose value word must
// never be taken for an address.
alignas(4) uint8_t s_acText[8] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 0};
// Static storage keeps these addresses fixed for the whole run, which matters because the
// addresses of the connectors are the ids that requests carry.
alignas(4) IoConfigParameter s_aPars[3];
alignas(4) IoConfigConnector s_aConnectors[3];
alignas(4) IoExtendedConfiguration s_aExt[2];

// Turns an address into the 32-bit form it has on the wire. The cast keeps the low 32 bits only,
// so the result stands for the object only where its address fits into them.
uint32_t Handle(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

Bytes U16(uint16_t v) { return Tag(7, Le(v)); }
Bytes I32(int32_t v) { return Tag(15, Le(v)); }
// The four tags that name a connector parameter, in the order the services read them: id,
// instance, module type, size in bits. The instance and the size are 16-bit tags, the other two
// 32-bit ones.
Bytes Arg(int32_t lId, uint16_t wInstance, int32_t lType, uint16_t wBits) {
  return Cat({I32(lId), U16(wInstance), I32(lType), U16(wBits)});
}
// The count is a parameter of its own and not taken from entries, so that a test can send a list
// whose count is too high, too low or negative.
Bytes List(const std::vector<Bytes>& entries, int32_t lCount) {
  std::vector<Bytes> v{I32(lCount)};
  v.insert(v.end(), entries.begin(), entries.end());
  return Tag(0x84, Cat(v));
}

// The main component's driver as the runtime made it: its own view of
// the configuration is the maker's interface.
class OrimDriver final : public CL_IoDrvOrim {
 public:
  ICmpOrim* GetItfRef() override { return this; }
};

class Vez2ComParameterServices : public ::testing::Test {
 protected:
  // Two separate sources hold similar data. The I/O manager's map answers services 26, 29 and 30,
  // the connector records answer 7, 8 and 25. Of the records only connector 1 has parameters, and
  // the father links run from 2 over 1 to 0.
  void SetUp() override {
    cmporim::pICmpIoMgr = &m_io;
    CL_Kel7Identifizierbar::m_pObjVerwRegistry = &m_registry;
    // The bytes of 1000000 (0x000F4240) with the lowest first, the same value that the first
    // parameter record below holds in its value word.
    m_io.m_mapPars[{0x8086, 0, 1}] = {{0x40, 0x42, 0x0F, 0x00}, false};
    m_io.m_mapPars[{0x8086, 0, 13}] = {{0x04, 0x00, 0x00, 0x00}, false};
    m_io.m_mapPars[{0x8040, 2, 7}] = {{0x11, 0x22, 0x33, 0x44}, true};
    s_aPars[0] = {1, 1000000, 4, 32, PVF_VALUE, 9};
    s_aPars[1] = {0x10000001, Handle(s_acText), 5, 64, PVF_POINTER, 0};
    // Neither flag: the value word holds the value.
    s_aPars[2] = {13, 0x01020304, 4, 64, 0, 0};
    s_aConnectors[0] = {0x1000, 0, 0xF0, 0, 0, {}, {}};
    s_aConnectors[1] = {0x8086, 3, 0x30, 0x1234, 3, {}, {}};
    s_aConnectors[1].pParameterList.set(s_aPars);
    s_aConnectors[1].pFather.set(&s_aConnectors[0]);
    s_aConnectors[2] = {0xC082, 0, 0, 0, 0, {}, {}};
    s_aConnectors[2].pFather.set(&s_aConnectors[1]);
  }
  // The three settings are global and would otherwise outlive this fixture's doubles. TearDown()
  // runs before the members are destroyed, so nothing is left pointing at them.
  void TearDown() override {
    cmporim::pICmpIoMgr = nullptr;
    CL_Kel7Identifizierbar::m_pObjVerwRegistry = nullptr;
    CL_IoDrvOrim::UpdateIoExtendedConfigurationIec(nullptr, 0);
  }
  // Not part of SetUp(), because several tests first check what the services answer while the
  // driver has no connector list.
  void Configure() {
    m_drv.m_pConnectorList = s_aConnectors;
    m_drv.m_lConnectorCount = 3;
    m_drv.m_ulCrcConfigAll = 0x89ABCDEF;
  }
  // "ok" and the reply's values (id:hex bytes), or the error's code and
  // description.
  std::string Outcome(uint16_t usId, const Bytes& content) { return Describe(m_bench.Handle(usId, content)); }
  // Turns a reply into one line of text, so that a table row can state the whole outcome, envelope
  // and tags included, as a single string.
  static std::string Describe(const Reply& r) {
    if (!r.bServed) return "not served";
    // Envelope 0x82 is the error envelope. Its code and description are shown, while the message,
    // the function and the line are left out.
    if (r.Envelope() == 0x82) {
      ErrorReply e = r.Error();
      return "E" + std::to_string(e.lCode) + " " + e.sDescription;
    }
    std::string s = "ok";
    for (const RTag& t : r.Values()) s += " " + Show(t);
    return s;
  }
  // Writes a tag as its decimal id and its bytes in the order they arrived: a 32-bit 5 under id 15
  // becomes "15:05000000".
  static std::string Show(const RTag& t) {
    std::string s = std::to_string(t.ulId) + ":";
    // Bit 0x80 of the id marks a tag that holds other tags, so 0x84 is shown as "132:(...)" with
    // its children inside. The other tags are printed as plain hex bytes.
    if ((t.ulId & 0x80) != 0) {
      s += "(";
      for (size_t i = 0; i < t.tags.size(); i++) s += (i == 0 ? "" : " ") + Show(t.tags[i]);
      return s + ")";
    }
    char ac[4];
    for (uint8_t c : t.content) {
      snprintf(ac, sizeof ac, "%02x", c);
      s += ac;
    }
    return s;
  }
  Bench m_bench;
  OrimDriver m_drv;
  IoMgrDouble m_io;
  RegistryDouble m_registry;
};

TEST_F(Vez2ComParameterServices, ConnectorParametersAreReadThroughTheIoManager) {
  const std::string sUnknown =
      "E-1 IIoMgrConfigGetParameterEx rtsresult = 2 lParameterId=0x1 wConnectorInstance=0x0 "
      "lConnectorModuleType=0x8099 wSizeInBits=32\n";
  struct Case {
    Bytes content;
    std::string sOutcome;
  } cases[] = {
      {Request({Arg(1, 0, 0x8086, 32)}), "ok 3:40420f00"},
      {Request({Arg(1, 0, 0x8086, 12)}), "ok 3:40"},
      {Request({Arg(1, 0, 0x8086, 7)}), "ok 3:"},
      {Request({Arg(13, 0, 0x8086, 32)}), "ok 3:04000000"},
      {Request({Arg(1, 0, 0x8099, 32)}), sUnknown},
      {Request({Arg(1, 0, 0x8086, 40)}),
       "E-1 IIoMgrConfigGetParameterEx rtsresult = 2 lParameterId=0x1 wConnectorInstance=0x0 "
       "lConnectorModuleType=0x8086 wSizeInBits=40\n"},
      {Request({Arg(-1, 0xFFFF, -1, 8)}),
       "E-1 IIoMgrConfigGetParameterEx rtsresult = 2 lParameterId=0xffffffff wConnectorInstance=0xffff "
       "lConnectorModuleType=0xffffffff wSizeInBits=8\n"},
  };
  // The reply carries only the whole bytes of the bits asked for: 32 bits give four bytes, 12 give
  // one and 7 give none, although the double writes every byte the bits touch.
  for (const Case& c : cases) EXPECT_EQ(c.sOutcome, Outcome(26, c.content));
  // A module type beyond 16 bits is not taken for its low half.
  const int nCalls = m_io.m_nCalls;
  // The low half of 0x18086 is 0x8086, which does exist with parameter 1. If the type were cut to
  // 16 bits before it is checked, this request would succeed.
  EXPECT_EQ("E-1 IIoMgrConfigGetParameterEx rtsresult = 2 lParameterId=0x1 wConnectorInstance=0x0 "
            "lConnectorModuleType=0x18086 wSizeInBits=32\n",
            Outcome(26, Request({Arg(1, 0, 0x18086, 32)})));
  // Only the start is compared, since the write's error text goes on with details of the value.
  EXPECT_EQ(0u, Outcome(30, Request({Arg(7, 2, 0x18040, 32), Tag(3, {1, 2, 3, 4})}))
                    .find("E-1 IIoMgrWriteParameter rtsresult = 2 lParameterId=0x7 wConnectorInstance=0x2 "
                          "lConnectorModuleType=0x18040 wSizeInBits=32"));
  // The text speaks of result 2 as if the I/O manager had answered, but the unchanged count shows
  // that it was not called for either request.
  EXPECT_EQ(nCalls, m_io.m_nCalls);
  EXPECT_EQ((Bytes{0x11, 0x22, 0x33, 0x44}), (m_io.m_mapPars[{0x8040, 2, 7}].value));
}

// The rows cover a surplus argument, a missing one and one of the wrong tag type, then lists whose
// count is lower or higher than their entries, entries with a surplus tag or without their 0x85
// wrapper, a tag that is no list, and a write without a value.
TEST_F(Vez2ComParameterServices, ReadRequestsOfAnotherFormReachNoDriver) {
  struct Case {
    uint16_t usId;
    Bytes content;
    std::string sOutcome;
  } cases[] = {
      {26, Request({Arg(1, 0, 0x8086, 32), I32(5)}), "E-1 ORIM:syntax error"},
      {26, Request({I32(1), U16(0), I32(0x8086)}), "E-1 ORIM:Syntax error"},
      {26, Request({I32(1), I32(0), I32(0x8086), U16(32)}), "E-1 ORIM:Wrong tag id"},
      {29, Request({List({Tag(0x85, Arg(1, 0, 0x8086, 32)), Tag(0x85, Arg(1, 0, 0x8086, 32)),
                          Tag(0x85, Arg(1, 0, 0x8086, 32))},
                         2)}),
       "E-1 ORIM:syntax error"},
      {29, Request({List({Tag(0x85, Cat({Arg(1, 0, 0x8086, 32), I32(0)}))}, 1)}),
       "E-1 ORIM:syntax error. Expected Endtag, but not found."},
      {29, Request({List({Arg(1, 0, 0x8086, 32)}, 1)}), "E-1 Complex tag expected, but not found!\n Found Tag:15"},
      {29, Request({Tag(0x85, I32(0))}), "E-1 List expected, but not found !\nFound Tag 133\n"},
      {29, Request({List({Tag(0x85, Arg(1, 0, 0x8086, 32))}, 2)}), "E-1 ORIM:syntax error"},
      {30, Request({Arg(7, 2, 0x8040, 32)}), "E-1 ORIM:Syntax error"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.sOutcome, Outcome(c.usId, c.content)) << c.usId;
  // Several of the refused lists begin with entries that could be read. Still no call was made, so
  // a request must be parsed to its end before the first parameter is read.
  EXPECT_EQ(0, m_io.m_nCalls);
}

TEST_F(Vez2ComParameterServices, ParameterListsAnswerEveryEntryOrTheFirstFailure) {
  // A count of 0 and a negative one are treated alike: both are answered with an empty list, not
  // with an error.
  EXPECT_EQ("ok 132:(15:00000000)", Outcome(29, Request({List({}, 0)})));
  EXPECT_EQ("ok 132:(15:00000000)", Outcome(29, Request({List({}, -5)})));
  EXPECT_EQ("ok 132:(15:02000000 3:40420f00 3:04000000)",
            Outcome(29, Request({List({Tag(0x85, Arg(1, 0, 0x8086, 32)), Tag(0x85, Arg(13, 0, 0x8086, 32))}, 2)})));
  // The successful list above made two calls, which must not be mixed up with those counted below.
  m_io.m_nCalls = 0;
  EXPECT_EQ("E-1 IIoMgrConfigGetParameterEx rtsresult = 2 lParameterId=0x1 wConnectorInstance=0x0 "
            "lConnectorModuleType=0x8099 wSizeInBits=32\n",
            Outcome(29, Request({List({Tag(0x85, Arg(1, 0, 0x8086, 32)), Tag(0x85, Arg(1, 0, 0x8099, 32)),
                                       Tag(0x85, Arg(13, 0, 0x8086, 32))},
                                      3)})));
  // The second of three entries fails. Two calls mean that the third was no longer asked for, and
  // the value already read does not appear in the reply.
  EXPECT_EQ(2, m_io.m_nCalls);
}

TEST_F(Vez2ComParameterServices, WrittenParameterReadsBackAndNothingBeyondTheValueIsTaken) {
  EXPECT_EQ("ok", Outcome(30, Request({Arg(7, 2, 0x8040, 32), Tag(3, {0xA1, 0xA2, 0xA3, 0xA4})})));
  EXPECT_EQ("ok 3:a1a2a3a4", Outcome(26, Request({Arg(7, 2, 0x8040, 32)})));
  // Twelve bits of a one-byte value: the driver's second byte is a zero,
  // never a byte behind the request's value.
  EXPECT_EQ("ok", Outcome(30, Request({Arg(7, 2, 0x8040, 12), Tag(3, {0x5A})})));
  // The smallest size accepted for 12 bits is 12 / 8 = 1 byte, while the double takes two. The
  // second arrives as 0x00 and replaces 0xA2. The last two bytes still come from the write before.
  EXPECT_EQ((Bytes{0x5A, 0x00, 0xA3, 0xA4}), (m_io.m_mapPars[{0x8040, 2, 7}].value));
  const int nCalls = m_io.m_nCalls;
  // Two bytes are fewer than the 32 / 8 = 4 needed. The call count below shows that the request is
  // refused before the I/O manager sees it.
  EXPECT_EQ("E-1 membufValue.GetCount()=2 < wSizeInBits/8=4\n",
            Outcome(30, Request({Arg(7, 2, 0x8040, 32), Tag(3, {1, 2})})));
  EXPECT_EQ(nCalls, m_io.m_nCalls);
  const std::string sRefused = Outcome(30, Request({Arg(1, 0, 0x8086, 32), Tag(3, {1, 2, 3, 4})}));
  // The text ends in the address of the value, which differs from run to run, so only the part up
  // to "0x" is compared.
  EXPECT_EQ(0u, sRefused.find("E-1 IIoMgrWriteParameter rtsresult = 1 lParameterId=0x1 wConnectorInstance=0x0 "
                              "lConnectorModuleType=0x8086 wSizeInBits=32 membufValue.GetCount()=4 "
                              "membufValue.GetDataRef()=0x"))
      << sRefused;
  EXPECT_EQ((Bytes{0x40, 0x42, 0x0F, 0x00}), (m_io.m_mapPars[{0x8086, 0, 1}].value));
}

// The error text names the missing reference and is the same for a single read, a list and a
// write.
TEST_F(Vez2ComParameterServices, WithoutIoManagerParameterAccessFails) {
  cmporim::pICmpIoMgr = nullptr;
  const std::string s = "E-1 (CL_Vez2::GetICmpIoMgrRef()) = 0 (0x0\n";
  EXPECT_EQ(s, Outcome(26, Request({Arg(1, 0, 0x8086, 32)})));
  EXPECT_EQ(s, Outcome(29, Request({List({Tag(0x85, Arg(1, 0, 0x8086, 32))}, 1)})));
  EXPECT_EQ(s, Outcome(30, Request({Arg(7, 2, 0x8040, 32), Tag(3, {1, 2, 3, 4})})));
  Configure();
  // Service 25 does not turn the missing I/O manager into an error. Although the connector is
  // configured and has parameter 1, the reply is the same empty record as for an unknown
  // parameter.
  EXPECT_EQ("ok 133:(8:00000000 8:00000000 7:0000 7:0000 8:00000000 8:00000000 3:)",
            Outcome(25, Request({I32(static_cast<int32_t>(Handle(&s_aConnectors[1]))), I32(1)})));
}

TEST_F(Vez2ComParameterServices, ObjectParametersComeWholeOrAsTheRegistrysRefusal) {
  Bytes text(255, 0);
  memcpy(text.data(), "Controller X", 12);
  Bytes longText(300);
  // A running pattern instead of one repeated byte, so a value put together from two reads at a
  // wrong offset would not compare equal.
  for (size_t i = 0; i < longText.size(); i++) longText[i] = static_cast<uint8_t>('a' + i % 26);
  m_registry.m_mapPars[0x3A01003D] = text;
  m_registry.m_mapPars[0x3A010014] = {1, 2, 3, 4};
  m_registry.m_mapPars[0x3A010015] = {5, 6, 7, 8};
  m_registry.m_mapPars[0x3A010099] = longText;
  Reply r = m_bench.Handle(3, Request({I32(0x3A01003D)}));
  ASSERT_EQ(1u, r.Values().size());
  EXPECT_EQ(text, r.Values()[0].content);
  r = m_bench.Handle(3, Request({I32(0x3A010099)}));
  ASSERT_EQ(1u, r.Values().size());
  EXPECT_EQ(longText, r.Values()[0].content);
  // The first try offers 260 bytes, which is enough for the text of 255. The value of 300 bytes
  // gets -1300 on that try and is read again as a whole with its exact size, hence the third
  // entry.
  EXPECT_EQ((std::vector<int>{260, 260, 300}), m_registry.m_vReads);
  // In a list the addresses are unsigned tags (id 8), whereas the single read takes a signed one
  // (id 15). A signed address in a list is refused further down.
  EXPECT_EQ("ok 132:(15:02000000 3:01020304 3:05060708)",
            Outcome(4, Request({List({U32(0x3A010014), U32(0x3A010015)}, 2)})));
  EXPECT_EQ("E-1 LeseParCom result=-200 LogAdr=0x3a0100ff\n", Outcome(3, Request({I32(0x3A0100FF)})));
  // One unknown address fails the whole list: the value of the first entry is not sent.
  EXPECT_EQ("E-1 LeseParCom result=-200 LogAdr=0x3a0100ff\n",
            Outcome(4, Request({List({U32(0x3A010014), U32(0x3A0100FF)}, 2)})));
  EXPECT_EQ("E-1 List expected, but not found !\nFound Tag 8\n", Outcome(4, Request({U32(0x3A010014)})));
  EXPECT_EQ("E-1 ORIM:wrong tag id. Exspected 0x08. Recieved 15", Outcome(4, Request({List({I32(0x3A010014)}, 1)})));
  CL_Kel7Identifizierbar::m_pObjVerwRegistry = nullptr;
  // Without a registry the result is -1, which tells this case apart from the -200 of an unknown
  // address.
  EXPECT_EQ("E-1 LeseParCom result=-1 LogAdr=0x3a01003d\n", Outcome(3, Request({I32(0x3A01003D)})));
}

TEST_F(Vez2ComParameterServices, ConnectorParameterRecordsAreFoundOnlyByTheirConnectorsId) {
  Configure();
  // The id of a connector is its address. It has to equal the address of an entry in the
  // configured list: the rows with 0, with an address 4 bytes further on and with the address of
  // the parameter table all get the empty record.
  const int32_t lSercos = static_cast<int32_t>(Handle(&s_aConnectors[1]));
  const std::string sEmpty = "ok 133:(8:00000000 8:00000000 7:0000 7:0000 8:00000000 8:00000000 3:)";
  struct Case {
    int32_t lConnector, lParameter;
    std::string sOutcome;
  } cases[] = {
      {lSercos, 1, "ok 133:(8:01000000 8:40420f00 7:0400 7:2000 8:04000000 8:09000000 3:40420f00)"},
      {lSercos, 0x10000001,
       "ok 133:(8:01000010 8:" + Show(RTag{3, 0, Le(Handle(s_acText)), {}}).substr(2) +
           " 7:0500 7:4000 8:02000000 8:00000000 3:4142434445464700)"},
      // Neither flag: the value word's four bytes, never read through.
      {lSercos, 13, "ok 133:(8:0d000000 8:04030201 7:0400 7:4000 8:00000000 8:00000000 3:04030201)"},
      {lSercos, 99, sEmpty},
      {0, 1, sEmpty},
      {lSercos + 4, 1, sEmpty},
      {static_cast<int32_t>(Handle(s_aPars)), 1, sEmpty},
  };
  // The last tag depends on the record's flags. With PVF_VALUE it holds the four bytes of the
  // value word, with PVF_POINTER the 64 / 8 = 8 bytes the word points at. With neither flag it
  // holds the word's four bytes, even though the record says 64 bits.
  for (const Case& c : cases) EXPECT_EQ(c.sOutcome, Outcome(25, Request({I32(c.lConnector), I32(c.lParameter)})));
}

TEST_F(Vez2ComParameterServices, ConnectorParameterListsTakeValuesAsTheRecordsSay) {
  const uint32_t ulSercos = Handle(&s_aConnectors[1]);
  const std::string sNone = "E-1 pICmpOrim && connectorId=0\n";
  // The connector's id is right, but the driver has no list yet. This gives the same error as an
  // unknown id does after Configure().
  EXPECT_EQ(sNone, Outcome(8, Request({I32(0), U32(ulSercos)})));
  Configure();
  EXPECT_EQ(sNone, Outcome(8, Request({I32(0), U32(0)})));
  EXPECT_EQ(sNone, Outcome(8, Request({I32(0), U32(ulSercos + 1)})));
  EXPECT_EQ(sNone, Outcome(8, Request({I32(0), U32(Handle(s_aPars))})));
  // A known connector without parameters is no error and gives an empty list. Service 25 differs
  // here: it answers even an unknown connector with an empty record.
  EXPECT_EQ("ok 132:(15:00000000)", Outcome(8, Request({I32(0), U32(Handle(&s_aConnectors[0]))})));
  // The values follow the same flag rules as in service 25, but the record's layout is another
  // one: the value comes second, directly after the id, and the type and the size are sent as
  // 32-bit tags of id 14.
  EXPECT_EQ("ok 132:(15:03000000"
            " 133:(15:01000000 3:40420f00 14:04000000 14:20000000 15:04000000 15:09000000 15:00000000)"
            " 133:(15:01000010 3:4142434445464700 14:05000000 14:40000000 15:02000000 15:00000000 15:00000000)"
            " 133:(15:0d000000 3:04030201 14:04000000 14:40000000 15:00000000 15:00000000 15:00000000))",
            Outcome(8, Request({I32(0), U32(ulSercos)})));
}

TEST_F(Vez2ComParameterServices, ConnectorsAreListedInRecordOrderWithTheChecksum) {
  EXPECT_EQ("E-1 (pICmpOrim) && pICmpOrim->IGetConnentorList()=0\n", Outcome(7, Request({})));
  Configure();
  // Formats a connector's address as the reply shows it, under id 8, because the addresses are not
  // known until the program runs.
  auto id = [](int i) { return Show(RTag{8, 0, Le(Handle(&s_aConnectors[i])), {}}); };
  // Each entry starts with the connector's own id and ends with that of its father, 0 for the
  // first one. The checksum 0x89ABCDEF follows behind the list as a tag of its own, lowest byte
  // first.
  EXPECT_EQ("ok 132:(15:03000000"
            " 133:(" + id(0) + " 14:00100000 14:00000000 15:f0000000 15:00000000 15:00000000 8:00000000)"
            " 133:(" + id(1) + " 14:86800000 14:03000000 15:30000000 15:34120000 15:03000000 " + id(0) + ")"
            " 133:(" + id(2) + " 14:82c00000 14:00000000 15:00000000 15:00000000 15:00000000 " + id(1) + ")"
            ") 15:efcdab89",
            Outcome(7, Request({})));
  // The service takes no arguments, so even a single surplus tag is a syntax error.
  EXPECT_EQ("E-1 ORIM:syntax error", Outcome(7, Request({I32(0)})));
  // A caller holding the current checksum gets no list.
  INT32 lHash = static_cast<INT32>(0x89ABCDEF);
  // Calls the implementation directly, because the request of service 7 has no place for a
  // checksum that the caller already holds.
  testcm::InTask([&] {
    EXPECT_TRUE(CL_Vez2ComOrimBaseServiceImplementation::GetAllConnectors(&lHash).empty());
    lHash = 5;
    EXPECT_EQ(3u, CL_Vez2ComOrimBaseServiceImplementation::GetAllConnectors(&lHash).size());
    // The argument works in both directions: the outdated 5 has been replaced by the current
    // checksum, so a repeated call with it would get an empty list.
    EXPECT_EQ(static_cast<INT32>(0x89ABCDEF), lHash);
    try {
      // A null pointer is reported by an exception. It is caught inside the task's function, and
      // ADD_FAILURE() covers the case that nothing is thrown.
      CL_Vez2ComOrimBaseServiceImplementation::GetAllConnectors(nullptr);
      ADD_FAILURE() << "no failure";
    } catch (const CL_GlobalException& e) {
      EXPECT_STREQ("hashCode=0\n", e.GetDescription());
    }
  });
}

TEST_F(Vez2ComParameterServices, DevicesOfTheExtendedConfigurationAreListed) {
  EXPECT_EQ("ok 132:(15:00000000)", Outcome(24, Request({})));
  // The table is static. Zeroing it first makes sure that each short text copied below ends with a
  // terminator and that fields not set here are empty.
  memset(s_aExt, 0, sizeof s_aExt);
  strcpy(s_aExt[0].szName, "node");
  strcpy(s_aExt[0].szName2, "module");
  s_aExt[0].wType = 0xFFFE;
  strcpy(s_aExt[0].szVendorDevice, "device");
  strcpy(s_aExt[0].szVersion, "1.2");
  s_aExt[0].pConnector.set(&s_aConnectors[1]);
  // Texts without terminator end with their field.
  memset(s_aExt[1].szName, 'n', sizeof s_aExt[1].szName);
  // The table is handed over by pointer and count, and service 24 reads it when the request comes.
  CL_IoDrvOrim::UpdateIoExtendedConfigurationIec(s_aExt, 2);
  Reply r = m_bench.Handle(24, Request({}));
  ASSERT_EQ(1u, r.Values().size());
  const std::vector<RTag> list = r.Values()[0].tags;
  // Three tags for two devices, as the count comes first.
  ASSERT_EQ(3u, list.size());
  // The order in the reply is not that of the assignments above: name, vendor device, type,
  // version, second name, connector. The type 0xFFFE arrives as feffffff, which is -2 in 32 bits,
  // so it is sent with its sign.
  EXPECT_EQ("133:(2:6e6f6465 2:646576696365 15:feffffff 2:312e32 2:6d6f64756c65 " +
                Show(RTag{15, 0, Le(Handle(&s_aConnectors[1])), {}}) + ")",
            Show(list[1]));
  ASSERT_EQ(6u, list[2].tags.size());
  // 81 is the full length of the field. One character more would mean that the read ran on into
  // the field behind it.
  EXPECT_EQ(std::string(81, 'n'), std::string(list[2].tags[0].content.begin(), list[2].tags[0].content.end()));
  // A count beyond the memory the list lies in is not followed.
  CL_IoDrvOrim::UpdateIoExtendedConfigurationIec(s_aExt, 0x7FFFFFFF);
  EXPECT_EQ("ok 132:(15:00000000)", Outcome(24, Request({})));
  // A negative count is treated like the one that is too large: the reply is an empty list, not an
  // error.
  CL_IoDrvOrim::UpdateIoExtendedConfigurationIec(s_aExt, -1);
  EXPECT_EQ("ok 132:(15:00000000)", Outcome(24, Request({})));
}

}  // namespace
