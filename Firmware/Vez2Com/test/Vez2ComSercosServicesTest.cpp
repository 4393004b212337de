// The Sercos III base services over the master with its slaves on the
// simulated bus (phase 2, the test cycle stepping the transfers): reads
// and writes by topological address with the codes and texts a client
// gets, a slave that never answers, a master or application object that
// is not there, and the file names that reach the card.
#include <cstring>
#include <string>
#include <vector>

#include "GlobalException.h"
#include "Sercos3App.h"
#include "Sercos3SlaveFixture.h"
#include "CmpUserMgr.h"
#include "Vez2ComOrimBaseServiceDispatcher.h"
#include "Vez2ComOrimBaseServiceImplementation.h"
#include "tickLib.h"

namespace {

using Impl = CL_Vez2ComOrimBaseServiceImplementation;

// What a call raised: code 0 and no text when it returned.
struct Outcome {
  int lCode = 0;
  std::string sText;
};
// Only CL_GlobalException is turned into an Outcome; an exception of another type passes through.
// A null description becomes an empty text, because a std::string must not be built from a null
// pointer.
template <class F>
Outcome Catch(F f) {
  try {
    f();
  } catch (const CL_GlobalException& e) {
    return {e.GetErrorNumber(), e.GetDescription() != nullptr ? e.GetDescription() : ""};
  }
  return {};
}

// The bus has two slaves, so the topological addresses 1 and 2 exist and 9 does not. The simulated
// drives count from 0: sim(0) is the drive at address 1, sim(1) the one at address 2. ReadOf and
// WriteOf run the service through Clocked, because it waits for an answer that comes only while
// the bus is stepped.
class Vez2ComSercos : public S3SlaveBus {
 protected:
  void SetUp() override {
    S3SlaveBus::SetUp();
    Slaves(2);
  }
  // Both lengths start at 0 and the data stays empty, so a refused read compares equal to an empty
  // result.
  struct Read {
    Outcome outcome;
    std::vector<uint8_t> data;
    uint16_t usLength = 0, usSecond = 0;
  };
  // Service 32 in a task of its own while the clock moves.
  Read ReadOf(uint16_t usTAdr, uint32_t ulIdn, int32_t lType, uint16_t usMax, unsigned uMaxTicks = 20000) {
    Read r;
    CL_GlobalMemBuf buf;
    // The lambdas write to r and buf in this frame by reference, so both are read only after
    // Clocked has returned.
    EXPECT_TRUE(Clocked(
        [&] {
          r.outcome = Catch([&] {
            Impl::SercosReadServiceDataByTopologicalAddress(usTAdr, ulIdn, lType, &buf, usMax, &r.usLength,
                                                            &r.usSecond);
          });
        },
        uMaxTicks));
    for (uint64_t i = 0; i < buf.GetCount(); i++) r.data.push_back(static_cast<uint8_t>(buf[i]));
    return r;
  }
  // usLength is given apart from the data, so that a test can name more bytes than it sends, such
  // as 4 with two bytes in the buffer.
  Outcome WriteOf(uint16_t usTAdr, uint32_t ulIdn, int32_t lType, const std::vector<uint8_t>& data,
                  uint16_t usLength) {
    Outcome o;
    CL_GlobalMemBuf buf;
    // An empty vector adds nothing, and the service then sees a buffer whose count is 0.
    if (!data.empty()) buf.Add(data.data(), static_cast<unsigned>(data.size()));
    EXPECT_TRUE(Clocked([&] {
      o = Catch([&] { Impl::SercosWriteServiceDataByTopologicalAddress(usTAdr, ulIdn, lType, buf, usLength); });
    }));
    return o;
  }
};

TEST_F(Vez2ComSercos, ReadsBySlavePositionWithTheCodesAClientGets) {
  InTask([&] {
    MasterIn();
    // The two drives hold different values under the same parameter, so the bytes read show which
    // drive was asked. The value comes back low byte first: 0x12345678 is read as 78 56 34 12.
    sim(0).setIdnValue(Sim::P(504), 0x12345678);
    sim(1).setIdnValue(Sim::P(504), 0x0A0B0C0D);
    // A list of 10 bytes that may grow to 20.
    Sim::Idn def;
    // Read with room for 4 bytes, this list gives the data 1 2 3 4 but the lengths 10 and 20: the
    // length it has now and the length it may grow to. A read of type 5 cut to 3 bytes reports 3
    // instead.
    def.attribute = Sim::kAttrList1;
    def.data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    def.listMax = 20;
    sim(0).defineIdn(Sim::P(900), def);
    struct Case {
      uint16_t usTAdr;
      uint32_t ulIdn;
      int32_t lType;
      uint16_t usMax;
      int lCode;
      const char* pcText;
      std::vector<uint8_t> data;
      uint16_t usLength, usSecond;
    } const kCases[] = {
        {1, Sim::P(504), 5, 4, 0, "", {0x78, 0x56, 0x34, 0x12}, 4, 0},
        {2, Sim::P(504), 5, 4, 0, "", {0x0D, 0x0C, 0x0B, 0x0A}, 4, 0},
        // Fewer bytes wanted than the value has: never more than asked.
        {1, Sim::P(504), 5, 3, 0, "", {0x78, 0x56, 0x34}, 3, 0},
        {1, Sim::P(900), 6, 4, 0, "", {1, 2, 3, 4}, 10, 20},
        {9, Sim::P(504), 5, 4, -429, "Sercos3Slave NOT FOUND\n", {}, 0, 0},
        {1, Sim::P(504), 11, 4, -464, "ServiceDataRead result=-464\n", {}, 0, 0},
    };
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::to_string(c.usTAdr) + " " + std::to_string(c.ulIdn) + " " + std::to_string(c.lType));
      const Read r = ReadOf(c.usTAdr, c.ulIdn, c.lType, c.usMax);
      EXPECT_EQ(c.lCode, r.outcome.lCode);
      EXPECT_EQ(c.pcText, r.outcome.sText);
      EXPECT_EQ(c.data, r.data);
      // After an error only the code, the text and the empty data are compared; the lengths are
      // checked for reads that succeeded.
      if (c.lCode != 0) continue;
      EXPECT_EQ(c.usLength, r.usLength);
      // The second length is compared only for the list read of type 6; the other cases leave it
      // open.
      if (c.lType == 6) {
        EXPECT_EQ(c.usSecond, r.usSecond);
      }
    }
  });
}

