#include "Kel7AnyObjekt.h"

CL_Kel7AnyObjekt::~CL_Kel7AnyObjekt() = default;
