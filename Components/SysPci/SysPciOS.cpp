// Operating-system part of the PCI component: configuration access
// through the board support package, the device table and its scan.
#include "SysPci.h"

#include <cstring>

#include "CmpLog.h"
#include "CmpSettings.h"
#include "pciConfigLib.h"

static PF_CREATEINSTANCE s_pfCMCreateInstance = nullptr;
static ICmpLog* pICmpLog = nullptr;
static ICmpSettings* pICmpSettings = nullptr;

// Function 0 of every device on buses 0 to 7.
static PCI_INFO s_PciInfo[SYSPCI_MAX_BUS][SYSPCI_MAX_DEVICE];
static RTS_BOOL s_bScanningDone = 0;
static RTS_I32 s_iAddressOffset = 0;

#define PCI_CFG_VENDOR_ID 0x00
#define PCI_CFG_DEVICE_ID 0x02
#define PCI_CFG_HEADER_TYPE 0x0E
#define PCI_CFG_BASE_ADDRESS_0 0x10
#define PCI_CFG_SUB_VENDER_ID 0x2C
#define PCI_CFG_SUB_SYSTEM_ID 0x2E
#define PCI_CFG_DEV_INT_LINE 0x3C
#define PCI_CFG_DEVICE_SPECIFIC 0x40

RTS_RESULT SysPciOSInit(INIT_STRUCT* pInit) {
  s_pfCMCreateInstance = pInit != nullptr ? pInit->pfCMCreateInstance : nullptr;
  pICmpLog = nullptr;
  pICmpSettings = nullptr;
  s_bScanningDone = 0;
  s_iAddressOffset = 0;
  return ERR_OK;
}

RTS_RESULT SysPciOSHookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  if (ulHook == CH_INIT_SYSTEM) {
    CMP_IMPORT(pICmpLog, ICmpLog, CLASSID_CCmpLog, ITFID_ICmpLog);
    CMP_IMPORT(pICmpSettings, ICmpSettings, CLASSID_CCmpSettings, ITFID_ICmpSettings);
    RTS_I32 iOffset = 0;
    if (pICmpSettings != nullptr)
      pICmpSettings->ISettgGetIntValue(SYSPCI_SECTION, SYSPCI_KEY_ADDRESSOFFSET, &iOffset, 0, 0);
    s_iAddressOffset = iOffset;
  }
  return ERR_OK;
}

RTS_RESULT SysPciReadValue(RTS_UI16 usBus, RTS_UI16 usDevice, RTS_UI16 usFunction, RTS_UI16 usAddress,
                           void* pData, RTS_UI16 usSize) {
  if (pData == nullptr || usSize == 0) return ERR_PARAMETER;
  int st;
  if (usSize == 2) {
    st = pciConfigInWord(usBus, usDevice, usFunction, usAddress, static_cast<uint16_t*>(pData));
  } else if (usSize == 4) {
    st = pciConfigInLong(usBus, usDevice, usFunction, usAddress, static_cast<uint32_t*>(pData));
  } else {
    RTS_UI8* p = static_cast<RTS_UI8*>(pData);
    st = 0;
    for (RTS_UI16 i = 0; i < usSize && st == 0; i++)
      st = pciConfigInByte(usBus, usDevice, usFunction, usAddress + i, &p[i]);
  }
  return st == 0 ? ERR_OK : ERR_FAILED;
}

RTS_RESULT SysPciWriteValue(RTS_UI16 usBus, RTS_UI16 usDevice, RTS_UI16 usFunction, RTS_UI16 usAddress,
                            void* pData, RTS_UI16 usSize) {
  if (pData == nullptr || usSize == 0) return ERR_PARAMETER;
  int st;
  if (usSize == 2) {
    RTS_UI16 us;
    memcpy(&us, pData, sizeof(us));
    st = pciConfigOutWord(usBus, usDevice, usFunction, usAddress, us);
  } else if (usSize == 4) {
    RTS_UI32 ul;
    memcpy(&ul, pData, sizeof(ul));
    st = pciConfigOutLong(usBus, usDevice, usFunction, usAddress, ul);
  } else {
    const RTS_UI8* p = static_cast<const RTS_UI8*>(pData);
    st = 0;
    for (RTS_UI16 i = 0; i < usSize && st == 0; i++)
      st = pciConfigOutByte(usBus, usDevice, usFunction, usAddress + i, p[i]);
  }
  return st == 0 ? ERR_OK : ERR_FAILED;
}