TEST_F(Vez2ComSercos, ASlaveThatNeverAnswersFailsAfterTenSeconds) {
  InTask([&] {
    MasterIn();
    // Nothing steps the transfers: the request is never answered.
    pump().setSlaveList(nullptr);
    // The ticks are taken around the whole call, so the limits below cover the full wait of the
    // client.
    const ULONG ulStart = tickGet();
    const Read r = ReadOf(1, Sim::P(504), 5, 4, 15000);
    const ULONG ulTicks = tickGet() - ulStart;
    // The slave list goes back before the second read, which could not be answered without it.
    pump().setSlaveList(list());
    EXPECT_EQ(-445, r.outcome.lCode);
    EXPECT_EQ("ServiceDataRead result=-445\n", r.outcome.sText);
    EXPECT_GE(ulTicks, 10u * static_cast<ULONG>(sysClkRateGet()));
    // The window is one second wide and follows the clock rate: at 1000 ticks a second, for
    // example, the call has to end after 10000 to 10999 ticks. The 15000 ticks allowed to ReadOf
    // leave room for that.
    EXPECT_LT(ulTicks, 11u * static_cast<ULONG>(sysClkRateGet()));
    // The request task is free again, and the bus serves it once it steps.
    const Read again = ReadOf(2, Sim::P(504), 5, 4);
    EXPECT_EQ(0, again.outcome.lCode) << again.outcome.sText;
  });
}

