#include "GlobalMemoryStream.h"

CL_GlobalMemoryStream::CL_GlobalMemoryStream() {}
