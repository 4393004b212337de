// RAM disks as size-limited volumes over host folders.
#include "xbdRamDisk.h"

#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <system_error>

#include "card.h"

namespace {

constexpr unsigned long long kSector = 512;
constexpr unsigned long long kRootEntries = 512;
constexpr unsigned long long kDirEntryBytes = 32;
constexpr size_t kNameMax = 15;

struct RamDisk {
  std::string folder;
  unsigned long long bytes;
};

std::mutex s_lock;
std::string s_beside;
std::map<std::string, RamDisk> s_disks;
bool s_bFormatFails = false;

// The name is part of a host path: only a plain word and its colon.
bool plainDeviceName(const char* name) {
  if (name == nullptr) return false;
  const size_t n = std::strlen(name);
  if (n < 2 || n > kNameMax || name[n - 1] != ':') return false;
  for (size_t i = 0; i + 1 < n; i++)
    if (!std::isalnum(static_cast<unsigned char>(name[i])) && name[i] != '_') return false;
  return true;
}

// Removes what the folder holds; the folder itself stays. A link is
// removed as a link, never followed.
bool emptyFolder(const std::string& folder) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    std::filesystem::remove_all(e.path(), ec);
    if (ec) return false;
  }
  return !ec;
}

// A FAT volume's own sectors: boot sector, two FATs (12 bits per cluster
// below 4085 clusters, else 16) and a root directory of 512 entries.
unsigned long long formatReserve(unsigned long long bytes) {
  const unsigned long long clusters = bytes / kSector;
  const unsigned long long fatBytes = clusters < 4085 ? (clusters * 3 + 1) / 2 : clusters * 2;
  const unsigned long long fatSectors = (fatBytes + kSector - 1) / kSector;
  return kSector + 2 * fatSectors * kSector + kRootEntries * kDirEntryBytes;
}

}  // namespace

device_t xbdRamDiskDevCreate(int blockSize, int diskSize, BOOL, const char* name) {
  if (!plainDeviceName(name) || blockSize <= 0 || diskSize <= 0 || diskSize % blockSize != 0) return NULLDEV;
  std::lock_guard<std::mutex> g(s_lock);
  if (s_beside.empty() || s_disks.count(name) != 0) return NULLDEV;
  const std::string folder = s_beside + "." + std::string(name, std::strlen(name) - 1);
  std::error_code ec;
  // A link in the folder's place would lead the emptying elsewhere.
  if (std::filesystem::is_symlink(folder, ec)) return NULLDEV;
  std::filesystem::create_directory(folder, ec);
  if (!std::filesystem::is_directory(folder, ec) || !emptyFolder(folder)) return NULLDEV;
  if (!host::volumeAdd(name, folder.c_str(), "")) return NULLDEV;
  const unsigned long long bytes = static_cast<unsigned long long>(diskSize);
  host::volumeLimit(name, bytes, 0);
  s_disks[name] = RamDisk{folder, bytes};
  return static_cast<device_t>(s_disks.size());
}

STATUS dosFsVolFormat(const char* path, int, FUNCPTR) {
  if (path == nullptr) return ERROR;
  std::lock_guard<std::mutex> g(s_lock);
  auto it = s_disks.find(path);
  if (s_bFormatFails || it == s_disks.end() || !emptyFolder(it->second.folder)) return ERROR;
  return host::volumeLimit(path, it->second.bytes, formatReserve(it->second.bytes)) ? OK : ERROR;
}

namespace host {

void ramDiskBesideSet(const char* nvramPath) {
  std::lock_guard<std::mutex> g(s_lock);
  s_beside = nvramPath != nullptr ? nvramPath : "";
}

void ramDiskFormatFail(bool bFail) {
  std::lock_guard<std::mutex> g(s_lock);
  s_bFormatFails = bFail;
}

bool ramDiskDelete(const char* name) {
  if (name == nullptr) return false;
  std::lock_guard<std::mutex> g(s_lock);
  auto it = s_disks.find(name);
  if (it == s_disks.end()) return false;
  host::volumeRemove(name);
  s_disks.erase(it);
  return true;
}

}  // namespace host
