// The IEC file object's operations, linked into the IEC library's rows
// and the system builder's table from a module of their own: both lie
// above the file service, which must not name them.
#include "CmpOrimIecNeighbours.h"
#include "GlobalSeams.h"
#include "IECFile.h"
#include "SysBauCaller.h"
#include "SysBauTable.h"

using Iec = CL_CmpOrimIecNeighbours;
using Bau = CL_SysBauTableNeighbours;

GLOBAL_SEAM_LINK(Iec, m_pfnOpen_ReadFile, [](CL_IECFile* p, const char* pcName) { return p->Open_ReadFile(pcName); });
GLOBAL_SEAM_LINK(Iec, m_pfnOpen_WriteFile,
                 [](CL_IECFile* p, const char* pcName) { return p->Open_WriteFile(pcName); });
GLOBAL_SEAM_LINK(Iec, m_pfnAppendToWriteFile,
                 [](CL_IECFile* p, const char* pcName) { return p->AppendToWriteFile(pcName); });
GLOBAL_SEAM_LINK(Iec, m_pfnReadFromFile, [](CL_IECFile* p, int lHandle, void* pBuffer, int lLength) {
  return p->ReadFromFile(lHandle, pBuffer, lLength);
});
GLOBAL_SEAM_LINK(Iec, m_pfnReadFromFileWithLen, [](CL_IECFile* p, int lHandle, void* pBuffer, int lLength) {
  return p->ReadFromFileWithLen(lHandle, pBuffer, lLength);
});
GLOBAL_SEAM_LINK(Iec, m_pfnWriteToFile, [](CL_IECFile* p, int lHandle, void* pBuffer, int lLength) {
  return p->WriteToFile(lHandle, pBuffer, lLength);
});
GLOBAL_SEAM_LINK(Iec, m_pfnFileSeek, [](CL_IECFile* p, int lHandle, uint32_t ulOffset, int lOrigin) {
  return p->FileSeek(lHandle, ulOffset, lOrigin);
});
GLOBAL_SEAM_LINK(Iec, m_pfnCloseFile, [](CL_IECFile* p, int lHandle) { return p->CloseFile(lHandle); });
GLOBAL_SEAM_LINK(Iec, m_pfnDeleteFile, [](CL_IECFile* p, const char* pcName) { return p->DeleteFile(pcName); });

namespace {

// A legacy program's buffer must be its own memory for the whole count,
// or nothing is read or written (-1, as the IEC rows answer).
bool Owns(const void* p, int lLength) {
  return lLength <= 0 || SysBauCallerOwns(p, static_cast<size_t>(lLength));
}

int BauReadFromFile(int lHandle, uint8_t* pBuffer, int lLength) {
  return Owns(pBuffer, lLength) ? IecReadFromFile(lHandle, pBuffer, lLength) : -1;
}
int BauReadFromFileWithLen(int lHandle, uint8_t* pBuffer, int lLength) {
  return Owns(pBuffer, lLength) ? IecReadFromFileWithLen(lHandle, pBuffer, lLength) : -1;
}
int BauWriteToFile(int lHandle, const uint8_t* pData, int lLength) {
  return Owns(pData, lLength) ? IecWriteToFile(lHandle, pData, lLength) : -1;
}

}  // namespace

// The system builder's rows are bare addresses a downloaded program calls
// with the entries' own signatures; the entries answer -1 while the
// object is not made.
GLOBAL_SEAM_LINK(Bau, m_pfnAppendToWriteFile, reinterpret_cast<T_SysBauFn>(&IecAppendToWriteFile));
GLOBAL_SEAM_LINK(Bau, m_pfnCloseFile, reinterpret_cast<T_SysBauFn>(&IecCloseFile));
GLOBAL_SEAM_LINK(Bau, m_pfnOpen_ReadFile, reinterpret_cast<T_SysBauFn>(&IecOpen_ReadFile));
GLOBAL_SEAM_LINK(Bau, m_pfnOpen_WriteFile, reinterpret_cast<T_SysBauFn>(&IecOpen_WriteFile));
GLOBAL_SEAM_LINK(Bau, m_pfnReadFromFile, reinterpret_cast<T_SysBauFn>(&BauReadFromFile));
GLOBAL_SEAM_LINK(Bau, m_pfnWriteToFile, reinterpret_cast<T_SysBauFn>(&BauWriteToFile));
GLOBAL_SEAM_LINK(Bau, m_pfnDeleteFile, reinterpret_cast<T_SysBauFn>(&IecDeleteFile));
GLOBAL_SEAM_LINK(Bau, m_pfnFileSeek, reinterpret_cast<T_SysBauFn>(&IecFileSeek));
GLOBAL_SEAM_LINK(Bau, m_pfnReadFromFileWithLen, reinterpret_cast<T_SysBauFn>(&BauReadFromFileWithLen));
