// The type plate in the configuration DataFlash of a booted talo4: a new
// flash file beside the NVRAM image, the shell's view of the DataFlash,
// the board NVRAM sized from the plate, and a plate rewritten in the
// flash file that sizes it anew after a restart; a new MAC address from
// the shell, only logged.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "SimDataFlash.h"
#include "Talo4Process.h"

namespace {

constexpr size_t kFlashBytes = SimDataFlash::kBytes;
constexpr size_t kPlateOffset = SimDataFlash::kTypePlatePage * SimDataFlash::kPageBytes;

// Each text in the output, in order, from *pAt on.
void ExpectInOrder(Talo4Process& t, size_t* pAt, std::initializer_list<const char*> texts) {
  for (const char* pc : texts) EXPECT_TRUE(t.waitForOutputPast(pc, pAt, 10000)) << pc << "\n" << t.output().substr(*pAt);
}

// The word a data symbol holds.
unsigned long Word(Talo4Process& t, const std::string& sSymbol) {
  const std::string s = t.shell(sSymbol);
  const size_t at = s.rfind("= 0x");
  return at == std::string::npos ? 0 : std::stoul(s.substr(at + 4), nullptr, 16);
}

// The segment NvramShow lists: its size, and its start in the window.
void ExpectSegment(Talo4Process& t, const char* pcSize, unsigned long ulOffset) {
  size_t at = t.output().size();
  t.shell("NvramShow");
  ExpectInOrder(t, &at, {"Show all registered Nvram-Segments!", pcSize});
  EXPECT_EQ(Word(t, "GetNvramStartAdr") - Word(t, "g_iOrimDevBaseAddr2"), ulOffset);
}

}  // namespace

TEST(EepromSpiBusE2E, ThePlateInTheDataFlashSizesTheBoardNvram) {
  Talo4Process first;
  ASSERT_TRUE(first.started()) << first.output();
  ASSERT_TRUE(first.waitBootEnd()) << first.bootSeen();
  const std::string sNvram = first.workDir() + "/nvram.bin";
  const std::string sFlash = sNvram + ".dataflash";
  EXPECT_EQ(std::filesystem::file_size(sFlash), kFlashBytes);

  size_t at = first.output().size();
  EXPECT_EQ(first.shell("ShowEepromSpiBus"), "value = 0 = 0x0\n");
  ExpectInOrder(first, &at,
                {"CL_EepromSpiBus::Show", "m_ulConfigDataAddrBase     = 1046528 (page 2044)",
                 "GetFirstReservedPageAddr() = 2044", "m_uiNumberOfPages      = 2048", "m_uiNumberOfBlocks     = 256",
                 "m_lPageSize            = 264", "m_lManufactureId       = 0x1F (Atmel)",
                 "m_lDensityCode         = 4 (4MBit)"});
  // The new flash's plate: 128 KB, 384 KB into the window, less the
  // boot-state words.
  ExpectSegment(first, "Size              = 131068", 393216);

  // A new MAC address from the shell is only logged; the program's entry
  // and the name table's row reach the same function.
  at = first.output().size();
  EXPECT_EQ(first.shell("SetStEeprom 0x00, 0x80, 0xE1, 0x00, 0x11, 0x8F"), "value = 0 = 0x0\n");
  ExpectInOrder(first, &at,
                {"Programmieren des EEPROM des ST_Ethernetcontrollers!", "0x0 0x80 0xE1 0x0 0x11 0x8F",
                 "MAC-Address to Program: 0:80:E1:0:11:8F", "Program was successful. Result: 0"});
  at = first.output().size();
  EXPECT_EQ(first.shell("NeighboursShow"), "value = 0 = 0x0\n");
  const std::string sShow = first.output().substr(at);
  for (const char* pc : {"CL_CmpOrimIecNeighbours::m_pfnWriteMacAddress", "CL_SysBauTableNeighbours::m_pfnWriteMacAddress"}) {
    const size_t n = sShow.find(std::string(pc) + " ");
    ASSERT_NE(n, std::string::npos) << pc << sShow;
    EXPECT_EQ(sShow.compare(sShow.find_first_not_of(' ', n + strlen(pc)), 4, "set "), 0) << sShow.substr(n, 120);
  }
  EXPECT_NE(first.shell("SysBauGetPtrTest \"WriteMacAddress\""), "value = 0 = 0x0\n");
  first.console("exit\n");
  ASSERT_NE(first.waitExit(30000), -1);

  // The plate rewritten for 256 + 0 KB, as a programmer would.
  std::vector<uint8_t> flash(kFlashBytes);
  {
    std::ifstream in(sFlash, std::ios::binary);
    ASSERT_TRUE(in.read(reinterpret_cast<char*>(flash.data()), kFlashBytes));
  }
  uint8_t* plate = &flash[kPlateOffset];
  EXPECT_EQ(plate[61] | plate[62] << 8, 128);
  EXPECT_EQ(plate[68] | plate[69] << 8, SimDataFlash::plateCheckWord(plate, 67));
  plate[61] = 0x00;
  plate[62] = 0x01;
  const uint16_t crc = SimDataFlash::plateCheckWord(plate, 67);
  plate[68] = static_cast<uint8_t>(crc);
  plate[69] = static_cast<uint8_t>(crc >> 8);
  {
    std::ofstream out(sFlash, std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(out.write(reinterpret_cast<const char*>(flash.data()), kFlashBytes));
  }

  Talo4Process second({"--nvram", sNvram});
  ASSERT_TRUE(second.started()) << second.output();
  ASSERT_TRUE(second.waitBootEnd()) << second.bootSeen();
  ExpectSegment(second, "Size              = 262140", 262144);
}
