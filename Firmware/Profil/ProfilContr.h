#pragma once
// The controller's one profile table: it owns every loaded cam profile.
// Here so far: the count of live profile objects, which every profile's
// constructor and destructor keep, and the global that finds the table.

#include <cstdint>

class CL_ProfilContr {
 public:
  // Sets g_pProfilContr.
  CL_ProfilContr();
  ~CL_ProfilContr();
  CL_ProfilContr(const CL_ProfilContr&) = delete;
  CL_ProfilContr& operator=(const CL_ProfilContr&) = delete;

  int32_t m_lInstanzZaehler = 0;  // live profile objects
};

extern CL_ProfilContr* g_pProfilContr;
