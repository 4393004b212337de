// talo4-nxfw: writes and shows netX firmware images.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "NxFirmware.h"

using namespace nxfw;

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: talo4-nxfw show FILE\n"
               "       talo4-nxfw card DIR      the default card's QSYSTEM/FBUSFW set\n"
               "       talo4-nxfw write FILE --kind bootloader|cifx|comx|module [--channel N] [--stack N]\n"
               "                  [--classes COMM,PROTO] --name TEXT [--version A.B.C.D] [--date YYYY-MM-DD]\n"
               "                  [--payload BYTES]\n");
  return 2;
}

bool Save(const std::string& path, const std::vector<uint8_t>& b) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return static_cast<bool>(f);
}

bool Number(const char* s, unsigned long max, unsigned long* out) {
  char* end = nullptr;
  const unsigned long v = std::strtoul(s, &end, 0);
  if (end == s || *end != '\0' || v > max) return false;
  *out = v;
  return true;
}

int WriteOne(int argc, char** argv) {
  Image i;
  i.payloadBytes = 4096;
  bool named = false;
  for (int a = 3; a < argc; a += 2) {
    if (a + 1 >= argc) return Usage();
    const std::string key = argv[a];
    const char* v = argv[a + 1];
    unsigned long n = 0;
    unsigned long m[4] = {};
    if (key == "--kind") {
      const std::string k = v;
      if (k == "bootloader") i.kind = Kind::BootLoader;
      else if (k == "cifx") i.kind = Kind::BaseCifX;
      else if (k == "comx") i.kind = Kind::BaseComX;
      else if (k == "module") i.kind = Kind::Module;
      else return Usage();
    } else if (key == "--channel" && Number(v, 7, &n)) {
      i.channel = static_cast<uint32_t>(n);
    } else if (key == "--stack" && Number(v, 0xFFFFFFFFul, &n)) {
      i.stack = static_cast<uint32_t>(n);
    } else if (key == "--classes" && std::sscanf(v, "%lu,%lu", &m[0], &m[1]) == 2 && m[0] <= 0xFFFF && m[1] <= 0xFFFF) {
      i.communicationClass = static_cast<uint16_t>(m[0]);
      i.protocolClass = static_cast<uint16_t>(m[1]);
    } else if (key == "--name" && std::strlen(v) < 64) {
      i.name = v;
      named = true;
    } else if (key == "--version" && std::sscanf(v, "%lu.%lu.%lu.%lu", &m[0], &m[1], &m[2], &m[3]) == 4 &&
               m[0] <= 0xFFFF && m[1] <= 0xFFFF && m[2] <= 0xFFFF && m[3] <= 0xFFFF) {
      for (int k = 0; k < 4; k++) i.version[k] = static_cast<uint16_t>(m[k]);
    } else if (key == "--date" && std::sscanf(v, "%lu-%lu-%lu", &m[0], &m[1], &m[2]) == 3 && m[0] <= 0xFFFF &&
               m[1] >= 1 && m[1] <= 12 && m[2] >= 1 && m[2] <= 31) {
      i.year = static_cast<uint16_t>(m[0]);
      i.month = static_cast<uint8_t>(m[1]);
      i.day = static_cast<uint8_t>(m[2]);
    } else if (key == "--payload" && Number(v, 16u << 20, &n)) {
      i.payloadBytes = static_cast<uint32_t>(n);
    } else {
      std::fprintf(stderr, "talo4-nxfw: %s %s: not taken\n", key.c_str(), v);
      return 2;
    }
  }
  if (!named || (i.kind == Kind::Module && i.channel == 0xFFFFFFFFu)) return Usage();
  if (!Save(argv[2], Write(i))) {
    std::fprintf(stderr, "talo4-nxfw: %s cannot be written\n", argv[2]);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string mode = argv[1];
  if (mode == "show") {
    std::ifstream f(argv[2], std::ios::binary);
    if (!f) {
      std::fprintf(stderr, "talo4-nxfw: %s cannot be read\n", argv[2]);
      return 1;
    }
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    Image i;
    std::string why;
    const bool ok = Read(b, &i, &why);
    if (!ok && why == "not a netX image") {
      std::fprintf(stderr, "talo4-nxfw: %s: %s\n", argv[2], why.c_str());
      return 1;
    }
    std::string name = argv[2];
    const size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    std::fputs(Show(name, i, ok).c_str(), stdout);
    if (!ok) std::fprintf(stderr, "talo4-nxfw: %s: %s\n", argv[2], why.c_str());
    return ok ? 0 : 1;
  }
  if (mode == "card") {
    for (const CardFile& c : CardSet()) {
      const std::string path = std::string(argv[2]) + "/" + c.file;
      if (!Save(path, Write(c.image))) {
        std::fprintf(stderr, "talo4-nxfw: %s cannot be written\n", path.c_str());
        return 1;
      }
    }
    return 0;
  }
  if (mode == "write") return WriteOne(argc, argv);
  return Usage();
}
