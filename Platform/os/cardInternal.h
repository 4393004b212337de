#pragma once
// Between the I/O system and the card; nothing else includes this.

#include <cstddef>
#include <sys/types.h>

struct DEV_HDR;

namespace card {

// True for the device records of card volumes ("ide0:", "/ata0a"):
// names on them go to the card, not through a driver.
bool isVolume(const DEV_HDR* dev);
// The label of the volume that holds the host descriptor fd, cut to
// outSize bytes; 0, or -1 with errno set.
int volumeLabel(int fd, char* out, size_t outSize);
// A write to a host descriptor of a size-limited volume, into result;
// false when fd lies on no such volume (the caller writes itself).
bool limitedWrite(int fd, const void* buffer, size_t nBytes, ssize_t* result);
// Free and total bytes of the size-limited volume holding fd; false when
// it lies on no such volume.
bool limitedSpace(int fd, unsigned long* freeBytes, unsigned long* totalBytes);
// Opens a card file by its full or relative name; a host descriptor.
int openFile(const char* name, int flags, int mode);

}  // namespace card
