#pragma once
// The axis of a Dx9 drive. Its drive keeps the cyclic buffers that an IEC
// library may take over: the AT receive buffer, the MDT transmit buffer,
// the library's former AT pointer and length kept while it is connected,
// and the mark that the drive is connected through an IEC library. Until
// the Dx9 axes are built into the controller no such object exists.

#include <cstdint>

#include "Axis.h"

class CL_AxisDx9 : public CL_Axis {
 public:
  using CL_Axis::CL_Axis;

  uint8_t* m_pucATReceiveBuffer = nullptr;
  uint8_t* m_pucMDTTransmitBuffer = nullptr;
  // The sizes of those buffers in bytes: a library never gets a buffer
  // for a longer length than it holds.
  uint32_t m_ulATReceiveBufferSize = 0;
  uint32_t m_ulMDTTransmitBufferSize = 0;
  void* m_pvIecLibSavedAT = nullptr;
  uint32_t m_ulIecLibSavedATLength = 0;
  bool m_bConnectedByIecLib = false;
};
