#pragma once
// Shell and log functions of the IP channel: the outcome records, the port
// table, the channel's registers, RAM layout and counters, the system's
// device and END records, and test functions that put frames on the bus or
// play ring events. "log" arguments choose the debug log (non-zero, with
// the given category) or the console (0).

#include <cstdint>

#include "vxBus.h"

struct QSMD_SIII_EVENT;

extern "C" {

// Console: every outcome record, the control registers, the channel MTU
// and the port table's size (the last three only where they exist).
int Sercos3NrtShow(void);
// Prints the debug-level names, records a parameter failure of its own and
// runs the show.
int Sercos3NrtShowTest(void);
// Every port-table entry between a START and an END line; -6310 without
// table (nothing printed).
int Sercos3NrtShowPortTblNodes(int iLog, const char* pcPrefix);
// The number of entries; -6310 without table.
int Sercos3NrtShowPortTblNodesCount(int iLog);
// A fixed script on the port table; leaves no table behind.
int Sercos3NrtPortTblTest(void);

int Sercos3NrtLogControlRegisters(int iLog, uint32_t ulCategory);
int Sercos3NrtLogControlRegister(uint16_t usPort, uint32_t ulValue, int iLog, uint32_t ulCategory);
int Sercos3NrtLogStatusRegisters(void);
int Sercos3NrtLogStatusRegister(uint32_t ulPort1, uint32_t ulPort2);
int Sercos3NrtLogTalveraCounters(uint32_t ulCategory);
int Sercos3NrtLogHAL(void);
int Sercos3NrtLogRamInfo(void);
int Sercos3NrtLogIPRxDescriptorConfig(void);
int Sercos3NrtLogIPTxDescriptorConfig(void);
int Sercos3NrtLogIPTXS(uint8_t ucRepeat);
int Sercos3NrtLogEndObj(VXB_DEVICE_ID pDev);
int Sercos3NrtTopologyShow(uint16_t usTopology, const char* pcPrefix, int iLog, uint32_t ulCategory);
int Sercos3NrtS3EventShow(void* pvUserArg, QSMD_SIII_EVENT* prEvent, const char* pcPrefix, int iLog,
                          uint32_t ulCategory);

// Test frames (a quiet channel is assumed: the transmit lock is not taken).
int Sercos3NrtTestSERCONPutPacket(void);
int Sercos3NrtTestSERCONPutPacketExt(uint8_t ucPayloadLength, uint16_t usPort);
int Sercos3NrtTestSERCONPutPacketSimple(uint16_t usFrameLength);
// Port 0 lets the port table choose.
int Sercos3NrtTestSERCONPutPacketPort(uint8_t ucFirstDestByte, uint16_t usPayloadLength, uint16_t usPort);
// Ring events as the real-time cycle gives them.
int Sercos3NrtTestTalveraS3EventFromISR(int iEvent);
int Sercos3NrtTestEventRingClosed(void);
int Sercos3NrtTestEventRingBreak(void);

}  // extern "C"

// Byte dumps of a transmitted (followed by the core's counters) or a
// received frame; only at level 8 with the dump's category not suppressed.
void Sercos3NrtDumpTxFrame(const uint8_t* pucFrame, int iLength);
void Sercos3NrtDumpRxFrame(const uint8_t* pucFrame, int iLength);
