#pragma once
// A file moved between memory and the card in chunks of the caller's
// size. The read side and the write side each keep their file open
// between calls: the read side until the end of the file or a read
// error, the write side until a call without the keep flag. Results:
// 0; -306 write path too short, not openable, or no write file; -307 a
// second write start, or a short write; -308 a second read start, a read
// file not openable, or none to continue; -309 a read error.
//
// With a file header line: a write transfer starts the file with the
// header and appends the chunks after it; a read transfer delivers the
// bytes after the first line.

#include <cstdint>
#include <cstdio>

class CL_FileSysHeader;

constexpr int32_t ERR_FILESYS_TRANSFER_WRITE_FILE = -306;
constexpr int32_t ERR_FILESYS_TRANSFER_WRITE = -307;
constexpr int32_t ERR_FILESYS_TRANSFER_READ_FILE = -308;
constexpr int32_t ERR_FILESYS_TRANSFER_READ = -309;

// Transfers that exist now; shown in the trace only.
extern int32_t lFileSysTransferInstanzCount;

enum E_Zugriffsart : int32_t {
  Lesen = 0,
  Schreiben = 1,
};

class CL_FileSysTransfer {
 public:
  // Debug switchboard pair of the transfers.
  static constexpr int kDebugComponent = 14;
  static constexpr int kDebugModule = 9;
  // The shortest write path: a device and a name.
  static constexpr int kWritePathMin = 9;

  // Nothing open; writes create or empty their file.
  CL_FileSysTransfer();
  // Writes append. Schreiben: the header goes into the (new or emptied)
  // file and the write side stays open on it. Lesen: the header is read
  // and the read side stands after the first LF. m_lStatus holds the
  // header's result. The crc flag is only traced.
  CL_FileSysTransfer(char* pcPath, CL_FileSysHeader* pHeader, E_Zugriffsart eMode, bool bCrc);
  // Closes whatever is open.
  ~CL_FileSysTransfer();
  CL_FileSysTransfer(const CL_FileSysTransfer&) = delete;
  CL_FileSysTransfer& operator=(const CL_FileSysTransfer&) = delete;

  // *plLength: in, the bytes wanted (pcBuffer holds them); out, the bytes
  // delivered. *pbWeitereDaten: whether more may follow; false once the
  // end of the file was met, which closes the file.
  int LeseDateiStart(char* pcBuffer, int* plLength, bool* pbWeitereDaten, char* pcPath);
  int LeseDatei(char* pcBuffer, int* plLength, bool* pbWeitereDaten);
  // Writes lLength bytes; with bKeep the file stays open for more.
  int SchreibDateiStart(char* pcData, int lLength, bool bKeep, char* pcPath);
  int SchreibDatei(char* pcData, int lLength, bool bKeep);

  FILE* m_prwfileLesen = nullptr;
  FILE* m_prwfileSchreiben = nullptr;
  int32_t m_lStatus = 0;
  const char* m_pcLeseModus = "rb";
  const char* m_pcSchreibModus = "wb";

 private:
  int Lese(char* pcBuffer, int* plLength, bool* pbWeitereDaten);
  int Schreib(const char* pcData, int lLength, bool bKeep);
  void CloseRead();
  void CloseWrite();

  // A read start whose open failed leaves the read side taken: the
  // object refuses further read starts, as it did on the target.
  bool m_bLeseGesetzt = false;
  // A short write leaves the file open but unusable until the end.
  bool m_bSchreibFehler = false;
};
