#include "SimJtagTap.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "SimImageFile.h"

uint32_t g_ulSimJtagFlipTdo = 0;

namespace {

const char* const kStateNames[16] = {"RESET",   "RUNTEST/IDLE", "DRSELECT", "DRCAPTURE", "DRSHIFT", "DREXIT1",
                                     "DRPAUSE", "DREXIT2",      "DRUPDATE", "IRSELECT",  "IRCAPTURE", "IRSHIFT",
                                     "IREXIT1", "IRPAUSE",      "IREXIT2",  "IRUPDATE"};

uint32_t headerCount(uint64_t header) { return static_cast<uint32_t>(header >> 32); }

bool wellFormed(const std::vector<uint64_t>& image) {
  return !image.empty() && headerCount(image[0]) <= SimJtagTap::kMaxWords &&
         image.size() == headerCount(image[0]) + 1u;
}

}  // namespace

const char* SimJtagTap::stateName(uint8_t s) { return s < 16 ? kStateNames[s] : "?"; }

SimJtagTap::State SimJtagTap::next(State s, bool tms) {
  static const State kNext[16][2] = {
      {kIdle, kReset},         {kIdle, kSelectDR},     {kCaptureDR, kSelectIR}, {kShiftDR, kExit1DR},
      {kShiftDR, kExit1DR},    {kPauseDR, kUpdateDR},  {kPauseDR, kExit2DR},    {kShiftDR, kUpdateDR},
      {kIdle, kSelectDR},      {kCaptureIR, kReset},   {kShiftIR, kExit1IR},    {kShiftIR, kExit1IR},
      {kPauseIR, kUpdateIR},   {kPauseIR, kExit2IR},   {kShiftIR, kUpdateIR},   {kIdle, kSelectDR}};
  return kNext[s & 15][tms ? 1 : 0];
}

bool SimJtagTap::tdo() const {
  if (m_state != kShiftDR && m_state != kShiftIR) return false;
  const bool bit = (m_sr & 1) != 0;
  return g_ulSimJtagFlipTdo > 0 ? !bit : bit;
}

unsigned SimJtagTap::drLength() const {
  switch (m_ir) {
    case kInsIdcode:
    case kInsUsercode:
      return 32;
    case kInsProgram:
    case kInsVerify:
      return 64;
    default:
      return 1;
  }
}

bool SimJtagTap::clock(bool tms, bool tdi) {
  ++m_clocks;
  switch (m_state) {
    case kShiftDR:
    case kShiftIR:
      if (g_ulSimJtagFlipTdo > 0) --g_ulSimJtagFlipTdo;
      m_sr >>= 1;
      if (tdi) m_sr |= uint64_t{1} << (m_len - 1);
      break;
    case kCaptureDR:
    case kCaptureIR:
      capture();
      break;
    default:
      break;
  }
  m_state = next(m_state, tms);
  if (m_state == kReset) {
    m_ir = kInsIdcode;
  } else if (m_state == kUpdateDR || m_state == kUpdateIR) {
    update();
  }
  return tdo();
}

void SimJtagTap::capture() {
  if (m_state == kCaptureIR) {
    m_len = 8;
    m_sr = 0x01;
    return;
  }
  m_len = drLength();
  switch (m_ir) {
    case kInsIdcode:
      m_sr = kIdcode;
      break;
    case kInsUsercode:
      m_sr = storedVersion();
      break;
    case kInsVerify:
      m_sr = m_verifyAt < m_new.size() ? m_new[m_verifyAt] : 0;
      ++m_verifyAt;
      break;
    default:
      m_sr = 0;
      break;
  }
}

void SimJtagTap::update() {
  if (m_state == kUpdateIR) {
    m_ir = static_cast<uint8_t>(m_sr & 0xFF);
    if (m_ir == kInsErase) {
      m_erased = true;
      m_new.clear();
    } else if (m_ir == kInsVerify) {
      m_verifyAt = 0;
    } else if (m_ir == kInsDone) {
      if (m_erased && wellFormed(m_new)) {
        m_stored = m_new;
        save();
      }
      m_erased = false;
      m_new.clear();
    }
    return;
  }
  if (m_ir == kInsProgram && m_erased && m_new.size() <= kMaxWords) m_new.push_back(m_sr);
}

uint32_t SimJtagTap::storedVersion() const {
  return m_stored.empty() ? 0 : static_cast<uint32_t>(m_stored[0]);
}

void SimJtagTap::keepStoreIn(const std::string& file) {
  m_file = file;
  m_stored.clear();
  std::ifstream in(file, std::ios::binary);
  if (!in) return;
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() % 8 != 0) return;
  std::vector<uint64_t> image(bytes.size() / 8);
  for (size_t i = 0; i < image.size(); ++i)
    for (unsigned b = 0; b < 8; ++b) image[i] |= uint64_t{bytes[8 * i + b]} << (8 * b);
  if (wellFormed(image)) m_stored = std::move(image);
}

void SimJtagTap::save() const {
  if (m_file.empty()) return;
  std::vector<uint8_t> bytes(m_stored.size() * 8);
  for (size_t i = 0; i < m_stored.size(); ++i)
    for (unsigned b = 0; b < 8; ++b) bytes[8 * i + b] = static_cast<uint8_t>(m_stored[i] >> (8 * b));
  sim::imageSaveAll(m_file, bytes);
}

std::string SimJtagTap::describe() const {
  char ac[160];
  std::snprintf(ac, sizeof ac, "TAP %s, instruction 0x%02x, stored version 0x%04x (%zu words), programmed %zu words",
                stateName(m_state), m_ir, storedVersion(), m_stored.empty() ? size_t{0} : m_stored.size() - 1,
                m_new.size());
  return ac;
}
