// The file service's operations that the IEC library and the system
// builder's table call by name, linked from a module of their own: both
// lie above the file service, which must not name them.
#include "CmpOrimIecNeighbours.h"
#include "FileSys.h"
#include "FileSysDir.h"
#include "GlobalSeams.h"
#include "SysBauTable.h"

using Iec = CL_CmpOrimIecNeighbours;
using Bau = CL_SysBauTableNeighbours;

GLOBAL_SEAM_LINK(Iec, m_pfnExistIECDir, &CL_FileSysDir::ExistIECDir);
GLOBAL_SEAM_LINK(Iec, m_pfnExistIECFile, &CL_FileSysDir::ExistIECFile);
GLOBAL_SEAM_LINK(Iec, m_pfnCopyIECFile, &CL_FileSysDir::CopyIECFile);
GLOBAL_SEAM_LINK(Iec, m_pfnRenameIECFile, &CL_FileSysDir::RenameIECFile);
GLOBAL_SEAM_LINK(Iec, m_pfnCreateDir, &CL_FileSysDir::CreateDir);
GLOBAL_SEAM_LINK(Iec, m_pfnDeleteDir, &CL_FileSysDir::DeleteDir);
GLOBAL_SEAM_LINK(Iec, m_pfnDirListCreate, &CL_FileSysDir::DirListCreate);
GLOBAL_SEAM_LINK(Iec, m_pfnDirListEntryGet, &CL_FileSysDir::DirListEntryGet);
GLOBAL_SEAM_LINK(Iec, m_pfnDeleteDirFileIec, &DeleteDirFileIec);
GLOBAL_SEAM_LINK(Iec, m_pfnGetDirSizeIec, &GetDirSizeIec);
GLOBAL_SEAM_LINK(Iec, m_pfnGetFreeDiskSpaceIec, &GetFreeDiskSpaceIec);
GLOBAL_SEAM_LINK(Iec, m_pfnGetTotalDiskSpaceIec, &GetTotalDiskSpaceIec);
GLOBAL_SEAM_LINK(Iec, m_pfnGetLabelIec, &GetLabelIec);
GLOBAL_SEAM_LINK(Iec, m_pfnBackupAllFilesIec, &BackupAllFilesIec);
GLOBAL_SEAM_LINK(Iec, m_pfnRestoreFilesIec, &RestoreFilesIec);

// The system builder's rows are bare addresses a downloaded application
// calls with the functions' own signatures.
GLOBAL_SEAM_LINK(Bau, m_pfnDirListCreate, reinterpret_cast<T_SysBauFn>(&CL_FileSysDir::DirListCreate));
GLOBAL_SEAM_LINK(Bau, m_pfnDirListEntryGet, reinterpret_cast<T_SysBauFn>(&CL_FileSysDir::DirListEntryGet));
GLOBAL_SEAM_LINK(Bau, m_pfnsDirListEntryinit, reinterpret_cast<T_SysBauFn>(&CL_FileSysDir::DirListEntryinit));
GLOBAL_SEAM_LINK(Bau, m_pfnCopyFile, reinterpret_cast<T_SysBauFn>(&CL_FileSysDir::CopyIECFile));
GLOBAL_SEAM_LINK(Bau, m_pfnRenameFile, reinterpret_cast<T_SysBauFn>(&CL_FileSysDir::RenameIECFile));
GLOBAL_SEAM_LINK(Bau, m_pfnExistsFile, reinterpret_cast<T_SysBauFn>(&CL_FileSysDir::ExistIECFile));
GLOBAL_SEAM_LINK(Bau, m_pfnCreateDir, reinterpret_cast<T_SysBauFn>(&CL_FileSysDir::CreateDir));
GLOBAL_SEAM_LINK(Bau, m_pfnDeleteDir, reinterpret_cast<T_SysBauFn>(&CL_FileSysDir::DeleteDir));
