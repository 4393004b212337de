#include "CmpSettingsIni.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>

#include "SysFile.h"
#include "SysMem.h"
#include "SysSem.h"

#define SETTG_MEM_NAME "CmpSettings"

static tagINI_SERDEV s_IniPool;          // the first descriptor needs no heap
static bool s_bIniPoolStaticUsed = false;
static tagINI_SERDEV* s_pIniFirst = nullptr;  // load order
static tagINI_SERDEV* s_pIniMaster = nullptr;
static bool s_bStarted = false;
static int s_bSplitDatabases = 0;
static RTS_HANDLE s_hStoreSem = RTS_INVALID_HANDLE;

/* ---- memory, lock and files ---------------------------------------- */

static void* iniAlloc(size_t size) {
  RTS_RESULT r = ERR_OK;
  return SysMemAllocData(SETTG_MEM_NAME, size, &r);
}

static void iniFree(void* p) {
  if (p != nullptr) SysMemFreeData(SETTG_MEM_NAME, p);
}

void SettgBeLock(void) {
  if (s_hStoreSem == RTS_INVALID_HANDLE) s_hStoreSem = SysSemCreate(nullptr);
  if (s_hStoreSem != RTS_INVALID_HANDLE) SysSemEnter(s_hStoreSem);
}

void SettgBeUnlock(void) {
  if (s_hStoreSem != RTS_INVALID_HANDLE) SysSemLeave(s_hStoreSem);
}

// The lock object of one file, created when the file is loaded.
static void iniFileLock(const tagINI_SERDEV* f) {
  if (f->hSem != RTS_INVALID_HANDLE) SysSemEnter(f->hSem);
}

static void iniFileUnlock(const tagINI_SERDEV* f) {
  if (f->hSem != RTS_INVALID_HANDLE) SysSemLeave(f->hSem);
}

static RTS_SIZE iniFileSize(const char* pszName, RTS_RESULT* pResult) {
  return SysFileGetSize(pszName, pResult);
}

static RTS_HANDLE iniFileOpen(const char* pszName, RTS_ACCESS_MODE am) {
  RTS_RESULT r = ERR_OK;
  RTS_HANDLE h = SysFileOpen(pszName, am, &r);
  return r == ERR_OK ? h : RTS_INVALID_HANDLE;
}

/* ---- text search ----------------------------------------------------- */

static bool isBlank(char c) { return c == ' ' || c == '\t'; }

static char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

