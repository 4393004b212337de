#include "Vez2ComBaseServiceTask.h"

#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "GlobalException.h"
#include "Vez2.h"
#include "Vez2ComOrimBaseServiceDispatcher.h"
#include "Vez2ComServiceManager.h"
#include "semLib.h"
#include "taskLib.h"

namespace {

enum class JobState { kFree, kQueued, kRunning, kDone };

struct Job {
  JobState eState = JobState::kFree;
  RTS_UI32 ulChannelId = 0;
  uint64_t ullOrder = 0;
  HEADER_TAG header{};
  std::vector<unsigned char> request;
  std::vector<unsigned char> reply;
  // The channel's reply buffer as handed over, and the finished reply in
  // ours (its length; 0 with bAnswered false: nothing to send).
  PROTOCOL_DATA_UNIT pduChannel{nullptr, 0};
  RTS_UI32 ulReplyLength = 0;
  bool bAnswered = false;
};

Job s_aJobs[CL_Vez2ComBaseServiceTask::kJobs];
uint64_t s_ullOrder = 0;
std::atomic<int> s_nDone{0};
std::atomic<bool> s_bStop{false};
SEM_ID s_pLock = nullptr;
SEM_ID s_pWake = nullptr;
TASK_ID s_tid = TASK_ID_ERROR;

struct Locked {
  Locked() { semTake(s_pLock, WAIT_FOREVER); }
  ~Locked() { semGive(s_pLock); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
};

template <class Itf>
Itf* Interface(CLASSID cid, ITFID iid) {
  IBase* pBase = nullptr;
  if (!CL_Vez2::CreateInstance(cid, &pBase) || pBase == nullptr) return nullptr;
  auto* p = static_cast<Itf*>(pBase->QueryInterface(pBase, iid, nullptr));
  pBase->Release(pBase);
  return p;
}

// Serves the oldest queued request; false when there is none.
bool ServeOne() {
  Job* pJob = nullptr;
  {
    Locked lock;
    for (Job& j : s_aJobs)
      if (j.eState == JobState::kQueued && (pJob == nullptr || j.ullOrder < pJob->ullOrder)) pJob = &j;
    if (pJob == nullptr) return false;
    pJob->eState = JobState::kRunning;
  }
  // The job is ours alone while it runs.
  PROTOCOL_DATA_UNIT pduRequest{pJob->request.data(), static_cast<RTS_UI32>(pJob->request.size())};
  PROTOCOL_DATA_UNIT pduReply{pJob->reply.data(), static_cast<RTS_UI32>(pJob->reply.size())};
  CL_Vez2ComServiceManager* pManager = CL_Vez2ComServiceManager::GetInstance();
  const bool bAnswered =
      pManager != nullptr && pManager->HandleServiceGroup(&pJob->header, &pduRequest, &pduReply) &&
      pduReply.pData == pJob->reply.data() && pduReply.ulCount <= pJob->reply.size();
  Locked lock;
  pJob->bAnswered = bAnswered;
  pJob->ulReplyLength = bAnswered ? pduReply.ulCount : 0;
  pJob->eState = JobState::kDone;
  s_nDone.fetch_add(1, std::memory_order_release);
  return true;
}

void TaskEntry() {
  while (!s_bStop.load(std::memory_order_acquire)) {
    semTake(s_pWake, WAIT_FOREVER);
    while (!s_bStop.load(std::memory_order_acquire) && ServeOne()) {
    }
  }
  Locked lock;
  s_tid = TASK_ID_ERROR;
}

// Under the lock: the task, started once at the asking task's priority.
bool TaskRunning() {
  if (s_tid != TASK_ID_ERROR) return true;
  if (s_pWake == nullptr) s_pWake = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
  if (s_pWake == nullptr) return false;
  int lPriority = 0;
  if (taskPriorityGet(taskIdSelf(), &lPriority) != OK) return false;
  s_bStop.store(false, std::memory_order_release);
  s_tid = taskSpawn(CL_Vez2ComBaseServiceTask::kTaskName, lPriority, 0, CL_Vez2ComBaseServiceTask::kStackSize,
                    reinterpret_cast<FUNCPTR>(TaskEntry), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  return s_tid != TASK_ID_ERROR;
}

bool EnsureLock() {
  // Made by the first request: one serving task asks at a time.
  static const bool s_bLock = (s_pLock = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE)) != nullptr;
  return s_bLock;
}

// The error envelope of the text into the reply buffer.
RTS_RESULT AnswerNow(int lCode, const char* pcText, PROTOCOL_DATA_UNIT* pduReply) {
  const CL_GlobalException e(lCode, pcText, __PRETTY_FUNCTION__, __LINE__, pcText);
  return CL_Vez2ComServiceManager::WriteErrorEnvelope(e, pduReply) ? ERR_OK : ERR_FAILED;
}

}  // namespace

bool CL_Vez2ComBaseServiceTask::IsLater(const HEADER_TAG* pHeader) {
  if (pHeader == nullptr) return false;
  const S_Vez2ComServiceRecord* p = CL_Vez2ComOrimBaseServiceDispatcher::Find(pHeader->usServiceGroup,
                                                                             pHeader->usServiceId);
  return p != nullptr && p->bLater;
}

RTS_RESULT CL_Vez2ComBaseServiceTask::Submit(RTS_UI32 ulChannelId, const HEADER_TAG* pHeader,
                                             PROTOCOL_DATA_UNIT pduRequest, PROTOCOL_DATA_UNIT* pduReply) {
  if (pHeader == nullptr || pduReply == nullptr || pduReply->pData == nullptr ||
      pHeader->ulContentSize > pduRequest.ulCount)
    return ERR_PARAMETER;
  if (!EnsureLock()) return AnswerNow(-1, "ORIM:no base-service task\n", pduReply);
  Job* pFree = nullptr;
  {
    Locked lock;
    for (Job& j : s_aJobs) {
      if (j.eState != JobState::kFree && j.ulChannelId == ulChannelId) {
        pFree = nullptr;
        goto busy;
      }
      if (j.eState == JobState::kFree && pFree == nullptr) pFree = &j;
    }
    // Nothing is taken by a task told to end (a new one starts once it has).
    if (pFree == nullptr || (s_bStop.load(std::memory_order_acquire) && s_tid != TASK_ID_ERROR) || !TaskRunning())
      goto busy;
    try {
      pFree->request.assign(pduRequest.pData, pduRequest.pData + pHeader->ulContentSize);
      pFree->reply.assign(pduReply->ulCount, 0);
    } catch (const std::bad_alloc&) {
      pFree->request.clear();
      pFree->reply.clear();
      goto busy;
    }
    pFree->header = *pHeader;
    pFree->ulChannelId = ulChannelId;
    pFree->ullOrder = ++s_ullOrder;
    pFree->pduChannel = *pduReply;
    pFree->bAnswered = false;
    pFree->ulReplyLength = 0;
    pFree->eState = JobState::kQueued;
  }
  semGive(s_pWake);
  return ERR_PENDING;
busy:
  return AnswerNow(-1, "ORIM:busy\n", pduReply);
}

void CL_Vez2ComBaseServiceTask::SendFinished() {
  // Every communication cycle asks: most find nothing finished.
  if (s_nDone.load(std::memory_order_acquire) == 0) return;
  ICmpChannelServer* pChannels = Interface<ICmpChannelServer>(CLASSID_CCmpChannelServer, ITFID_ICmpChannelServer);
  ICmpSrv* pSrv = Interface<ICmpSrv>(CLASSID_CCmpSrv, ITFID_ICmpSrv);
  SendFinished(pSrv, pChannels);
  if (pChannels != nullptr) pChannels->Release(pChannels);
  if (pSrv != nullptr) pSrv->Release(pSrv);
}

void CL_Vez2ComBaseServiceTask::SendFinished(ICmpSrv* pSrv, ICmpChannelServer* pChannels) {
  if (s_nDone.load(std::memory_order_acquire) == 0) return;
  for (Job& j : s_aJobs) {
    RTS_UI32 ulChannelId = 0;
    PROTOCOL_DATA_UNIT pduKept{nullptr, 0};
    RTS_UI32 ulLength = 0;
    std::vector<unsigned char> reply;
    {
      Locked lock;
      if (j.eState != JobState::kDone) continue;
      ulChannelId = j.ulChannelId;
      pduKept = j.pduChannel;
      ulLength = j.bAnswered && j.ulReplyLength <= pduKept.ulCount ? j.ulReplyLength : 0;
      reply.swap(j.reply);
      j.request.clear();
      j.eState = JobState::kFree;
      s_nDone.fetch_sub(1, std::memory_order_relaxed);
    }
    // Only a channel that still waits, with the same reply buffer, gets
    // the reply; a channel closed meanwhile drops it. The channel sends
    // nothing else while it waits for this reply.
    PROTOCOL_DATA_UNIT pduChannelRequest{nullptr, 0};
    PROTOCOL_DATA_UNIT pduChannelReply{nullptr, 0};
    const bool bWaits =
        pChannels != nullptr && pSrv != nullptr &&
        pChannels->INetServerGetRequest(ulChannelId, &pduChannelRequest, &pduChannelReply) == ERR_OK &&
        pduChannelReply.pData != nullptr && pduKept.pData > pduChannelReply.pData &&
        pduKept.pData + pduKept.ulCount <= pduChannelReply.pData + pduChannelReply.ulCount;
    if (!bWaits) continue;
    if (ulLength > 0) std::memcpy(pduKept.pData, reply.data(), ulLength);
    pSrv->IServerFinishRequest(ulChannelId, PROTOCOL_DATA_UNIT{pduKept.pData, ulLength});
  }
}

void CL_Vez2ComBaseServiceTask::Stop() {
  if (!EnsureLock()) return;
  Locked lock;
  s_bStop.store(true, std::memory_order_release);
  if (s_pWake != nullptr) semGive(s_pWake);
  for (Job& j : s_aJobs)
    if (j.eState == JobState::kQueued || j.eState == JobState::kDone) {
      if (j.eState == JobState::kDone) s_nDone.fetch_sub(1, std::memory_order_relaxed);
      j.request.clear();
      j.reply.clear();
      j.eState = JobState::kFree;
    }
}

int CL_Vez2ComBaseServiceTask::Held() {
  if (!EnsureLock()) return 0;
  Locked lock;
  int n = 0;
  for (const Job& j : s_aJobs) n += j.eState != JobState::kFree ? 1 : 0;
  return n;
}
