#pragma once
// Directories on the card as IEC programs name them.

class CL_FileSysDir {
 public:
  static constexpr int kErrNotOpenable = -1;
  static constexpr int kErrDot = -2;
  static constexpr int kErrStar = -3;
  static constexpr int kErrNoFileSystem = -4;

  // 0 when the directory opens; -1 it does not, -2 the name holds a ".",
  // -3 a "*", -4 there is no file service.
  static int ExistIECDir(const char* pcDir);
};
