#pragma once
// What the booted tests of the drives' touch probes and digital I/O
// share: the boot project on the ring example's master without its
// generic drives, with the supply and servo drive of SercosIOMInCard.h
// and the extras, the simulated supply and integrated drive on P1; the
// settings that start it; the program's variables read by name.

#include <cstdint>
#include <string>
#include <vector>

#include "OnlineController.h"
#include "RingBootProject.h"
#include "Sercos3RingCard.h"
#include "SercosIOMInCard.h"
#include "Talo4Process.h"

namespace sercosiotest {

// The boot project as files for the card, the devices' description and
// program text after the ring example's; the project's name in *pName.
// Empty on a build failure, the reason in *pErr.
inline std::vector<CardFile> DriveCardFiles(const std::string& sDesc, const std::string& sSource,
                                            std::string* pName, std::string* pErr) {
  TempCard scratch;
  sercos3test::RingExample(0, scratch.workDir());
  std::vector<CardFile> files =
      BootProjectFiles(sercos3test::FileText(scratch.workDir() + "/sercosring.desc") + sDesc, "sercosring.c",
                       sercos3test::FileText(scratch.workDir() + "/sercosring.c") + kNamesSource + sSource, pName,
                       pErr);
  if (!files.empty()) files.push_back({"SIM/SERCOS3.INI", kProbeIni});
  return files;
}

// The settings that start the boot project and open the online port.
inline std::vector<CardSetting> DriveBootSettings(const std::string& sName, int lPort) {
  return {{"CmpApp", "Application.1", sName},
          {"CmpApp", sName + ".Start", "1"},
          {"CmpMXBlkDrvTcp", "ListenPort", std::to_string(lPort)}};
}

// The program's DINT read by name; INT64_MIN when it could not be read.
inline int64_t ReadSymbol(int lPort, const std::string& sName, std::string* psOut) {
  RunTool("--port " + std::to_string(lPort) + " login Everyone \"\" app-login SercosRing var-read " + sName, psOut);
  return VarReadDint(*psOut, sName);
}

}  // namespace sercosiotest
