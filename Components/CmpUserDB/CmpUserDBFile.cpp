// The user database's files: the users and groups file and the rights
// file, read entry by entry and written whole; a default database where
// there is none.
#include "CmpUserDBPriv.h"

#include <cstdio>
#include <cstring>

#include "SysFile.h"

namespace {
// A file of the database. The file component's object stands for one
// open file: a new object per file, given back by its close.
class DbFile {
 public:
  DbFile(const char* pszName, RTS_ACCESS_MODE mode) : m_pFile(nullptr) {
    PF_CREATEINSTANCE pfCreateInstance = UserDBCMCreateInstance();
    IBase* pBase = pfCreateInstance != nullptr ? pfCreateInstance(CLASSID_CSysFile, nullptr) : nullptr;
    if (pBase == nullptr) return;
    m_pFile = static_cast<ISysFile*>(pBase->QueryInterface(pBase, ITFID_ISysFile, nullptr));
    pBase->Release(pBase);
    if (m_pFile == nullptr) return;
    RTS_RESULT r = ERR_FAILED;
    m_pFile->ISysFileOpen(pszName, mode, &r);
    if (r != ERR_OK) {
      m_pFile->Release(m_pFile);
      m_pFile = nullptr;
    }
  }
  bool IsOpen() const { return m_pFile != nullptr; }
  // One byte; false at the end of the data.
  bool ReadByte(unsigned char* pc) {
    RTS_RESULT r = ERR_OK;
    return m_pFile->ISysFileRead(pc, 1, &r) == 1;
  }
  void Write(const char* psz) {
    m_pFile->ISysFileWrite(reinterpret_cast<const unsigned char*>(psz), strlen(psz), nullptr);
  }
  RTS_RESULT Close() {
    if (m_pFile == nullptr) return ERR_PARAMETER;
    RTS_RESULT r = m_pFile->ISysFileClose();
    m_pFile = nullptr;
    return r;
  }
  ~DbFile() { Close(); }
  DbFile(const DbFile&) = delete;
  DbFile& operator=(const DbFile&) = delete;

 private:
  ISysFile* m_pFile;
};
}  // namespace

#define ENTRY_BUFFER 255

// Reads one entry: it ends at a comma or a line end. Comments ('#' or ';'
// up to the line end) are skipped and the entry goes on behind them.
// 0 with the entry, 21 when there is none (end of data, empty entry or
// empty line), 15 when the entry would reach 255 bytes.
static RTS_RESULT ReadEntry(DbFile& file, char* pszEntry, bool* pbEndOfLine) {
  memset(pszEntry, 0, ENTRY_BUFFER);
  *pbEndOfLine = false;
  size_t n = 0;
  unsigned char c = 0;
  for (;;) {
    if (!file.ReadByte(&c) || c == 0xFF) return n > 0 ? ERR_OK : ERR_END_OF_OBJECT;
    if (c == '#' || c == ';') {
      do {
        if (!file.ReadByte(&c) || c == 0xFF) return ERR_END_OF_OBJECT;
      } while (c != '\r' && c != '\n');
      if (c == '\r') file.ReadByte(&c);
      continue;
    }
    if (c == '\r' || c == '\n') {
      *pbEndOfLine = true;
      if (c == '\r') file.ReadByte(&c);
      return n > 0 ? ERR_OK : ERR_END_OF_OBJECT;
    }
    if (c == ',') return n > 0 ? ERR_OK : ERR_END_OF_OBJECT;
    if (n + 1 >= ENTRY_BUFFER) return ERR_BUFFERSIZE;
    pszEntry[n++] = static_cast<char>(c);
  }
}

// The value of an attribute, searched from *ppScan on; null when absent.
// The value is terminated in place and *ppScan moves behind it.
static char* ReadValue(char** ppScan, const char* pszWord) {
  char* pWord = strstr(*ppScan, pszWord);
  if (pWord == nullptr) return nullptr;
  char* pEq = strchr(pWord + strlen(pszWord), '=');
  if (pEq == nullptr) return nullptr;
  char* pValue = pEq + 1;
  char* pEnd;
  if (*pValue == '"') {
    ++pValue;
    pEnd = strchr(pValue, '"');
  } else {
    pEnd = strchr(pValue, ' ');
  }
  if (pEnd == nullptr) pEnd = strstr(pValue, "/>");
  if (pEnd == nullptr) return nullptr;
  *pEnd = '\0';
  char* p = pEnd + 1;
  while (*p == '"' || *p == ' ') ++p;
  *ppScan = p;
  return pValue;
}

// An unsigned 32-bit hexadecimal number, "0x" allowed; false when the
// text is not one.
static bool ParseHex(const char* psz, RTS_UI32* pulValue) {
  if (psz[0] == '0' && (psz[1] == 'x' || psz[1] == 'X')) psz += 2;
  if (*psz == '\0') return false;
  RTS_UI64 v = 0;
  for (; *psz != '\0'; ++psz) {
    char c = *psz;
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v * 16 + static_cast<RTS_UI64>(d);
    if (v > 0xFFFFFFFFu) return false;
  }
  *pulValue = static_cast<RTS_UI32>(v);
  return true;
}

