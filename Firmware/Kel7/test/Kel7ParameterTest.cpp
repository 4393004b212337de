// The controller-level parameters: Ethernet settings on the layer's
// interface and route tables, hardware address and version texts, the
// clock rate, the figures the controller reads, and the idle-time
// measurement.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BootLine.h"
#include "GlobalTask.h"
#include "Kel7ParEnableLoadEff.h"
#include "Kel7ParEnipEthernetAdr.h"
#include "Kel7ParEthernetAdr.h"
#include "Kel7ParFWVersion.h"
#include "Kel7ParIPAddress.h"
#include "Kel7ParIPAddressSettings.h"
#include "Kel7ParIPGateway.h"
#include "Kel7ParIPSubNetMask.h"
#include "Kel7ParKernalVersion.h"
#include "Kel7ParSystemticks.h"
#include "Kel7Parameter.h"
#include "Kel7ParameterNeighbours.h"
#include "Kel7TestObjects.h"
#include "bootLine.h"
#include "card.h"
#include "ifLib.h"
#include "kernelHost.h"
#include "memPartLib.h"
#include "muxLib.h"
#include "semLib.h"
#include "sysLib.h"
#include "taskHookLib.h"
#include "taskLib.h"
#include "tickLib.h"

namespace {

using N = CL_Kel7ParameterNeighbours;

const char kBootLine[] = "ata(0,0)host:/ata0a/TALO4.SYS e=127.0.0.1:ff000000 h=127.0.0.1 tn=talo4 o=fei0";
const char kBootLineNoIpAddr[] =
    "ata(0,0)host:/ata0a/TALO4.SYS e=127.0.0.1:ff000000 h=127.0.0.1 tn=talo4 o=fei0;noIpAddr";

// What the doubles of the neighbours saw.
struct Seen {
  std::vector<int> displayMessages;
  int nodeNames = 0;
  std::vector<int> clockRates;  // accepted by the controller's clock
  int clockCalls = 0;
  bool started = false;
  // The answer the double of the address check hands out; 1 accepts the address and 0 refuses it.
  int validAnswer = 1;
};
Seen s_seen;

class Kel7Parameters : public ::testing::Test {
 protected:
  // The neighbours are cleared before the doubles go in, so a test sees only these three and what
  // it installs itself. The interface name is set here again each time because some tests
  // overwrite it with fei1 or vnet0 and do not put it back.
  void SetUp() override {
    s_seen = Seen{};
    N::ClearAll();
    N::m_pfnLcdSetPredefinedDisplayMessages = [](int m, int, const char*) { s_seen.displayMessages.push_back(m); };
    N::m_pfnUpdateNodeName = [] { ++s_seen.nodeNames; };
    // The flag is read at the moment of the call. A test that wants a started runtime must set it
    // before it constructs the parameters, since the constructors already act on it; the retain
    // test switches it halfway.
    N::m_pfnVezIsStarted = [] { return s_seen.started; };
    strcpy(g_pcEthernetContrName, "fei0");
    SetBootLine(kBootLine);
    host::muxReset();
    host::netTablesReset();
  }
  void TearDown() override {
    N::ClearAll();
    SetBootLine(m_saved.c_str());
    host::muxReset();
    host::netTablesReset();
  }
  // Setting the line alone is not enough: CL_BootLine has to read it again to work with the new
  // text. A failing ASSERT leaves only this function, not the test that called it.
  static void SetBootLine(const char* line) {
    ASSERT_TRUE(host::bootLineSet(line));
    CL_BootLine::ReadBootLine();
  }
  // Initialised when the fixture object is built, which is before SetUp replaces the boot line, so
  // it holds the line TearDown has to restore.
  std::string m_saved = sysBootLine;
};

// Reads the address from the interface itself. A failed read gives "none", which matches no
// expected address, so the comparison fails with a readable text.
std::string Fei0Addr() {
  char sz[INET_ADDR_LEN] = "";
  return ifAddrGet("fei0", sz) == OK ? sz : "none";
}

// The layer delivers the mask as an int. The cast makes it comparable with literals such as
// 0xFF000000u, and 0 stands for a failed read.
uint32_t Fei0Mask() {
  int m = 0;
  return ifMaskGet("fei0", &m) == OK ? static_cast<uint32_t>(m) : 0;
}

// Reads the parameter's stored value, as opposed to Fei0Addr and Fei0Mask, which ask the
// interface. Many tests check both, because a write may reach only one of them.
std::string Text(CL_Kel7Par& par) { return static_cast<const char*>(par.GibParAdr()); }

// The setter is passed as a member pointer, so one helper serves the staged and the direct setters
// of all three address parameters. They take a void pointer to writable memory, hence the local
// copy; a text longer than 63 characters would be cut there.
template <class P>
int32_t WriteText(P& par, int32_t (P::*pfn)(void*), const char* text) {
  char sz[64];
  snprintf(sz, sizeof sz, "%s", text);
  return (par.*pfn)(sz);
}

bool Virtual() { return host::kernelClockMode() == host::ClockMode::Virtual; }

// On the virtual clock time moves only when it is advanced, on the real clock the calling task has
// to sleep. Tests that run under both use this instead of either call.
void Ticks(int n) {
  if (Virtual())
    host::vclockAdvance(n);
  else
    taskDelay(n);
}

TEST_F(Kel7Parameters, BeforeTheRuntimeStartsTheDefaultAndTheFirstWriteSetTheInterface) {
  CL_Kel7ParIPAddress addr(16, 0x3A000003, "AF", "IP_Address", nullptr);
  // With the runtime not started, the constructor itself puts its default on the interface. The
  // direct-write flag stays set, which means that the next accepted write goes to the interface
  // too.
  EXPECT_EQ("192.168.100.1", Fei0Addr());
  EXPECT_TRUE(addr.GibDirektWrite());
  CL_Kel7ParIPSubNetMask mask(16, 0x3A000005, "AF", "IP_SubNetMask", nullptr);
  EXPECT_EQ(0xFFFF0000u, Fei0Mask());

  EXPECT_EQ(0, WriteText(addr, &CL_Kel7ParIPAddress::SchreibIPAddress, "10.0.0.5"));
  EXPECT_EQ("10.0.0.5", Fei0Addr());
  EXPECT_FALSE(addr.GibDirektWrite());
  EXPECT_EQ(0, WriteText(addr, &CL_Kel7ParIPAddress::SchreibIPAddress, "10.0.0.6"));
  EXPECT_EQ("10.0.0.5", Fei0Addr());  // only stored
  EXPECT_EQ("10.0.0.6", Text(addr));
  EXPECT_EQ(-113, WriteText(addr, &CL_Kel7ParIPAddress::SchreibIPAddress, "10.0.0.x"));
  EXPECT_EQ("10.0.0.6", Text(addr));

  EXPECT_EQ(0, WriteText(mask, &CL_Kel7ParIPSubNetMask::SchreibIPSubNetMask, "255.255.255.0"));
  EXPECT_EQ(0xFFFFFF00u, Fei0Mask());
  EXPECT_EQ(0, WriteText(mask, &CL_Kel7ParIPSubNetMask::SchreibIPSubNetMask, "255.0.0.0"));
  EXPECT_EQ(0xFFFFFF00u, Fei0Mask());
  EXPECT_EQ("255.0.0.0", Text(mask));

  // The registered read methods read the interface, not the stored text.
  char sz[16] = {};
  EXPECT_EQ(0, addr.LeseIPAddress(sz));
  EXPECT_STREQ("10.0.0.5", sz);
  EXPECT_EQ(0, mask.LeseIPSubNetMask(sz));
  EXPECT_STREQ("255.255.255.0", sz);
}

TEST_F(Kel7Parameters, TheOwnerReadsTheInterfaceThroughTheRegisteredMethods) {
  CL_Kel7ParIPAddress* pAddr = nullptr;
  TestObj obj(0x3A010000, [&](TestObj* o) { pAddr = new CL_Kel7ParIPAddress(16, 0x3A000003, "AF", "IP_Address", o); });
  ASSERT_NE(nullptr, pAddr);
  // The address is changed behind the parameter's back. Reading number 3 through the owner must
  // return the new one, which proves that the registered method asks the interface and does not
  // copy the stored text.
  ASSERT_EQ(OK, ifAddrSet("fei0", "10.1.2.3"));
  char sz[16] = {};
  EXPECT_EQ(0, obj.LesePar(3, sz));
  EXPECT_STREQ("10.1.2.3", sz);
  delete pAddr;
}

// The controller's registrations: each class with the access code the
// controller gives it, on one owner, reports no registration error and
// reads and writes through the owner's tables.
std::vector<std::string> s_reports;

TEST_F(Kel7Parameters, RegistrationsAsTheControllerMakesThem) {
  // Set before the parameters are built, so that their constructors leave fei0 at the boot line's
  // address and mask. The reads of 3 and 5 below expect exactly these.
  s_seen.started = true;
  N::m_pfnVezGatwayIPAddrConf = [] { return "10.0.0.254"; };
  N::m_pfnSetSysClockRate = [](int lRate) {
    s_seen.clockRates.push_back(lRate);
    return 0;
  };
  s_reports.clear();
  // The report function below ignores its controller argument and writes into s_reports directly,
  // so the cast pointer is only a placeholder and is not used as a CL_ErrorController there.
  CL_Kel7Par::m_spErrorController = reinterpret_cast<CL_ErrorController*>(&s_reports);
  CL_Kel7Par::m_spfnReport = [](CL_ErrorController*, int32_t, const char* pcText) { s_reports.push_back(pcText); };
  std::vector<CL_Kel7Par*> pars;
  host::runInTaskFn([&] {
    TestObj obj(
        0x3A010000,
        [&](TestObj* o) {
          pars = {new CL_Kel7ParIPAddress(16, 0x3A000003, "AF", "IP_Address", o),
                  new CL_Kel7ParIPGateway(16, 0x3A000004, "AF", "IP_Gateway", o),
                  new CL_Kel7ParIPSubNetMask(16, 0x3A000005, "AF", "IP_SubNetMask", o),
                  new CL_Kel7ParEthernetAdr(20, 0x3A000006, "AK", "EthernetAdr", o),
                  new CL_Kel7ParFWVersion(29, 0x3A000014, "AK", "FW_Version", o),
                  new CL_Kel7ParKernalVersion(22, 0x3A000015, "AK", "KernalVersion", o),
                  new CL_Kel7ParSystemticks(10, 20000, 4000, 0x3A00001F, "ER", "Systemticks", o),
                  new CL_Kel7ParEnableLoadEff(false, 0x3A000027, "EF", "EnableLoadEff", o)};
        },
        0x30);
    char sz[32] = {};
    EXPECT_EQ(0, obj.LesePar(3, sz));
    EXPECT_STREQ("127.0.0.1", sz);
    EXPECT_EQ(0, obj.LesePar(4, sz));
    EXPECT_STREQ("10.0.0.254", sz);
    EXPECT_EQ(0, obj.LesePar(5, sz));
    EXPECT_STREQ("255.0.0.0", sz);
    EXPECT_EQ(0, obj.LesePar(0x15, sz));
    EXPECT_STREQ("V01.00.00 Mx00 KEl7", sz);
    // The first accepted write to Systemticks also sets the clock, so the double must see 2000
    // exactly once. The variable is cleared before the read so that 2000 can only come from the
    // parameter.
    int32_t l = 2000;
    EXPECT_EQ(0, obj.SchreibPar(0x1F, &l));
    EXPECT_EQ(std::vector<int>{2000}, s_seen.clockRates);
    l = 0;
    EXPECT_EQ(0, obj.LesePar(0x1F, &l));
    EXPECT_EQ(2000, l);
    uint8_t uc = 0;
    EXPECT_EQ(0, obj.SchreibPar(0x27, &uc));
    // The parameters are deleted inside the lambda, while the owner they registered with is still
    // in scope.
    for (CL_Kel7Par* p : pars) delete p;
  });
  // Both pointers are static members shared by all parameters. They are reset so that later tests
  // do not report into this list.
  CL_Kel7Par::m_spErrorController = nullptr;
  CL_Kel7Par::m_spfnReport = nullptr;
  // The streamed part is evaluated only when the check fails, that is when the list has at least
  // one entry, so front() is not called on an empty vector.
  EXPECT_TRUE(s_reports.empty()) << s_reports.front();
}

TEST_F(Kel7Parameters, AfterTheRuntimeStartedTheyTakeItsTextsAndStagedWritesDoNothing) {
  s_seen.started = true;
  N::m_pfnVezIPAddrConf = [] { return "10.0.0.9"; };
  N::m_pfnVezIPAddrMaskConf = [] { return "255.255.255.0"; };
  N::m_pfnVezGatwayIPAddrConf = [] { return "10.0.0.254"; };
  CL_Kel7ParIPAddress addr(16, 0x3A000003, "AF", "IP_Address", nullptr);
  CL_Kel7ParIPSubNetMask mask(16, 0x3A000005, "AF", "IP_SubNetMask", nullptr);
  CL_Kel7ParIPGateway gw(16, 0x3A000004, "AF", "IP_Gateway", nullptr);
  // The constructors take the runtime's texts as their stored values but leave the interface as
  // the boot line set it. Stored text and interface therefore differ from the start.
  EXPECT_EQ("127.0.0.1", Fei0Addr());
  EXPECT_EQ(0xFF000000u, Fei0Mask());
  EXPECT_EQ("10.0.0.9", Text(addr));
  EXPECT_EQ("255.255.255.0", Text(mask));
  EXPECT_EQ("10.0.0.254", Text(gw));
  EXPECT_EQ(0, WriteText(addr, &CL_Kel7ParIPAddress::SchreibIPAddress, "10.0.0.5"));
  // Once the runtime has started, the staged setters return 0 without looking at the text, which
  // is why even this one is not answered with -113. Address, gateway text and route table are
  // checked below to be unchanged.
  EXPECT_EQ(0, WriteText(mask, &CL_Kel7ParIPSubNetMask::SchreibIPSubNetMask, "bogus"));
  EXPECT_EQ(0, WriteText(gw, &CL_Kel7ParIPGateway::SchreibIPGateway, "127.0.0.254"));
  EXPECT_EQ("127.0.0.1", Fei0Addr());
  EXPECT_EQ("10.0.0.9", Text(addr));
  EXPECT_EQ("10.0.0.254", Text(gw));
  EXPECT_TRUE(host::routeList().empty());
}

TEST_F(Kel7Parameters, AddressSetterTakesFourOctetsAndMovesTheHostEntry) {
  s_seen.started = true;
  CL_Kel7ParIPAddress addr(16, 0x3A000003, "AF", "IP_Address", nullptr);
  ASSERT_NE(ERROR, hostGetByName("talo4"));
  // Texts that reach the interface only as numbers; no command is built.
  const char* refused[] = {"10.1", "10.0.0.5 netmask 0.0.0.0", "10.0.0.5;reboot", "300.1.1.1", "", "10.0.0.5.6"};
  for (const char* t : refused) {
    EXPECT_EQ(-113, WriteText(addr, &CL_Kel7ParIPAddress::SchreibIPAddressDirekt, t)) << t;
    EXPECT_EQ("127.0.0.1", Fei0Addr()) << t;
  }
  EXPECT_EQ(-113, addr.SchreibIPAddressDirekt(nullptr));
  EXPECT_TRUE(s_seen.displayMessages.empty());
  EXPECT_NE(ERROR, hostGetByName("talo4"));

  EXPECT_EQ(0, WriteText(addr, &CL_Kel7ParIPAddress::SchreibIPAddressDirekt, "010.0.0.5"));
  EXPECT_EQ("10.0.0.5", Fei0Addr());
  EXPECT_EQ(0xFF000000u, Fei0Mask());  // the mask stays
  EXPECT_EQ("10.0.0.5", Text(addr));
  EXPECT_EQ(ERROR, hostGetByName("talo4"));  // the old entry is gone
  EXPECT_EQ(1, s_seen.nodeNames);
  EXPECT_EQ(std::vector<int>{6}, s_seen.displayMessages);
  EXPECT_EQ(0x7F000001u, host::netListenAddress());

  // An interface that cannot be read.
  strcpy(g_pcEthernetContrName, "fei1");
  // Well-formed text, but fei1 has no address to read: the result is -109 and not -113, and the
  // stored text keeps the last address that was really set.
  EXPECT_EQ(-109, WriteText(addr, &CL_Kel7ParIPAddress::SchreibIPAddressDirekt, "10.0.0.7"));
  EXPECT_EQ("10.0.0.5", Text(addr));
}

TEST_F(Kel7Parameters, MaskSetter) {
  s_seen.started = true;
  CL_Kel7ParIPSubNetMask mask(16, 0x3A000005, "AF", "IP_SubNetMask", nullptr);
  struct Case {
    const char* text;
    int32_t result;
    uint32_t fei0Mask;
  } cases[] = {
      {"255.255.255.255", -1, 0xFF000000u}, {"bogus", -113, 0xFF000000u},    {"255.255", -113, 0xFF000000u},
      {"255.255.255.0", 0, 0xFFFFFF00u},    {"255.255.0.0", 0, 0xFFFF0000u},
  };
  // All cases run on one parameter, so their order matters. The three refused masks leave the boot
  // line's ff000000 in place, and only then do the two accepted ones change it. That makes two
  // display messages, and no node name update, which belongs to address changes.
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, WriteText(mask, &CL_Kel7ParIPSubNetMask::SchreibIPSubNetMaskDirekt, c.text)) << c.text;
    EXPECT_EQ(c.fei0Mask, Fei0Mask()) << c.text;
  }
  EXPECT_EQ("255.255.0.0", Text(mask));
  EXPECT_EQ((std::vector<int>{6, 6}), s_seen.displayMessages);
  EXPECT_EQ(0, s_seen.nodeNames);
  strcpy(g_pcEthernetContrName, "fei1");  // no address: the interface refuses
  // The text is a valid mask, so the failure comes from the interface: -108, and the stored text
  // stays at the last mask that was accepted.
  EXPECT_EQ(-108, WriteText(mask, &CL_Kel7ParIPSubNetMask::SchreibIPSubNetMaskDirekt, "255.255.255.0"));
  EXPECT_EQ("255.255.0.0", Text(mask));
}

