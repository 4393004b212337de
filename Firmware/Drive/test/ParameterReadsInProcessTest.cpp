// The whole image in process on the virtual clock, booted with the ring
// example's configuration and more objects beside it: a drive system's
// supply, a servo drive's axis, an integrated motor's axis and a logical
// encoder. Every parameter of every object the boot made, of the
// registry's types and of the device components, is read into a buffer
// of the parameter's own size with guard bytes around it: no read writes
// outside its value.
#include <gtest/gtest.h>

#include "Board.h"
#include "CmpOrimBase.h"
#include "Kel7ObjMitPar.h"
#include "Kel7Par.h"
#include "ObjVerwBasisContr.h"
#include "ObjVerwObjektContr.h"
#include "Sercos3InProcessRing.h"
#include "Sercos3RingCard.h"
#include "Vez2.h"
#include "kernelHost.h"
#include "taskLib.h"

#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The objects beside the ring example's, with their devices' type names.
const char kExtraDesc[] =
    "connector Supply 0x8087 parent=SercosBus\n"
    "connector SupplyBus 0xC087 parent=Supply\n"
    "parameter Supply 0x10000000 4 32 value=0x87010000\n"
    "parameter Supply 0x10000001 16 648 var=reads_supply_type\n"
    "parameter Supply 0x10000003 28 96 var=reads_supply_address\n"
    "connector ServoDrive 0x8084 parent=SercosBus\n"
    "connector ServoDriveBus 0xC084 parent=ServoDrive\n"
    "parameter ServoDrive 0x10000000 4 32 value=0x84010000\n"
    "parameter ServoDrive 0x10000001 16 648 var=reads_servo_type\n"
    "parameter ServoDrive 0x10000003 28 96 var=reads_servo_address\n"
    "connector Motor 0x8097 parent=SercosBus\n"
    "connector MotorBus 0xC097 parent=Motor\n"
    "parameter Motor 0x10000000 4 32 value=0x97010000\n"
    "parameter Motor 0x10000001 16 648 var=reads_motor_type\n"
    "parameter Motor 0x10000003 28 96 var=reads_motor_address\n"
    "connector LogEnc1 0x800D\n"
    "parameter LogEnc1 0x10000003 28 96 var=reads_lenc_address\n"
    "init reads_init\n";
// Their names beside the example's; READS_FIRST is the supply
// connector's index.
const char kExtraSource[] =
    "RING_DEVICE_NAME reads_names[RING_NAMES + 4];\n"
    "static void reads_name(uint32_t e, const char* s, uint32_t i) {\n"
    "  uint32_t k = 0;\n"
    "  for (; s[k] != 0; k++) reads_names[e].name[k] = s[k];\n"
    "  reads_names[e].name[k] = 0;\n"
    "  reads_names[e].connector = TALO4_A32(&talo4_connectors[i]);\n"
    "  reads_names[e].type = talo4_connectors[i].wType;\n"
    "}\n"
    "void reads_init(void) {\n"
    "  ring_init();\n"
    "  for (uint32_t i = 0; i < RING_NAMES; i++) reads_names[i] = ring_device_names[i];\n"
    "  reads_name(RING_NAMES, \"PS1\", READS_FIRST);\n"
    "  reads_name(RING_NAMES + 1, \"ServoDrive\", READS_FIRST + 2);\n"
    "  reads_name(RING_NAMES + 2, \"Motor\", READS_FIRST + 4);\n"
    "  reads_name(RING_NAMES + 3, \"LogEnc1\", READS_FIRST + 6);\n"
    "  struct { uint32_t list; int32_t count; uint8_t result; } r =\n"
    "      {TALO4_A32(reads_names), (int32_t)(RING_NAMES + 4), 0};\n"
    "  TALO4_CALL(UpdateIoExtendedConfiguration, &r);\n"
    "}\n"
    "char reads_supply_type[81] = \"TVR48PS\";\n"
    "uint32_t reads_supply_address[3] = {0x8087, 0, 0};\n"
    "char reads_servo_type[81] = \"TVR48DxS\";\n"
    "uint32_t reads_servo_address[3] = {0x8084, 0, 0};\n"
    "char reads_motor_type[81] = \"TVR48KMR\";\n"
    "uint32_t reads_motor_address[3] = {0x8097, 0, 0};\n"
    "uint32_t reads_lenc_address[3] = {0x800D, 0, 0};\n";

constexpr size_t kGuard = 16;
constexpr uint8_t kFill = 0xA5;

