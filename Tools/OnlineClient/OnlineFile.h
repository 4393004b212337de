#pragma once
// The file transfer service (group 8) and the PLC shell (group 17) as the
// programming system speaks them: requests built and replies read here,
// whole transfers and listings run over an OnlineClient.

#include <cstdint>
#include <string>
#include <vector>

#include "OnlineClient.h"

namespace talo4client {

const uint32_t kGroupFile = 8;
const uint32_t kGroupShell = 17;
enum : uint16_t {
  kFileInfo = 1,
  kFileStartDownload = 2,
  kFileResumeDownload = 3,
  kFileDownloadChunk = 4,
  kFileStartUpload = 5,
  kFileResumeUpload = 6,
  kFileUploadChunk = 7,
  kFileEnd = 8,
  kFileCancel = 9,
  kFileReadDir = 12,
  kFileCloseDir = 13,
  kFileDelete = 14,
  kFileRename = 15,
  kFileMakeDir = 16,
  kFileRemoveDir = 17,
  kFileRenameDir = 18,
};
const uint32_t kNoHandle = 0xFFFFFFFF;

// CRC-32 and size of a file's content.
struct FileIdentity {
  uint32_t crc = 0;
  uint32_t size = 0;
};
FileIdentity IdentityOf(const Bytes& data);

// What a service of group 8 answered: its result (the one of the reply's
// result tag) or the access error that came instead.
struct FileReply {
  bool bRefused = false;
  AccessError error;
  uint16_t result = 0xFFFF;
  bool bInfo = false;
  FileIdentity info;
  uint32_t handle = kNoHandle;
};

// One entry of a listing.
struct DirEntry {
  std::string name;
  bool bDirectory = false;
  uint32_t size = 0;
};

class FileSession {
 public:
  explicit FileSession(OnlineClient& client) : m_client(client) {}
  bool Info(const std::string& name, const FileIdentity* pClient, FileReply* pReply);
  bool StartDownload(const std::string& name, const FileIdentity& announced, bool bResume, FileReply* pReply);
  // size: the chunk size sent in tag 5 (the data's size unless a test
  // wants another).
  bool DownloadChunk(uint32_t handle, const Bytes& data, uint16_t* pResult, int64_t size = -1);
  bool DownloadChunk(uint32_t handle, const uint8_t* data, size_t dataSize, uint16_t* pResult, int64_t size = -1);
  bool StartUpload(const std::string& name, const FileIdentity& client, bool bResume, FileReply* pReply);
  // One chunk: its bytes, whether it was the last; *pResult non-zero on
  // an error (tag 8).
  bool UploadChunk(uint32_t handle, uint32_t status, Bytes* pData, bool* pbLast, uint16_t* pResult);
  bool End(uint32_t handle, bool bCancel, uint16_t* pResult);
  // Services 14 to 18 with one or two names; the reply's result.
  bool Change(uint16_t service, const std::string& name, const std::string& second, FileReply* pReply);

  // A whole download (chunks of chunkSize) and a whole upload; false
  // when the controller did not answer, *pResult tells how it ended.
  // chunkSize 0: the largest chunk one message of the channel carries.
  bool Download(const std::string& name, const Bytes& data, uint16_t* pResult, size_t chunkSize = 0);
  bool Upload(const std::string& name, Bytes* pData, uint16_t* pResult);
  // A whole listing, following continuations.
  bool List(const std::string& dir, std::vector<DirEntry>* pEntries, FileReply* pReply, int* pPages = nullptr);

  const std::string& Error() const { return m_client.Error(); }

 private:
  bool Call(uint16_t service, const Bytes& content, std::vector<Tag>* pTags);
  bool Start(uint16_t service, const std::string& name, const FileIdentity& info, FileReply* pReply);
  OnlineClient& m_client;
  Bytes m_request;  // a chunk's request, its room kept for the next
  Bytes m_chunk;    // an upload's chunk, likewise
};

// A shell command: its whole output, page by page until the last.
// *pPages counts the requests. session: tag 17 (0: left out).
bool ShellCommand(OnlineClient& client, const std::string& command, const std::string& args, std::string* pOutput,
                  int* pPages = nullptr, uint32_t session = 0);
// One page: its text and whether it was the last.
bool ShellPage(OnlineClient& client, const std::string& command, const std::string& args, uint32_t page,
               std::string* pText, bool* pbLast, uint32_t session = 0);

}  // namespace talo4client