static bool equalNoCase(const char* a, const char* b, int n) {
  for (int i = 0; i < n; i++)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

static bool containsNoCase(const char* text, const char* pat) {
  int n = static_cast<int>(strlen(text)), m = static_cast<int>(strlen(pat));
  for (int i = 0; i + m <= n; i++)
    if (equalNoCase(text + i, pat, m)) return true;
  return false;
}

// First case-insensitive occurrence of pat that fits in [from, to), or -1.
static int findNoCase(const char* text, int from, int to, const char* pat, int patLen) {
  for (int i = from; i + patLen <= to; i++)
    if (equalNoCase(text + i, pat, patLen)) return i;
  return -1;
}

// A section header is a line whose first non-blank character is "[": a
// "[" behind anything else on its line (a value, a comment) is data.
static bool iniHeaderLineAt(const char* t, int p) {
  int q = p - 1;
  while (q >= 0 && isBlank(t[q])) q--;
  return q < 0 || t[q] == '\n';
}

// Position of the "[" of the section's first valid header in f, or -1.
static int iniFindSectionIn(const tagINI_SERDEV* f, const char* pszSection) {
  if (f->pszText == nullptr) return -1;
  char pat[INI_MAX_SECTION + 3];
  int patLen = snprintf(pat, sizeof(pat), "[%s]", pszSection);
  for (int from = 0;;) {
    int p = findNoCase(f->pszText, from, f->iTextLen, pat, patLen);
    if (p < 0) return -1;
    if (iniHeaderLineAt(f->pszText, p)) return p;
    from = p + 1;
  }
}

// The body runs from the header's "]" to the start of the next header
// line, or to the end.
static int iniBodyEnd(const tagINI_SERDEV* f, int bodyStart) {
  const char* t = f->pszText;
  for (int i = bodyStart + 1; i < f->iTextLen;) {
    const char* pLf = static_cast<const char*>(memchr(t + i, '\n', static_cast<size_t>(f->iTextLen - i)));
    if (pLf == nullptr) break;
    int line = static_cast<int>(pLf - t) + 1;
    int p = line;
    while (p < f->iTextLen && isBlank(t[p])) p++;
    if (p < f->iTextLen && t[p] == '[') return line;
    i = line;
  }
  return f->iTextLen;
}

// A key counts only at the start of a line that follows a CR LF, behind
// blanks, and followed by blanks and "=".
static int iniFindKey(const tagINI_SERDEV* f, int bodyStart, int bodyEnd, const char* pszKey,
                      int* piValuePos) {
  const char* t = f->pszText;
  int keyLen = static_cast<int>(strlen(pszKey));
  for (int from = bodyStart + 1;;) {
    int p = findNoCase(t, from, bodyEnd, pszKey, keyLen);
    if (p < 0) return -1;
    from = p + 1;
    int q = p - 1;
    while (q > bodyStart && isBlank(t[q])) q--;
    if (!(q >= 1 && t[q] == '\n' && t[q - 1] == '\r')) continue;
    int r = p + keyLen;
    while (r < bodyEnd && isBlank(t[r])) r++;
    if (r >= bodyEnd || t[r] != '=') continue;
    *piValuePos = r + 1;
    return p;
  }
}

static bool isValueEnd(char c) {
  return c == '\r' || c == '\n' || c == '"' || c == ';' || c == '\0';
}

// The value rule: leading blanks and quotes skipped (when asked), ends
// before a line end, quote, ";" or zero byte, or after iMax characters;
// trailing blanks and quotes removed. Returns the end; *piStart the start.
static int iniValueSpan(const tagINI_SERDEV* f, int pos, bool bSkipLeading, int iMax,
                        int* piStart) {
  const char* t = f->pszText;
  int start = pos;
  if (bSkipLeading)
    while (start < f->iTextLen && (isBlank(t[start]) || t[start] == '"')) start++;
  int end = start;
  while (end < f->iTextLen && !isValueEnd(t[end]) && (iMax < 0 || end - start < iMax)) end++;
  while (end > start && (isBlank(t[end - 1]) || t[end - 1] == '"')) end--;
  *piStart = start;
  return end;
}


/* ---- index ------------------------------------------------------------ */

// Lookups are answered from an index of each text, built on the first
// lookup after the text changed. It holds exactly what the text search
// would find: per section name the first header not commented out, per
// key the first key line of that section's body.
struct IniKeyPos {
  int iKey;
  int iValue;
};

// Names compare case-blind; a lookup by the caller's text allocates nothing.
struct IniNoCaseHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const {
    size_t h = 14695981039346656037ull;
    for (char c : s) h = (h ^ static_cast<unsigned char>(lowerAscii(c))) * 1099511628211ull;
    return h;
  }
};

struct IniNoCaseEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const {
    return a.size() == b.size() && equalNoCase(a.data(), b.data(), static_cast<int>(a.size()));
  }
};

template <class T>
using IniNameMap = std::unordered_map<std::string, T, IniNoCaseHash, IniNoCaseEqual>;

struct IniSectionPos {
  int iHeader;
  IniNameMap<IniKeyPos> keys;
};

struct IniIndex {
  IniNameMap<IniSectionPos> sections;
};

// A line's key is its text from the first non-blank character to the
// first "=", trailing blanks removed; the value follows the "=".
static void iniIndexKeys(const tagINI_SERDEV* f, int bodyStart, IniSectionPos* pSec) {
  const char* t = f->pszText;
  int bodyEnd = iniBodyEnd(f, bodyStart);
  for (int i = bodyStart + 1; i < bodyEnd; i++) {
    if (t[i] != '\n' || t[i - 1] != '\r') continue;
    int p = i + 1;
    while (p < bodyEnd && isBlank(t[p])) p++;
    const char* pEq = static_cast<const char*>(memchr(t + p, '=', static_cast<size_t>(bodyEnd - p)));
    if (p >= bodyEnd || pEq == nullptr) continue;
    int r = static_cast<int>(pEq - t);
    int e = r;
    while (e > p && isBlank(t[e - 1])) e--;
    if (e > p) pSec->keys.emplace(std::string(t + p, static_cast<size_t>(e - p)), IniKeyPos{p, r + 1});
  }
}

static IniIndex* iniBuildIndex(const tagINI_SERDEV* f) {
  std::unique_ptr<IniIndex> idx(new IniIndex);
  const char* t = f->pszText;
  for (int p = 0; t != nullptr && p < f->iTextLen; p++) {
    if (t[p] != '[') continue;
    int lim = f->iTextLen - p - 1;
    if (lim > INI_MAX_SECTION + 1) lim = INI_MAX_SECTION + 1;
    const char* pEnd = static_cast<const char*>(memchr(t + p + 1, ']', static_cast<size_t>(lim)));
    if (pEnd == nullptr || pEnd == t + p + 1 || !iniHeaderLineAt(t, p)) continue;
    size_t n = static_cast<size_t>(pEnd - (t + p + 1));
    auto ins = idx->sections.emplace(std::string(t + p + 1, n), IniSectionPos{p, {}});
    if (ins.second) iniIndexKeys(f, static_cast<int>(pEnd - t), &ins.first->second);
  }
  return idx.release();
}

