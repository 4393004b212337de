// The diagnoses of the two integrated drive families' axes. Both read the
// drive's own diagnostic words and share their tables but for class-1
// bit 27.
#include "Axis.h"
#include "AxisDx9Diag.h"
#include "AxisKMR48Diag.h"
#include "DriveDx9.h"
#include "DriveKMR48.h"

namespace {

// Supplies the two diagnosis classes with the parameter numbers of the drive's diagnostic words
// and with tables that turn a bit position into a message number. The constructors hand both to
// CL_SercosDiag, which does the evaluation, and add only the references to the axis and the drive.
// An acknowledgement comes back through ResetDiagCallback, the one place where the families behave
// differently.
constexpr uint16_t kIdnClass1 = 0x8000 + 501;  // P-0-0501
// In a Sercos parameter number bit 15 marks a P parameter, so P-0-0502 is 0x8000 + 502 = 33270, or
// 0x81F6.
constexpr uint16_t kIdnClass2 = 0x8000 + 502;  // P-0-0502
constexpr uint16_t kIdnClass3 = 0x8000 + 503;  // P-0-0503
constexpr int kClass1Count = 32;
constexpr int kClass2Count = 32;
// The third word is evaluated for bits 0 to 6 only. A count and its table must change together: a
// table with too few entries is filled up with 0, which silently means no message.
constexpr int kClass3Count = 7;

// Entry i: the message raised when bit i becomes set; 0 has no message of
// its own.
constexpr int kClass1KMR48Codes[kClass1Count] = {61, 62, 63, 103, 0,   66,  77,  68,  69,  70, 0,
                                                 72, 73, 0,  0,   0,   75,  78,  318, 80,  81, 329,
                                                 83, 84, 144, 98, 99,  334, 101, 145, 131, 143};
// The position in the list is the bit number, so an entry must never be inserted or dropped
// without moving the rest. Bit 3 raises 103 and bit 4 nothing; bit 27 raises 67 here and 334 for
// the KMR48.
constexpr int kClass1Dx9Codes[kClass1Count] = {61, 62, 63, 103, 0,   66,  77,  68,  69,  70, 0,
                                               72, 73, 0,  0,   0,   75,  78,  318, 80,  81, 329,
                                               83, 84, 144, 98, 99,  67,  101, 145, 131, 143};
constexpr int kClass2Codes[kClass2Count] = {86,  87, 88, 122, 0,   0,   0,   0,   0,   96,  0,
                                            0,   130, 0, 0,   0,   90,  93,  97,  104, 132, 0,
                                            335, 0,  0,  337, 146, 272, 134, 142, 95,  94};
// Bit 5 alone has a message, 274.
constexpr int kClass3Codes[kClass3Count] = {0, 0, 0, 0, 0, 274, 0};

}  // namespace

// Expands inside a constructor's initialiser list and picks up the parameters by name, so both
// constructors must keep these names. It reads the parameter pAxis, since the member m_pAxis is
// not yet set while the base is built. The axis must already have its Sercos slave, which
// MakeDriveAndDiag assigns before it creates the diagnosis.
#define INTEGRATED_DIAG_BASE(CLASS1)                                                                                  \
  CL_SercosDiag(lLogAdr, pOwner, bSetDiagInfo, lClassMin, lClassMax, lClassInit, lClassAdr, pcClassAccess,            \
                pcClassName, lCodeMin, lCodeMax, lCodeInit, lCodeAdr, pcCodeAccess, pcCodeName, lMsgLen, lMsgAdr,     \
                pcMsgAccess, pcMsgName, pcMsgInit, lExtLen, lExtAdr, pcExtAccess, pcExtName, pcExtInit, lSourceAdr,   \
                pcSourceAccess, pcSourceName, lFilterMask, pAxis != nullptr ? pAxis->GetSercosSlaveRef() : nullptr,   \
                CLASS1, kClass2Codes, kClass3Codes, kClass1Count, kClass2Count, kClass3Count, kIdnClass1, kIdnClass2, \
                kIdnClass3, false)

CL_AxisKMR48Diag::CL_AxisKMR48Diag(int lLogAdr, CL_Kel7ObjMitPar* pOwner, bool bSetDiagInfo, int lClassMin,
                                   int lClassMax, int lClassInit, int lClassAdr, const char* pcClassAccess,
                                   const char* pcClassName, int lCodeMin, int lCodeMax, int lCodeInit, int lCodeAdr,
                                   const char* pcCodeAccess, const char* pcCodeName, int lMsgLen, int lMsgAdr,
                                   const char* pcMsgAccess, const char* pcMsgName, const char* pcMsgInit,
                                   int lExtLen, int lExtAdr, const char* pcExtAccess, const char* pcExtName,
                                   const char* pcExtInit, int lSourceAdr, const char* pcSourceAccess,
                                   const char* pcSourceName, int lFilterMask, CL_Axis* pAxis, CL_DriveKMR48* pDrive)
    : INTEGRATED_DIAG_BASE(kClass1KMR48Codes), m_pAxis(pAxis), m_pDrive(pDrive) {}

// The axis is reset first, then the drive checks its inverter enable configuration again; either
// step is left out if its reference is null.
void CL_AxisKMR48Diag::ResetDiagCallback() {
  if (m_pAxis != nullptr) m_pAxis->ResetDiag();
  if (m_pDrive != nullptr) m_pDrive->CheckInverterEnableConfig();
}

CL_AxisDx9Diag::CL_AxisDx9Diag(int lLogAdr, CL_Kel7ObjMitPar* pOwner, bool bSetDiagInfo, int lClassMin,
                               int lClassMax, int lClassInit, int lClassAdr, const char* pcClassAccess,
                               const char* pcClassName, int lCodeMin, int lCodeMax, int lCodeInit, int lCodeAdr,
                               const char* pcCodeAccess, const char* pcCodeName, int lMsgLen, int lMsgAdr,
                               const char* pcMsgAccess, const char* pcMsgName, const char* pcMsgInit, int lExtLen,
                               int lExtAdr, const char* pcExtAccess, const char* pcExtName, const char* pcExtInit,
                               int lSourceAdr, const char* pcSourceAccess, const char* pcSourceName, int lFilterMask,
                               CL_Axis* pAxis, CL_DriveDx9* pDrive)
    : INTEGRATED_DIAG_BASE(kClass1Dx9Codes), m_pAxis(pAxis), m_pDrive(pDrive) {}

// Resets the axis only; the configuration check of the KMR48 has no counterpart here.
void CL_AxisDx9Diag::ResetDiagCallback() {
  if (m_pAxis != nullptr) m_pAxis->ResetDiag();
}
