#pragma once
// A card for a ring of simulated drives: the builder's ring example with n
// generic drives (the example has two; more are added as it declares them)
// as boot project, and a simulated ring of n drives (addresses 1..n) whose
// telegrams are captured into "RING.PCAP" on the card.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "AppBuilder.h"

namespace sercos3test {

inline std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The ring example's description and program with n drives, in dir.
inline void RingExample(int n, const std::string& dir) {
  std::string sDesc, sLine;
  std::istringstream in(FileText(appbuild::ExamplePath("sercosring")));
  while (std::getline(in, sLine))
    if (n == 2 || sLine.find("Drive") == std::string::npos) sDesc += sLine + "\n";
  std::string sSource = FileText(std::filesystem::path(appbuild::ExamplePath("sercosring")).parent_path() / "sercosring.c");
  for (int i = 1; n != 2 && i <= n; i++) {
    const std::string d = "Drive" + std::to_string(i);
    char acAdr[24];
    std::snprintf(acAdr, sizeof acAdr, "0x66%02X0000", i);
    sDesc += "connector " + d + " 0x8066 parent=SercosBus\nconnector " + d + "Bus 0xC066 parent=" + d + "\n";
    sDesc += "parameter " + d + " 0x10000000 4 32 value=" + acAdr + "\n";
    sDesc += "parameter " + d + " 0x10000001 16 648 var=drive_type\n";
    sDesc += "parameter " + d + " 0x10000003 28 96 var=ring_drive" + std::to_string(i) + "\n";
    sDesc += "parameter " + d + " 0xBF 8 32 value=1\nparameter " + d + " 0xBE 8 32 value=2\n";
    sDesc += "parameter " + d + " 0xB5 3 16 value=" + std::to_string(i) + "\n";
    sDesc += "parameter " + d + " 0x93 16 800 var=drive_mdt_list\nparameter " + d + " 0x95 3 16 value=0\n";
    sDesc += "parameter " + d + " 0x92 16 800 var=drive_at_list\nparameter " + d + " 0x94 3 16 value=0\n";
    sSource += "uint32_t ring_drive" + std::to_string(i) + "[3] = {0x8066, " + std::to_string(i - 1) + ", 0};\n";
  }
  std::ofstream(std::filesystem::path(dir) / "sercosring.desc", std::ios::binary | std::ios::trunc) << sDesc;
  std::ofstream(std::filesystem::path(dir) / "sercosring.c", std::ios::binary | std::ios::trunc) << sSource;
}

// The boot project of the ring example with n drives and the simulated
// ring on the card; workDir holds the example's sources. sExtraDesc is
// added to the example's description (more parameter lines).
inline void PrepareRingCard(int n, const std::string& workDir, const std::string& cardDir,
                            const std::string& sExtraDesc = "") {
  RingExample(n, workDir);
  if (!sExtraDesc.empty())
    std::ofstream(std::filesystem::path(workDir) / "sercosring.desc", std::ios::binary | std::ios::app) << sExtraDesc;
  appbuild::AppDesc desc;
  appbuild::Image img;
  std::string err;
  ASSERT_TRUE(appbuild::LoadDesc(workDir + "/sercosring.desc", &desc, &err)) << err;
  ASSERT_TRUE(appbuild::Build(desc, {}, &img, &err)) << err;
  ASSERT_TRUE(appbuild::WriteBootProject(img, {}, cardDir, &err)) << err;
  const std::string cfg = cardDir + "/QSYSTEM/talo4.cfg";
  const std::string sSettings = appbuild::RegisterBootProject(FileText(cfg), desc.name, true);
  std::ofstream(cfg, std::ios::binary | std::ios::trunc) << sSettings;
  std::string sIni = "[Bus]\r\nTopology=Ring\r\nCapture=RING.PCAP\r\n";
  for (int i = 1; i <= n; i++)
    sIni += "[Drive" + std::to_string(i) + "]\r\nAddress=" + std::to_string(i) +
            "\r\nKind=Drive\r\nDeviceName=SIM DRIVE\r\n";
  std::ofstream(std::filesystem::path(cardDir) / "SIM" / "SERCOS3.INI", std::ios::binary | std::ios::trunc) << sIni;
}

}  // namespace sercos3test