std::vector<uint32_t> Gateways() {
  std::vector<uint32_t> v;
  for (const host::Route& r : host::routeList()) {
    EXPECT_EQ(0u, r.dest);
    EXPECT_EQ(0u, r.mask);
    EXPECT_EQ(RTF_GATEWAY, r.flags);
    v.push_back(r.gateway);
  }
  return v;
}

TEST_F(Kel7Parameters, GatewaySetterReplacesTheDefaultRoute) {
  ASSERT_EQ(OK, ifAddrSet("fei0", "192.168.100.1"));
  ASSERT_EQ(OK, ifMaskSet("fei0", static_cast<int>(0xFFFF0000u)));
  CL_Kel7ParIPGateway gw(16, 0x3A000004, "AF", "IP_Gateway", nullptr);
  EXPECT_EQ("", Text(gw));
  auto set = [&](const char* t) { return WriteText(gw, &CL_Kel7ParIPGateway::SchreibIPGatewayDirekt, t); };

  EXPECT_EQ(0, set("192.168.0.254"));
  EXPECT_EQ(std::vector<uint32_t>{0xC0A800FEu}, Gateways());
  EXPECT_EQ(std::vector<int>{6}, s_seen.displayMessages);
  EXPECT_TRUE(gw.GibDirektWrite());
  // The stored gateway: nothing to do.
  EXPECT_EQ(0, set("192.168.0.254"));
  EXPECT_EQ(std::vector<uint32_t>{0xC0A800FEu}, Gateways());
  // The display list still has its single entry, so the repeated gateway was recognised before
  // anything was done. Without that check, removing and adding the same route would go unnoticed
  // in the route list alone.
  EXPECT_EQ(std::vector<int>{6}, s_seen.displayMessages);
  // Another one replaces it.
  EXPECT_EQ(0, set("192.168.1.1"));
  EXPECT_EQ(std::vector<uint32_t>{0xC0A80101u}, Gateways());
  EXPECT_EQ("192.168.1.1", Text(gw));
  // One on no network of the interface cannot be added: the old route is
  // put back, the text stays, and the same text later still finds it.
  EXPECT_EQ(-107, set("10.9.9.9"));
  EXPECT_FALSE(gw.GibDirektWrite());
  EXPECT_EQ("192.168.1.1", Text(gw));
  EXPECT_EQ(std::vector<uint32_t>{0xC0A80101u}, Gateways());
  // Short forms and bad text change nothing.
  EXPECT_EQ(-113, set("192.168"));
  EXPECT_EQ(-113, set("192.168.1.1 metric 1"));
  EXPECT_EQ(std::vector<uint32_t>{0xC0A80101u}, Gateways());
  // "0.0.0.0": no default route.
  EXPECT_EQ(0, set("0.0.0.0"));
  EXPECT_TRUE(Gateways().empty());
  EXPECT_EQ("0.0.0.0", Text(gw));
  EXPECT_EQ(0, set("0.0.0.0"));
  EXPECT_EQ(0, set("192.168.0.254"));
  EXPECT_EQ(std::vector<uint32_t>{0xC0A800FEu}, Gateways());

  // Staged: the first write after construction goes to the route table.
  CL_Kel7ParIPGateway gw2(16, 0x3A000004, "AF", "IP_Gateway", nullptr);
  EXPECT_EQ(0, WriteText(gw2, &CL_Kel7ParIPGateway::SchreibIPGateway, "0.0.0.0"));
  EXPECT_EQ(0, WriteText(gw2, &CL_Kel7ParIPGateway::SchreibIPGateway, "192.168.5.5"));
  EXPECT_EQ(std::vector<uint32_t>{0xC0A800FEu}, Gateways());
  EXPECT_EQ("192.168.5.5", Text(gw2));
}

