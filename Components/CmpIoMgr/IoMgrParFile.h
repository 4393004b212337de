#pragma once
// The line format of the I/O parameter file "IoConfig.par", shared by
// the I/O manager and the main maker component, which both write it:
// four header lines, then one line per record: module type, instance,
// parameter id, bit size and bit offset, each as "%ld, ", then the value
// as bit size / 8 bytes of two lower-case hexadecimal digits, the byte at
// the highest address first. A one-bit value carries the bytes up to the
// one that holds its bit (IoParValueBytes).

#include <cstddef>
#include <string>

#include "CmpIoMgr.h"

struct ICM;
struct ICmpApp;
struct ISysFile;

size_t IoParValueBytes(RTS_UI32 ulBitSize, RTS_UI32 ulBitOffset);
std::string IoParHeader(const char* pszConfigApplication);
std::string IoParRecordLine(const IoMgrParameterEntry& e, const RTS_UI8* pValue);
// An empty line, a comment or the column names: no record.
bool IoParIsSkipLine(const char* pszLine);
// The text up to the next "," or "\n" or the end, terminated there; the
// position moves past the comma and one blank, and stays on the end of
// the text, so a short line never reads beyond it. Sets *pbField false
// when the position was already at the end (no field left).
char* IoParGetNextValue(char** ppsz, bool* pbField);
// Splits a record line. False for a line that is not six fields of five
// decimal numbers and exactly 2 * IoParValueBytes hexadecimal digits (a
// one-bit record: those or none), or whose value does not fit nValueMax
// bytes; the value then stays unset.
bool IoParParseRecord(char* pszLine, IoMgrParameterEntry* pEntry, RTS_UI8* pValue, size_t nValueMax);
// True when the file must stay although its records are cleared: the
// runtime is exiting and the application's boot project is on the card,
// so the next start loads both again. The I/O manager and the maker's
// driver, which both clear the records when the owner's configuration
// goes, decide by this one rule.
bool IoParKeepForBootProject(ICM* pCM, ICmpApp* pApp, ISysFile* pFile, const char* pszApplication);
