#pragma once
// Between the tty driver and the host's pseudo-terminal ports; nothing
// outside Platform/os includes this.

#include <string>

struct SIO_CHAN;
struct TyDev;

namespace tty {

// ttyDevCreate that hands back the device; null on failure.
TyDev* devCreate(const char* name, SIO_CHAN* chan, int rdBufSize, int wrtBufSize);
// Takes the device out of the I/O system and releases blocked callers;
// frees it once no descriptor is open on it any more.
void devShutdown(TyDev* dev);
bool devWaitReceived(TyDev* dev, int bytes, int timeoutMs);
bool devWaitInput(TyDev* dev, uint64_t chars, int timeoutMs);

// A pseudo-terminal whose other end is raw (no echo, no line discipline)
// and held open, so the device side never reads end-of-file; the device
// side is non-blocking. False with errno on failure.
bool ptyOpen(int* master, int* slaveKeep, std::string* slavePath);

}  // namespace tty
