/*
 * Wraps the device rows gathered by the linker in one span and defines the factory seams and
 * component entries of the five digital I/O modules. A module whose seam is still null loads as a
 * component but makes no instance.
 */
#include "CmpOrimIOModules.h"

#include "GlobalSeams.h"

// Weak: an image without device rows has no such section.
extern "C" const S_CmpOrimDeviceRecord* const __start_talo4_device_rows[] __attribute__((weak));
extern "C" const S_CmpOrimDeviceRecord* const __stop_talo4_device_rows[] __attribute__((weak));

std::span<const S_CmpOrimDeviceRecord* const> CmpOrimDeviceRecords() {
  // A weak symbol without a section resolves to null, so that is tested first. The unary plus
  // turns the arrays into pointers for the comparison; an empty range gives an empty span.
  if (__start_talo4_device_rows == nullptr || +__stop_talo4_device_rows <= +__start_talo4_device_rows) return {};
  return {__start_talo4_device_rows, static_cast<size_t>(__stop_talo4_device_rows - __start_talo4_device_rows)};
}

// Returns a reference, so callers can read and assign it like a real seam; one static pointer
// serves them all.
PF_CMP_ORIM_DEVICE_NEW& CmpOrimDeviceNoFactory() {
  static PF_CMP_ORIM_DEVICE_NEW pfnNone = nullptr;
  return pfnNone;
}

// Set by the I/O objects' module once their classes are in the image.
GLOBAL_SEAM_DEFINE(CL_CmpOrimDeviceNeighbours, m_pfnNewIOModuleIn, "CL_IOModuleIn", 14,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimDeviceNeighbours, m_pfnNewIOModuleInG, "CL_IOModuleInG", 14,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimDeviceNeighbours, m_pfnNewIOModuleMInG, "CL_IOModuleMInG", 14,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimDeviceNeighbours, m_pfnNewIOModuleOut, "CL_IOModuleOut", 14,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimDeviceNeighbours, m_pfnNewIOModuleOutG, "CL_IOModuleOutG", 14,
                   E_SeamNeed::WhenProviderBuilt);

CMP_ORIM_DEVICE_ENTRY(CmpOrimIOModuleIn)
CMP_ORIM_DEVICE_ENTRY(CmpOrimIOModuleInG)
CMP_ORIM_DEVICE_ENTRY(CmpOrimIOModuleMInG)
CMP_ORIM_DEVICE_ENTRY(CmpOrimIOModuleOut)
CMP_ORIM_DEVICE_ENTRY(CmpOrimIOModuleOutG)
