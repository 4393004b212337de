#include "Kel7NumPar.h"

#include <cstdio>

void CL_Kel7Int8Par::ShowProperties() {
  ShowKopf("CL_Kel7Int8Par");
  printf("Par content %d\n", GibWert());
}

void CL_Kel7Uint8Par::ShowProperties() {
  ShowKopf("CL_Kel7Uint8Par");
  printf("Par content %u\n", GibWert());
}

void CL_Kel7Int16Par::ShowProperties() {
  ShowKopf("CL_Kel7Int16Par");
  printf("Par content %d\n", GibWert());
}

void CL_Kel7Uint16Par::ShowProperties() {
  ShowKopf("CL_Kel7Uint16Par");
  printf("Par content %u\n", GibWert());
}

void CL_Kel7Int32Par::ShowProperties() {
  ShowKopf("CL_Kel7Int32Par ");
  printf("Par Content: %d\n", GibWert());
  printf("Par m_lMinPar: %d\n", GibMin());
  printf("Par m_lMaxPar: %d\n", GibMax());
}

void CL_Kel7Uint32Par::ShowProperties() {
  ShowKopf("CL_Kel7Uint32Par ");
  printf("Par Content: %u\n", GibWert());
}

void CL_Kel7FloatPar::ShowProperties() {
  ShowKopf("CL_Kel7FloatPar");
  printf("Par content %g\n", static_cast<double>(GibWert()));
}

void CL_Kel7DFloatPar::ShowProperties() {
  ShowKopf("CL_Kel7DFloatPar");
  printf("Par content %g\n", GibWert());
}