// Null when the memory for it is short: the lookup then searches the text.
static const IniIndex* iniIndex(tagINI_SERDEV* f) {
  if (f->pIndex != nullptr) return f->pIndex;
  try {
    f->pIndex = iniBuildIndex(f);
  } catch (const std::bad_alloc&) {
    f->pIndex = nullptr;
  }
  return f->pIndex;
}

// Counts every change of what a lookup may find: texts, files, options.
static std::atomic<RTS_UI32> s_ulChanges{0};

RTS_UI32 SettgChangeCount(void) { return s_ulChanges.load(std::memory_order_acquire); }

static void iniChanged(void) { s_ulChanges.fetch_add(1, std::memory_order_acq_rel); }

// Called whenever a text changes.
static void iniDropIndex(tagINI_SERDEV* f) {
  iniChanged();
  delete f->pIndex;
  f->pIndex = nullptr;
}

// Names the index cannot answer, because the text search would match
// them across the shape of a line ("]" in a section name; a key with
// outer blanks, "=" or a line end), are searched in the text as before.
static bool iniSectionIndexed(const char* pszSection) { return strchr(pszSection, ']') == nullptr; }

static bool iniKeyIndexed(const char* pszKey) {
  size_t n = strlen(pszKey);
  return n > 0 && !isBlank(pszKey[0]) && !isBlank(pszKey[n - 1]) && strpbrk(pszKey, "=\r\n") == nullptr;
}

static int iniSectionAt(tagINI_SERDEV* f, const char* pszSection) {
  if (f->pszText == nullptr) return -1;
  const IniIndex* idx = iniSectionIndexed(pszSection) ? iniIndex(f) : nullptr;
  if (idx == nullptr) return iniFindSectionIn(f, pszSection);
  auto it = idx->sections.find(std::string_view(pszSection));
  return it != idx->sections.end() ? it->second.iHeader : -1;
}

// The key in the section whose header is at iHeader; its position, *piValuePos
// the character behind its "=".
static int iniKeyAt(tagINI_SERDEV* f, int iHeader, const char* pszSection, const char* pszKey,
                    int* piValuePos) {
  int bodyStart = iHeader + static_cast<int>(strlen(pszSection)) + 1;
  const IniIndex* idx = iniSectionIndexed(pszSection) && iniKeyIndexed(pszKey) ? iniIndex(f) : nullptr;
  if (idx == nullptr) return iniFindKey(f, bodyStart, iniBodyEnd(f, bodyStart), pszKey, piValuePos);
  auto sec = idx->sections.find(std::string_view(pszSection));
  if (sec == idx->sections.end()) return -1;
  auto it = sec->second.keys.find(std::string_view(pszKey));
  if (it == sec->second.keys.end()) return -1;
  *piValuePos = it->second.iValue;
  return it->second.iKey;
}

/* ---- files ------------------------------------------------------------ */

static tagINI_SERDEV* iniNewDescriptor(void) {
  tagINI_SERDEV* f;
  if (!s_bIniPoolStaticUsed) {
    s_bIniPoolStaticUsed = true;
    f = &s_IniPool;
  } else {
    f = static_cast<tagINI_SERDEV*>(iniAlloc(sizeof(tagINI_SERDEV)));
    if (f == nullptr) return nullptr;
  }
  memset(f, 0, sizeof(*f));
  f->hFile = RTS_INVALID_HANDLE;
  f->hSem = RTS_INVALID_HANDLE;
  return f;
}

static void iniFreeDescriptor(tagINI_SERDEV* f) {
  iniDropIndex(f);
  if (f->hSem != RTS_INVALID_HANDLE) SysSemDelete(f->hSem);
  iniFree(f->pszText);
  if (f->hFile != RTS_INVALID_HANDLE) SysFileClose(f->hFile);
  if (f == &s_IniPool) {
    s_bIniPoolStaticUsed = false;
    memset(f, 0, sizeof(*f));
  } else {
    iniFree(f);
  }
}

static void iniAppendToOrder(tagINI_SERDEV* f) {
  tagINI_SERDEV** pp = &s_pIniFirst;
  while (*pp != nullptr) pp = &(*pp)->pNext;
  f->pNext = nullptr;
  *pp = f;
}

