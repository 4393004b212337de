// The master's show function: its own values, then the driver instance's.
#include <cstdio>

#include "QSMD_HAL.h"
#include "Sercos3.h"
#include "Sercos3PhaseEvent.h"
#include "TimeConvert.h"

namespace {

// Keeps the low 32 bits, to match the eight hex digits that Hex() prints.
unsigned Addr(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

// One helper serves all the integer members: long long holds every 32-bit value, signed or
// unsigned, so a large uint32_t does not print as negative. The name fills 40 columns in each
// helper to keep the equals signs in line.
void Line(const char* pcName, long long llValue) { std::printf("%-40s = %lld\n", pcName, llValue); }
void Hex(const char* pcName, const void* p) { std::printf("%-40s = 0x%08X\n", pcName, Addr(p)); }
void Text(const char* pcName, const char* pcText) { std::printf("%-40s = %s\n", pcName, pcText); }
// The microseconds are rounded down: 1999 ns print as 1 us, which is why the nanoseconds stand
// beside them.
void NsUs(const char* pcName, uint32_t ulNs) {
  std::printf("%-40s = %u ns / %u us\n", pcName, ulNs, ulNs / 1000);
}
// A time of 0 means that the phase start has not been noted and prints as "-" instead of the date
// that 0 would convert to.
void Date(const char* pcName, int64_t llMs) {
  char ac[64] = "-";
  if (llMs != 0) {
    CL_TimeConvert t;
    t.SetTime(static_cast<unsigned long long>(llMs));
    t.GetTimeString(ac, sizeof(ac));
  }
  Text(pcName, ac);
}

}  // namespace

// Prints a picture of the live object without changing its members. No lock is taken, so values
// printed one after another can come from different moments while the bus is running.
void CL_Sercos3::Show() {
  QSMD_INSTANCE& r = m_QSMD_Instance;
  const QSMD_COM_TIMING& t = r.rConfiguration.rComTiming;
  std::printf("CL_Sercos3::Show\n");
  std::printf("================\n");
  Line("m_lCycleTimeNs", m_lCycleTimeNs);
  Line("m_ulConClkTimeSetNs", m_ulConClkTimeSetNs);
  Line("m_ulConClkTimeResetNs", m_ulConClkTimeResetNs);
  Line("m_uwPChannelBandwidth", m_uwPChannelBandwidth);
  Line("uwBeforeSercosDoCycleState", uwBeforeSercosDoCycleState);
  Line("m_lPhase", m_lPhase);
  Line("m_lMaxRealTimeCycleJitter", m_lMaxRealTimeCycleJitter);
  Line("m_lMinRealTimeCycleJitter", m_lMinRealTimeCycleJitter);
  Hex("m_pusRecognizedDeviceList", m_pusRecognizedDeviceList);
  // This value comes from a call, while the clock and timer values below are plain members. The
  // two CON_CLK times appear above as raw numbers and here in both units.
  NsUs("AT end time", GetATEndTimeNs());
  NsUs("CON_CLK set time", m_ulConClkTimeSetNs);
  NsUs("CON_CLK reset time", m_ulConClkTimeResetNs);
  NsUs("Timer 0 time", m_ulTimer0Ns);
  Date("CP2 start time", m_llCP2StartTimeMs);
  Date("CP3 start time", m_llCP3StartTimeMs);

  std::printf("\nQSMD_INSTANCE\n");
  // From here on the values belong to the driver's own structure, which is embedded in the master,
  // so its address is never null.
  Hex("m_QSMD_Instance", &r);
  Line("sizeof(QSMD_INSTANCE)", static_cast<long long>(sizeof(QSMD_INSTANCE)));
  Hex("rPriv", &r.rPriv);
  Hex("arDevStatus", r.arDevStatus);
  Hex("rQSMD_DeviceList", &r.rQSMD_DeviceList);
  Hex("rRecogAddrListP1", &r.rRecogAddrListP1);
  Hex("rRecogAddrListP2", &r.rRecogAddrListP2);
  Hex("rSlaveAvailable", &r.rPriv.rSlaveAvailable);
  Hex("rSlaveAvailable2", &r.rPriv.rSlaveAvailable2);
  Line("sQSMD_Phase", r.sQSMD_Phase);
  Line("usNumRecogDevs", r.rQSMD_DeviceList.usNumRecogDevs);
  Line("usQSMD_Topology", r.usQSMD_Topology);
  Line("usSercAddrLastSlaveP1", r.usSercAddrLastSlaveP1);
  Line("usSercAddrLastSlaveP2", r.usSercAddrLastSlaveP2);
  Line("ulActCycleTime", r.rPriv.ulActCycleTime);
  // The driver is asked for its version only after m_bSerconInitialised is set. Before that the
  // zeroed structure is printed, so the line appears in either case.
  QSMD_VERSION v{};
  if (m_bSerconInitialised) QSMD_Version(&r, &v);
  std::printf("%-40s = %s %s\n", "QSMD_Version", v.caDriverVersion, v.caDriverDate);

  std::printf("\nCommunication timing\n");
  Line("ulCommCycleTime_S01002", t.ulCommCycleTime_S01002);
  Line("ulATTxStartTimeT1_S01006", t.ulATTxStartTimeT1_S01006);
  Line("ulQSMD_FeedbackT4_S01007", t.ulQSMD_FeedbackT4_S01007);
  Line("ulCmdValidTimeT3_S01008", t.ulCmdValidTimeT3_S01008);
  // The name takes 37 columns here, and an index of one digit in brackets adds 3, which gives the
  // 40 columns of the other lines.
  for (int i = 0; i < QSMD_MAX_TEL; ++i) {
    std::printf("%-37s[%d] = %u / %u\n", "usMDT_Length_S01010/usAT_Length_S01012", i, t.usMDT_Length_S01010[i],
                t.usAT_Length_S01012[i]);
  }
  Line("ulRingDelay_S01015", t.ulRingDelay_S01015);
  Line("ulSyncJitter_S01023", t.ulSyncJitter_S01023);
  Line("ulATCmdValidTimeT9_S01041", t.ulATCmdValidTimeT9_S01041);
  Line("ulEndofAT", t.ulEndofAT);

  std::printf("\nIP channel timing\n");
  Line("ulBegin_T6_S01017", r.rConfiguration.rNRT_Channel.ulBegin_T6_S01017);
  Line("ulEnd_T7_S01017", r.rConfiguration.rNRT_Channel.ulEnd_T7_S01017);
  Line("ulLatestTransmissionNRT", r.rConfiguration.rNRT_Channel.ulLatestTransmissionNRT);

  std::printf("\nHardware initialisation\n");
  const QSMD_HW_INIT& h = r.rPriv.rHW_Init_Struct;
  Line("boHotPlug", h.boHotPlug);
  // Any value but 0 counts as DMA mode.
  Text("boPciMode", h.boPciMode != 0 ? "QSMD_DMA" : "QSMD_NO_DMA");
  Line("ulQSMD_CycleTimeP0_P2", h.ulQSMD_CycleTimeP0_P2);
  Line("ulQSMD_IPChannelTime", h.ulQSMD_IPChannelTime);
  Line("usQSMD_IP_MTU_P34", h.usQSMD_IP_MTU_P34);

  std::printf("\nConfiguration error\n");
  Line("usConnectionIndex", r.rConfig_Error.usConnectionIndex);
  Line("usDeviceIndex", r.rConfig_Error.usDeviceIndex);
  std::printf("\nRun-time error\n");
  Line("usSlaveIndex", r.rPriv.rQSMD_RuntimeError.usSlaveIndex);
  // The precision limits the output to the size of the field, so the print stops at its end even
  // if the text fills it without a terminator. The cast is needed because %.* takes an int.
  std::printf("%-40s = %.*s\n", "acInfo", static_cast<int>(sizeof(r.rPriv.rQSMD_RuntimeError.acInfo)),
              r.rPriv.rQSMD_RuntimeError.acInfo);

  std::printf("\nDMA mirror\n");
  Hex("TX RAM", r.prTelBuffer);
  // The offset is added only to an existing buffer, so a missing one shows as 0 in both lines.
  Hex("RX RAM", r.prTelBuffer != nullptr ? r.prTelBuffer + QSMD_TEL_BUFFER_RX_OFFSET : nullptr);
  Line("ulTxRamInUse", r.rQSMD_HAL.ulTxRamInUse);
  Line("ulRxRamInUse", r.rQSMD_HAL.ulRxRamInUse);
  Hex("prTelBuffer", r.prTelBuffer);
  Hex("prTelBuffer2", r.prTelBuffer2);

  // An all-zero record stands in when no event parameters exist. The lines below can then use one
  // reference without testing the pointer each time, and they print zeros.
  static const EVTPARAM_CmpOrimSercos3_PreparePhaseRunUp s_none{};
  const EVTPARAM_CmpOrimSercos3_PreparePhaseRunUp& e =
      m_pEvtParPreparePhaseRunUp != nullptr ? *m_pEvtParPreparePhaseRunUp : s_none;
  std::printf("\nm_evtParPreparePhaseRunUp:\n");
  Line("  ulCount", e.ulCount);
  Line("  ulErrors", e.ulErrors);
  Line("  lLastErrorCode", e.lLastErrorCode);
  Line("  ulConfiguredReal", e.ulConfiguredReal);
  Line("  ulConfiguredOptional", e.ulConfiguredOptional);
  Line("  ulConfiguredVirtual", e.ulConfiguredVirtual);
  Line("  ulConfiguredDisabled", e.ulConfiguredDisabled);
  Line("  ulIdentModeSerialNumberController", e.ulIdentModeSerialNumberController);
  Line("  ulIdentModeSerialNumberMotor", e.ulIdentModeSerialNumberMotor);
  Line("  ulIdentModeTopologyAddress", e.ulIdentModeTopologyAddress);
  Line("  ulIdentModeApplicationType", e.ulIdentModeApplicationType);
  Line("  ulIdentModeSercosAddress", e.ulIdentModeSercosAddress);

  std::printf("\nDMA collision check\n");
  // These three are global variables, not members, so they do not belong to this master object
  // alone.
  Line("g_iQSMD_DMA_collision", g_iQSMD_DMA_collision);
  Line("g_iQSMD_DMA_collision_count", g_iQSMD_DMA_collision_count);
  Line("g_iQSMD_DMA_collision_max", g_iQSMD_DMA_collision_max);
}
