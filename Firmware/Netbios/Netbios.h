#pragma once
// The NetBIOS name service's coding (RFC 1001/1002 first-level encoding)
// and the parsing of a received name query. The name the controller
// answers for is held by the caller and handed in as a copy.

#include <cstddef>
#include <cstdint>

namespace CL_Netbios {

constexpr size_t kNameMax = 15;     // characters of a name
constexpr size_t kNameBuffer = 16;  // with its terminator
constexpr size_t kEncoded = 34;     // length byte, 32 characters, the zero byte

// 1 when the name may be stored: at most 15 characters, not beginning
// with an at sign, each a letter, a digit or one of ! @ # $ % ^ & ( ) -
// ' { } . ~; the empty name is accepted. 0 otherwise (also for null).
int CheckName(const char* pcName);

// Decodes the 32 characters behind the length byte of pbEncoded (at least
// 33 bytes): the name cut to 15 bytes without its trailing blanks (a name
// of only blanks stays as it is), terminated, into pcName (16 bytes), the
// 16th byte into *pbSuffix. The name's length.
int DecodeName(const uint8_t* pbEncoded, char* pcName, uint8_t* pbSuffix);

// Encodes pcName (cut or padded with blanks to 15 characters, then the
// suffix; "*" alone is "*" and 15 zero bytes) upper-cased behind the length
// byte 0x20 into pcOut (33 bytes and a terminator: 34). The text length
// of the result, 33.
int EncodeName(const char* pcName, char* pcOut, uint8_t bSuffix);

}  // namespace CL_Netbios

// One received datagram. A name query request is 12 header bytes (the
// transaction id, then 01 10 00 01 00 00 00 00 00 00: a broadcast query
// with one question) and at least 38 bytes of question: the encoded name
// and its type and class. At most kReceiveMax bytes are looked at.
class CL_NetBiosRequest {
 public:
  static constexpr size_t kHeader = 12;
  static constexpr size_t kQuestion = 38;
  static constexpr size_t kReceiveMax = 200;
  static constexpr size_t kResponse = 62;

  // pcMyName: the name answered for (up to 15 characters, terminated),
  // a copy the caller took.
  CL_NetBiosRequest(const uint8_t* pbDatagram, size_t lLength, const char* pcMyName);

  // 1 when the question behind the header (lLength bytes) is for pcMyName:
  // the decoded name equal byte for byte, the suffix not looked at.
  int NameQueryRequest(const uint8_t* pbQuestion, size_t lLength);
  // The answer into pbOut (at least 62 bytes): 62 when the request is a
  // name query for the controller's name and the interface has an
  // address, else 0 and nothing written.
  int GetResponse(uint8_t* pbOut) const;
  // The Ethernet interface's address (g_pcEthernetContrName), network
  // byte order, into pbOut (4 bytes); false (zeros) when it has none.
  static bool GetMyIpAddress(uint8_t* pbOut);

  bool IsNameQuery() const { return m_bNameQuery; }
  bool IsForMe() const { return m_bForMe; }

 private:
  uint8_t m_abHeader[kHeader] = {};
  uint8_t m_abName[CL_Netbios::kEncoded] = {};
  uint8_t m_abTypeClass[4] = {};
  char m_acMyName[CL_Netbios::kNameBuffer] = {};
  bool m_bNameQuery = false;
  bool m_bForMe = false;
};
