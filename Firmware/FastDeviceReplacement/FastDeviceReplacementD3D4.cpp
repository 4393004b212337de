// The coupler and safety controller families.
#include "FastDeviceReplacementD3D4.h"

#include "FastDeviceReplacementCommon.h"

CL_FastDeviceReplacementD3D4::~CL_FastDeviceReplacementD3D4() = default;

CL_FastDeviceReplacementBaseFile* CL_FastDeviceReplacementD3D4::getFileObject() {
  return new CL_FastDeviceReplacementD3D4File();
}

bool CL_FastDeviceReplacementD3D4::compareDescription(std::string) { return true; }

std::string CL_FastDeviceReplacementD3D4::getMACAddress(tSercos3ConfigInfoEntry& rEntry) {
  return fdr::EntryText(rEntry.MACAddress);
}

int FastDeviceReplacementD3D4DebugOn(void) { return fdr::DebugSwitch(fdr::kDebugD3D4, true); }
int FastDeviceReplacementD3D4DebugOff(void) { return fdr::DebugSwitch(fdr::kDebugD3D4, false); }
