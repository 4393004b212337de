#pragma once
// The stand-in for the netX card maker's firmware images: writes and
// shows the images a netX takes (a 128-byte header of ours, then the
// payload) and knows the default card's set. Shares no code with the
// firmware.

#include <cstdint>
#include <string>
#include <vector>

namespace nxfw {

enum class Kind : uint32_t { BootLoader = 1, BaseCifX = 2, BaseComX = 3, Module = 4 };

struct Image {
  Kind kind = Kind::Module;
  uint32_t channel = 0xFFFFFFFFu;  // a module's channel
  uint32_t stack = 0;  // the field-bus type the module serves
  uint16_t communicationClass = 0;
  uint16_t protocolClass = 0;
  std::string name;
  uint16_t version[4] = {};
  uint16_t year = 0;
  uint8_t month = 0;
  uint8_t day = 0;
  uint32_t payloadBytes = 0;
};

// The file's bytes: header and a payload that follows from the name.
std::vector<uint8_t> Write(const Image& image);
// The header of a file's bytes; false (and *why) when it is no image.
bool Read(const std::vector<uint8_t>& bytes, Image* image, std::string* why);
// The lines "talo4-nxfw show" prints.
std::string Show(const std::string& file, const Image& image, bool crcOk);

struct CardFile {
  const char* file;
  Image image;
};
// The default card's QSYSTEM/FBUSFW.
const std::vector<CardFile>& CardSet();

const char* KindText(Kind k);

}  // namespace nxfw