// A name without a dot also matches a loaded file whose name begins with it.
static tagINI_SERDEV* IniFindFile(const char* pszName) {
  bool bPrefix = strchr(pszName, '.') == nullptr;
  int n = static_cast<int>(strlen(pszName));
  for (tagINI_SERDEV* f = s_pIniFirst; f != nullptr; f = f->pNext) {
    int m = static_cast<int>(strlen(f->szFileName));
    if (m == n && equalNoCase(f->szFileName, pszName, n)) return f;
    if (bPrefix && m >= n && equalNoCase(f->szFileName, pszName, n)) return f;
  }
  return nullptr;
}

static void iniStoredName(const char* pszName, char* pszOut) {
  snprintf(pszOut, INI_MAX_FILENAME + 1, "%s", pszName);
  if (!containsNoCase(pszOut, ".ini") && !containsNoCase(pszOut, ".cfg")) {
    size_t n = strlen(pszOut);
    if (n > INI_MAX_FILENAME - 4) n = INI_MAX_FILENAME - 4;
    memcpy(pszOut + n, ".cfg", 5);
  }
}

// A line ended by LF alone (as editors on other systems write it) is
// read as if it ended in CR LF; the file is written back with CR LF.
static char* iniCrLfText(char* pszText, RTS_SIZE* pSize) {
  RTS_SIZE lone = 0;
  for (RTS_SIZE i = 0; i < *pSize; i++)
    if (pszText[i] == '\n' && (i == 0 || pszText[i - 1] != '\r')) lone++;
  if (lone == 0) return pszText;
  char* p = static_cast<char*>(iniAlloc(*pSize + lone + 2));
  if (p == nullptr) return nullptr;
  RTS_SIZE k = 0;
  for (RTS_SIZE i = 0; i < *pSize; i++) {
    if (pszText[i] == '\n' && (i == 0 || pszText[i - 1] != '\r')) p[k++] = '\r';
    p[k++] = pszText[i];
  }
  iniFree(pszText);
  *pSize = k;
  return p;
}

// Reads the whole file into f's text.
static RTS_RESULT IniUpdateCache(tagINI_SERDEV* f) {
  if (f->hFile != RTS_INVALID_HANDLE) {
    SysFileClose(f->hFile);
    f->hFile = RTS_INVALID_HANDLE;
  }
  RTS_RESULT r = ERR_OK;
  RTS_SIZE size = iniFileSize(f->szFileName, &r);
  if (r != ERR_OK || size == 0) return ERR_NO_OBJECT;
  if (size > 0x7FFFFFF0u) return ERR_NOMEMORY;
  char* pszText = static_cast<char*>(iniAlloc(size + 2));
  if (pszText == nullptr) return ERR_NOMEMORY;
  RTS_HANDLE h = iniFileOpen(f->szFileName, AM_READ);
  if (h == RTS_INVALID_HANDLE) {
    iniFree(pszText);
    return ERR_NO_OBJECT;
  }
  RTS_SIZE got = SysFileRead(h, reinterpret_cast<unsigned char*>(pszText), size, &r);
  if (got < size) {
    SysFileClose(h);
    iniFree(pszText);
    return ERR_NO_OBJECT;
  }
  RTS_RESULT rClose = SysFileClose(h);
  char* pszCrLf = iniCrLfText(pszText, &size);
  if (pszCrLf == nullptr || size > 0x7FFFFFF0u) {
    iniFree(pszCrLf != nullptr ? pszCrLf : pszText);
    return ERR_NOMEMORY;
  }
  pszCrLf[size] = '\0';
  pszCrLf[size + 1] = '\0';
  iniFileLock(f);
  iniFree(f->pszText);
  iniDropIndex(f);
  f->pszText = pszCrLf;
  f->iTextLen = static_cast<RTS_I32>(size);
  iniFileUnlock(f);
  return rClose;
}

// Opening for appending is the write test; it creates a missing file.
static RTS_UI32 IniIsWriteProtected(const tagINI_SERDEV* f) {
  RTS_HANDLE h = iniFileOpen(f->szFileName, AM_APPEND);
  if (h == RTS_INVALID_HANDLE) return 1;
  SysFileClose(h);
  return 0;
}

