#pragma once
// Loads a configuration file into an FPGA programmed byte by byte through
// two 8-bit registers (program: write 0 clears, 1 starts; read bit 1 INIT,
// bit 0 DONE; data: each write hands one byte over), and finds FPGA
// configuration files on the card by name pattern and version.
//
// A configuration file is a 74-byte file header (firmware version, type
// version 0 to 99 as the pin signature) followed by the raw bytes.

#include <cstdint>
#include <string>

class CL_ErrorController;

class CL_TB6FPGA {
 public:
  static constexpr int32_t ERR_TB6FPGA_NO_INIT = -1070;
  static constexpr int32_t ERR_TB6FPGA_NO_FILE = -1071;
  static constexpr int32_t ERR_TB6FPGA_FILE_SIZE = -1072;
  static constexpr int32_t ERR_TB6FPGA_HEADER = -1073;
  static constexpr int32_t ERR_TB6FPGA_NOT_DONE = -1074;
  static constexpr uint8_t TB6FPGA_PROG_DONE = 0x01;
  static constexpr uint8_t TB6FPGA_PROG_INIT = 0x02;
  static constexpr int kHeaderBytes = 74;
  static constexpr int kInitWaitUs = 50000;
  // The user error bit the loader's texts are reported under.
  static constexpr unsigned kUserErrorBit = 4;
  // Test switch bit of the console traces.
  static constexpr uint32_t kTraceSwitch = 0x20;

  CL_TB6FPGA(uint32_t ulProgAddress, uint32_t ulDataAddress, const std::string& sFileName, uint32_t ulFileSize,
             CL_ErrorController* pErrorController);
  ~CL_TB6FPGA() = default;
  CL_TB6FPGA(const CL_TB6FPGA&) = delete;
  CL_TB6FPGA& operator=(const CL_TB6FPGA&) = delete;

  // The name in the card's root matching the regular expression (names
  // and pattern upper-cased, matched anywhere) with the highest version,
  // the two characters before the first dot; the first listed among
  // equals; "" when none matches.
  static std::string NewSearchFpgaFirmware(const char* pcPattern);
  // The older search among the card's .BIN files: of the names holding
  // the text, the one whose base compares greatest, byte by byte, with
  // the whole name chosen before.
  static std::string SearchFpgaFirmware(const char* pcText);

  // Programs the root + "\" + the member's file name, or the given path.
  int ProgramFpga();
  int ProgramFpga(const char* pcPath);
  int WriteTb6FpgaFile(const char* pcPath);
  bool CheckTb6FpgaFileSize(int lSize) const { return lSize >= 0 && static_cast<uint32_t>(lSize) == m_ulFpgaFileSize; }
  void ClearTb6Fpga();
  // 0, or -1070 when INIT does not come within 50 ms.
  int StartProgramFpga();
  void WriteDataTb6Fpga(uint8_t ucByte);
  bool CheckTb6FpgaState();
  // From the file header: the firmware version (0xFFFF unreadable), the
  // type version as pin signature (0 without a name or header).
  unsigned GetFirmWareVersion();
  unsigned GetFPGAPinSign();
  void Show();

  uint32_t m_pcTb6FpgaProgAddress;
  uint32_t m_pcTb6FpgaDataAddress;
  std::string m_rwcStringTb6FpgaFileName;
  uint32_t m_ulFpgaFileSize;
  CL_ErrorController* m_pErrorController;

 private:
  std::string RootPath() const;
  int Fail(int lCode, const char* pcText);
};

extern "C" {
// Shell: the card's best match of a pattern, as the update takes it.
int TB6FPGASearchShow(const char* pcPattern);
}
