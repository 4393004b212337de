#pragma once
// Writes XSVF files for the tests: single commands, and the two programs
// of the simulated JTAG device (SimJtagTap): one that erases, programs an
// image of a version and finishes it, one that checks the IDCODE and the
// stored version.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

class XsvfWriter {
 public:
  enum : uint8_t {
    XCOMPLETE = 0, XTDOMASK = 1, XSIR = 2, XSDR = 3, XRUNTEST = 4, XREPEAT = 7, XSDRSIZE = 8, XSDRTDO = 9,
    XSTATE = 18, XENDIR = 19, XENDDR = 20, XCOMMENT = 22
  };
  static constexpr uint32_t kIdcode = 0x0A5A5093;

  XsvfWriter& Byte(uint8_t uc) {
    m_v.push_back(uc);
    return *this;
  }
  XsvfWriter& Number(uint64_t ul, int iBytes) {
    for (int i = iBytes - 1; i >= 0; --i) m_v.push_back(static_cast<uint8_t>(ul >> (8 * i)));
    return *this;
  }
  XsvfWriter& Complete() { return Byte(XCOMPLETE); }
  XsvfWriter& SdrSize(uint32_t ulBits) {
    m_iBytes = static_cast<int>((ulBits + 7) / 8);
    return Byte(XSDRSIZE).Number(ulBits, 4);
  }
  XsvfWriter& Sir(uint8_t ucBits, uint64_t ul) { return Byte(XSIR).Byte(ucBits).Number(ul, (ucBits + 7) / 8); }
  XsvfWriter& TdoMask(uint64_t ul) { return Byte(XTDOMASK).Number(ul, m_iBytes); }
  XsvfWriter& Sdr(uint64_t ulTdi) { return Byte(XSDR).Number(ulTdi, m_iBytes); }
  XsvfWriter& SdrTdo(uint64_t ulTdi, uint64_t ulTdo) { return Byte(XSDRTDO).Number(ulTdi, m_iBytes).Number(ulTdo, m_iBytes); }
  XsvfWriter& RunTest(uint32_t ulUs) { return Byte(XRUNTEST).Number(ulUs, 4); }
  XsvfWriter& Repeat(uint8_t uc) { return Byte(XREPEAT).Byte(uc); }
  XsvfWriter& State(uint8_t uc) { return Byte(XSTATE).Byte(uc); }
  XsvfWriter& EndDR(uint8_t uc) { return Byte(XENDDR).Byte(uc); }
  XsvfWriter& Comment(const std::string& s) {
    Byte(XCOMMENT);
    for (char c : s) Byte(static_cast<uint8_t>(c));
    return Byte(0);
  }

  // Erase, the image (header with the version and n data words), done.
  static XsvfWriter Program(uint32_t ulVersion, unsigned uiWords) {
    XsvfWriter w;
    w.State(0).State(1).Sir(8, 0x02).SdrSize(64).TdoMask(0).Sir(8, 0x03);
    w.Sdr(uint64_t{uiWords} << 32 | ulVersion);
    for (unsigned i = 0; i < uiWords; ++i) w.Sdr(0x1111111100000000ull * (i % 7) + i);
    return std::move(w.Sir(8, 0x05).Complete());
  }
  // IDCODE and USERCODE compared.
  static XsvfWriter Verify(uint32_t ulVersion, uint32_t ulIdcode = kIdcode) {
    XsvfWriter w;
    w.State(0).State(1).Sir(8, 0x01).SdrSize(32).TdoMask(0xFFFFFFFF).SdrTdo(0, ulIdcode);
    return std::move(w.Sir(8, 0x06).SdrTdo(0, ulVersion).Complete());
  }

  // An update file's content: the 74-byte header line naming the file
  // (8-character name, 3-character type), then the XSVF.
  std::string WithHeader(const std::string& sName, const std::string& sType) const {
    std::string s = sName + " " + sType + "  1        0        0 XSVF";
    s.resize(72, ' ');
    s += "\r\n";
    s.append(m_v.begin(), m_v.end());
    return s;
  }
  const std::vector<uint8_t>& Bytes() const { return m_v; }
  // The first n bytes only (a file cut short).
  void Save(const std::string& sPath, size_t n = SIZE_MAX) const {
    std::ofstream f(sPath, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(m_v.data()), static_cast<std::streamsize>(n < m_v.size() ? n : m_v.size()));
  }

 private:
  std::vector<uint8_t> m_v;
  int m_iBytes = 0;
};