// Loads (or refreshes) one file; *ppFile gets its descriptor.
static RTS_RESULT IniCreate(const char* pszName, tagINI_SERDEV** ppFile) {
  char szName[INI_MAX_FILENAME + 1];
  iniStoredName(pszName, szName);
  tagINI_SERDEV* f = IniFindFile(szName);
  if (f != nullptr) {
    // A failed refresh keeps the text already loaded.
    RTS_RESULT r = IniUpdateCache(f);
    if (r == ERR_OK) f->bWriteProtected = IniIsWriteProtected(f);
    if (ppFile != nullptr) *ppFile = f;
    return r;
  }
  f = iniNewDescriptor();
  if (f == nullptr) return ERR_NOMEMORY;
  memcpy(f->szFileName, szName, sizeof(szName));
  f->hSem = SysSemCreate(nullptr);
  RTS_RESULT r = IniUpdateCache(f);
  if (r != ERR_OK) {
    iniFreeDescriptor(f);
    return r;
  }
  f->bWriteProtected = IniIsWriteProtected(f);
  iniAppendToOrder(f);
  if (ppFile != nullptr) *ppFile = f;
  return ERR_OK;
}

static void iniTempName(const char* pszName, char* pszTemp) {
  size_t n = strlen(pszName);
  memcpy(pszTemp, pszName, n + 1);
  if (n > 0) pszTemp[n - 1] = '_';
}

static RTS_RESULT iniWriteTemp(const char* pszTemp, const tagINI_SERDEV* f) {
  RTS_HANDLE h = iniFileOpen(pszTemp, AM_WRITE);
  if (h == RTS_INVALID_HANDLE) return ERR_WRITE_PROTECTED;
  RTS_RESULT r = ERR_OK;
  if (f->iTextLen > 0) {
    RTS_RESULT rw = ERR_OK;
    RTS_SIZE n = SysFileWrite(h, reinterpret_cast<unsigned char*>(f->pszText),
                              static_cast<RTS_SIZE>(f->iTextLen), &rw);
    if (n != static_cast<RTS_SIZE>(f->iTextLen)) r = ERR_FAILED;
  }
  if (SysFileFlush(h) != ERR_OK && r == ERR_OK) r = ERR_FAILED;
  RTS_RESULT rc = SysFileClose(h);
  return r == ERR_OK ? rc : r;
}

// Writes the text to the temporary name first and puts the complete copy
// in the file's place in one step, so that a kill at any moment leaves
// the old file or the new one, never neither.
static RTS_RESULT IniUpdateFile(tagINI_SERDEV* f) {
  if (f->hFile != RTS_INVALID_HANDLE) {
    SysFileClose(f->hFile);
    f->hFile = RTS_INVALID_HANDLE;
  }
  char szTemp[sizeof(f->szFileName)];
  iniTempName(f->szFileName, szTemp);
  RTS_RESULT r = iniWriteTemp(szTemp, f);
  if (r != ERR_OK) {
    // An incomplete copy must never be taken for the settings file.
    if (r != ERR_WRITE_PROTECTED) SysFileDelete(szTemp);
    return r;
  }
  return SysFileReplace(szTemp, f->szFileName);
}

// The main file is missing: take the complete copy a save left behind
// (a card saved by a firmware that removed the file before renaming its
// copy), else the template "Master.cfg". The boot check accepts the same.
static RTS_RESULT iniRecoverMain(const char* pszStoredName) {
  char szTemp[INI_MAX_FILENAME + 1];
  iniTempName(pszStoredName, szTemp);
  RTS_RESULT r = ERR_OK;
  if (iniFileSize(szTemp, &r) > 0 && r == ERR_OK &&
      SysFileRename(szTemp, pszStoredName) == ERR_OK)
    return ERR_OK;
  RTS_SIZE copied = 0;
  return SysFileCopy(pszStoredName, "Master.cfg", &copied);
}

static void iniUnloadAll(void) {
  while (s_pIniFirst != nullptr) {
    tagINI_SERDEV* f = s_pIniFirst;
    s_pIniFirst = f->pNext;
    iniFreeDescriptor(f);
  }
  s_pIniMaster = nullptr;
  s_bStarted = false;
}

/* ---- sections and keys ------------------------------------------------- */

static bool iniIsSystemSection(const char* pszSection) {
  return (strlen(pszSection) == 16 && equalNoCase(pszSection, "ComponentManager", 16)) ||
         (strlen(pszSection) == 11 && equalNoCase(pszSection, "CmpSettings", 11));
}

static bool iniSplitApplies(const char* pszSection) {
  return s_bSplitDatabases != 0 && !iniIsSystemSection(pszSection);
}

