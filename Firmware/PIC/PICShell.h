#pragma once
// The microcontroller driver's words in the kernel shell. Those that need
// the driver print a line saying so and answer -1 without it; numbers
// outside a word's range are refused with a line naming the range and
// nothing is sent.

#include <cstdint>

class CL_PIC;

// A voltage of the record by its value type (3 to 8, 10 to 13).
double PicTypedVoltage(CL_PIC* p, int lType, uint8_t ucMsb, uint8_t ucLsb);

// The fixed 80-character test texts 0 to 7 of the message write (6 blanks,
// 7 "WATCHDOG ERROR"); another number gives the blanks.
const char* PicTestText(int lData);

extern "C" {
// Switches and settings.
int SetShortStatusOutput(void);
int EnableCommandDelay(void);
int DisableCommandDelay(void);
int PicDebugOff(void);
int PicDebugInitCommandOn(void);
int PicDebugGetInternalEEPROMValuesOn(void);
int PowerConfirmationSet(int lSeconds);
int SetNewAccuVoltageDefaults(void);
int CompareMicEnvDataProtocollCmd(void);
// Dumps.
int ReadExternalEEPROMErrors(int lSlot);
int ReadExternalEEPROMMessages(void);
int ShowMicEnvData(void);
int ShowInternalEEPROMData(void);
int ShowAllExternalErrorLogs(int lSlot);
int ShowAllExternalEEPROMMessages(void);
int ShowErrorLogData(void);
int ShowCurrentLimits(void);
// Test and service commands.
int PICTest(int lCmd, int lAddress, int lData, int lCount, char* pcText);
int HelpPICTest(int lCmd, int lAll);
int UpdatePICFW(int lStep, int lDelay);
int VerifyPICFW(int lStep, int lDelay);
int ReadFirmwareImage(int lStep, int lDelay);
int ShowPICMembers(int n);
int ChangeInternalEEPROMValues(int lCount);
int SetExternalDisplayMessage(int lPosition, const char* pcText);
int SetExternalEEPROMDisplayMessage(int lPosition, const char* pcText);
int SetWDDisplayMessage(void);
int AnalyzePICErrorLogger(void);
int ShowDisplayChar(int c);
int SetCharOnDisplay(int c);
int EnableCyclicPICDebug(int lIndex);
int SetCyclicTrafficFunctionality(int lEnable);
}
