#include "IECFile.h"

CL_IECFile* g_pIECFile = nullptr;
