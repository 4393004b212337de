// Service transfers of the master's slaves over simulated slaves in phase
// 2: the request side, the transfer machine with its retries and command
// steps, the diagnosis, the log and the shell commands.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <functional>

#include "Sercos3SlaveFixture.h"
#include "card.h"
#include "semLib.h"
#include "sysLib.h"
#include "tickLib.h"

namespace {

class S3Svc : public S3SlaveBus {
 protected:
  void SetUp() override {
    S3SlaveBus::SetUp();
    Slaves(2);
  }
  // Up to phase 2 with the cycle running (in a task).
  void Up() { MasterIn(); }
  // Slave i's parameter now holds the text s, set on the drive's test
  // side (one the drive keeps as a number takes the text form).
  void Text(size_t i, uint32_t ulIdn, const std::string& s) {
    sim(i).setIdnAttribute(ulIdn, Sim::kAttrList1 | Sim::kAttrText);
    sim(i).setIdnListMax(ulIdn, 200);
    sim(i).setIdnData(ulIdn, std::vector<uint8_t>(s.begin(), s.end()));
  }
  std::string Stdout(const std::function<void()>& f) {
    ::testing::internal::CaptureStdout();
    f();
    fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
  }
};

// After the run-up to phase 4 the slave holds the cycle time the master
// sent it.
TEST_F(S3Svc, ReadsTheCycleTimeInPhaseFourAndKeepsTheLimits) {
  InTask([&] {
    MasterIn(DriverRunUp::kPhase4, 4);
    uint32_t ul = 0;
    int32_t l = 1;
    ASSERT_TRUE(Clocked([&] { l = slave(2)->ServiceDataReadUser4(Sim::S(1002), &ul, WAIT_FOREVER, false); }));
    EXPECT_EQ(l, 0);
    EXPECT_EQ(ul, inst()->rConfiguration.rComTiming.ulCommCycleTime_S01002);
    EXPECT_EQ(ul, 1000000u);
    EXPECT_FALSE(slave(1)->m_bServiceAccessActive);
  });
  CL_Sercos3Slave* p = slave(1);
  EXPECT_EQ(p->ServiceTransferTimeoutSet(0), -2);
  EXPECT_EQ(p->m_ulMaxCommandExecutionCycles, 60000u);
  EXPECT_EQ(p->m_ulMaxServiceBusyCycles, 100u);
  EXPECT_EQ(p->ServiceTransferTimeoutSet(500), 0);
  EXPECT_EQ(p->m_ulMaxCommandExecutionCycles, 500u);
  EXPECT_EQ(p->ServiceTransferTimeoutGet(), 500);
}

// On the real clock: a read and a write within their time-outs.
TEST_F(S3Svc, RealClockReadAndWriteEndInTime) {
  InTask([&] {
    Up();
    CL_Sercos3Slave* p = slave(1);
    const int32_t lSecond = sysClkRateGet();
    int32_t lW = 1;
    int32_t lR = 1;
    uint32_t ul = 0;
    ASSERT_TRUE(Clocked([&] {
      lW = p->ServiceDataWriteUser4(Sim::S(1002), 2000000, lSecond);
      lR = p->ServiceDataReadUser4(Sim::S(1002), &ul, lSecond, false);
    }, 5000));
    EXPECT_EQ(lW, 0);
    EXPECT_EQ(lR, 0);
    EXPECT_EQ(ul, 2000000u);
  });
}

// Phase 2's identification: the slave's texts, cut to their fields; a
// device of another vendor without the optional texts just has them empty.
TEST_F(S3Svc, PhaseTwoReadsTheIdentification) {
  const std::string sLongName(50, 'N');
  const std::string sSerial = std::string(85, '7');
  InTask([&] {
    Up();
    sim(0).setIdnValue(Sim::S(1300, 0, 3), 1);
    Text(0, Sim::S(1300, 0, 4), sLongName);
    Text(0, Sim::S(1300, 0, 5), "SD-100");
    Text(0, Sim::S(1300, 0, 8), "HW07");
    Text(0, Sim::S(1300, 0, 9), "V01.02.03.04");
    Text(0, Sim::S(1300, 0, 10), "BL03");
    Text(0, Sim::S(1300, 0, 12), sSerial);
    Text(0, Sim::S(1302, 0, 3), "FSP_Drive");
    Text(0, Sim::P(1031), "FPGA 2.1");
    for (uint32_t ul : {Sim::S(1300, 0, 4), Sim::S(1300, 0, 8), Sim::S(1300, 0, 9), Sim::S(1300, 0, 10),
                        Sim::S(1300, 0, 12), Sim::S(1302, 0, 3), Sim::P(1031)})
      sim(1).removeIdn(ul);
    Messages();
    ASSERT_TRUE(Clocked([&] {
      slave(1)->ExecuteAdditionalTasks(1, 2);
      slave(2)->ExecuteAdditionalTasks(1, 2);
    }));
  });
  const CL_Sercos3Slave* a = slave(1);
  EXPECT_EQ(a->GetTaskResult(), 0);
  EXPECT_EQ(a->m_uwVendorCode, 1);
  EXPECT_EQ(a->m_szControllerType, sLongName.substr(0, 40));
  EXPECT_STREQ(a->m_szVendorDeviceId, "SD-100");
  EXPECT_STREQ(a->m_szHW_Version, "HW07");
  EXPECT_STREQ(a->m_szFW_Version, "V01.02.03.04");
  EXPECT_EQ(a->m_lFWVersion, 1020304);
  EXPECT_STREQ(a->m_szBootloaderVersion, "BL03");
  EXPECT_EQ(a->m_szSerialNumberController, sSerial.substr(0, 80));
  EXPECT_STREQ(a->m_szApplicationType, "FSP_Drive");
  EXPECT_STREQ(a->m_szFPGA_Version, "FPGA 2.1");
  const CL_Sercos3Slave* b = slave(2);
  EXPECT_EQ(b->GetTaskResult(), 0);
  EXPECT_EQ(b->m_uwVendorCode, 0x42);
  EXPECT_STREQ(b->m_szVendorDeviceId, "SD-100");
  for (const char* pc : {b->m_szControllerType, b->m_szHW_Version, b->m_szFW_Version, b->m_szBootloaderVersion,
                         b->m_szSerialNumberController, b->m_szApplicationType, b->m_szFPGA_Version})
    EXPECT_STREQ(pc, "");
  EXPECT_EQ(b->m_lFWVersion, 0);
  EXPECT_EQ(Messages(), std::vector<std::string>{});
}

// A list read runs twice (its lengths, then the list); the caller gets
// the slave's lengths and no more bytes than it asked for.
TEST_F(S3Svc, AListIsReadInTwoRunsIntoTheCallersLength) {
  std::vector<uint8_t> vList(100);
  for (size_t i = 0; i < vList.size(); ++i) vList[i] = static_cast<uint8_t>(i + 1);
  uint8_t auc[60];
  std::memset(auc, 0xEE, sizeof auc);
  uint16_t uwAct = 0;
  uint16_t uwMax = 0;
  InTask([&] {
    Up();
    Sim::Idn def;
    def.attribute = Sim::kAttrList2;
    def.data = vList;
    def.listMax = 300;
    sim(0).defineIdn(Sim::P(900), def);
    int32_t l = 1;
    ASSERT_TRUE(Clocked([&] {
      l = slave(1)->ServiceDataReadVariableUser(Sim::P(900), reinterpret_cast<uint16_t*>(auc), 50, &uwAct, &uwMax,
                                                WAIT_FOREVER, false);
    }));
    EXPECT_EQ(l, 0);
    // The second run took the list's length and its two length words.
    EXPECT_EQ(m_pMaster->m_arSvcMacro[0].usDataLength, 104);
    EXPECT_EQ(m_pMaster->m_arSvcMacro[0].usListMode, 1);
  });
  EXPECT_EQ(uwAct, 100);
  EXPECT_EQ(uwMax, 300);
  EXPECT_EQ(std::vector<uint8_t>(auc, auc + 50), std::vector<uint8_t>(vList.begin(), vList.begin() + 50));
  for (size_t i = 50; i < sizeof auc; ++i) EXPECT_EQ(auc[i], 0xEE) << i;
}

// A requester that gives up leaves the record to the machine: the next
// request waits for the gate and then gets its own answer, never the
// abandoned one's.
TEST_F(S3Svc, ATimedOutReadLeavesTheRecordToTheMachine) {
  InTask([&] {
    Up();
    sim(0).setIdnValue(Sim::S(1002), 1111111);
    sim(0).setIdnValue(Sim::P(504), 2222222);
    Sim::Faults f;
    f.busyCycles = 40;
    sim(0).setFaults(f);
    CL_Sercos3Slave* p = slave(1);
    int32_t l1 = 1;
    int32_t l2 = 1;
    uint32_t ul1 = 0;
    uint32_t ul2 = 0;
    ASSERT_TRUE(Clocked([&] {
      l1 = p->ServiceDataReadUser4(Sim::S(1002), &ul1, 5, true);
      l2 = p->ServiceDataReadUser4(Sim::P(504), &ul2, WAIT_FOREVER, false);
    }));
    EXPECT_EQ(l1, CL_Sercos3Slave::kErrTimeout);
    EXPECT_EQ(ul1, 0u);
    if (l2 == 0)
      EXPECT_EQ(ul2, 2222222u);
    else
      EXPECT_EQ(l2, CL_Sercos3Slave::kErrGate);
    EXPECT_FALSE(p->m_bServiceAccessActive);
    // The gate is free again once both are through.
    EXPECT_EQ(p->ServiceChannelReserve(NO_WAIT), 0);
    p->ServiceChannelRelease();
    // A write that times out returns at once; the next read is undisturbed.
    int32_t lW = 1;
    uint32_t ul3 = 0;
    ASSERT_TRUE(Clocked([&] {
      lW = p->ServiceDataWriteUser4(Sim::P(504), 3333333, 3);
      l2 = p->ServiceDataReadUser4(Sim::S(1002), &ul3, WAIT_FOREVER, false);
    }));
    EXPECT_EQ(lW, CL_Sercos3Slave::kErrTimeout);
    EXPECT_EQ(l2, 0);
    EXPECT_EQ(ul3, 1111111u);
    EXPECT_FALSE(p->m_bServiceAccessActive);
    // The machine cancelled the abandoned write at its next step.
    EXPECT_EQ(sim(0).idnValue(Sim::P(504)), 2222222);
  });
  EXPECT_TRUE(Has(Messages(), "W P0504 tout"));
}

// A caller whose cells or words cannot be used faults with nothing of the
// channel held: the gate is free after its fault and the drive answers
// the next read and write as ever.
TEST_F(S3Svc, ACallersFaultLeavesTheChannelFree) {
  InTask([&] {
    Up();
    sim(0).setIdnValue(Sim::S(1002), 1111111);
    CL_Sercos3Slave* p = slave(1);
    auto* puwBad = reinterpret_cast<uint16_t*>(0x10);
    struct Case {
      const char* pcName;
      std::function<void()> fn;
    };
    const Case kCases[] = {
        {"read, its length cell",
         [&] {
           uint16_t auw[2] = {};
           p->ServiceDataRead(Sim::S(1002), CL_Sercos3Slave::SERCOS_SERVICEDATATYPE_DATA, auw, 4, puwBad, nullptr, WAIT_FOREVER, false);
         }},
        {"read, its data", [&] { p->ServiceDataRead(Sim::S(1002), CL_Sercos3Slave::SERCOS_SERVICEDATATYPE_DATA, puwBad, 4, nullptr,
                                                    nullptr, WAIT_FOREVER, false); }},
        {"write, its data",
         [&] { p->ServiceDataWrite(Sim::S(1002), CL_Sercos3Slave::SERCOS_SERVICEDATATYPE_DATA, puwBad, 4, WAIT_FOREVER, false); }},
    };
    for (const Case& c : kCases) {
      EXPECT_FALSE(Clocked(c.fn, 500)) << c.pcName << ": the caller faults";
      EXPECT_FALSE(p->m_bServiceAccessActive) << c.pcName;
      ASSERT_EQ(p->ServiceChannelReserve(NO_WAIT), 0) << c.pcName << ": the gate was left held";
      p->ServiceChannelRelease();
      int32_t l = 1;
      uint32_t ul = 0;
      ASSERT_TRUE(Clocked([&] { l = p->ServiceDataReadUser4(Sim::S(1002), &ul, WAIT_FOREVER, false); })) << c.pcName;
      EXPECT_EQ(l, 0) << c.pcName;
      EXPECT_EQ(ul, 1111111u) << c.pcName;
    }
  });
}

// A request given up while still queued is dropped without a bus access;
// the gate comes back with it.
TEST_F(S3Svc, ARequestGivenUpInTheQueueIsDropped) {
  InTask([&] {
    Up();
    pump().setSlaveList(nullptr);
    CL_Sercos3Slave* p = slave(1);
    sim(0).setIdnValue(Sim::S(1002), 1000000);
    int32_t l = 1;
    int32_t lRead = 1;
    uint32_t ul = 0;
    ASSERT_TRUE(Clocked([&] {
      lRead = p->ServiceDataReadUser4(Sim::S(1002), &ul, 0, true);
      l = p->ServiceDataWriteUser4(Sim::S(1002), 2000000, 3);
    }));
    // The read's abandoned record holds the gate until the machine drops it.
    EXPECT_EQ(lRead, CL_Sercos3Slave::kErrTimeout);
    EXPECT_EQ(l, CL_Sercos3Slave::kErrGate);
    EXPECT_EQ(sim(0).idnValue(Sim::S(1002)), 1000000);
    pump().setSlaveList(list());
    ASSERT_TRUE(Clocked([&] { l = p->ServiceDataReadUser4(Sim::S(1002), &ul, WAIT_FOREVER, false); }));
    EXPECT_EQ(l, 0);
    EXPECT_EQ(ul, 1000000u);
  });
}

// Commands: set, watched until the status shows 3, then cleared; one whose
// status stays 7 times out in cycles of the machine, is retried once and
// fails with -1.
TEST_F(S3Svc, CommandsRunToTheirEndOrTimeOut) {
  g_ulKel7TestSwitch1 = 1u << 16;
  InTask([&] {
    Up();
    CL_Sercos3Slave* p = slave(1);
    int32_t l = 1;
    sim(0).setCommandCycles(Sim::S(99), 5);
    ASSERT_TRUE(Clocked([&] { l = p->ExecuteCommand(Sim::S(99), WAIT_FOREVER, false); }));
    EXPECT_EQ(l, 0);
    EXPECT_EQ(sim(0).dataStatus(Sim::S(99)), Sim::kCmdCleared);
    EXPECT_EQ(m_pMaster->m_arSvcMacro[0].usDataLength, 2);
    Messages();
    sim(0).setCommandFault(Sim::P(262), Sim::CommandFault::Hang);
    ASSERT_EQ(p->ServiceTransferTimeoutSet(300), 0);
    const ULONG ulStart = tickGet();
    ASSERT_TRUE(Clocked([&] { l = p->ExecuteCommand(Sim::P(262), WAIT_FOREVER, false); }, 5000));
    EXPECT_EQ(l, -1);
    EXPECT_GE(tickGet() - ulStart, 600u);
  });
  const auto v = Messages();
  EXPECT_EQ(CountOf(v, "SVC Retry/Err=0/IDN=P-0-262.0.0/Sl1"), 1u) << ::testing::PrintToString(v);
  EXPECT_TRUE(Has(v, "C P0262 e   -1"));
}

// A command whose status never leaves 7, with the limit as built: 60000
// calls of the machine, one retry, then -1.
TEST_F(S3Svc, ACommandThatNeverEndsFailsAfterTwiceSixtyThousandCycles) {
  InTask([&] {
    Up();
    CL_Sercos3Slave* p = slave(1);
    sim(0).setCommandFault(Sim::S(99), Sim::CommandFault::Hang);
    int32_t l = 1;
    const ULONG ulStart = tickGet();
    ASSERT_TRUE(Clocked([&] { l = p->ExecuteCommand(Sim::S(99), WAIT_FOREVER, true); }, 130000));
    EXPECT_EQ(l, -1);
    EXPECT_GT(tickGet() - ulStart, 120000u);
  });
}

// The driver keeps answering "request pending": after 1000 such answers
// the machine resets the slave's channel and starts the transfer again.
TEST_F(S3Svc, ARequestPendingForAThousandCyclesResetsTheChannel) {
  InTask([&] {
    Up();
    CL_Sercos3Slave* p = slave(1);
    sim(0).setIdnValue(Sim::S(1002), 3000000);
    // Another request holds the channel and is never stepped again.
    uint16_t auwOther[2] = {};
    QSMD_SVCH_MACRO_STRUCT other{};
    other.ulIdn = Sim::S(1003);
    other.usElement = 7;
    other.pusData = auwOther;
    other.usDataLength = 4;
    ASSERT_EQ(QSMD_ReadSVCH(inst(), &other, nullptr), 0u);
    m_pMaster->m_arSvcMacro[0].usWaitIfBusy = 1;
    uint32_t ul = 0;
    int32_t l = 1;
    const ULONG ulStart = tickGet();
    ASSERT_TRUE(Clocked([&] { l = p->ServiceDataReadUser4(Sim::S(1002), &ul, WAIT_FOREVER, false); }, 3000));
    EXPECT_EQ(l, 0);
    EXPECT_EQ(ul, 3000000u);
    EXPECT_GE(tickGet() - ulStart, 1000u);
  });
}

// Failures: the slave's own error code ends the transfer at once; a
// driver error is retried once and then returned.
TEST_F(S3Svc, SlaveErrorsAreFinalDriverErrorsAreRetriedOnce) {
  g_ulKel7TestSwitch1 = 1u << 16;
  InTask([&] {
    Up();
    CL_Sercos3Slave* p = slave(1);
    int32_t l = 1;
    Messages();
    ASSERT_TRUE(Clocked([&] { l = p->ServiceDataWriteUser4(Sim::S(1002), 70000000, WAIT_FOREVER); }));
    EXPECT_EQ(l, 0x7007);
    auto v = Messages();
    EXPECT_EQ(CountOf(v, "SVC Retry"), 0u);
    EXPECT_TRUE(Has(v, "TopoAdr=1"));
    EXPECT_TRUE(Has(v, "W S1002 e 7007")) << ::testing::PrintToString(v);
    Sim::Faults f;
    f.noHandshake = true;
    sim(0).setFaults(f);
    uint32_t ul = 0;
    ASSERT_TRUE(Clocked([&] { l = p->ServiceDataReadUser4(Sim::S(1002), &ul, WAIT_FOREVER, true); }));
    EXPECT_EQ(l, 0x20006);
    v = Messages();
    EXPECT_EQ(CountOf(v, "SVC Retry/Err=20006"), 1u) << ::testing::PrintToString(v);
    EXPECT_FALSE(Has(v, "TopoAdr"));  // messages were not wanted
  });
}

// Requests refused before they reach the bus.
TEST_F(S3Svc, RefusedRequests) {
  InTask([&] {
    Up();
    CL_Sercos3Slave* p = slave(1);
    uint16_t auw[4] = {};
    Messages();
    // A type or a length the channel cannot carry: a failed access of the
    // IDN, not a failed run-up.
    EXPECT_EQ(p->ServiceDataRead(Sim::S(1002), 11, auw, 4, nullptr, nullptr, 10, false), -464);
    EXPECT_EQ(p->ServiceDataWrite(Sim::S(1002), 12, auw, 4, 10, false), -464);
    EXPECT_EQ(p->ServiceDataRead(Sim::S(1002), 5, auw, 2053, nullptr, nullptr, 10, false), -484);
    EXPECT_EQ(p->ServiceDataWrite(Sim::P(262), 7, auw, 2053, 10, false), -484);
    {
      const auto v = Messages();
      for (const char* pc : {"R S1002 e -464", "W S1002 e -464", "R S1002 e -484", "C P0262 e -484"})
        EXPECT_TRUE(Has(v, pc)) << pc << ::testing::PrintToString(v);
      EXPECT_FALSE(Has(v, "Err -464"));
    }
    EXPECT_FALSE(p->m_bServiceAccessActive);
    // A slave at topological address 0 has nothing to transfer.
    CL_Sercos3Slave* p0 = new CL_Sercos3Slave(m_pMaster, 0, 9, m_pMaster->GetErrorController());
    p0->InitSlave();
    EXPECT_EQ(p0->ServiceDataRead(Sim::S(1002), 5, auw, 4, nullptr, nullptr, 10, false), 0);
    delete p0;
    // By topological address: none at 9.
    EXPECT_EQ(SercosReadServiceDataTopologyAddr(9, Sim::S(1002), 5, auw, 4, nullptr, nullptr, 10), -429);
    int32_t lByAdr = 1;
    ASSERT_TRUE(Clocked(
        [&] { lByAdr = SercosReadServiceDataTopologyAddr(2, Sim::S(1040), 5, auw, 2, nullptr, nullptr, WAIT_FOREVER); }));
    EXPECT_EQ(lByAdr, 0);
    EXPECT_EQ(auw[0], 2);
    // Names and units are not carried.
    EXPECT_EQ(p->ServiceDataReadName(Sim::S(1002), auw, 8, 10, false), -1);
    EXPECT_EQ(p->ServiceDataReadUnit(Sim::S(1002), auw, 8, 10, false), -1);
    EXPECT_EQ(p->ServiceDataWriteName(Sim::S(1002), auw, 8, 10), -1);
    EXPECT_EQ(p->ServiceDataWriteUnit(Sim::S(1002), auw, 8, 10), -1);
    const auto v = Messages();
    for (const char* pc : {"SDRN", "SDRU", "SDWN", "SDWU"}) EXPECT_TRUE(Has(v, pc)) << pc;
    EXPECT_EQ(CountOf(v, "Err -411"), 4u);
    // The master outside phases 2 to 4.
    m_pMaster->m_lPhase = 1;
    EXPECT_EQ(p->ServiceDataExternRead(Sim::S(1002), 5, auw, 4, nullptr, nullptr, 10, false), -461);
    EXPECT_EQ(p->ServiceDataExternWrite(Sim::S(1002), 5, auw, 4, 10, false), -461);
    m_pMaster->m_lPhase = 2;
    // The slave outside phases 2 to 4 when the machine takes the request.
    p->ChangePhase(1);
    int32_t l = 1;
    ASSERT_TRUE(Clocked([&] { l = p->ServiceDataReadUser(Sim::S(1002), auw, 4, WAIT_FOREVER, true); }));
    EXPECT_EQ(l, -461);
    p->ChangePhase(2);
    // The gate held by another task for a second.
    ASSERT_EQ(p->ServiceChannelReserve(NO_WAIT), 0);
    const ULONG ulStart = tickGet();
    ASSERT_TRUE(Clocked([&] { l = p->ServiceDataReadUser(Sim::S(1002), auw, 4, WAIT_FOREVER, true); }));
    EXPECT_EQ(l, -431);
    EXPECT_GE(tickGet() - ulStart, static_cast<ULONG>(sysClkRateGet()));
    EXPECT_FALSE(p->m_bServiceAccessActive);
    p->ServiceChannelRelease();
    // Channels closed by the master.
    EXPECT_EQ(m_pMaster->ServiceChannelDisable(), 0);
    EXPECT_EQ(p->ServiceDataReadUser(Sim::S(1002), auw, 4, 10, true), -461);
    EXPECT_EQ(p->ServiceDataWriteUser2(Sim::S(1002), 1, 10), -461);
    EXPECT_FALSE(p->m_bServiceAccessActive);
  });
}

// The queue holds 16 requests; the 17th is refused while the machine
// takes none.
TEST_F(S3Svc, TheSeventeenthQueuedRequestIsRefused) {
  InTask([&] {
    Up();
    pump().setSlaveList(nullptr);
    CL_Sercos3Slave* p = slave(1);
    Messages();
    for (int i = 0; i < 16; ++i) EXPECT_NE(p->ServiceTransferRequestReadInit(Sim::S(1002), 5, 4), nullptr) << i;
    EXPECT_EQ(p->ServiceTransferRequestReadInit(Sim::S(1002), 5, 4), nullptr);
    EXPECT_EQ(p->ServiceTransferRequestReadInit(Sim::S(1002), 5, 2053), nullptr);
  });
  const auto v = Messages();
  EXPECT_TRUE(Has(v, "Err -444"));
  EXPECT_TRUE(Has(v, "R MsgQ send"));
  EXPECT_TRUE(Has(v, "Err -484"));
}

TEST_F(S3Svc, TheIpChannelMtuIsWrittenOnlyToSlavesWithTheProfile) {
  // The second drive lists no IP channel among its profiles (0x0201 and
  // 0x0301 only); the master reads the lists in phase 2.
  sim(1).setIdnData(Sim::S(1000), {0x01, 0x02, 0x01, 0x03});
  InTask([&] {
    MasterIn(DriverRunUp::kCheckVersion, 2);
    EXPECT_TRUE(slave(1)->TestSCP(0x80));
    EXPECT_TRUE(slave(1)->TestSCP(0x81));
    EXPECT_FALSE(slave(1)->TestSCP(0x82));  // every bit of the mask
    EXPECT_FALSE(slave(2)->TestSCP(0x80));
    sim(0).setIdnValue(Sim::S(1027, 0, 1), 576);
    int32_t l1 = 1;
    int32_t l2 = 1;
    ASSERT_TRUE(Clocked([&] {
      l1 = slave(1)->WriteNRTChannelMTUIDN(1500);
      l2 = slave(2)->WriteNRTChannelMTUIDN(1500);
    }));
    EXPECT_EQ(l1, 0);
    EXPECT_EQ(sim(0).idnValue(Sim::S(1027, 0, 1)), 1500);
    EXPECT_EQ(l2, -472);
  });
}

// The log: a read's record carries at most 514 data bytes; a write is
// logged only when it succeeded; the file name is the log's own copy.
TEST_F(S3Svc, TheLogKeepsItsRecordsAndItsName) {
  const std::string sDir = ::testing::TempDir() + "s3svclog-" + std::to_string(getpid());
  ASSERT_EQ(mkdir(sDir.c_str(), 0777) == 0 || errno == EEXIST, true);
  ASSERT_TRUE(host::cardSetRoot(sDir.c_str()));
  std::vector<uint8_t> vList(2000, 0x5A);
  InTask([&] {
    Up();
    CL_Sercos3Slave* p = slave(1);
    Sim::Idn def;
    def.attribute = Sim::kAttrList1;
    def.data = vList;
    def.listMax = 2000;
    sim(0).defineIdn(Sim::P(901), def);
    char acName[32] = "svc1.log";
    ASSERT_EQ(p->SvcStartLog(0, 0xFFFFFFFF, acName), 0);
    // The log's writer is held: the records stay queued for the test.
    ASSERT_TRUE(m_pMaster->DebugServiceTransferRunning());
    taskSuspend(m_pMaster->m_tidSerDbg);
    std::strcpy(acName, "other.log");
    EXPECT_STREQ(p->m_rSvcLog.pcFileName, "svc1.log");
    EXPECT_EQ(p->SvcStartLog(0, 0xFFFFFFFF, "svc2.log"), -1);
    static uint16_t s_auw[1000];
    int32_t l = 1;
    ASSERT_TRUE(Clocked([&] {
      l = p->ServiceDataReadVariableUser(Sim::P(901), s_auw, 2000, nullptr, nullptr, WAIT_FOREVER, false);
    }));
    EXPECT_EQ(l, 0);
    S_Sercos3SvcLogRecord r{};
    ASSERT_EQ(msgQReceive(p->m_rSvcLog.pMsgQueue, reinterpret_cast<char*>(&r), sizeof r, NO_WAIT),
              static_cast<ssize_t>(sizeof r));
    EXPECT_EQ(r.ulIdn, Sim::P(901));
    EXPECT_EQ(r.uwAccess, 1);
    EXPECT_EQ(r.uwType, 6);
    EXPECT_EQ(r.uwLength, 514);
    EXPECT_EQ(r.aucData[513], 0x5A);
    ASSERT_TRUE(Clocked([&] { l = p->ServiceDataWriteUser4(Sim::S(1002), 70000000, WAIT_FOREVER); }));
    EXPECT_EQ(l, 0x7007);
    EXPECT_EQ(msgQNumMsgs(p->m_rSvcLog.pMsgQueue), 0);
    ASSERT_TRUE(Clocked([&] { l = p->ServiceDataWriteUser4(Sim::S(1002), 2000000, WAIT_FOREVER); }));
    EXPECT_EQ(l, 0);
    ASSERT_EQ(msgQReceive(p->m_rSvcLog.pMsgQueue, reinterpret_cast<char*>(&r), sizeof r, NO_WAIT),
              static_cast<ssize_t>(sizeof r));
    EXPECT_EQ(r.uwAccess, 2);
    EXPECT_EQ(r.uwLength, 4);
    // The held writer takes no close record: the stop says so after a second.
    int32_t lStop = 0;
    ASSERT_TRUE(Clocked([&] { lStop = p->SvcStopLog(); }, 3000));
    EXPECT_EQ(lStop, -1);
    EXPECT_EQ(m_pMaster->StopDebugServiceTransfer(), 0);
    EXPECT_EQ(p->m_rSvcLog.pcFileName, nullptr);
  });
  host::cardSetRoot("/");
}

// The shell commands.
TEST_F(S3Svc, ShellReadsWritesAndRunsCommands) {
  std::string sRead, sCmd, sReset, sNone;
  bool bSet = false;
  InTask([&] {
    Up();
    sim(0).setIdnValue(Sim::S(1300, 0, 3), 0x1234);
    for (uint32_t ul : {Sim::S(1002), Sim::S(1009), Sim::S(1011), Sim::S(1013), Sim::S(1014)})
      sim(0).setIdnValue(ul, 8);
    sim(0).setIdnData(Sim::S(1010), {40, 0});
    sim(0).setIdnData(Sim::S(1012), {40, 0});
    sim(0).setCommandCycles(Sim::P(262), 20);
    ASSERT_TRUE(Clocked([&] { sRead = Stdout([] { s3ReadIDN(1, 'S', 1300, 0, 3, 5, 2); }); }));
    ASSERT_TRUE(Clocked([&] { sCmd = Stdout([] { s3CmdIDN(1, 'S', 127, 0, 0); }); }));
    ASSERT_TRUE(Clocked([&] { sReset = Stdout([] { s3SlaveResetDefault(1); }); }, 20000,
                        [&] { bSet = bSet || sim(0).idnValue(Sim::P(262)) == 3; }));
    sNone = Stdout([] { s3ReadIDN(9, 'P', 5, 0, 0, 5, 4); });
  });
  EXPECT_NE(sRead.find("Read IDN S-0-1300.0.3\n"), std::string::npos) << sRead;
  EXPECT_NE(sRead.find("lResult      = 0 / 00000000\n"), std::string::npos) << sRead;
  EXPECT_NE(sRead.find("Data UINT16  = 4660\n"), std::string::npos) << sRead;
  EXPECT_NE(sCmd.find("Cmd IDN S-0-127.0.0\n"), std::string::npos) << sCmd;
  EXPECT_NE(sCmd.find("lResult      = 0\n"), std::string::npos) << sCmd;
  EXPECT_NE(sReset.find("Write IDN P-0-262.0.0\n"), std::string::npos) << sReset;
  EXPECT_NE(sReset.find("lResult      = 0 / 00000000\n"), std::string::npos) << sReset;
  EXPECT_TRUE(bSet);
  EXPECT_EQ(sim(0).dataStatus(Sim::P(262)), Sim::kCmdCleared);
  EXPECT_NE(sNone.find("pSlave       = 0x00000000\n"), std::string::npos) << sNone;
  EXPECT_NE(sNone.find("lResult      = 0 / 00000000\n"), std::string::npos) << sNone;
}

// A read that fills the whole kilobyte still prints a terminated text.
TEST_F(S3Svc, ShellReadOfAFullKilobyteEndsItsText) {
  std::string sOut;
  InTask([&] {
    Up();
    Sim::Idn def;
    def.attribute = Sim::kAttrList1 | Sim::kAttrText;
    def.data.assign(1200, 'x');
    def.listMax = 1200;
    sim(0).defineIdn(Sim::P(902), def);
    ASSERT_TRUE(Clocked([&] { sOut = Stdout([] { s3ReadIDN(1, 'P', 902, 0, 0, 5, 1024); }); }));
  });
  const size_t u = sOut.find("Data STRING  = ");
  ASSERT_NE(u, std::string::npos) << sOut;
  const size_t uEnd = sOut.find('\n', u);
  EXPECT_EQ(uEnd - u - 15, 1024u);
  EXPECT_NE(sOut.find("Data HEX[255]= 0x78787878"), std::string::npos);
}

}  // namespace