TEST_F(Vez2ComSercos, WritesReachTheSlaveOnlyWithTheBytesSent) {
  InTask([&] {
    MasterIn();
    // The start value differs from the one written, so the check after the write cannot pass on an
    // old value.
    sim(0).setIdnValue(Sim::P(504), 1);
    Outcome o = WriteOf(1, Sim::P(504), 5, {0x78, 0x56, 0x34, 0x12}, 4);
    EXPECT_EQ(0, o.lCode) << o.sText;
    EXPECT_EQ(0x12345678, sim(0).idnValue(Sim::P(504)));
    // A length beyond the bytes: refused before the slave is asked.
    o = WriteOf(1, Sim::P(504), 5, {0x01, 0x02}, 4);
    EXPECT_EQ(-1, o.lCode);
    EXPECT_EQ("pPointerToData.GetCount()=2 < length=4\n", o.sText);
    // The value of the first write is still there, so not even the two bytes that were sent have
    // reached the drive.
    EXPECT_EQ(0x12345678, sim(0).idnValue(Sim::P(504)));
    o = WriteOf(9, Sim::P(504), 5, {1, 2, 3, 4}, 4);
    EXPECT_EQ(-429, o.lCode);
    EXPECT_EQ("Sercos3Slave NOT FOUND\n", o.sText);
    // No bytes and length 0 reach the slave: its own answer comes back.
    int32_t lDirect = 1;
    // The direct write gets a valid pointer although its length is 0.
    uint16_t uw = 0;
    // The code for an empty write is not fixed here. It is taken from the slave itself, and the
    // service has to return the same one, whatever it is.
    ASSERT_TRUE(Clocked([&] { lDirect = slave(1)->ServiceDataWrite(Sim::P(504), 5, &uw, 0, 10000, true); }));
    o = WriteOf(1, Sim::P(504), 5, {}, 0);
    EXPECT_EQ(lDirect, o.lCode);
    // Catch leaves the text empty when nothing was raised, so a text is expected only for a code
    // other than 0.
    if (lDirect != 0) {
      EXPECT_EQ("ServiceDataWrite result=" + std::to_string(lDirect) + "\n", o.sText);
    }
  });
}

TEST_F(Vez2ComSercos, WithoutMasterOrApplicationObjectNothingElseHappens) {
  InTask([&] {
    // Both globals are kept here, because the test runs on the fixture's master and has to put
    // them back.
    CL_Sercos3* pMaster = g_pSercos3;
    CL_Sercos3App* pApp = g_pSercos3App;
    g_pSercos3 = nullptr;
    g_pSercos3App = nullptr;
    CL_GlobalMemBuf buf;
    // The 7 is a mark: a service that wrote a length before refusing would change it.
    UINT16 us1 = 7, us2 = 7;
    // The services run while this array is being initialised, that is, while both pointers are
    // still null. The loop further down only compares the stored outcomes, so the array has to
    // stay between clearing and restoring the globals.
    struct Case {
      const char* pcService;
      Outcome o;
      const char* pcText;
    } const kCases[] = {
        {"32", Catch([&] { Impl::SercosReadServiceDataByTopologicalAddress(1, 0x410, 5, &buf, 2, &us1, &us2); }),
         "g_pSercos3 == NULL\n"},
        {"31", Catch([&] { Impl::SercosWriteServiceDataByTopologicalAddress(1, 0x410, 5, buf, 0); }),
         "g_pSercos3 == NULL\n"},
        {"28", Catch([] { Impl::CreateSercosConfigInfo("S3CFG.XML"); }), "g_pSercos3 == NULL\n"},
        {"27", Catch([] { Impl::CreateSercosScanInfo("S3SCAN.XML"); }), "g_pSercos3App == NULL\n"},
    };
    // The globals are back before the first check, so a failed expectation leaves the fixture
    // intact.
    g_pSercos3 = pMaster;
    g_pSercos3App = pApp;
    for (const Case& c : kCases) {
      EXPECT_EQ(-1, c.o.lCode) << c.pcService;
      EXPECT_EQ(c.pcText, c.o.sText) << c.pcService;
    }
    EXPECT_EQ(0u, buf.GetCount());
    EXPECT_EQ(7, us1);
    // A master without configuration information answers -2.
    CL_Sercos3ConfigInfo* pInfo = m_pMaster->m_pConfigInfo;
    m_pMaster->m_pConfigInfo = nullptr;
    const Outcome o = Catch([] { Impl::CreateSercosConfigInfo("S3CFG.XML"); });
    // Put back straight after the one call that has to miss it, before the outcome is checked.
    m_pMaster->m_pConfigInfo = pInfo;
    EXPECT_EQ(-2, o.lCode);
    EXPECT_EQ("CreateSercosConfigInfo result=-2\n", o.sText);
  });
}

