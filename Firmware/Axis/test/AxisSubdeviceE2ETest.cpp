// Double drives in talo4: the ring example's two generic axes on simulated
// drives that report the serial numbers of one double drive's subdevices
// share the IP settings computed for subdevice B; single drives keep
// their own. The generic axes show their settings with DriveSercDrvShow
// and through the registry with ShowPar.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Sercos3RingCard.h"
#include "Talo4Process.h"

namespace {

constexpr int kSlowMs = 120000;
constexpr int kWaitMs = 30000;

// The ring of two drives with the given serial numbers.
void WriteRing(const std::string& sCard, const std::string& sSerial1, const std::string& sSerial2) {
  std::string sIni = "[Bus]\r\nTopology=Ring\r\n";
  const std::string asSerial[] = {sSerial1, sSerial2};
  for (int i = 1; i <= 2; i++)
    sIni += "[Drive" + std::to_string(i) + "]\r\nAddress=" + std::to_string(i) +
            "\r\nKind=Drive\r\nDeviceName=SIM DRIVE\r\nSerialNumber=" + asSerial[i - 1] + "\r\n";
  std::ofstream(std::filesystem::path(sCard) / "SIM" / "SERCOS3.INI", std::ios::binary | std::ios::trunc) << sIni;
}

// Saves the message log until it holds the text; the last saved log.
std::string WaitForMessage(Talo4Process& t, const std::string& sCard, const std::string& sText) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSlowMs);
  std::string s;
  while (std::chrono::steady_clock::now() < end) {
    if (t.shell("MsgLogSave \"SUBDEV\", 0") == "value = 0 = 0x0\n") {
      s = sercos3test::FileText(sCard + "/SUBDEV.MEL");
      if (s.find(sText) != std::string::npos) return s;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return s;
}

// What a shell command printed, up to the text that ends its output.
std::string Printed(Talo4Process& t, const std::string& sCommand, const std::string& sLast) {
  const size_t from = t.output().size();
  t.shell(sCommand);
  EXPECT_TRUE(t.waitForOutput(sLast, kWaitMs, from)) << sCommand << "\n" << t.output().substr(from);
  return t.output().substr(from);
}

// The value of "name=..." on the generic axis's display of its IP
// settings, without quotes.
std::string Setting(const std::string& sShow, const std::string& sName) {
  const size_t at = sShow.find(sName + "=");
  if (at == std::string::npos) return "";
  std::string s = sShow.substr(at + sName.size() + 1, sShow.find(';', at) - at - sName.size() - 1);
  if (s.size() >= 2 && s.front() == '"') s = s.substr(1, s.size() - 2);
  return s;
}

struct IPSettings {
  std::string sAddress, sMask, sGateway;
};

// The IP settings of the generic axis of that instance.
IPSettings AxisIP(Talo4Process& t, int iInstance) {
  const std::string s = Printed(t, "DriveSercDrvShow " + std::to_string(iInstance), "Gateway=");
  const size_t from = s.find("DriveSercDrv " + std::to_string(iInstance) + ":");
  EXPECT_NE(from, std::string::npos) << s;
  const std::string sShow = from == std::string::npos ? "" : s.substr(from);
  return {Setting(sShow, "IPAddress"), Setting(sShow, "Subnetmask"), Setting(sShow, "Gateway")};
}

}  // namespace

TEST(AxisSubdeviceE2E, TheAxesOfADoubleDriveShareItsIPSettings) {
  struct Case {
    const char* pcSerial1;
    const char* pcSerial2;
    // The drives sit at topology addresses 1 and 2.
    const char* pcAddress1;
    const char* pcAddress2;
  } const aCases[] = {
      // Both take the address computed for subdevice B.
      {"SN7-A", "SN7-B", "172.20.0.3", "172.20.0.3"},
      {"SN7-B", "SN7-A", "172.20.0.2", "172.20.0.2"},
      {"SN7", "SN8", "172.20.0.2", "172.20.0.3"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(std::string(c.pcSerial1) + " " + c.pcSerial2);
    TempCard card;
    ASSERT_NO_FATAL_FAILURE(sercos3test::PrepareRingCard(2, card.workDir(), card.cardDir()));
    WriteRing(card.cardDir(), c.pcSerial1, c.pcSerial2);
    Talo4Process t({"--card", card.cardDir(), "--nvram", card.workDir() + "/nvram.bin"},
                   {{"CmpMXBlkDrvTcp", "ListenPort", std::to_string(FreeTcpPort())}});
    ASSERT_TRUE(t.started()) << t.output();
    ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
    const std::string sLog = WaitForMessage(t, card.cardDir(), "CP4");
    ASSERT_NE(sLog.find("CP2/use=2"), std::string::npos) << sLog;
    ASSERT_NE(sLog.find("CP4"), std::string::npos) << sLog;

    // The pair found each other: nothing waits in the table.
    const std::string sFrame = "==============================================\n";
    const std::string sTbl = Printed(t, "AxisSubdeviceTblShow", sFrame + "===   NODES in hashtable:   ==================\n" + sFrame);
    EXPECT_EQ(sTbl.find("Node:"), std::string::npos) << sTbl;

    const IPSettings a = AxisIP(t, 0);
    const IPSettings b = AxisIP(t, 1);
    EXPECT_EQ(a.sAddress, c.pcAddress1);
    EXPECT_EQ(b.sAddress, c.pcAddress2);
    EXPECT_EQ(a.sMask, "255.255.252.0");
    EXPECT_EQ(b.sMask, "255.255.252.0");
    EXPECT_EQ(a.sGateway, "172.20.0.1");
    EXPECT_EQ(b.sGateway, "172.20.0.1");
    // The registry's view of the same parameters of both axes.
    const struct {
      const char* pcPar;
      std::string sWant1, sWant2;
    } aPars[] = {{"D9", c.pcAddress1, c.pcAddress2}, {"DA", a.sMask, b.sMask}, {"DB", a.sGateway, b.sGateway}};
    for (const auto& par : aPars) {
      SCOPED_TRACE(par.pcPar);
      Printed(t, std::string("ShowPar 0x660100") + par.pcPar, "Par content " + par.sWant1 + "\n");
      Printed(t, std::string("ShowPar 0x660200") + par.pcPar, "Par content " + par.sWant2 + "\n");
    }
    // Neither settings that differ nor a refused write.
    EXPECT_EQ(sLog.find("8967;"), std::string::npos) << sLog;
    EXPECT_EQ(sLog.find("8966;"), std::string::npos) << sLog;
    t.shell("exit");
    EXPECT_EQ(t.waitExit(20000), 0);
  }
}