// Holds the two parameters the static combined setter works on. They are constructed with this
// object, so a test has to set s_seen.started first; otherwise their constructors would put the
// defaults on the interface.
struct Settings {
  CL_Kel7ParIPAddress addr{16, 0x3A000003, "AF", "IP_Address", nullptr};
  CL_Kel7ParIPSubNetMask mask{16, 0x3A000005, "AF", "IP_SubNetMask", nullptr};
  int32_t Set(const char* a, const char* m) {
    return CL_Kel7ParIPAddressSettings::SchreibIPAddressSettingsDirekt(a, m, &addr, &mask);
  }
};

TEST_F(Kel7Parameters, CombinedSetterKeepsAnInvalidMaskAndRefusesWhatIsNoAddress) {
  s_seen.started = true;
  Settings s;
  EXPECT_EQ(0, s.Set("10.0.0.5", "255.0.255.0"));  // not contiguous: the current mask stays
  EXPECT_EQ("10.0.0.5", Fei0Addr());
  EXPECT_EQ(0xFF000000u, Fei0Mask());
  EXPECT_EQ("10.0.0.5", Text(s.addr));
  EXPECT_EQ("255.0.0.0", Text(s.mask));
  EXPECT_EQ(1, s_seen.nodeNames);

  EXPECT_EQ(0, s.Set("10.0.0.6", "255.255.255.0"));
  EXPECT_EQ("10.0.0.6", Fei0Addr());
  EXPECT_EQ(0xFFFFFF00u, Fei0Mask());

  // Texts from the network never become a command.
  const char* badMasks[] = {"bogus", "255.255", "255.255.255.0 up", "255.255.255.0;reboot"};
  for (const char* m : badMasks) EXPECT_EQ(-113, s.Set("10.0.0.7", m)) << m;
  const char* badAddrs[] = {"10.1", "10.0.0.7;reboot", "10.0.0.7 netmask 0.0.0.0", "", "x"};
  for (const char* a : badAddrs) EXPECT_EQ(-113, s.Set(a, "255.255.255.0")) << a;
  EXPECT_EQ("10.0.0.6", Fei0Addr());
  EXPECT_EQ(0xFFFFFF00u, Fei0Mask());
  EXPECT_EQ("10.0.0.6", Text(s.addr));

  // Network management's check decides too.
  N::m_pfnIsIPAddressValid = [](const char*, int* pbValid) {
    *pbValid = s_seen.validAnswer;
    return 0;
  };
  s_seen.validAnswer = 0;
  EXPECT_EQ(-113, s.Set("10.0.0.8", "255.255.255.0"));
  s_seen.validAnswer = 1;
  EXPECT_EQ(0, s.Set("10.0.0.8", "255.255.255.0"));
  EXPECT_EQ("10.0.0.8", Fei0Addr());
}

