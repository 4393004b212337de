#pragma once
// A small archive writer for the tests: members stored or deflated with
// zlib, optionally encrypted the traditional way, with the knobs a test
// needs to build a damaged or unusual archive (a wrong CRC, another
// method or version, bytes in front).

#include <zlib.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ziptest {

struct ZipMember {
  ZipMember(std::string sN, std::string sD, int iM = 8, uint16_t usV = 20)
      : sName(std::move(sN)), sData(std::move(sD)), iMethod(iM), usVersionNeeded(usV) {}
  std::string sName;
  std::string sData;
  int iMethod = 8;             // 0 stored, 8 deflated; others are written stored but declared so
  uint16_t usVersionNeeded = 20;
  uint8_t ucHost = 3;          // Unix
  uint16_t usDosDate = (25u << 9) | (6u << 5) | 15u;  // 2005-06-15
  uint16_t usDosTime = 12u << 11;                     // 12:00:00
  std::string sPassword;       // encrypted when not empty
  bool bBadCrc = false;
  bool bText = false;          // the internal "text" attribute
  std::string sExtra;
  uint32_t ulExtAttr = 0;
  int64_t llDeclaredSize = -1; // declared uncompressed size, when not the real one
  std::string sBody;           // the compressed bytes as given, when not empty
  uint16_t usFlags = 0;        // general purpose bits beside encryption
};

inline void Put16(std::string& s, unsigned v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

inline std::string Deflate(const std::string& sIn) {
  z_stream zs{};
  deflateInit2(&zs, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string sOut(deflateBound(&zs, sIn.size()) + 16, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(sIn.data()));
  zs.avail_in = static_cast<uInt>(sIn.size());
  zs.next_out = reinterpret_cast<Bytef*>(sOut.data());
  zs.avail_out = static_cast<uInt>(sOut.size());
  deflate(&zs, Z_FINISH);
  sOut.resize(zs.total_out);
  deflateEnd(&zs);
  return sOut;
}

class ZipCrypt {
 public:
  explicit ZipCrypt(const std::string& sPwd) {
    for (unsigned char c : sPwd) Update(c);
  }
  uint8_t Encrypt(uint8_t c) {
    const unsigned t = (m_k[2] & 0xFFFF) | 2;
    const uint8_t r = static_cast<uint8_t>(c ^ ((t * (t ^ 1)) >> 8));
    Update(c);
    return r;
  }

 private:
  void Update(uint8_t c) {
    m_k[0] = CrcStep(m_k[0], c);
    m_k[1] = (m_k[1] + (m_k[0] & 0xFF)) * 134775813u + 1;
    m_k[2] = CrcStep(m_k[2], static_cast<uint8_t>(m_k[1] >> 24));
  }
  static uint32_t CrcStep(uint32_t reg, uint8_t b) {
    // zlib's crc32 inverts before and after: undo both for one register step.
    return ~static_cast<uint32_t>(crc32(static_cast<uLong>(~reg), &b, 1));
  }
  uint32_t m_k[3] = {305419896u, 591751049u, 878082192u};
};

// The archive's bytes; sPrefix goes in front (the offsets stay those of
// the archive alone, as a self-extractor's are).
inline std::string ZipArchive(const std::vector<ZipMember>& members, const std::string& sPrefix = "",
                              const std::string& sComment = "") {
  std::string sLocal, sCentral;
  for (const ZipMember& m : members) {
    const uint32_t ulCrc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(m.sData.data()), static_cast<uInt>(m.sData.size())));
    const uint32_t ulStoredCrc = m.bBadCrc ? ulCrc ^ 0x5A5A5A5Au : ulCrc;
    std::string sBody = !m.sBody.empty() ? m.sBody : m.iMethod == 8 ? Deflate(m.sData) : m.sData;
    uint16_t usFlags = m.usFlags;
    if (!m.sPassword.empty()) {
      usFlags |= 1;
      ZipCrypt zc(m.sPassword);
      std::string sEnc;
      for (int i = 0; i < 11; ++i) sEnc.push_back(static_cast<char>(zc.Encrypt(static_cast<uint8_t>(i * 37 + 5))));
      sEnc.push_back(static_cast<char>(zc.Encrypt(static_cast<uint8_t>(ulStoredCrc >> 24))));
      for (char c : sBody) sEnc.push_back(static_cast<char>(zc.Encrypt(static_cast<uint8_t>(c))));
      sBody = sEnc;
    }
    const uint32_t ulUcsize =
        m.llDeclaredSize >= 0 ? static_cast<uint32_t>(m.llDeclaredSize) : static_cast<uint32_t>(m.sData.size());
    const uint32_t ulOffset = static_cast<uint32_t>(sLocal.size());
    std::string h;
    Put32(h, 0x04034B50);
    Put16(h, m.usVersionNeeded);
    Put16(h, usFlags);
    Put16(h, static_cast<unsigned>(m.iMethod));
    Put16(h, m.usDosTime);
    Put16(h, m.usDosDate);
    Put32(h, ulStoredCrc);
    Put32(h, static_cast<uint32_t>(sBody.size()));
    Put32(h, ulUcsize);
    Put16(h, static_cast<unsigned>(m.sName.size()));
    Put16(h, static_cast<unsigned>(m.sExtra.size()));
    sLocal += h + m.sName + m.sExtra + sBody;
    std::string c;
    Put32(c, 0x02014B50);
    Put16(c, (static_cast<unsigned>(m.ucHost) << 8) | 20u);
    Put16(c, m.usVersionNeeded);
    Put16(c, usFlags);
    Put16(c, static_cast<unsigned>(m.iMethod));
    Put16(c, m.usDosTime);
    Put16(c, m.usDosDate);
    Put32(c, ulStoredCrc);
    Put32(c, static_cast<uint32_t>(sBody.size()));
    Put32(c, ulUcsize);
    Put16(c, static_cast<unsigned>(m.sName.size()));
    Put16(c, static_cast<unsigned>(m.sExtra.size()));
    Put16(c, 0);
    Put16(c, 0);
    Put16(c, m.bText ? 1 : 0);
    Put32(c, m.ulExtAttr);
    Put32(c, ulOffset);
    sCentral += c + m.sName + m.sExtra;
  }
  std::string e;
  Put32(e, 0x06054B50);
  Put16(e, 0);
  Put16(e, 0);
  Put16(e, static_cast<unsigned>(members.size()));
  Put16(e, static_cast<unsigned>(members.size()));
  Put32(e, static_cast<uint32_t>(sCentral.size()));
  Put32(e, static_cast<uint32_t>(sLocal.size()));
  Put16(e, static_cast<unsigned>(sComment.size()));
  return sPrefix + sLocal + sCentral + e + sComment;
}

}  // namespace ziptest