// No bus is needed, since only the dispatcher's table is looked at. Reading asks for the view
// right, while writing and both file services ask for the modify right.
TEST(Vez2ComSercosRecords, EachServiceAsksForItsRightAndRunsInTheTask) {
  struct Case {
    uint16_t usId;
    const char* pcName;
    uint32_t ulRights;
  } const kCases[] = {
      {27, "CreateSercosScanInfo", USERDB_RIGHT_MODIFY},
      {28, "CreateSercosConfigInfo", USERDB_RIGHT_MODIFY},
      {31, "SercosWriteServiceDataByTopologicalAddress", USERDB_RIGHT_MODIFY},
      {32, "SercosReadServiceDataByTopologicalAddress", USERDB_RIGHT_VIEW},
  };
  for (const Case& c : kCases) {
    const S_Vez2ComServiceRecord* p = CL_Vez2ComOrimBaseServiceDispatcher::Find(1, c.usId);
    // This has to be an ASSERT, because the record is dereferenced in the next lines.
    ASSERT_NE(nullptr, p) << c.usId;
    EXPECT_STREQ(c.pcName, p->pcName);
    EXPECT_STREQ("Device", p->pcObject);
    EXPECT_EQ(c.ulRights, p->ulRights) << c.pcName;
    EXPECT_FALSE(p->bApplication) << c.pcName;
    EXPECT_TRUE(p->bLater) << c.pcName;
  }
}

TEST(Vez2ComSercosFileName, OnlyABareNameInTheCardRootIsTaken) {
  struct Case {
    std::string sName;
    const char* pcPath;  // null: refused
  } const kCases[] = {
      {"S3CFG.XML", "ide0:\\S3CFG.XML"},
      {"ide0:S3CFG.XML", "ide0:\\S3CFG.XML"},
      {"IDE0:s3scan.xml", "ide0:\\s3scan.xml"},
      {"ide0:\\S3CFG.XML", nullptr},
      {"ide0:/S3CFG.XML", nullptr},
      {"ram0:S3CFG.XML", nullptr},
      {"QSYSTEM\\talo4.cfg", nullptr},
      {"../S3CFG.XML", nullptr},
      {"..", nullptr},
      {".", nullptr},
      {"", nullptr},
      {"ide0:", nullptr},
      {"S3\x01.XML", nullptr},
      {std::string(256, 'A'), nullptr},
  };
  for (const Case& c : kCases) {
    // The preset text shows that a refused name leaves the output string as it was.
    std::string sPath = "unchanged";
    const bool bTaken = Impl::CardFileName(c.sName.c_str(), &sPath);
    EXPECT_EQ(c.pcPath != nullptr, bTaken) << c.sName;
    EXPECT_EQ(c.pcPath != nullptr ? c.pcPath : "unchanged", sPath) << c.sName;
  }
  // A null name is refused as well, and the null output pointer is not written to.
  EXPECT_FALSE(Impl::CardFileName(nullptr, nullptr));
}

}  // namespace