static void WriteTextAttr(DbFile& file, const char* pszWord, const char* pszValue) {
  file.Write(" ");
  file.Write(pszWord);
  file.Write("=\"");
  file.Write(pszValue);
  file.Write("\"");
}

static void WriteNumAttr(DbFile& file, const char* pszWord, RTS_UI32 ulValue) {
  char sz[40];
  snprintf(sz, sizeof sz, " %s=0x%08x", pszWord, ulValue);
  file.Write(sz);
}

static void CreateDefaultDatabase(void) {
  RTS_HANDLE hEveryone = UserDBAdd(USERDB_USER_EVERYONE, nullptr);
  UserDBSetPassword(hEveryone, "");
  RTS_HANDLE hOwnerGroup = UserDBGroupAdd(USERDB_GROUP_OWNER, nullptr);
  UserDBGroupSetProperty(hOwnerGroup, USERDB_PROPERTY_OWNER_GROUP);
  RTS_HANDLE hOwner = UserDBAdd(USERDB_USER_OWNER, nullptr);
  UserDBSetInitialOwnerPassword(hOwner);
  UserDBGroupAddUser(hOwnerGroup, hOwner);
}

RTS_RESULT UserDBLoad(void) {
  UserDBLock lock;
  if (!UserDBIsReady()) return ERR_NOTINITIALIZED;
  bool bClearPassword = false;
  {
    DbFile file(USERDB_FILE_USERS, AM_READ);
    if (!file.IsOpen()) {
      CreateDefaultDatabase();
      return ERR_OK;
    }
    char szEntry[ENTRY_BUFFER];
    bool bEndOfLine = false;
    bool bLineStart = true;
    RTS_HANDLE hCurrent = RTS_INVALID_HANDLE;
    while (ReadEntry(file, szEntry, &bEndOfLine) == ERR_OK) {
      char* pScan = szEntry;
      if (strstr(szEntry, "<user") != nullptr) {
        char* pszName = ReadValue(&pScan, "name");
        RTS_HANDLE hUser = pszName != nullptr ? UserDBAdd(pszName, nullptr) : RTS_INVALID_HANDLE;
        if (hUser != RTS_INVALID_HANDLE) {
          if (hCurrent != RTS_INVALID_HANDLE) UserDBGroupAddUser(hCurrent, hUser);
          char* pszValue = ReadValue(&pScan, "passwordstring");
          if (pszValue != nullptr) {
            UserDBSetPassword(hUser, pszValue);
            bClearPassword = true;
          }
          pszValue = ReadValue(&pScan, "password");
          if (pszValue != nullptr) {
            RTS_I32 len = static_cast<RTS_I32>(strlen(pszValue)) + 1;
            UserDBSetPasswordMD5(hUser, pszValue, &len);
          }
          RTS_UI32 ulProperty = 0;
          pszValue = ReadValue(&pScan, "property");
          if (pszValue != nullptr && ParseHex(pszValue, &ulProperty)) UserDBSetProperty(hUser, ulProperty);
        }
      } else if (strstr(szEntry, "<group") != nullptr) {
        char* pszName = ReadValue(&pScan, "name");
        RTS_HANDLE hGroup = pszName != nullptr ? UserDBGroupAdd(pszName, nullptr) : RTS_INVALID_HANDLE;
        if (bLineStart) {
          hCurrent = hGroup;
        } else if (hGroup != RTS_INVALID_HANDLE && hCurrent != RTS_INVALID_HANDLE) {
          UserDBGroupAddMember(hCurrent, hGroup);
        }
        RTS_UI32 ulProperty = 0;
        char* pszValue = ReadValue(&pScan, "property");
        if (hGroup != RTS_INVALID_HANDLE && pszValue != nullptr && ParseHex(pszValue, &ulProperty))
          UserDBGroupSetProperty(hGroup, ulProperty);
      }
      bLineStart = bEndOfLine;
      if (bEndOfLine) hCurrent = RTS_INVALID_HANDLE;
    }
    file.Close();
  }
  RTS_HANDLE hGroup = UserDBGroupOpen(USERDB_GROUP_OWNER, nullptr);
  if (hGroup != RTS_INVALID_HANDLE) UserDBGroupSetProperty(hGroup, USERDB_PROPERTY_OWNER_GROUP);
  hGroup = UserDBGroupOpen(USERDB_GROUP_EVERYONE, nullptr);
  if (hGroup != RTS_INVALID_HANDLE) UserDBGroupSetProperty(hGroup, USERDB_PROPERTY_EVERYONE_GROUP);
  // The file must not keep a password in clear: write it back with
  // digests only.
  if (bClearPassword) UserDBStore();
  return ERR_OK;
}

