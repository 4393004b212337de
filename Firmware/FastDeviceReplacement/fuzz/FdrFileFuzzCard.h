#pragma once
// What the two firmware file targets share: a card in a temporary folder
// holding the one file under test, and the count of open descriptors.
#include <dirent.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "card.h"

namespace fdrfuzz {

inline void Check(bool ok) {
  if (!ok) abort();
}

inline int OpenFiles() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (readdir(d)) ++n;
  closedir(d);
  return n;
}

// Writes the bytes as the card's file "F" in QSYSTEM/FirmwareDatabase/D1;
// the card path of the family directory.
inline std::string PutFile(const uint8_t* data, size_t size) {
  static std::string s_strDir, s_strFile;
  if (s_strDir.empty()) {
    char tmpl[] = "/tmp/talo4-fdrfuzz-XXXXXX";
    Check(mkdtemp(tmpl) != nullptr);
    Check(host::cardSetRoot(tmpl));
    s_strDir = tmpl;
    Check(system(("mkdir -p " + s_strDir + "/QSYSTEM/FirmwareDatabase/D1").c_str()) == 0);
    s_strFile = s_strDir + "/QSYSTEM/FirmwareDatabase/D1/F";
    atexit([] { Check(system(("rm -rf " + s_strDir).c_str()) == 0); });
  }
  FILE* f = fopen(s_strFile.c_str(), "wb");
  Check(f != nullptr);
  Check(size == 0 || fwrite(data, size, 1, f) == 1);
  fclose(f);
  return "ide0:\\QSYSTEM\\FirmwareDatabase/D1";
}

}  // namespace fdrfuzz