TEST_F(Kel7Parameters, CombinedSetterWithTheCurrentSettingsOnlyStores) {
  s_seen.started = true;
  Settings s;
  // A held "BlkDrvUdp" shows whether the interface was changed: the
  // setter resumes it afterwards either way, so it is held by the test.
  host::runInTaskFn([&] {
    TASK_ID tid = taskSpawn("BlkDrvUdp", 150, 0, 0x4000, reinterpret_cast<FUNCPTR>(+[] {
                              for (;;) taskDelay(1000);
                              return 0;
                            }));
    ASSERT_NE(TASK_ID_ERROR, tid);
    EXPECT_EQ(0, s.Set("127.0.0.1", "255.0.0.0"));
    EXPECT_FALSE(taskIsSuspended(tid));
    EXPECT_EQ("127.0.0.1", Text(s.addr));
    EXPECT_EQ("255.0.0.0", Text(s.mask));
    ASSERT_EQ(OK, taskSuspend(tid));
    // Same values as the interface already has, this time with the task suspended. Had the setter
    // gone through a change, it would have resumed the task at the end; the task still being
    // suspended proves it did not.
    EXPECT_EQ(0, s.Set("127.0.0.1", "255.0.0.0"));
    EXPECT_TRUE(taskIsSuspended(tid));  // nothing changed: not touched
    EXPECT_EQ(0, s.Set("127.0.0.2", "255.0.0.0"));
    EXPECT_FALSE(taskIsSuspended(tid));  // held around the change, then resumed
    EXPECT_EQ("127.0.0.2", Fei0Addr());
    taskDelete(tid);
  });
}

