// A simulated chip's content kept in a file beside the NVRAM image: read
// whole at start, written through part by part, so what the firmware
// wrote survives a restart or a kill.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// Takes the file's bytes into image when the file holds exactly its size;
// false (image unchanged) otherwise.
bool imageLoad(const std::string& file, std::vector<uint8_t>& image);
// Writes the whole image to a new file that then takes the old one's place.
void imageSaveAll(const std::string& file, const std::vector<uint8_t>& image);
// Writes bytes of the image at offset in place; the whole image where that
// fails.
void imageSavePart(const std::string& file, const std::vector<uint8_t>& image, size_t offset, size_t bytes);

}  // namespace sim
