/*
 * Carries each operation on the log's header out on its two indices and then on the empty flag,
 * directly in NVRAM through their accessors.
 */
#include "NvramSecure.h"

void CL_NvramSecure::Reset() {
  ReadIndex().Reset();
  WriteIndex().Reset();
  Empty().Set(true);
}

bool CL_NvramSecure::IsOK() const { return ReadIndex().IsOK() && WriteIndex().IsOK() && Empty().IsOK(); }

bool CL_NvramSecure::Recover() {
  CL_NvramSecureInt read = ReadIndex();
  CL_NvramSecureInt write = WriteIndex();
  return read.Recover() && write.Recover() && Empty().Recover();
}

void CL_NvramSecure::Show() const {
  ReadIndex().Show();
  WriteIndex().Show();
  Empty().Show();
}
