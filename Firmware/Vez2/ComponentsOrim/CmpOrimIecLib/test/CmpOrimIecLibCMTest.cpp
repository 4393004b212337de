// The system library's functions resolved by name through the real
// component manager, as an application's download resolves its externals.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "CM.h"
#include "CmpOrimSystemInterfaceIec.h"
#include "card.h"
#include "kernelHost.h"

namespace fs = std::filesystem;

// Boots the component manager from a two-component configuration on a temporary card, then looks
// functions up by name in it. The card directory and its file must exist before CMInit reads them,
// and the manager calls run inside a kernel task, so the kernel is started first unless it already
// runs. With bExternal 1 a name is found in any letter case; with 0 "ComIecOpen" is found but
// "comiecopen" is not.
TEST(CmpOrimIecLibOnTheComponentManager, ExternalNamesResolveInAnyLetterCase) {
  char tmpl[] = "/tmp/ieclibcmXXXXXX";
  ASSERT_NE(nullptr, mkdtemp(tmpl));
  const std::string dir = tmpl;
  fs::create_directories(dir + "/QSYSTEM");
  std::ofstream(dir + "/QSYSTEM/talo4.cfg", std::ios::binary)
      << "[ComponentManager]\r\nComponent.1=CmpEventMgr\r\nComponent.2=CmpOrimSystemInterfaceIec\r\n";
  ASSERT_TRUE(host::cardSetRoot(dir.c_str()));
  if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
  RTS_RESULT rInit = 99;
  host::runInTaskFn([&] { rInit = CMInit("ide0:\\QSYSTEM\\talo4.cfg", nullptr); });
  ASSERT_EQ(ERR_OK, rInit);

  const auto pfOpen = reinterpret_cast<RTS_VOID_FCTPTR>(&ComIecOpen);
  struct Case {
    std::string sName;
    int bExternal;
    RTS_VOID_FCTPTR pfExpected;
  } const aCases[] = {
      {"comiecopen", 1, pfOpen},
      {"COMIECOPEN", 1, pfOpen},
      {"ComIecOpen", 0, pfOpen},
      {"comiecopen", 0, nullptr},
      {"ComIecOpen" + std::string(54, 'x'), 1, nullptr},  // 64 characters
      {"getnvramstatus", 1, reinterpret_cast<RTS_VOID_FCTPTR>(&GetNVRamStatus)},
  };
  for (const Case& c : aCases) {
    // The preset 1 is neither null nor a real function, so a lookup that leaves pf untouched fails
    // the cases expecting nullptr too.
    RTS_VOID_FCTPTR pf = reinterpret_cast<RTS_VOID_FCTPTR>(1);
    host::runInTaskFn([&] { CMGetAPI3(c.sName.c_str(), &pf, c.bExternal, nullptr, nullptr); });
    EXPECT_EQ(c.pfExpected, pf) << c.sName << " " << c.bExternal;
  }
  host::runInTaskFn([] { CMExit(); });
  fs::remove_all(dir);
}