RTS_RESULT UserDBStore(void) {
  UserDBLock lock;
  if (!UserDBIsReady()) return ERR_NOTINITIALIZED;
  DbFile file(USERDB_FILE_USERS, AM_WRITE);
  if (!file.IsOpen()) return ERR_NO_OBJECT;
  file.Write("#User\r\n");
  file.Write("#Group,User(user=),MemberGroup(group=)\r\n");
  for (const UserDBUser* u = UserDBUsers(); u != nullptr; u = u->pNext) {
    file.Write("<user");
    WriteTextAttr(file, "name", u->pszName);
    WriteTextAttr(file, "password", u->szPasswordMD5);
    WriteNumAttr(file, "property", u->ulProperty);
    file.Write("/>\r\n");
  }
  for (const UserDBGroup* g = UserDBGroups(); g != nullptr; g = g->pNext) {
    file.Write("<group");
    WriteTextAttr(file, "name", g->pszName);
    WriteNumAttr(file, "property", g->ulProperty);
    file.Write("/>");
    for (const UserDBEntry* e = g->pUsers; e != nullptr; e = e->pNext) {
      file.Write(",<user");
      WriteTextAttr(file, "name", static_cast<const UserDBUser*>(e->pItem)->pszName);
      file.Write("/>");
    }
    for (const UserDBEntry* e = g->pMembers; e != nullptr; e = e->pNext) {
      file.Write(",<group");
      WriteTextAttr(file, "name", static_cast<const UserDBGroup*>(e->pItem)->pszName);
      file.Write("/>");
    }
    file.Write("\r\n");
  }
  return file.Close();
}

RTS_RESULT UserDBRightsLoad(void) {
  UserDBLock lock;
  if (!UserDBIsReady()) return ERR_NOTINITIALIZED;
  DbFile file(USERDB_FILE_RIGHTS, AM_READ);
  if (!file.IsOpen()) return ERR_NO_OBJECT;
  char szEntry[ENTRY_BUFFER];
  bool bEndOfLine = false;
  RTS_HANDLE hObject = RTS_INVALID_HANDLE;
  while (ReadEntry(file, szEntry, &bEndOfLine) == ERR_OK) {
    char* pScan = szEntry;
    if (strstr(szEntry, "<object") != nullptr) {
      char* pszName = ReadValue(&pScan, "name");
      // An object line without a usable name must not hand its rights to
      // the object of the line before.
      hObject = pszName != nullptr ? UserDBObjectAdd(pszName, nullptr) : RTS_INVALID_HANDLE;
    } else if (strstr(szEntry, "<group") != nullptr && hObject != RTS_INVALID_HANDLE) {
      char* pszName = ReadValue(&pScan, "name");
      RTS_HANDLE hGroup = pszName != nullptr ? UserDBGroupOpen(pszName, nullptr) : RTS_INVALID_HANDLE;
      if (hGroup == RTS_INVALID_HANDLE || UserDBObjectAddGroup(hObject, hGroup) != ERR_OK) continue;
      RTS_UI32 ulValue = 0;
      char* pszValue = ReadValue(&pScan, "rights");
      if (pszValue != nullptr && ParseHex(pszValue, &ulValue)) UserDBObjectSetGroupRights(hObject, hGroup, ulValue);
      pszValue = ReadValue(&pScan, "deniedrights");
      if (pszValue != nullptr && ParseHex(pszValue, &ulValue))
        UserDBObjectSetGroupDeniedRights(hObject, hGroup, ulValue);
    }
  }
  return file.Close();
}

RTS_RESULT UserDBRightsStore(void) {
  UserDBLock lock;
  if (!UserDBIsReady()) return ERR_NOTINITIALIZED;
  DbFile file(USERDB_FILE_RIGHTS, AM_WRITE);
  if (!file.IsOpen()) return ERR_NO_OBJECT;
  file.Write("#Object,GroupRights(group=,rights=,deniedrights=)\r\n");
  for (const UserDBObject* o = UserDBObjects(); o != nullptr; o = o->pNext) {
    file.Write("<object");
    char szPath[ENTRY_BUFFER];
    RTS_I32 len = sizeof szPath;
    if (UserDBObjectGetPath(const_cast<UserDBObject*>(o), szPath, &len) == ERR_OK) WriteTextAttr(file, "name", szPath);
    file.Write("/>");
    for (const UserDBRights* r = o->pRights; r != nullptr; r = r->pNext) {
      file.Write(",<group");
      WriteTextAttr(file, "name", r->pGroup->pszName);
      WriteNumAttr(file, "rights", r->ulRights);
      WriteNumAttr(file, "deniedrights", r->ulDeniedRights);
      file.Write("/>");
    }
    file.Write("\r\n");
  }
  return file.Close();
}

// ---------------------------------------------------------------------
