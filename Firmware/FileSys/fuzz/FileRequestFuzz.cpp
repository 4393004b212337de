// The file request handlers on arbitrary requests and reply capacities.
// The first byte picks the handler, the second the capacity; the rest is
// the request. Properties: no reply is longer than its capacity and no
// byte past it is written; a reply that holds a status says 0, 80 or 128;
// the system directory's files stay; no descriptor is left open.
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "FileSys.h"
#include "FileSysDir.h"
#include "FuzzRuntime.h"
#include "card.h"

namespace {

int OpenFiles() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (readdir(d)) ++n;
  closedir(d);
  return n;
}

bool There(const std::string& s) {
  struct stat st;
  return ::stat(s.c_str(), &st) == 0;
}

void Put(const std::string& s, const char* pcBytes) {
  FILE* f = fopen(s.c_str(), "wb");
  Check(f != nullptr);
  fputs(pcBytes, f);
  fclose(f);
}

// A small card, put back before each input: requests remove and rename.
std::string Card() {
  static std::string s_dir;
  if (s_dir.empty()) {
    char tmpl[] = "/tmp/talo4-reqfuzz-XXXXXX";
    Check(mkdtemp(tmpl) != nullptr);
    s_dir = tmpl;
    Check(system(("mkdir -p " + s_dir + "/card").c_str()) == 0);
    Check(host::cardSetRoot((s_dir + "/card").c_str()));
    atexit([] { Check(system(("rm -rf " + s_dir).c_str()) == 0); });
    new CL_FileSys();
    CL_FileSysDir::Init();
  }
  Check(system(("rm -rf " + s_dir + "/card/* && mkdir -p " + s_dir + "/card/QSYSTEM/LANGUAGES " + s_dir +
                "/card/DIR/SUB")
                   .c_str()) == 0);
  Put(s_dir + "/card/QSYSTEM/talo4.cfg", "cfg");
  Put(s_dir + "/card/QSYSTEM/LANGUAGES/de.txt", "de");
  Put(s_dir + "/card/KEL7.OUT", "image");
  Put(s_dir + "/card/A.TXT", "a");
  Put(s_dir + "/card/DIR/SUB/F", "f");
  Put(s_dir + "/outside", "x");
  return s_dir;
}

using Handler = int (*)(uint8_t*, const uint8_t*, int, int);
const Handler kHandlers[] = {&CL_FileSys::FileReadInformation, &CL_FileSys::FileDelete,  &CL_FileSysDir::CopyFile,
                             &CL_FileSysDir::MakeDir,          &CL_FileSysDir::RenameDir, &CL_FileSysDir::RemoveDir,
                             &CL_FileSysDir::FileDir,          &CL_FileSysDir::FileReadList};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::string sDir = Card();
  const Handler pfn = kHandlers[data[0] % (sizeof kHandlers / sizeof kHandlers[0])];
  const int lCapacity = data[1] * 4;
  std::vector<uint8_t> request(data + 2, data + size);
  std::vector<uint8_t> reply(static_cast<size_t>(lCapacity) + 64, 0xA5);
  const int lOpen = OpenFiles();
  const int n = pfn(reply.data(), request.empty() ? nullptr : request.data(), static_cast<int>(request.size()),
                    lCapacity);
  Check(n >= 0 && n <= lCapacity);
  for (size_t i = static_cast<size_t>(lCapacity); i < reply.size(); i++) Check(reply[i] == 0xA5);
  if (n >= 2) {
    const int lStatus = reply[0] | reply[1] << 8;
    Check(lStatus == 0 || lStatus == 80 || lStatus == 128);
  }
  Check(OpenFiles() == lOpen);
  Check(There(sDir + "/card/QSYSTEM/talo4.cfg"));
  Check(There(sDir + "/card/QSYSTEM/LANGUAGES/de.txt"));
  Check(There(sDir + "/outside"));
  return 0;
}
