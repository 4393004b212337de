#pragma once
// The bus terminals' firmware update through the XSVF player.
//
// Update files lie in the card's root: "VD1_wwww.QSV" (digital terminals,
// type code 1) and "VE1_wwww.QSV" (encoder terminals, type code 2), wwww
// the firmware word in hexadecimal (its second digit the FPGA type);
// the file's 74-byte header line names the file. "ide0:VD1_Keep" keeps
// the files on the card after an update.
//
// Results: 0 success or nothing to do; 1 no controller object or no bus
// master; 10 another hardware type; 11 header unreadable or naming
// another file; the player's codes; a negative service-channel result of
// the last scan request when no terminal answered.

class IJtagBusTerminals;

extern bool m_bVq5UpdateStarted;

// Scans bus addresses 1 to 89 and updates every outdated terminal (only
// reports them with bReportOnly).
int SearchAndUpdateAllVQ5_PC(bool bReportOnly);
// One terminal: the newest file of its kind played when its word differs.
int SearchAndUpdateVQ5_PC(int lTypeCode, int lBusInterface, unsigned char ucAddress, int lFirmwareWord, int lCount,
                          int lIndex);
// The file's header checked, reported and shown; the file played from
// byte 74 into the terminal over the bus.
int startJtagPC(char* pcFile, unsigned char ucAddress, IJtagBusTerminals* pBus, int lCount, int lIndex);
bool TestFileNameFromHeader(const char* pcPath, const char* pcHeaderName, const char* pcHeaderType);
void SearchAndDeleteAllVQ5UpdateFiles();
void DisplayVQ5Update(const char* pcFileName, int lCount, int lIndex);
void DisplayVQ5UpdateProgress(long lPercent);
void DisplayVQ5UpdateEnd(int lResult);
void WaitForEndOfDisplayUpdate();

extern "C" {
// Shell: the scan that only reports (debug log); the full update run.
int ScanTolbus();
int StartVQ5AutoUpdate();
// One terminal from a given file: -10 no file name, -11 no master on
// another hardware type, -12 no master made, -13 bus interface 1 or
// more, -14 address outside 1 to 89; else startJtagPC's result.
int UpdateVqdioModule(int lBusInterface, short sAddress, char* pcFile, int lTypeCode);
// The JTAG transport set to none; -1.
int exitsVQDIO(unsigned long ulUnused, unsigned char ucUnused);
// Prints the search for the newest field-bus FPGA flash file.
int SearchFpgaFlashFirmware();
}
