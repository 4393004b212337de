// The shell's view of the firmware's seams: every hook pointer and
// provider link, whether it is set, and who provides it.
#include <cstdio>

#include "DiagNeighbours.h"
#include "GlobalMemory.h"
#include "IoDrvOrim.h"
#include "Kel7Identifizierbar.h"
#include "Kel7ObjMitPar.h"
#include "Kel7ObjOhnePar.h"
#include "Kel7Par.h"
#include "Kel7ParCom1User.h"
#include "Kel7ParameterNeighbours.h"
#include "Kel7TcpClient.h"
#include "Logger.h"
#include "ObjVerwBootStatus.h"
#include "ObjVerwObjektContr.h"
#include "ProfilContr.h"
#include "Quorvane.h"
#include "QuorvaneStart.h"
#include "TimeDiff.h"
#include "TimeMs.h"

extern "C" int NeighboursShow(void) {
  static GlobalSeamList (*const kOwners[])() = {
      CL_QuorvaneStartNeighbours::Seams, CL_QuorvaneNeighbours::Seams, CL_DiagNeighbours::Seams,
      CL_Kel7ParameterNeighbours::Seams, CL_Kel7Com1Neighbours::Seams,  CL_Kel7Identifizierbar::Seams,
      CL_Kel7ObjMitPar::Seams,           CL_Kel7ObjOhnePar::Seams,      CL_Kel7Par::Seams,
      CL_Kel7TcpClient::Seams,           CL_TimeMs::Seams,              CL_TimeDiff::Seams,
      CL_GlobalMemory::Seams,            CL_ObjVerwBootStatus::Seams,   CL_Logger::Seams,
      CL_IoDrvOrim::Seams,               CL_ObjVerwObjektContr::Seams,  CL_ProfilContr::Seams,
  };
  printf("NeighboursShow\n");
  for (GlobalSeamList (*pfnSeams)() : kOwners) GlobalSeamsShow(pfnSeams());
  fflush(stdout);
  return 0;
}