// The first file in load order holding the section; *piHeader is the
// position of its "[".
static tagINI_SERDEV* IniOpen(const char* pszSection, int* piHeader) {
  if (iniSplitApplies(pszSection) && IniFindFile(pszSection) == nullptr)
    IniCreate(pszSection, nullptr);  // a missing file is no error
  for (tagINI_SERDEV* f = s_pIniFirst; f != nullptr; f = f->pNext) {
    int p = iniSectionAt(f, pszSection);
    if (p >= 0) {
      *piHeader = p;
      return f;
    }
  }
  return nullptr;
}

static bool iniNameOk(const char* pszName, int iMax) {
  size_t n = strlen(pszName);
  return n > 0 && (iMax < 0 || n <= static_cast<size_t>(iMax));
}

RTS_RESULT SettgBeGetValue(const char* pszSection, const char* pszKey, char* pszBuffer,
                           int iSize, int* piLen) {
  if (!iniNameOk(pszSection, INI_MAX_SECTION) || !iniNameOk(pszKey, -1)) return ERR_NO_OBJECT;
  int header = 0;
  tagINI_SERDEV* f = IniOpen(pszSection, &header);
  if (f == nullptr) return ERR_NO_OBJECT;
  int valuePos = 0;
  if (iniKeyAt(f, header, pszSection, pszKey, &valuePos) < 0) return ERR_NO_OBJECT;
  int iMax = pszBuffer != nullptr ? (iSize > 0 ? iSize - 1 : 0) : -1;
  int start = 0;
  int end = iniValueSpan(f, valuePos, true, iMax, &start);
  int n = end - start;
  if (pszBuffer != nullptr && iSize > 0) {
    memcpy(pszBuffer, f->pszText + start, static_cast<size_t>(n));
    pszBuffer[n] = '\0';
  }
  if (piLen != nullptr) *piLen = n;
  return ERR_OK;
}

// Replaces len bytes at pos by the insert text.
static RTS_RESULT iniSplice(tagINI_SERDEV* f, int pos, int len, const char* pIns, int insLen) {
  int newLen = f->iTextLen - len + insLen;
  iniDropIndex(f);
  if (f->pszText != nullptr && insLen <= len) {
    memmove(f->pszText + pos + insLen, f->pszText + pos + len,
            static_cast<size_t>(f->iTextLen - pos - len));
    memcpy(f->pszText + pos, pIns, static_cast<size_t>(insLen));
  } else {
    char* p = static_cast<char*>(iniAlloc(static_cast<size_t>(newLen) + 2));
    if (p == nullptr) return ERR_NOMEMORY;
    if (f->pszText != nullptr) memcpy(p, f->pszText, static_cast<size_t>(pos));
    memcpy(p + pos, pIns, static_cast<size_t>(insLen));
    if (f->pszText != nullptr)
      memcpy(p + pos + insLen, f->pszText + pos + len,
             static_cast<size_t>(f->iTextLen - pos - len));
    iniFree(f->pszText);
    f->pszText = p;
  }
  f->iTextLen = newLen;
  f->pszText[newLen] = '\0';
  f->pszText[newLen + 1] = '\0';
  return ERR_OK;
}

static bool iniEndsWithCrLf(const char* t, int len) {
  return len >= 2 && t[len - 2] == '\r' && t[len - 1] == '\n';
}

// A change of a file's text under its own lock.
static RTS_RESULT iniSpliceLocked(tagINI_SERDEV* f, int pos, int len, const char* pIns, int insLen) {
  iniFileLock(f);
  RTS_RESULT r = iniSplice(f, pos, len, pIns, insLen);
  iniFileUnlock(f);
  return r;
}

static RTS_RESULT IniReplaceKeyValue(tagINI_SERDEV* f, int valuePos, const char* pszValue,
                                     int iLen) {
  int start = 0;
  int end = iniValueSpan(f, valuePos, false, -1, &start);
  return iniSpliceLocked(f, valuePos, end - valuePos, pszValue, iLen);
}

