#pragma once
// Between the I/O system and the card; nothing else includes this.

struct DEV_HDR;

namespace card {

// True for the device records of card volumes ("ide0:", "/ata0a"):
// names on them go to the card, not through a driver.
bool isVolume(const DEV_HDR* dev);
// Opens a card file by its full or relative name; a host descriptor.
int openFile(const char* name, int flags, int mode);

}  // namespace card