// One scan of the buses, run by the first table query; devices that
// appear later are not seen. A failed configuration read ends the scan
// with what was found so far.
static void PciScan(void) {
  memset(s_PciInfo, 0, sizeof(s_PciInfo));
  for (int b = 0; b < SYSPCI_MAX_BUS; b++)
    for (int d = 0; d < SYSPCI_MAX_DEVICE; d++) s_PciInfo[b][d].usVendorId = 0xFFFF;

  for (int b = 0; b < SYSPCI_MAX_BUS; b++) {
    for (int d = 0; d < SYSPCI_MAX_DEVICE; d++) {
      for (int f = 0; f < 8; f++) {
        RTS_UI8 byHeader = 0;
        if (pciConfigInByte(b, d, f, PCI_CFG_HEADER_TYPE, &byHeader) != 0) {
          s_bScanningDone = 1;
          return;
        }
        // Function 0 only; bridges (header types with bit 0 set) are left out.
        if (f != 0 || (byHeader & 0x01) != 0) continue;
        PCI_INFO* pInfo = &s_PciInfo[b][d];
        RTS_UI16 usVendor = 0xFFFF;
        pciConfigInWord(b, d, f, PCI_CFG_VENDOR_ID, &usVendor);
        pInfo->usVendorId = usVendor;
        if (usVendor == 0xFFFF) continue;
        pciConfigInWord(b, d, f, PCI_CFG_DEVICE_ID, &pInfo->usDeviceId);
        pciConfigInWord(b, d, f, PCI_CFG_SUB_VENDER_ID, &pInfo->usSubVendorId);
        pciConfigInWord(b, d, f, PCI_CFG_SUB_SYSTEM_ID, &pInfo->usSubSystemId);
        pciConfigInByte(b, d, f, PCI_CFG_DEV_INT_LINE, &pInfo->byInterruptLine);
        for (int i = 0; i < 192; i++)
          pciConfigInByte(b, d, f, PCI_CFG_DEVICE_SPECIFIC + i, &pInfo->abyDeviceSpecific[i]);
        for (int i = 0; i < 6; i++) {
          RTS_UI32 ulBar = 0;
          pciConfigInLong(b, d, f, PCI_CFG_BASE_ADDRESS_0 + 4 * i, &ulBar);
          pInfo->ulBaseAddress[i] = ulBar + static_cast<RTS_UI32>(s_iAddressOffset);
        }
        pInfo->ulBusNumber = static_cast<RTS_UI32>(b);
        pInfo->ulDeviceNumber = static_cast<RTS_UI32>(d);
        pInfo->ulFunctionNumber = static_cast<RTS_UI32>(f);
      }
    }
  }
  s_bScanningDone = 1;
}

RTS_RESULT SysPciGetConfigEntry(RTS_UI16 usBus, RTS_UI16 usDevice, RTS_UI16, PCI_INFO* pPciInfo) {
  if (usBus >= SYSPCI_MAX_BUS || usDevice >= SYSPCI_MAX_DEVICE || pPciInfo == nullptr)
    return ERR_PARAMETER;
  if (!s_bScanningDone) PciScan();
  // The table holds function 0 only: the function asked for is not used.
  *pPciInfo = s_PciInfo[usBus][usDevice];
  return ERR_OK;
}

RTS_RESULT SysPciSetConfigEntry(RTS_UI16 usBus, RTS_UI16 usDevice, RTS_UI16 usFunction,
                                PCI_INFO* pPciInfo) {
  if (usBus >= SYSPCI_MAX_BUS || usDevice >= SYSPCI_MAX_DEVICE || pPciInfo == nullptr)
    return ERR_PARAMETER;
  const int b = usBus, d = usDevice, f = usFunction;
  // Registers the hardware keeps read-only are written like the others and
  // simply keep their value.
  if (pciConfigOutWord(b, d, f, PCI_CFG_VENDOR_ID, pPciInfo->usVendorId) != 0) return ERR_FAILED;
  if (pciConfigOutWord(b, d, f, PCI_CFG_DEVICE_ID, pPciInfo->usDeviceId) != 0) return ERR_FAILED;
  for (int i = 0; i < 6; i++) {
    RTS_UI32 ulBar = pPciInfo->ulBaseAddress[i] - static_cast<RTS_UI32>(s_iAddressOffset);
    if (pciConfigOutLong(b, d, f, PCI_CFG_BASE_ADDRESS_0 + 4 * i, ulBar) != 0) return ERR_FAILED;
  }
  if (pciConfigOutWord(b, d, f, PCI_CFG_SUB_VENDER_ID, pPciInfo->usSubVendorId) != 0) return ERR_FAILED;
  if (pciConfigOutWord(b, d, f, PCI_CFG_SUB_SYSTEM_ID, pPciInfo->usSubSystemId) != 0) return ERR_FAILED;
  if (pciConfigOutByte(b, d, f, PCI_CFG_DEV_INT_LINE, pPciInfo->byInterruptLine) != 0) return ERR_FAILED;
  for (int i = 0; i < 192; i++)
    if (pciConfigOutByte(b, d, f, PCI_CFG_DEVICE_SPECIFIC + i, pPciInfo->abyDeviceSpecific[i]) != 0)
      return ERR_FAILED;
  return ERR_OK;
}

// A card matches by vendor id and by device id, or by any device id when
// its own is 0. The index counts matches in bus, then device order.
RTS_RESULT SysPciGetCardInfo(RTS_UI16 usVendorId, RTS_UI16 usDeviceId, RTS_UI16 usIndex,
                             PCI_INFO* pPciInfo) {
  if (pPciInfo == nullptr) return ERR_PARAMETER;
  // An empty table would match vendor 0 everywhere: scan first.
  if (!s_bScanningDone) PciScan();
  int iFound = 0;
  for (int b = 0; b < SYSPCI_MAX_BUS; b++) {
    for (int d = 0; d < SYSPCI_MAX_DEVICE; d++) {
      const PCI_INFO* p = &s_PciInfo[b][d];
      if (p->usVendorId == 0xFFFF) continue;  // no device: never a card
      if (p->usVendorId != usVendorId || (p->usDeviceId != usDeviceId && p->usDeviceId != 0)) continue;
      if (iFound++ == usIndex) {
        *pPciInfo = *p;
        return ERR_OK;
      }
    }
  }
  return ERR_FAILED;
}