// The objects with parameters: the registry's type controllers with
// their instances, and the objects of the configuration's connectors.
std::vector<CL_Kel7ObjMitPar*> Objects() {
  std::set<CL_Kel7ObjMitPar*> seen;
  std::vector<CL_Kel7ObjMitPar*> v;
  auto add = [&](CL_Kel7ParZugriffe* p) {
    auto* pObj = dynamic_cast<CL_Kel7ObjMitPar*>(p);
    if (pObj != nullptr && seen.insert(pObj).second) v.push_back(pObj);
  };
  CL_ObjVerwObjektContr* pReg = g_pObjVerwObjektContr;
  for (int i = 0; pReg != nullptr && i < pReg->GibMaxAnzahl(); i++) {
    CL_Kel7ParZugriffe* p = pReg->ErmittleInstanzVonIndexOT(i);
    if (p == nullptr) continue;
    add(p);
    auto* pContr = dynamic_cast<CL_ObjVerwBasisContr*>(p);
    if (pContr == nullptr || !CL_ObjVerwBasisContr::IstContr(p)) continue;
    for (int j = 0; j < pContr->GibMaxAnzahl(); j++) add(pContr->ErmittleInstanzVonIndexOT(j));
  }
  IoConfigConnector* pList = CL_Vez2::GetConnentorList();
  for (int i = 0; pList != nullptr && i < CL_Vez2::GetConnectorCount(); i++)
    add(CL_CmpOrimBase::GetInstanzFromConnector(&pList[i]));
  return v;
}

struct Walk {
  volatile bool bDone = false;
  int nObjects = 0;
  int nRead = 0;
  std::set<uint32_t> types;  // the objects' type bytes
  std::vector<std::string> faults;
};

// Each parameter into kGuard fill bytes, its size, kGuard fill bytes.
int ReadAll(Walk* pWalk) {
  for (CL_Kel7ObjMitPar* pObj : Objects()) {
    pWalk->nObjects++;
    pWalk->types.insert(static_cast<uint32_t>(pObj->GibLogAdr()) >> 24);
    for (int lPar = 1; lPar <= pObj->GibParAnzahl(); lPar++) {
      CL_Kel7Par* pPar = pObj->ErmittleParInstanz(lPar);
      if (pPar == nullptr) continue;
      const int lSize = pPar->GibGroesse();
      if (lSize < 1) continue;
      std::vector<uint8_t> buf(static_cast<size_t>(lSize) + 2 * kGuard, kFill);
      int lLen = lSize;
      pObj->LeseParCom(lPar, buf.data() + kGuard, &lLen);
      pWalk->nRead++;
      for (size_t i = 0; i < buf.size(); i++) {
        if (i >= kGuard && i < kGuard + static_cast<size_t>(lSize)) continue;
        if (buf[i] == kFill) continue;
        std::ostringstream os;
        os << std::hex << "0x" << pPar->GibLogAdr() << " of 0x" << pObj->GibLogAdr() << std::dec << ": " << lSize << " bytes, written at "
           << static_cast<long>(i) - static_cast<long>(kGuard);
        pWalk->faults.push_back(os.str());
        break;
      }
    }
  }
  pWalk->bDone = true;
  return 0;
}

TEST(ParameterReads, EveryParameterOfEveryObjectStaysInItsOwnSize) {
  if (host::kernelClockMode() != host::ClockMode::Virtual) { GTEST_SKIP() << "virtual clock only"; }
  // The example's connectors come first.
  char tmpl[] = "/tmp/talo4-reads-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  sercos3test::RingExample(2, tmpl);
  std::istringstream desc(sercos3test::FileText(std::string(tmpl) + "/sercosring.desc"));
  int nConnectors = 0;
  for (std::string s; std::getline(desc, s);) nConnectors += s.rfind("connector ", 0) == 0 ? 1 : 0;
  std::filesystem::remove_all(tmpl);
  sercos3test::InProcessRing ring;
  ASSERT_NO_FATAL_FAILURE(sercos3test::PrepareInProcessRing(
      2, &ring, kExtraDesc, "#define READS_FIRST " + std::to_string(nConnectors) + "\n" + kExtraSource));
  sercos3test::BootToPhase4();
  ASSERT_NE(g_pObjVerwObjektContr, nullptr);
  // Reads over the service channel wait for the bus: a task of its own
  // reads while the clock moves.
  Walk walk;
  host::runInTaskFn(
      [&] {
        taskSpawn(const_cast<char*>("TskReads"), 200, VX_FP_TASK, 64000, reinterpret_cast<FUNCPTR>(ReadAll),
                  reinterpret_cast<_Vx_usr_arg_t>(&walk), 0, 0, 0, 0, 0, 0, 0, 0, 0);
        for (int i = 0; i < 2000000 && !walk.bDone; i++) host::vclockAdvance(1);
      },
      255);
  ASSERT_TRUE(walk.bDone) << walk.nRead << " read";
  std::string sFaults;
  for (const std::string& s : walk.faults) sFaults += s + "\n";
  EXPECT_TRUE(walk.faults.empty()) << sFaults;
  // Drives' axes of the three kinds, the supply, the bus master, the
  // logical encoder, the controller and the board's analog outputs were
  // all read.
  std::ostringstream types;
  for (uint32_t ulType : walk.types) types << std::hex << ulType << " ";
  for (uint32_t ulType : {0x66u, 0x84u, 0x97u, 0x87u, 0x86u, 0x0Du, 0x3Au, 0x52u})
    EXPECT_EQ(1u, walk.types.count(ulType)) << std::hex << ulType << " among " << types.str();
  EXPECT_GT(walk.nRead, 1000) << walk.nObjects << " objects";
}

}  // namespace
