/*
 * Aims two static pointers at the boot state word and its check word, either in the NVRAM window
 * or in two inner words. Init goes through Reset first, so without a window base the inner pair
 * stays in use.
 */
#include "ObjVerwBootStatusNvram.h"

#include "CRC.h"
#include "sysOrim.h"

namespace {

uint16_t s_uwInnerState = 0xEEEE;
uint16_t s_uwInnerCrc = 0xEEEE;

}  // namespace

uint16_t* CL_ObjVerwBootStatusNvram::m_pwNvramBootState = &s_uwInnerState;
uint16_t* CL_ObjVerwBootStatusNvram::m_pwNvramBootStateCRC = &s_uwInnerCrc;

void CL_ObjVerwBootStatusNvram::Init() {
  Reset();
  if (g_iOrimDevBaseAddr2 == 0) return;
  auto* pucBase = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(static_cast<uint32_t>(g_iOrimDevBaseAddr2)));
  m_pwNvramBootState = reinterpret_cast<uint16_t*>(pucBase + kBootStateOffset);
  m_pwNvramBootStateCRC = reinterpret_cast<uint16_t*>(pucBase + kBootStateOffset + 2);
  // Only a new window is seeded; an existing one keeps the words of the previous run.
  if (sysNvRamWindowNew()) {
    const uint16_t uwState = 0xF000;
    const unsigned char aucState[2] = {static_cast<unsigned char>(uwState & 0xFF),
                                       static_cast<unsigned char>(uwState >> 8)};
    *m_pwNvramBootState = uwState;
    *m_pwNvramBootStateCRC = CL_CRC(aucState, 2).GetCRC();
  }
}

void CL_ObjVerwBootStatusNvram::Reset() {
  s_uwInnerState = 0xEEEE;
  s_uwInnerCrc = 0xEEEE;
  m_pwNvramBootState = &s_uwInnerState;
  m_pwNvramBootStateCRC = &s_uwInnerCrc;
}
