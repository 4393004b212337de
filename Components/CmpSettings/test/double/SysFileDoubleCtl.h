#pragma once
// Fault injection of the file double the settings and log tests run on.

// Test side: the next rename fails (0 = none), the next open for writing
// of a name ending in the given text fails.
void SysFileDoubleFailRenames(int n);
void SysFileDoubleFailWriteOpen(const char* pszSuffix);
