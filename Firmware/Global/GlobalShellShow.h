#pragma once
// The shell words that show one object held by a global pointer: its
// Show, or "No <name>!" while the pointer is null.

#include <cstdio>

// 0 after the object's Show; iNone (and the line) without an object.
template <class T>
int GlobalShellShow(T* pObject, const char* pcName, int iNone = 0) {
  if (pObject == nullptr) {
    std::printf("No %s!\n", pcName);
    std::fflush(stdout);
    return iNone;
  }
  pObject->Show();
  return 0;
}
