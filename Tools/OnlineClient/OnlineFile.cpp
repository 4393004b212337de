#include "OnlineFile.h"

namespace talo4client {

namespace {

bool U16Of(const Tag* t, uint16_t* v) {
  if (t == nullptr || t->IsContainer() || t->data.size() < 2) return false;
  *v = Get16(t->data, 0);
  return true;
}

bool U32Of(const Tag* t, uint32_t* v) {
  if (t == nullptr || t->IsContainer() || t->data.size() < 4) return false;
  *v = Get32(t->data, 0);
  return true;
}

std::string TextOf(const Tag* t) {
  std::string s;
  if (t == nullptr) return s;
  for (uint8_t c : t->data) {
    if (c == 0) break;
    s.push_back(static_cast<char>(c));
  }
  return s;
}

Bytes Words(std::initializer_list<uint32_t> words) {
  Bytes b;
  for (uint32_t w : words) Put32(&b, w);
  return b;
}

void ReadStarted(const std::vector<Tag>& tags, uint32_t box, FileReply* r) {
  const Tag* c = FirstTag(tags, box);
  if (c == nullptr) return;
  const Tag* info = FirstTag(c->tags, 2);
  if (info != nullptr && info->data.size() >= 8) {
    r->bInfo = true;
    r->info.crc = Get32(info->data, 0);
    r->info.size = Get32(info->data, 4);
  }
  U32Of(FirstTag(c->tags, 3), &r->handle);
  U16Of(FirstTag(c->tags, 8), &r->result);
}

}  // namespace

FileIdentity IdentityOf(const Bytes& data) {
  FileIdentity id;
  id.crc = Crc32(data.data(), data.size());
  id.size = static_cast<uint32_t>(data.size());
  return id;
}

bool FileSession::Call(uint16_t service, const Bytes& content, std::vector<Tag>* pTags) {
  Bytes reply;
  if (!m_client.Call(kGroupFile, service, content, &reply)) return false;
  std::string error;
  pTags->clear();
  return DecodeTags(reply, pTags, &error);
}

bool FileSession::Info(const std::string& name, const FileIdentity* pClient, FileReply* pReply) {
  std::vector<Tag> q = {DataTag(1, TextZ(name))};
  if (pClient != nullptr) q.push_back(DataTag(2, Words({pClient->crc, pClient->size})));
  std::vector<Tag> tags;
  if (!Call(kFileInfo, EncodeTags(q), &tags)) return false;
  *pReply = FileReply();
  pReply->bRefused = FindAccessError(tags, &pReply->error);
  ReadStarted(tags, 129, pReply);
  if (pReply->bInfo && FirstTag(tags, 129) != nullptr && FirstTag(FirstTag(tags, 129)->tags, 8) == nullptr) pReply->result = 0;
  return true;
}

bool FileSession::Start(uint16_t service, const std::string& name, const FileIdentity& info, FileReply* pReply) {
  std::vector<Tag> tags;
  Bytes q = EncodeTags({DataTag(1, TextZ(name)), DataTag(2, Words({info.crc, info.size}))});
  if (!Call(service, q, &tags)) return false;
  *pReply = FileReply();
  pReply->bRefused = FindAccessError(tags, &pReply->error);
  ReadStarted(tags, 132, pReply);
  return true;
}

bool FileSession::StartDownload(const std::string& name, const FileIdentity& announced, bool bResume,
                                FileReply* pReply) {
  return Start(bResume ? kFileResumeDownload : kFileStartDownload, name, announced, pReply);
}

bool FileSession::DownloadChunk(uint32_t handle, const Bytes& data, uint16_t* pResult, int64_t size) {
  return DownloadChunk(handle, data.data(), data.size(), pResult, size);
}

bool FileSession::DownloadChunk(uint32_t handle, const uint8_t* data, size_t dataSize, uint16_t* pResult,
                                int64_t size) {
  const uint32_t n = size < 0 ? static_cast<uint32_t>(dataSize) : static_cast<uint32_t>(size);
  const Bytes length = Words({n}), head = Words({handle});
  // The chunk's bytes go straight into the request's tag.
  m_request.clear();
  AppendDataTag(&m_request, 5, length.data(), length.size());
  AppendDataTag(&m_request, 6, head.data(), head.size(), data, dataSize);
  std::vector<Tag> tags;
  if (!Call(kFileDownloadChunk, m_request, &tags)) return false;
  *pResult = 0xFFFF;
  U16Of(FirstTag(tags, 5), pResult);
  return true;
}

bool FileSession::StartUpload(const std::string& name, const FileIdentity& client, bool bResume, FileReply* pReply) {
  return Start(bResume ? kFileResumeUpload : kFileStartUpload, name, client, pReply);
}

bool FileSession::UploadChunk(uint32_t handle, uint32_t status, Bytes* pData, bool* pbLast, uint16_t* pResult) {
  std::vector<Tag> tags;
  if (!Call(kFileUploadChunk, EncodeTags({DataTag(5, Words({handle, status}))}), &tags)) return false;
  *pResult = 0;
  U16Of(FirstTag(tags, 8), pResult);
  uint32_t n = 0;
  *pbLast = FirstTag(tags, 7) != nullptr;
  Tag* data = nullptr;
  for (Tag& t : tags)
    if (data == nullptr && t.id == (*pbLast ? 7u : 5u)) data = &t;
  pData->clear();
  // The tag's bytes are taken over, not copied.
  if (U32Of(FirstTag(tags, 6), &n) && data != nullptr && n <= data->data.size()) {
    pData->swap(data->data);
    pData->resize(n);
  }
  return true;
}

bool FileSession::End(uint32_t handle, bool bCancel, uint16_t* pResult) {
  std::vector<Tag> tags;
  if (!Call(bCancel ? kFileCancel : kFileEnd, EncodeTags({DataTag(7, Words({handle}))}), &tags)) return false;
  *pResult = 0xFFFF;
  U16Of(FirstTag(tags, 7), pResult);
  return true;
}

bool FileSession::Change(uint16_t service, const std::string& name, const std::string& second, FileReply* pReply) {
  uint32_t tag = service >= kFileMakeDir ? 11 : 1;
  std::vector<Tag> q = {DataTag(tag, TextZ(name))};
  if (service == kFileRename || service == kFileRenameDir) q.push_back(DataTag(tag, TextZ(second)));
  std::vector<Tag> tags;
  if (!Call(service, EncodeTags(q), &tags)) return false;
  *pReply = FileReply();
  pReply->bRefused = FindAccessError(tags, &pReply->error);
  U16Of(FirstTag(tags, 8), &pReply->result);
  return true;
}

bool FileSession::Download(const std::string& name, const Bytes& data, uint16_t* pResult, size_t chunkSize) {
  FileReply start;
  if (!StartDownload(name, IdentityOf(data), false, &start)) return false;
  *pResult = start.bRefused ? start.error.result : start.result;
  if (start.bRefused || start.result != 0) return true;
  // Room in the message for the service header, the two tags and the handle.
  const size_t kChunkOverhead = 128;
  if (chunkSize == 0) {
    size_t cap = m_client.Capacity();
    chunkSize = cap > 2 * kChunkOverhead ? (cap - kChunkOverhead) & ~size_t{3} : 512;
  }
  for (size_t off = 0; off < data.size(); off += chunkSize) {
    size_t n = data.size() - off < chunkSize ? data.size() - off : chunkSize;
    if (!DownloadChunk(start.handle, data.data() + off, n, pResult)) return false;
    if (*pResult != 0) return true;
  }
  return End(start.handle, false, pResult);
}

bool FileSession::Upload(const std::string& name, Bytes* pData, uint16_t* pResult) {
  FileReply start;
  pData->clear();
  if (!StartUpload(name, FileIdentity(), false, &start)) return false;
  *pResult = start.bRefused ? start.error.result : start.result;
  if (start.bRefused || start.result != 0) return true;
  // Room for the file as the controller announced it, within reason: the
  // bytes are then taken without moving them again as they grow.
  const uint32_t kMaxReserve = 1u << 28;
  if (start.bInfo && start.info.size <= kMaxReserve) pData->reserve(start.info.size);
  // A controller that keeps answering "more" without bytes would hold the
  // loop for ever: a few such rounds in a row end the upload.
  const int kMaxEmptyChunks = 16;
  for (int empty = 0;;) {
    bool bLast = false;
    if (!UploadChunk(start.handle, 0, &m_chunk, &bLast, pResult)) return false;
    if (*pResult != 0) return true;
    const Bytes& chunk = m_chunk;
    pData->insert(pData->end(), chunk.begin(), chunk.end());
    if (bLast) break;
    empty = chunk.empty() ? empty + 1 : 0;
    if (empty >= kMaxEmptyChunks) {
      uint16_t ignored = 0;
      End(start.handle, true, &ignored);
      return m_client.Fail("upload of " + name + " makes no progress: " + std::to_string(empty) +
                           " chunks in a row without data");
    }
  }
  return End(start.handle, false, pResult);
}

bool FileSession::List(const std::string& dir, std::vector<DirEntry>* pEntries, FileReply* pReply, int* pPages) {
  pEntries->clear();
  *pReply = FileReply();
  uint32_t handle = kNoHandle;
  for (int page = 1;; page++) {
    if (pPages != nullptr) *pPages = page;
    std::vector<Tag> q;
    if (handle != kNoHandle)
      q.push_back(DataTag(12, Words({handle})));
    else if (!dir.empty())
      q.push_back(DataTag(11, TextZ(dir)));
    std::vector<Tag> tags;
    if (!Call(kFileReadDir, EncodeTags(q), &tags)) return false;
    if ((pReply->bRefused = FindAccessError(tags, &pReply->error))) return true;
    const Tag* list = FirstTag(tags, 141);
    if (list == nullptr) return true;
    handle = kNoHandle;
    for (const Tag& item : list->tags) {
      if (item.id != 144) continue;
      const Tag* name = FirstTag(item.tags, 14);
      const Tag* info = FirstTag(item.tags, 15);
      if (name != nullptr) {
        DirEntry e;
        e.name = TextOf(name);
        if (info != nullptr && info->data.size() >= 20) {
          e.size = Get32(info->data, 12);
          e.bDirectory = (Get32(info->data, 16) & 2) != 0;
        }
        pEntries->push_back(e);
      }
      U32Of(FirstTag(item.tags, 31), &handle);
      U16Of(FirstTag(item.tags, 8), &pReply->result);
    }
    if (pReply->result != 27 || handle == kNoHandle) return true;
  }
}

bool ShellPage(OnlineClient& client, const std::string& command, const std::string& args, uint32_t page,
               std::string* pText, bool* pbLast, uint32_t session) {
  std::vector<Tag> q = {DataTag(16, TextZ(command)), DataTag(18, TextZ(args)), DataTag(19, Words({page}))};
  if (session != 0) q.push_back(DataTag(17, Words({session})));
  Bytes reply;
  if (!client.Call(kGroupShell, 1, EncodeTags(q), &reply)) return false;
  std::vector<Tag> tags;
  if (!DecodeTags(reply, &tags)) return false;
  const Tag* box = FirstTag(tags, 0x82);
  *pbLast = box != nullptr;
  if (box == nullptr) box = FirstTag(tags, 0x81);
  if (box == nullptr) return false;
  *pText = TextOf(FirstTag(box->tags, 0x20));
  return true;
}

bool ShellCommand(OnlineClient& client, const std::string& command, const std::string& args, std::string* pOutput,
                  int* pPages, uint32_t session) {
  pOutput->clear();
  // A runaway handler cannot keep the client asking for ever.
  for (uint32_t page = 0; page < 10000; page++) {
    std::string text;
    bool bLast = false;
    if (!ShellPage(client, command, args, page, &text, &bLast, session)) return false;
    *pOutput += text;
    if (pPages != nullptr) *pPages = static_cast<int>(page + 1);
    if (bLast) return true;
  }
  return false;
}

}  // namespace talo4client
