// The application object's pointer: the object registry polls it before
// it starts the applications, without the master's module.
#include "Sercos3App.h"

CL_Sercos3App* g_pSercos3App = nullptr;
