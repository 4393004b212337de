#pragma once
// The IEC file object: the data files of IEC programs in ten slots,
// handles 1000000 to 1000009. The object registry makes it while it
// builds the objects at start-up; until then, and in an image without
// it, the pointer is null and its users must not call through it.

class CL_IECFile;

extern CL_IECFile* g_pIECFile;
