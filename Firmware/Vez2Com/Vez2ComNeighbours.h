#pragma once
// What the base services call of higher layers. Each pointer is linked by
// its provider; null means the provider is not in the image, and the
// service answers as its comment says.

#include <cstdint>

#include "GlobalSeams.h"

class CL_Vez2ComNeighbours {
 public:
  // The Sercos III safety controller: its logbook saved to the file of
  // that name. False when no safety controller is configured; true with
  // the save's result (0 saved) in *plResult. Null: no safety controller.
  static bool (*m_pfnSafetyLoggerSave)(const char* pcFileName, uint32_t ulValue, int* plResult);
};