// New keys go to the first empty line of the body (not the one right
// behind the header line), else to the body's end.
static RTS_RESULT IniAppendKey(tagINI_SERDEV* f, int bodyStart, const char* pszKey,
                               const char* pszValue, int iLen) {
  const char* t = f->pszText;
  int bodyEnd = iniBodyEnd(f, bodyStart);
  int headerLineEnd = findNoCase(t, bodyStart, bodyEnd, "\r\n", 2);
  int pos = -1;
  for (int from = bodyStart;;) {
    int p = findNoCase(t, from, bodyEnd, "\r\n\r\n", 4);
    if (p < 0) break;
    if (p != headerLineEnd) {
      pos = p + 2;
      break;
    }
    from = p + 2;
  }
  bool bLeadingCrLf = false;
  if (pos < 0) {
    pos = bodyEnd;
    bLeadingCrLf = !iniEndsWithCrLf(t, pos);
  }
  size_t keyLen = strlen(pszKey);
  size_t insLen = (bLeadingCrLf ? 2 : 0) + keyLen + 1 + static_cast<size_t>(iLen) + 2;
  char* pIns = static_cast<char*>(iniAlloc(insLen + 1));
  if (pIns == nullptr) return ERR_NOMEMORY;
  size_t n = 0;
  if (bLeadingCrLf) {
    memcpy(pIns, "\r\n", 2);
    n = 2;
  }
  memcpy(pIns + n, pszKey, keyLen);
  n += keyLen;
  pIns[n++] = '=';
  memcpy(pIns + n, pszValue, static_cast<size_t>(iLen));
  n += static_cast<size_t>(iLen);
  memcpy(pIns + n, "\r\n", 2);
  RTS_RESULT r = iniSpliceLocked(f, pos, 0, pIns, static_cast<int>(insLen));
  iniFree(pIns);
  return r;
}

static RTS_RESULT iniAppendSectionText(tagINI_SERDEV* f, const char* pszSection,
                                       const char* pszKey, const char* pszValue, int iLen) {
  const char* sep = "";
  if (f->iTextLen > 0 && !iniEndsWithCrLf(f->pszText, f->iTextLen))
    sep = "\r\n\r\n";
  else if (f->iTextLen > 0 && !(f->iTextLen >= 4 && iniEndsWithCrLf(f->pszText, f->iTextLen - 2)))
    sep = "\r\n";
  size_t head = strlen(sep) + strlen(pszSection) + strlen(pszKey) + 5;
  size_t insLen = head + static_cast<size_t>(iLen) + 2;
  char* pIns = static_cast<char*>(iniAlloc(insLen + 1));
  if (pIns == nullptr) return ERR_NOMEMORY;
  snprintf(pIns, head + 1, "%s[%s]\r\n%s=", sep, pszSection, pszKey);
  memcpy(pIns + head, pszValue, static_cast<size_t>(iLen));
  memcpy(pIns + head + iLen, "\r\n", 2);
  RTS_RESULT r = iniSpliceLocked(f, f->iTextLen, 0, pIns, static_cast<int>(insLen));
  iniFree(pIns);
  return r;
}

// Appends the section to its target file and writes that file back.
static RTS_RESULT IniAppendSection(const char* pszSection, const char* pszKey,
                                   const char* pszValue, int iLen) {
  if (iniSplitApplies(pszSection)) {
    tagINI_SERDEV* f = IniFindFile(pszSection);
    if (f == nullptr) {
      // A file of its own: written first, then loaded like any other.
      tagINI_SERDEV tmp;
      memset(&tmp, 0, sizeof(tmp));
      tmp.hFile = RTS_INVALID_HANDLE;
      tmp.hSem = RTS_INVALID_HANDLE;
      iniStoredName(pszSection, tmp.szFileName);
      RTS_RESULT r = iniAppendSectionText(&tmp, pszSection, pszKey, pszValue, iLen);
      if (r == ERR_OK) r = IniUpdateFile(&tmp);
      iniFree(tmp.pszText);
      if (r != ERR_OK) return r;
      return IniCreate(tmp.szFileName, nullptr);
    }
    if (f->bWriteProtected) return ERR_FAILED;
    RTS_RESULT r = iniAppendSectionText(f, pszSection, pszKey, pszValue, iLen);
    return r == ERR_OK ? IniUpdateFile(f) : r;
  }
  for (tagINI_SERDEV* f = s_pIniFirst; f != nullptr; f = f->pNext)
    if (!f->bWriteProtected) {
      RTS_RESULT r = iniAppendSectionText(f, pszSection, pszKey, pszValue, iLen);
      return r == ERR_OK ? IniUpdateFile(f) : r;
    }
  return ERR_FAILED;
}

// Refuses names and values that would break the file's structure: a line
// end would start a new line, "[" would make a key's line a header, "="
// in a key would split it. A value is written behind "=", where a "[" is
// data.
static bool iniTextSafe(const char* p, int n, const char* pszBad) {
  for (int i = 0; i < n; i++)
    if (p[i] == '\r' || p[i] == '\n' || strchr(pszBad, p[i]) != nullptr) return false;
  return true;
}

