/*
 * Prints a memory area as hex lines or writes it unchanged to a card file. ToScreen prints the
 * bytes one by one and lets Characters close each line, padding a short last line so its text
 * column stays aligned.
 */
#include "UtilityORIMHexDump.h"

#include <cstdio>

#include "card.h"

namespace {

constexpr int kPerLine = 16;

void Characters(const uint8_t* pb, int n) {
  printf("; ");
  for (int i = 0; i < n; i++) putchar(pb[i] < 0x20 || pb[i] > 0x7F ? '.' : pb[i]);
  printf("\n");
}

}  // namespace

void CL_UtilityORIMHexDump::ToScreen(const void* pData, int32_t lLength) {
  if (pData == nullptr || lLength < 1) return;
  const auto* pb = static_cast<const uint8_t*>(pData);
  for (int32_t i = 0; i < lLength; i++) {
    if (i % kPerLine == 0) printf("%08Xh: ", static_cast<unsigned>(i));
    printf("%02X ", pb[i]);
    // After the sixteenth byte the pointer steps back 15 to the start of the line.
    if (i % kPerLine == kPerLine - 1) Characters(pb + i - (kPerLine - 1), kPerLine);
  }
  const int nRest = lLength % kPerLine;
  if (nRest == 0) return;
  // Three blanks replace each missing "XX " group: a rest of 4 bytes gets 12 * 3 = 36.
  for (int i = nRest; i < kPerLine; i++) printf("   ");
  Characters(pb + lLength - nRest, nRest);
}

int CL_UtilityORIMHexDump::ToFile(const void* pData, int32_t lLength, const char* pcPath) {
  // Null data is accepted with a length below 1 and gives an empty file.
  if (pcPath == nullptr || (pData == nullptr && lLength > 0)) return -1;
  FILE* pFile = vx::fopen(pcPath, "wb");
  if (pFile == nullptr) return -1;
  const size_t n = lLength > 0 ? static_cast<size_t>(lLength) : 0;
  const bool bOk = fwrite(pData, 1, n, pFile) == n;
  // fclose stands first so the file is closed even after a short write; its own result counts
  // because buffered bytes may fail only then.
  return fclose(pFile) == 0 && bOk ? 0 : -1;
}
