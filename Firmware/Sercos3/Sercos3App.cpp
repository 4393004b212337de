#include "Sercos3App.h"

CL_Sercos3App* g_pSercos3App = nullptr;
