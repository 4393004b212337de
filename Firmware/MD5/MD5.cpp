#include "MD5.h"

#include <cstring>
#include <fstream>
#include <istream>
#include <ostream>

#include "GlobalException.h"

CL_MD5::CL_MD5() { Init(); }

CL_MD5::CL_MD5(const unsigned char* pucText) {
  Init();
  if (pucText != nullptr) Update(pucText, static_cast<unsigned int>(strlen(reinterpret_cast<const char*>(pucText))));
  Finalize();
}

CL_MD5::CL_MD5(FILE* pFile) {
  Init();
  Update(pFile);
  Finalize();
}

CL_MD5::CL_MD5(std::istream& stream) {
  Init();
  Update(stream);
  Finalize();
}

CL_MD5::CL_MD5(std::ifstream& stream) {
  Init();
  Update(stream);
  Finalize();
}

void CL_MD5::Init() {
  CryptMD5Init(&m_Ctx);
  memset(m_aucDigest, 0, sizeof m_aucDigest);
  m_bFinalized = false;
}

void CL_MD5::CheckNotFinalized(const char* pcText, const char* pcFunction, int lLine) const {
  if (m_bFinalized) throw CL_GlobalException(kError, pcText, pcFunction, lLine, nullptr);
}

void CL_MD5::Update(const unsigned char* pucData, unsigned int ulLength) {
  CheckNotFinalized("Can't Update a Finalized Digest!", __PRETTY_FUNCTION__, __LINE__);
  if (pucData == nullptr || ulLength == 0) return;
  CryptMD5Update(&m_Ctx, pucData, ulLength);
}

void CL_MD5::Update(FILE* pFile) {
  if (pFile == nullptr) return;
  unsigned char aucPiece[kPiece];
  size_t n;
  // A read error ends the file: what was read counts.
  while ((n = fread(aucPiece, 1, sizeof aucPiece, pFile)) > 0) Update(aucPiece, static_cast<unsigned int>(n));
  fclose(pFile);
}

void CL_MD5::Update(std::istream& stream) {
  while (UpdateBuffered(stream)) {
  }
}

void CL_MD5::Update(std::ifstream& stream) {
  Update(static_cast<std::istream&>(stream));
  stream.close();
}

bool CL_MD5::UpdateBuffered(std::istream& stream) {
  if (!stream.good()) return false;
  char acPiece[kPiece];
  stream.read(acPiece, sizeof acPiece);
  std::streamsize n = stream.gcount();
  if (n > 0) Update(reinterpret_cast<unsigned char*>(acPiece), static_cast<unsigned int>(n));
  return true;
}

bool CL_MD5::UpdateBuffered(std::ifstream& stream) { return UpdateBuffered(static_cast<std::istream&>(stream)); }

void CL_MD5::Finalize() {
  CheckNotFinalized("Already Finalized this Digest!", __PRETTY_FUNCTION__, __LINE__);
  CryptMD5Final(&m_Ctx, m_aucDigest);
  m_bFinalized = true;
}

unsigned char* CL_MD5::GetRawDigest() const {
  if (!m_bFinalized)
    throw CL_GlobalException(kError, "Can't get Digest if you haven't Finalized the Digest!", __PRETTY_FUNCTION__,
                             __LINE__, nullptr);
  unsigned char* pucDigest = new unsigned char[sizeof m_aucDigest];
  memcpy(pucDigest, m_aucDigest, sizeof m_aucDigest);
  return pucDigest;
}

std::string CL_MD5::GetHexDigest() const {
  if (!m_bFinalized)
    throw CL_GlobalException(kError, "Can't get Digest if you haven't Finalized the Digest!", __PRETTY_FUNCTION__,
                             __LINE__, nullptr);
  char acHex[2 * sizeof m_aucDigest + 1];
  for (size_t i = 0; i < sizeof m_aucDigest; ++i) snprintf(acHex + 2 * i, 3, "%02x", m_aucDigest[i]);
  return acHex;
}

std::ostream& operator<<(std::ostream& os, const CL_MD5& md5) { return os << md5.GetHexDigest(); }