// Network management runs in the UDP block driver's task: the combined
// setter called there must not hold its own caller.
TEST_F(Kel7Parameters, CombinedSetterCalledInTheUdpDriversTaskReturns) {
  s_seen.started = true;
  // The task entry is a lambda without captures, so it can reach the settings and report back only
  // through statics. done is 0 while the call is still out, 1 after success and 2 after an error;
  // it is volatile because the loop below polls it from another task.
  static Settings* ps;
  static volatile int done;
  Settings s;
  ps = &s;
  done = 0;
  host::runInTaskFn(
      [] {
        TASK_ID tid = taskSpawn("BlkDrvUdp", 150, 0, 0x4000, reinterpret_cast<FUNCPTR>(+[] {
                                  done = ps->Set("10.0.0.5", "255.255.0.0") == 0 ? 1 : 2;
                                  return 0;
                                }));
        ASSERT_NE(TASK_ID_ERROR, tid);
        // Allows at most 100 ticks. If the setter suspended its own task, done would stay 0 and
        // the loop would run out instead of hanging the test.
        for (int i = 0; i < 100 && done == 0; i++) Ticks(1);
        EXPECT_EQ(1, done);
        // A task that did not come back still works on the local settings object through ps, so it
        // must be deleted before the test returns.
        if (done == 0) taskDelete(tid);
      },
      200);
  EXPECT_EQ("10.0.0.5", Fei0Addr());
  EXPECT_EQ(0xFFFF0000u, Fei0Mask());
}

TEST_F(Kel7Parameters, NoIpAddrKeepsTheAddressButNotTheMaskOrGateway) {
  s_seen.started = true;
  Settings s;
  CL_Kel7ParIPGateway gw(16, 0x3A000004, "AF", "IP_Gateway", nullptr);
  // The line with noIpAddr is loaded only after the parameters were built, so it is the setters
  // that must respect it.
  SetBootLine(kBootLineNoIpAddr);
  EXPECT_EQ(0, WriteText(s.addr, &CL_Kel7ParIPAddress::SchreibIPAddressDirekt, "10.0.0.5"));
  EXPECT_EQ(0, s.Set("10.0.0.5", "255.255.0.0"));
  EXPECT_EQ("127.0.0.1", Fei0Addr());
  EXPECT_EQ(0xFF000000u, Fei0Mask());
  EXPECT_EQ("", Text(s.addr));
  EXPECT_EQ(0, WriteText(s.mask, &CL_Kel7ParIPSubNetMask::SchreibIPSubNetMaskDirekt, "255.255.0.0"));
  EXPECT_EQ(0xFFFF0000u, Fei0Mask());
  // The gateway lies on the interface's network, 127.0 under the mask just set, so the route can
  // be added. 0x7F0000FE is 127.0.0.254.
  EXPECT_EQ(0, WriteText(gw, &CL_Kel7ParIPGateway::SchreibIPGatewayDirekt, "127.0.0.254"));
  EXPECT_EQ(std::vector<uint32_t>{0x7F0000FEu}, Gateways());
}

