#include "XMLParserBase64Tool.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr char kEncodeTable[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Decode classes beyond the 64 digit values.
constexpr unsigned char kPad = 96;
constexpr unsigned char kSkip = 97;
constexpr unsigned char kIllegal = 98;
constexpr unsigned char kEnd = 99;

struct DecodeTable {
  unsigned char auc[256];
  constexpr DecodeTable() : auc() {
    for (int i = 0; i < 256; i++) auc[i] = kIllegal;
    for (int i = 0; i < 64; i++) auc[static_cast<unsigned char>(kEncodeTable[i])] = static_cast<unsigned char>(i);
    auc[static_cast<unsigned char>('=')] = kPad;
    auc[static_cast<unsigned char>('\t')] = kSkip;
    auc[static_cast<unsigned char>('\n')] = kSkip;
    auc[static_cast<unsigned char>('\r')] = kSkip;
    auc[static_cast<unsigned char>(' ')] = kSkip;
    auc[0] = kEnd;
  }
};
constexpr DecodeTable kDecode;

void SetError(XMLError* pError, XMLError e) {
  if (pError != nullptr) *pError = e;
}

// The next significant character's class; white space is stepped over and
// the terminator is never passed.
unsigned char NextClass(const unsigned char*& puc) {
  for (;;) {
    unsigned char uc = kDecode.auc[*puc];
    if (uc == kEnd) return kEnd;
    ++puc;
    if (uc != kSkip) return uc;
  }
}

}  // namespace

XMLParserBase64Tool::~XMLParserBase64Tool() { freeBuffer(); }

int XMLParserBase64Tool::encodeLength(int lLength, char formatted) {
  int l = 4 * ((lLength - 1) / 3) + 5;
  if (formatted) l += lLength / 54;
  return l;
}

char* XMLParserBase64Tool::encode(const unsigned char* pucData, int lLength, char formatted) {
  if (lLength < 0 || (pucData == nullptr && lLength > 0)) return nullptr;
  char* pcOut = static_cast<char*>(alloc(encodeLength(lLength, formatted)));
  if (pcOut == nullptr) return nullptr;
  char* pc = pcOut;
  int lGroups = 0;
  int i = 0;
  for (; i + 3 <= lLength; i += 3) {
    unsigned ul = (pucData[i] << 16) | (pucData[i + 1] << 8) | pucData[i + 2];
    *pc++ = kEncodeTable[(ul >> 18) & 63];
    *pc++ = kEncodeTable[(ul >> 12) & 63];
    *pc++ = kEncodeTable[(ul >> 6) & 63];
    *pc++ = kEncodeTable[ul & 63];
    if (formatted && ++lGroups == 18) {
      *pc++ = '\n';
      lGroups = 0;
    }
  }
  if (lLength - i == 1) {
    *pc++ = kEncodeTable[pucData[i] >> 2];
    *pc++ = kEncodeTable[(pucData[i] & 3) << 4];
    *pc++ = '=';
    *pc++ = '=';
  } else if (lLength - i == 2) {
    *pc++ = kEncodeTable[pucData[i] >> 2];
    *pc++ = kEncodeTable[((pucData[i] & 3) << 4) | (pucData[i + 1] >> 4)];
    *pc++ = kEncodeTable[(pucData[i + 1] & 15) << 2];
    *pc++ = '=';
  }
  *pc = '\0';
  return pcOut;
}

int XMLParserBase64Tool::decodeSize(const char* pcData, XMLError* pError) {
  SetError(pError, eXMLErrorNone);
  if (pcData == nullptr) return 0;
  long lCount = 0;
  long lPadAtEnd = 0;
  for (const unsigned char* puc = reinterpret_cast<const unsigned char*>(pcData); *puc != 0; ++puc) {
    unsigned char uc = kDecode.auc[*puc];
    if (uc == kSkip) continue;
    if (uc == kIllegal) {
      SetError(pError, eXMLErrorBase64DecodeIllegalCharacter);
      return 0;
    }
    ++lCount;
    lPadAtEnd = uc == kPad ? lPadAtEnd + 1 : 0;
  }
  if (lCount % 4 != 0) SetError(pError, eXMLErrorBase64DataSizeIsNotMultipleOf4);
  return static_cast<int>((3 * (lCount - lPadAtEnd)) / 4);
}

unsigned char XMLParserBase64Tool::decode(const char* pcData, unsigned char* pucOut, int lLength, XMLError* pError) {
  SetError(pError, eXMLErrorNone);
  if (pcData == nullptr) return 2;
  const unsigned char* puc = reinterpret_cast<const unsigned char*>(pcData);
  int i = 0;
  auto truncated = [&]() -> unsigned char {
    SetError(pError, eXMLErrorBase64DecodeTruncatedData);
    return 1;
  };
  auto illegal = [&]() -> unsigned char {
    SetError(pError, eXMLErrorBase64DecodeIllegalCharacter);
    return 0;
  };
  auto tooSmall = [&]() -> unsigned char {
    SetError(pError, eXMLErrorBase64DecodeBufferTooSmall);
    return 0;
  };
  for (;;) {
    unsigned char c0 = NextClass(puc);
    if (c0 == kEnd) return 2;
    if (c0 == kPad) return i == lLength ? 2 : truncated();
    if (c0 == kIllegal) return illegal();
    unsigned char c1 = NextClass(puc);
    if (c1 == kEnd || c1 == kPad) return truncated();
    if (c1 == kIllegal) return illegal();
    if (i >= lLength) return tooSmall();
    pucOut[i++] = static_cast<unsigned char>((c0 << 2) | (c1 >> 4));
    unsigned char c2 = NextClass(puc);
    if (c2 == kIllegal) return illegal();
    if (c2 == kEnd || c2 == kPad) return c2 == kPad && i == lLength ? 2 : truncated();
    if (i >= lLength) return tooSmall();
    pucOut[i++] = static_cast<unsigned char>(((c1 & 15) << 4) | (c2 >> 2));
    unsigned char c3 = NextClass(puc);
    if (c3 == kIllegal) return illegal();
    if (c3 == kEnd || c3 == kPad) return c3 == kPad && i == lLength ? 2 : truncated();
    if (i >= lLength) return tooSmall();
    pucOut[i++] = static_cast<unsigned char>(((c2 & 3) << 6) | c3);
  }
}

unsigned char* XMLParserBase64Tool::decode(const char* pcData, int* plSize, XMLError* pError) {
  if (plSize != nullptr) *plSize = 0;
  int lSize = decodeSize(pcData, pError);
  if (lSize == 0) return nullptr;
  unsigned char* puc = static_cast<unsigned char*>(alloc(lSize + 1));
  if (puc == nullptr) return nullptr;
  if (decode(pcData, puc, lSize, pError) == 0) return nullptr;
  if (plSize != nullptr) *plSize = lSize;
  return puc;
}

void* XMLParserBase64Tool::alloc(int lSize) {
  if (lSize <= m_lBufferSize) return m_pBuffer;
  // Sizes come from outside texts: a failed allocation is an answer, not
  // a halt.
  void* p = realloc(m_pBuffer, static_cast<size_t>(lSize));
  if (p == nullptr) return nullptr;
  m_pBuffer = p;
  m_lBufferSize = lSize;
  return m_pBuffer;
}

void XMLParserBase64Tool::freeBuffer() {
  free(m_pBuffer);
  m_pBuffer = nullptr;
  m_lBufferSize = 0;
}
