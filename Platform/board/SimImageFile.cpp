#include "SimImageFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace sim {

bool imageLoad(const std::string& file, std::vector<uint8_t>& image) {
  std::ifstream f(file, std::ios::binary);
  std::vector<uint8_t> bytes(image.size());
  if (f.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())) &&
      f.peek() == std::char_traits<char>::eof()) {
    image.swap(bytes);
    return true;
  }
  return false;
}

void imageSaveAll(const std::string& file, const std::vector<uint8_t>& image) {
  const std::string tmp = file + ".new";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()))) return;
  }
  std::rename(tmp.c_str(), file.c_str());
}

void imageSavePart(const std::string& file, const std::vector<uint8_t>& image, size_t offset, size_t bytes) {
  if (file.empty() || offset > image.size() || bytes > image.size() - offset) return;
  const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return imageSaveAll(file, image);
  const ssize_t n = ::pwrite(fd, &image[offset], bytes, static_cast<off_t>(offset));
  ::close(fd);
  if (n != static_cast<ssize_t>(bytes)) imageSaveAll(file, image);
}

}  // namespace sim
