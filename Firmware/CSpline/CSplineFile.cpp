#include "CSplineFile.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

#include "CSplineSolve.h"
#include "FileSys.h"
#include "card.h"
#include "taskLib.h"

namespace {

constexpr char kTitle[] = "CSpline-Koeffizienten-Output-Datei";
static_assert(sizeof kTitle - 1 == 34, "the title fills columns 29 to 62");

// Longest number text accepted; anything longer is no number of a point file.
constexpr int kTokenChars = 128;

// One token up to white space. bEnded: the end of the file came first.
E_CSplineToken ReadToken(FILE* pFile, char* pcToken, bool* pbEnded) {
  int c;
  do c = fgetc(pFile);
  while (c != EOF && isspace(c));
  if (c == EOF) return ferror(pFile) ? E_CSplineToken::Error : E_CSplineToken::End;
  int n = 0;
  while (c != EOF && !isspace(c)) {
    if (n == kTokenChars) return E_CSplineToken::Error;
    pcToken[n++] = static_cast<char>(c);
    c = fgetc(pFile);
  }
  if (c == EOF && ferror(pFile)) return E_CSplineToken::Error;
  pcToken[n] = '\0';
  *pbEnded = c == EOF;
  return E_CSplineToken::Number;
}

// from_chars takes no leading plus; formatted input does.
const char* SkipPlus(const char* pc) { return (pc[0] == '+' && pc[1] != '-' && pc[1] != '+') ? pc + 1 : pc; }

}  // namespace

void CSplineHeaderLine(const char* pcBaseName, char* pcLine) {
  char acLine[kCSplineHeaderChars + 1];
  snprintf(acLine, sizeof acLine, "%12.12s 00 12345678     %s\n", pcBaseName, kTitle);
  // Column 8 is the dot of an eight-and-three name.
  acLine[8] = ' ';
  memcpy(pcLine, acLine, kCSplineHeaderChars);
}

void CSplineClose(FILE* pFile, bool bTaskLock) {
  if (pFile == nullptr) return;
  if (bTaskLock) taskLock();
  fclose(pFile);
  if (bTaskLock) taskUnlock();
}

int32_t CSplineWriteFile(const char* pcOutputName, int32_t lHeaderWord, int32_t lN, const double* pdA,
                         const double* pdB, const double* pdC, const double* pdD, bool bTaskLock) {
  if (pcOutputName == nullptr) return ERR_CSPLINE_FILE;
  char acPath[CL_FileSys::kPathChars];
  CL_FileSys::PrepareFileName(pcOutputName, ".QVK", acPath, sizeof acPath);
  const char* pcBase = acPath;
  for (const char* pc = acPath; *pc != '\0'; ++pc)
    if (*pc == '\\' || *pc == '/' || *pc == ':') pcBase = pc + 1;
  if (strlen(pcBase) > static_cast<size_t>(kCSplineBaseNameChars)) return ERR_CSPLINE_NAME;
  // Points near the ends of the number range overflow in the solve: a file
  // of infinite coefficients is one no profile loads. Refused before the
  // file exists, with the code the profile table gives such coefficients.
  for (int32_t i = 0; i < lN - 1; ++i)
    if (!std::isfinite(pdA[i]) || !std::isfinite(pdB[i]) || !std::isfinite(pdC[i]) || !std::isfinite(pdD[i]))
      return ERR_CSPLINE_NO_MEMORY;

  FILE* pFile = vx::fopen(acPath, "wb");
  if (pFile == nullptr) return ERR_CSPLINE_FILE;
  char acLine[kCSplineHeaderChars];
  CSplineHeaderLine(pcBase, acLine);
  const int32_t alWords[2] = {lHeaderWord, lN};
  bool bOk = fwrite(acLine, sizeof acLine, 1, pFile) == 1 && fwrite(alWords, sizeof alWords, 1, pFile) == 1;
  for (int32_t i = 0; bOk && i < lN - 1; ++i) {
    const double adRecord[4] = {pdA[i], pdB[i], pdC[i], pdD[i]};
    bOk = fwrite(adRecord, sizeof adRecord, 1, pFile) == 1;
  }
  bOk = bOk && fwrite(&kCSplineEndMark, sizeof kCSplineEndMark, 1, pFile) == 1 && fflush(pFile) == 0;
  CSplineClose(pFile, bTaskLock);
  // A cut-off file would load as a broken profile later: better none.
  if (!bOk) {
    vx::remove(acPath);
    return ERR_CSPLINE_FILE;
  }
  return 0;
}

E_CSplineToken CSplineReadInt(FILE* pFile, int32_t* plValue) {
  char acToken[kTokenChars + 1];
  bool bEnded = false;
  const E_CSplineToken e = ReadToken(pFile, acToken, &bEnded);
  if (e != E_CSplineToken::Number) return e;
  if (bEnded) return E_CSplineToken::End;
  const char* pc = SkipPlus(acToken);
  const char* pcEnd = acToken + strlen(acToken);
  const auto r = std::from_chars(pc, pcEnd, *plValue);
  return (r.ec == std::errc() && r.ptr == pcEnd) ? E_CSplineToken::Number : E_CSplineToken::Error;
}

E_CSplineToken CSplineReadDouble(FILE* pFile, double* pdValue) {
  char acToken[kTokenChars + 1];
  bool bEnded = false;
  const E_CSplineToken e = ReadToken(pFile, acToken, &bEnded);
  if (e != E_CSplineToken::Number) return e;
  if (bEnded) return E_CSplineToken::End;
  const char* pc = SkipPlus(acToken);
  const char* pcEnd = acToken + strlen(acToken);
  const auto r = std::from_chars(pc, pcEnd, *pdValue, std::chars_format::general);
  // An infinity or NaN would be carried into every coefficient.
  if (r.ec != std::errc() || r.ptr != pcEnd || !std::isfinite(*pdValue)) return E_CSplineToken::Error;
  return E_CSplineToken::Number;
}