TEST_F(Kel7Parameters, HardwareAddressTexts) {
  struct Case {
    uint8_t mac[6];
    const char* ethernet;
    const char* enip;
  } cases[] = {
      {{0x02, 0x11, 0x22, 0x33, 0x44, 0xAA}, "021122-3344aa", "021123-3344aa"},
      {{0x02, 0x11, 0xFF, 0x00, 0x0A, 0xFF}, "0211ff-000aff", "021100-000aff"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(host::netIfSetMac("fei0", c.mac));
    CL_Kel7ParEthernetAdr eth(20, 0x3A000006, "AK", "EthernetAdr", nullptr);
    // The second text is the first with one added to the third byte: 22 becomes 23. The addition
    // stays inside that byte, so in the second case ff becomes 00 and the byte before it remains
    // 11.
    CL_Kel7ParEnipEthernetAdr enip(20, 0x3A000006, "AK", "EnipEthernetAdr", nullptr);
    EXPECT_EQ(c.ethernet, Text(eth));
    EXPECT_EQ(c.enip, Text(enip));
  }
  // An interface without a hardware address leaves the text empty instead of showing zeros.
  strcpy(g_pcEthernetContrName, "vnet0");  // no hardware address
  CL_Kel7ParEthernetAdr none(20, 0x3A000006, "AK", "EthernetAdr", nullptr);
  EXPECT_EQ("", Text(none));
}

TEST_F(Kel7Parameters, VersionTexts) {
  N::m_pfnGetStringFWVersion = [](char* pc, int lSize) {
    // lSize counts the characters without the closing zero, so snprintf is given one more.
    snprintf(pc, static_cast<size_t>(lSize) + 1, "%s", "V01.34.01.04");
  };
  CL_Kel7ParFWVersion fw(29, 0x3A000014, "AK", "FW_Version", nullptr);
  EXPECT_EQ("V01.34.01.04 Jul 12 2011", Text(fw));
  CL_Kel7ParKernalVersion kernel(22, 0x3A000015, "AK", "KernalVersion", nullptr);
  EXPECT_EQ("V01.00.00 Mx00 KEl7", Text(kernel));
}

int32_t WriteTicks(CL_Kel7ParSystemticks& p, int32_t l) { return p.SchreibSystemticks(&l); }

TEST_F(Kel7Parameters, SystemticksSetsTheClockOnTheFirstAcceptedWriteOnly) {
  // The controller's clock refuses rates below 1000.
  N::m_pfnSetSysClockRate = [](int lRate) {
    ++s_seen.clockCalls;
    if (lRate < 1000) return -1;
    s_seen.clockRates.push_back(lRate);
    return 0;
  };
  // The parameter's limits are 10 to 20000 and the clock's lower bound is 1000. In the last case 5
  // fails the limits, 20000 is accepted and sets the clock, and 10 is merely stored: the clock
  // would have refused it, but after the first accepted write it is no longer asked.
  struct Case {
    std::vector<int32_t> writes;
    std::vector<int32_t> results;
    std::vector<int> clock;
    int32_t value;
  } cases[] = {
      {{2000, 3000}, {0, 0}, {2000}, 3000},
      {{500, 2000}, {-103, 0}, {2000}, 2000},    // refused by the clock: nothing stored, next write tries
      {{30000, 2000}, {-103, 0}, {2000}, 2000},  // outside the limits: the clock is not asked
      {{5, 20000, 10}, {-103, 0, 0}, {20000}, 10},
  };
  for (const Case& c : cases) {
    s_seen.clockRates.clear();
    CL_Kel7ParSystemticks ticks(10, 20000, 4000, 0x3A00001F, "ER", "Systemticks", nullptr);
    EXPECT_EQ(4000, ticks.GibWert());
    for (size_t i = 0; i < c.writes.size(); i++) {
      EXPECT_EQ(c.results[i], WriteTicks(ticks, c.writes[i])) << c.writes[i];
      // In these cases refused writes come only before the first accepted one, so the value must
      // still be the default 4000. A case with a refusal after an accepted write would need
      // another expectation here.
      if (c.results[i] != 0) {
        EXPECT_EQ(4000, ticks.GibWert()) << c.writes[i];
      }
    }
    EXPECT_EQ(c.clock, s_seen.clockRates) << c.writes[0];
    EXPECT_EQ(c.value, ticks.GibWert());
    EXPECT_FALSE(ticks.GibFirstWrite());
  }
  s_seen.clockCalls = 0;
  CL_Kel7ParSystemticks ticks(10, 20000, 4000, 0x3A00001F, "ER", "Systemticks", nullptr);
  EXPECT_EQ(-103, WriteTicks(ticks, 30000));
  EXPECT_EQ(0, s_seen.clockCalls);
}

TEST_F(Kel7Parameters, TimersFromTheRealTimeCycle) {
  CL_Kel7Parameter p;
  // 77 is a marker. Without a source for the time the methods return 0 and leave the caller's
  // variable as it was, so the result code does not tell whether a value was written.
  int32_t l = 77;
  EXPECT_EQ(0, p.LeseTimer1(&l));
  EXPECT_EQ(77, l);  // no real-time cycle object
  EXPECT_EQ(0, p.LeseTimer10(&l));
  EXPECT_EQ(77, l);
  N::m_pfnRtpGibZeitInMs = [] { return int64_t{12345}; };
  EXPECT_EQ(0, p.LeseTimer1(&l));
  EXPECT_EQ(12345, l);
  EXPECT_EQ(0, p.LeseTimer10(&l));
  // Timer10 counts in steps of ten milliseconds and cuts off the rest: 12345 / 10 gives 1234.
  EXPECT_EQ(1234, l);
  N::m_pfnRtpGibZeitInMs = [] { return int64_t{0x100000000LL + 50}; };
  EXPECT_EQ(0, p.LeseTimer1(&l));
  EXPECT_EQ(50, l);  // the low word
  uint32_t ul1 = 0, ul2 = 0;
  host::runInTaskFn([&] {
    p.LeseFastTimer(&ul1);
    Ticks(4);
    p.LeseFastTimer(&ul2);
  });
  // Only the direction is checked, since the size of a step depends on the clock in use. The four
  // ticks between the reads make sure there is a difference.
  EXPECT_GT(ul2, ul1);
}

TEST_F(Kel7Parameters, MemoryDiskAndRetainFigures) {
  CL_Kel7Parameter p;
  uint32_t ul = 1;
  MEM_PART_STATS st{};
  st.numBytesFree = 123456;
  st.numBlocksAlloc = 42;
  // Fixes the figures the memory layer reports, so exact values can be expected. Further down the
  // dynamic data's partition is set to the system partition as well, and its methods then return
  // the same 123456 and 42.
  host::memPartStatsPin(&st);
  EXPECT_EQ(0, p.LeseMemoryfree(&ul));
  EXPECT_EQ(123456u, ul);
  // The dynamic IEC data: its configured size until it exists.
  EXPECT_EQ(0, p.LeseDynIECDataFree(&ul));
  EXPECT_EQ(0u, ul);
  EXPECT_EQ(0, p.LeseDynIECDataCounter(&ul));
  EXPECT_EQ(0u, ul);
  N::m_pfnGetDynIECDataSize = [] { return 65536u; };
  EXPECT_EQ(0, p.LeseDynIECDataFree(&ul));
  EXPECT_EQ(65536u, ul);
  N::m_pfnGetDynIECDataPartId = [] { return memSysPartId; };
  EXPECT_EQ(0, p.LeseDynIECDataFree(&ul));
  EXPECT_EQ(123456u, ul);
  EXPECT_EQ(0, p.LeseDynIECDataCounter(&ul));
  EXPECT_EQ(42u, ul);
  // When the layer cannot deliver statistics the method still returns 0 but writes 0 as the value,
  // so the 42 from the previous read does not remain.
  host::memPartStatsFail(true);
  EXPECT_EQ(0, p.LeseMemoryfree(&ul));
  EXPECT_EQ(0u, ul);
  host::memPartStatsFail(false);
  host::memPartStatsPin(nullptr);

  // Retain room: the runtime's once started, else the legacy layer's.
  N::m_pfnVezGetIECRetainSizeFree = [] { return 1000u; };
  N::m_pfnVezUserGetIECRetainSizeFree = [] { return 2000u; };
  EXPECT_EQ(0, p.LeseIECRetainFree(&ul));
  EXPECT_EQ(2000u, ul);
  s_seen.started = true;
  EXPECT_EQ(0, p.LeseIECRetainFree(&ul));
  EXPECT_EQ(1000u, ul);

  // The card as the host reports it (cut at 32 bits), no RAM disk.
  char dir[] = "/tmp/kel7parXXXXXX";
  ASSERT_NE(nullptr, mkdtemp(dir));
  ASSERT_TRUE(host::cardSetRoot(dir));
  EXPECT_EQ(0, p.LeseDiskFree(&ul));
  EXPECT_GT(ul, 0u);
  // Set to something other than 0, so that the check shows the method wrote the 0 for the missing
  // RAM disk itself.
  ul = 7;
  EXPECT_EQ(0, p.LeseRamDiskFree(&ul));
  EXPECT_EQ(0u, ul);
  rmdir(dir);
}

// The idle-time measurement.
class LoadEff : public Kel7Parameters {
 protected:
  // The base SetUp runs first and the base TearDown last, so the clock rate is changed only inside
  // the common setup. At 1000 ticks per second a tick is one millisecond.
  void SetUp() override {
    Kel7Parameters::SetUp();
    m_iOldRate = sysClkRateGet();
    sysClkRateSet(1000);
  }
  void TearDown() override {
    sysClkRateSet(m_iOldRate);
    Kel7Parameters::TearDown();
  }
  int m_iOldRate = 60;
};

// Does nothing; it only takes up places in the switch-hook table.
int DummyHook(WIND_TCB*, WIND_TCB*) { return 0; }

int32_t WriteBool(CL_Kel7ParEnableLoadEff& p, uint8_t uc) { return p.SchreibEnableLoadEff(&uc); }

TEST_F(LoadEff, SwitchingTheMeasurementOnAndOff) {
  host::runInTaskFn(
      [] {
        // Called in each of these tests before the parameter is built, and asserted, because the
        // measurement that follows depends on it.
        ASSERT_TRUE(TcbCDHookAktivate());
        CL_Kel7ParEnableLoadEff p(false, 0x3A000027, "EF", "EnableLoadEff", nullptr);
        ASSERT_NE(0, p.GibIdleTaskId());
        ASSERT_NE(0, p.GibTrigIdleMesTaskId());
        char name[32];
        snprintf(name, sizeof name, "%s", taskName(p.GibIdleTaskId()));
        EXPECT_STREQ("TskIdle", name);
        int prio = 0;
        taskPriorityGet(p.GibIdleTaskId(), &prio);
        // 255 is the lowest priority VxWorks has, so this task runs only when nothing else wants
        // to. The triggering task sits just above it. The test itself runs at 200 and therefore
        // goes ahead of both.
        EXPECT_EQ(255, prio);
        taskPriorityGet(p.GibTrigIdleMesTaskId(), &prio);
        EXPECT_EQ(254, prio);

        // A full switch-hook table: the hook cannot be installed.
        int added = 0;
        while (taskSwitchHookAdd(reinterpret_cast<FUNCPTR>(DummyHook)) == OK) added++;
        // The failure must be visible in both places: the write returns -120 and the stored value
        // stays 0, so that the parameter does not claim a measurement that is not running.
        EXPECT_EQ(-120, WriteBool(p, 1));
        EXPECT_EQ(0, *static_cast<uint8_t*>(p.GibParAdr()));
        while (added-- > 0) taskSwitchHookDelete(reinterpret_cast<FUNCPTR>(DummyHook));

        EXPECT_EQ(0, WriteBool(p, 1));
        EXPECT_EQ(1, *static_cast<uint8_t*>(p.GibParAdr()));
        EXPECT_TRUE(g_bTaskSwitchHookActiv);
        EXPECT_FALSE(taskIsSuspended(p.GibIdleTaskId()));
        EXPECT_FALSE(taskIsSuspended(p.GibTrigIdleMesTaskId()));
        // Switching off suspends the two tasks and does not delete them. The same tasks are
        // resumed by the next write of 1, which is checked a few lines down.
        EXPECT_EQ(0, WriteBool(p, 0));
        EXPECT_FALSE(g_bTaskSwitchHookActiv);
        EXPECT_TRUE(taskIsSuspended(p.GibIdleTaskId()));
        EXPECT_TRUE(taskIsSuspended(p.GibTrigIdleMesTaskId()));
        EXPECT_EQ(0, *static_cast<uint8_t*>(p.GibParAdr()));
        EXPECT_EQ(0, WriteBool(p, 1));
        EXPECT_FALSE(taskIsSuspended(p.GibIdleTaskId()));
        EXPECT_EQ(0, WriteBool(p, 0));
      },
      200);
}

TEST_F(LoadEff, ShowPropertiesNamesTheMeasurement) {
  host::runInTaskFn(
      [] {
        ASSERT_TRUE(TcbCDHookAktivate());
        CL_Kel7ParEnableLoadEff p(false, 0x3A000027, "EF", "EnableLoadEff", nullptr);
        testing::internal::CaptureStdout();
        p.ShowProperties();
        fflush(stdout);
        std::string out = testing::internal::GetCapturedStdout();
        // Task numbers and the address differ from run to run, so only the text in front of them
        // is compared. The remaining values are those of a measurement that was not yet switched
        // on.
        for (const char* want :
             {"ShowProperties CL_Kel7ParEnableLoadEff ", "m_lIdleTaskId 0x", "m_lTrigIdleMesTaskId 0x",
              "m_pIdleTcbOrim 0x", "m_ulAvailableLoad 0", "m_bFirstStart true", "m_bMessZyklusStart false"})
          EXPECT_NE(std::string::npos, out.find(want)) << want << " in " << out;
      },
      200);
}

// Busy for half of every tick: 500 of the 1000 layer calls a virtual
// tick holds, then asleep until the next tick.
int HalfBusy(_Vx_usr_arg_t) {
  for (;;) {
    // tickGet is called only for the layer call it costs; its result is not used. Changing this
    // count changes the load the test below expects.
    for (int i = 0; i < 498; ++i) tickGet();
    taskDelay(1);
  }
  return 0;
}

TEST_F(LoadEff, AvailableLoadFollowsTheIdleTime) {
  if (!Virtual()) { GTEST_SKIP() << "half a tick of work is exact only on the virtual clock"; }
  host::runInTaskFn(
      [] {
        ASSERT_TRUE(TcbCDHookAktivate());
        CL_Kel7ParEnableLoadEff p(false, 0x3A000027, "EF", "EnableLoadEff", nullptr);
        // Priority 100 puts the load above the test's 200 and the idle task's 255, so it gets its
        // half of each tick first. It is started before the measurement, so the first cycle
        // already contains it.
        TASK_ID busy = taskSpawn("tHalfBusy", 100, 0, 0x4000, reinterpret_cast<FUNCPTR>(HalfBusy), 0);
        ASSERT_EQ(0, WriteBool(p, 1));
        std::vector<uint32_t> seen;
        for (int period = 0; period < 6; period++) {
          Ticks(100);
          seen.push_back(p.GibAvailableLoad());
        }
        // The first closed cycle is not published, and each period reads
        // the cycle closed one period before.
        EXPECT_EQ(0u, seen[0]);
        EXPECT_EQ(0u, seen[1]);
        // Half of each tick is left over, so the result is close to 50 percent from the third
        // period on.
        for (size_t i = 2; i < seen.size(); i++) EXPECT_NEAR(50.0, seen[i], 2.0) << i;
        taskDelete(busy);
        // Two periods of 100 ticks, because a read delivers the cycle closed one period before.
        // After one period alone the value could still come from a cycle with the load in it.
        Ticks(200);
        EXPECT_GE(p.GibAvailableLoad(), 95u);
        EXPECT_EQ(0, WriteBool(p, 0));
      },
      200);
}

TEST_F(LoadEff, AvailableLoadOnTheRealClock) {
  if (Virtual()) { GTEST_SKIP() << "real clock only"; }
  host::runInTaskFn(
      [] {
        ASSERT_TRUE(TcbCDHookAktivate());
        CL_Kel7ParEnableLoadEff p(false, 0x3A000027, "EF", "EnableLoadEff", nullptr);
        ASSERT_EQ(0, WriteBool(p, 1));
        // 1000 * 4 / 10 = 400 ticks, four periods of 100, which is past the first two that still
        // read 0. The lower limit is only 50 because on the real clock other work on the host
        // takes time too.
        taskDelay(sysClkRateGet() * 4 / 10);
        // Nothing else runs: most of the time is idle.
        EXPECT_GE(p.GibAvailableLoad(), 50u);
        EXPECT_LE(p.GibAvailableLoad(), 100u);
        EXPECT_EQ(0, WriteBool(p, 0));
      },
      200);
}

}  // namespace