RTS_RESULT SettgBeSetValue(const char* pszSection, const char* pszKey, const char* pszValue,
                           int iLen) {
  if (!s_bStarted) return ERR_NOTINITIALIZED;
  if (!iniNameOk(pszSection, INI_MAX_SECTION) || !iniNameOk(pszKey, -1) || iLen < 0 ||
      !iniTextSafe(pszSection, static_cast<int>(strlen(pszSection)), "[]") ||
      !iniTextSafe(pszKey, static_cast<int>(strlen(pszKey)), "[]=;") ||
      !iniTextSafe(pszValue, iLen, ""))
    return ERR_PARAMETER;
  int header = 0;
  tagINI_SERDEV* f = IniOpen(pszSection, &header);
  if (f == nullptr) return IniAppendSection(pszSection, pszKey, pszValue, iLen);
  if (IniIsWriteProtected(f)) return ERR_WRITE_PROTECTED;
  int bodyStart = header + static_cast<int>(strlen(pszSection)) + 1;
  int valuePos = 0;
  RTS_RESULT r;
  if (iniKeyAt(f, header, pszSection, pszKey, &valuePos) >= 0)
    r = IniReplaceKeyValue(f, valuePos, pszValue, iLen);
  else
    r = IniAppendKey(f, bodyStart, pszKey, pszValue, iLen);
  return r == ERR_OK ? IniUpdateFile(f) : r;
}

// Removes key length + value length + 3 characters from the key on: the
// written form (key, "=", value) and its CR LF. A quoted value keeps its
// CR LF (the quotes take those two places); a cut never splits a CR LF,
// whose lone LF would hide the next key.
RTS_RESULT SettgBeRemoveKey(const char* pszSection, const char* pszKey) {
  if (!s_bStarted) return ERR_NOTINITIALIZED;
  if (!iniNameOk(pszSection, INI_MAX_SECTION) || !iniNameOk(pszKey, -1)) return ERR_NO_OBJECT;
  int header = 0;
  tagINI_SERDEV* f = IniOpen(pszSection, &header);
  if (f == nullptr) return ERR_NO_OBJECT;
  if (IniIsWriteProtected(f)) return ERR_WRITE_PROTECTED;
  int valuePos = 0;
  int keyPos = iniKeyAt(f, header, pszSection, pszKey, &valuePos);
  if (keyPos < 0) return ERR_NO_OBJECT;
  int start = 0;
  int end = iniValueSpan(f, valuePos, true, -1, &start);
  int n = static_cast<int>(strlen(pszKey)) + (end - start) + 3;
  if (n > f->iTextLen - keyPos) n = f->iTextLen - keyPos;
  const char* t = f->pszText;
  if (keyPos + n < f->iTextLen && t[keyPos + n - 1] == '\r' && t[keyPos + n] == '\n') n++;
  RTS_RESULT r = iniSpliceLocked(f, keyPos, n, "", 0);
  return r == ERR_OK ? IniUpdateFile(f) : r;
}

/* ---- start and stop ----------------------------------------------------- */

RTS_RESULT SettgBeInit(const char* pszFile) {
  iniChanged();
  iniUnloadAll();
  if (pszFile == nullptr || pszFile[0] == '\0') return ERR_NO_OBJECT;
  char szMain[INI_MAX_FILENAME + 1];
  iniStoredName(pszFile, szMain);
  tagINI_SERDEV* f = nullptr;
  if (IniCreate(szMain, &f) != ERR_OK) {
    if (iniRecoverMain(szMain) != ERR_OK || IniCreate(szMain, &f) != ERR_OK) {
      iniUnloadAll();
      return ERR_NO_OBJECT;
    }
  }
  s_pIniMaster = f;
  s_bStarted = true;
  char szRef[INI_MAX_FILENAME + 1];
  char szKey[32];
  for (int n = 0;; n++) {
    snprintf(szKey, sizeof(szKey), "%s.%d", "FileReference", n);
    int len = 0;
    if (SettgBeGetValue("CmpSettings", szKey, szRef, sizeof(szRef), &len) != ERR_OK) {
      if (n == 0) continue;
      break;
    }
    if (len > 0) IniCreate(szRef, nullptr);  // a file that fails to load is skipped
  }
  return ERR_OK;
}

RTS_RESULT SettgBeExit(void) {
  if (!s_bStarted && s_pIniFirst == nullptr) return ERR_NOTINITIALIZED;
  iniChanged();
  iniUnloadAll();
  return ERR_OK;
}

bool SettgBeStarted(void) { return s_bStarted; }

void SettgBeSetSplit(int bSplit) {
  s_bSplitDatabases = bSplit != 0 ? 1 : 0;
  iniChanged();
}

int SettgBeGetSplit(void) { return s_bSplitDatabases; }

tagINI_SERDEV* SettgBeFirstFile(void) { return s_pIniFirst; }
