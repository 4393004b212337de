#pragma once
// MD5 digest of a buffer, a text, a file or a stream, as 16 raw bytes or
// 32 lower-case hexadecimal digits. Misuse (updating or finalizing a
// finalized digest, reading an unfinalized one) throws CL_GlobalException
// -1140.

#include <cstdio>
#include <iosfwd>
#include <string>

#include "CmpCryptMD5.h"

class CL_MD5 {
 public:
  static constexpr int kError = -1140;
  static constexpr unsigned kPiece = 1024;

  CL_MD5();
  // Digest of a zero-terminated text, finalized.
  explicit CL_MD5(const unsigned char* pucText);
  // Digest of an open file read to its end; the file is closed.
  explicit CL_MD5(FILE* pFile);
  explicit CL_MD5(std::istream& stream);
  explicit CL_MD5(std::ifstream& stream);

  void Init();
  void Update(const unsigned char* pucData, unsigned int ulLength);
  // All remaining content; files are closed afterwards.
  void Update(FILE* pFile);
  void Update(std::istream& stream);
  void Update(std::ifstream& stream);
  // At most 1024 bytes; false when the stream had failed or ended before.
  bool UpdateBuffered(std::istream& stream);
  bool UpdateBuffered(std::ifstream& stream);
  void Finalize();

  // 16 bytes from new[]; the caller deletes them.
  unsigned char* GetRawDigest() const;
  std::string GetHexDigest() const;

 private:
  void CheckNotFinalized(const char* pcText, const char* pcFunction, int lLine) const;

  CRYPTMD5_CONTEXT m_Ctx;
  unsigned char m_aucDigest[16];
  bool m_bFinalized = false;
};

std::ostream& operator<<(std::ostream& os, const CL_MD5& md5);
