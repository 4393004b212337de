#pragma once
// An IEC code area holding "jmp $" (EB FE), the endless loop of a stuck
// IEC program, for the kernel's preemption tests.

#include "kernelHost.h"
#include "lowmem.h"

struct IecLoop {
  void* page = nullptr;
  IecLoop() {
    page = lowmem::allocPages(4096);
    auto* b = static_cast<unsigned char*>(page);
    b[0] = 0xEB;
    b[1] = 0xFE;
    lowmem::protectExec(page, 4096, true);
    host::iecCodeAreaRegister(page, 4096);
  }
  ~IecLoop() {
    host::iecCodeAreaUnregister(page);
    lowmem::protectExec(page, 4096, false);
    lowmem::freePages(page, 4096);
  }
  void run() const { reinterpret_cast<void (*)()>(page)(); }
};
