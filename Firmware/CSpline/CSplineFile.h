#pragma once
// The file side the spline calculators share: the coefficient file they
// write and the point values they read.

#include <cstdint>
#include <cstdio>

// Header line of a written coefficient file: 63 characters and a line feed.
constexpr int kCSplineHeaderChars = 64;
// The base name shown in the header line has at most this many characters.
constexpr int kCSplineBaseNameChars = 12;
constexpr int32_t kCSplineEndMark = 0x5A5A5A5A;

// Fills pcLine (kCSplineHeaderChars bytes, no terminator) for a file whose
// base name has at most kCSplineBaseNameChars characters.
void CSplineHeaderLine(const char* pcBaseName, char* pcLine);

// Closes a stream; with bTaskLock under the task lock.
void CSplineClose(FILE* pFile, bool bTaskLock);

// Writes the coefficient file of lN points (lN − 1 records a, b, c, d) to
// the card path made of pcOutputName and ".QVK". 0; ERR_CSPLINE_NAME when
// the base name is too long (no file is created); ERR_CSPLINE_FILE when
// the file cannot be created or written completely (it is removed again);
// ERR_CSPLINE_NO_MEMORY when a coefficient is no finite number (no file).
int32_t CSplineWriteFile(const char* pcOutputName, int32_t lHeaderWord, int32_t lN, const double* pdA,
                         const double* pdB, const double* pdC, const double* pdD, bool bTaskLock);

// Reads one white-space-separated number of a text point file in the "C"
// notation, with optional sign and exponent.
enum class E_CSplineToken { Number, End, Error };
E_CSplineToken CSplineReadInt(FILE* pFile, int32_t* plValue);
// A number the end of the file cuts off (no white space after it) is End,
// as is the end itself; what is no finite number is Error.
E_CSplineToken CSplineReadDouble(FILE* pFile, double* pdValue);
