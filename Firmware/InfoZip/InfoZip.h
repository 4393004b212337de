#pragma once
// The firmware archive and the archive extractor. At start-up CL_InfoZip
// tests "ide0:\bootfsub.qvp" and, when it is sound, unpacks it over the
// card: into a staging folder first, moved into place once every member
// is written, so that a failed unpack leaves the card as it was. A
// damaged archive is set aside as "ide0:\bootfdam.qvp" with diagnosis
// 183. The extractor itself is a command: unzip_start takes an argument
// vector as a command line does and returns the extractor's result code
// (0 to 82, the largest of what happened).

class CL_InfoZip {
 public:
  // The archive names of the start-up and the set-aside name.
  static constexpr const char* kArchive = "ide0:\\bootfsub.qvp";
  static constexpr const char* kDamaged = "ide0:\\bootfdam.qvp";
  // Where the start-up unpacks before the members move into place.
  static constexpr const char* kStaging = "ide0:\\bootfsub.stg";
  static constexpr int kLogAdr = 0x3A010000;
  static constexpr int kDiagArchiveDamaged = 183;
  static constexpr int kDiagWriteFile = 10;
  static constexpr int kDebugComponent = 74;
  static constexpr int kDebugModule = 1;

  // The start-up unpack; sets g_pInfoZip. Throws nothing.
  CL_InfoZip();
  CL_InfoZip(const CL_InfoZip&) = delete;
  CL_InfoZip& operator=(const CL_InfoZip&) = delete;

  // Forwards to unzip_start.
  static int MyUnzipIEC(int argc, char** argv);
  // Extracts "ide0:/TEST.ZIP" with the defaults.
  static int MyUnzip();

 private:
  // Moves the staged tree into the card's root; false when an entry could
  // not be put in place.
  static bool MoveStaged(const char* pcFrom, const char* pcTo, int lDepth);
};

extern CL_InfoZip* g_pInfoZip;

// One run of the extractor; argv ends with a null entry after argv[argc-1].
// Messages go to the caller's console.
int unzip_start(int argc, char** argv);
// Shell: a run with the words of pcArgs after the command name "unzip"
// ("-t ide0:\\bootfsub.qvp"); words in double quotes may hold blanks.
int unzipShell(const char* pcArgs);
// Shell: asks every running extractor run to end (result 80).
int unzip_stop(void);
// The extractor's debug sink: the text, as data, to debug component 74/1.
void dprintfExternC(const char* pcText);
// Diagnosis 10 for the controller with the text.
void SetDiagWriteFile(const char* pcText);
// The compiler, system and build date line, to the console.
void version_ORIM(void);
