// The archive extractor's command interface: the run record, the options
// of the command line and of the environment, the help and version texts
// and the console callbacks.
#include "Unzip.h"

#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstring>
#include <new>

#include "InfoZip.h"
#include "envLib.h"

namespace unzip {

namespace {

// The count only rises and is not reset. A run compares it with the value it saw at its start, so
// one stop reaches several runs at once and does not hit runs started afterwards.
std::atomic<unsigned long> s_ulStops{0};

void ConsoleMessage(void*, const char* pcText, size_t ulLen, bool bError) {
  FILE* f = bError ? stderr : stdout;
  fwrite(pcText, 1, ulLen, f);
  // Flushing after each write keeps text sent to stdout and stderr in order and makes a prompt
  // without a newline appear before the read that follows it.
  fflush(f);
}

// Answers come only from a terminal: a script or the boot has nobody to
// ask, and a shell task must not sit on the console's input.
bool ConsoleInput(void*, char* pcBuf, size_t ulSize) {
  if (!isatty(STDIN_FILENO) || ulSize == 0) return false;
  if (fgets(pcBuf, static_cast<int>(ulSize), stdin) == nullptr) return false;
  // strcspn gives the index of the first line-end character, or the full length if there is none.
  // In that case the write lands on the existing terminator.
  pcBuf[strcspn(pcBuf, "\r\n")] = '\0';
  return true;
}

// The password is read from the terminal with its echo switched off, and
// the echo is given back whatever the read gave.
bool ConsolePassword(void*, const char* pcPrompt, char* pcBuf, size_t ulSize) {
  if (!isatty(STDIN_FILENO) || ulSize == 0) return false;
  fputs(pcPrompt, stderr);
  fflush(stderr);
  struct termios old {};
  // The old settings are restored only if they were read here. Without them there is nothing valid
  // to put back, so the echo is left alone.
  const bool bTerm = tcgetattr(STDIN_FILENO, &old) == 0;
  if (bTerm) {
    struct termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH drops input typed but not yet read, so keys struck before the prompt do not become
    // part of the password.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  const bool bOk = fgets(pcBuf, static_cast<int>(ulSize), stdin) != nullptr;
  if (bTerm) tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
  // The user's Enter was not echoed, so the cursor still stands behind the prompt. This newline
  // moves it on, for a failed read too.
  fputs("\n", stderr);
  if (!bOk) return false;
  pcBuf[strcspn(pcBuf, "\r\n")] = '\0';
  return true;
}

// Reads a screen dimension from the environment, falling back to the default when it is unset, has
// no leading number or is out of range.
unsigned ScreenValue(const char* pcName, unsigned uDefault) {
  const char* pc = vx::getenv(pcName);
  if (pc == nullptr) return uDefault;
  char* pcEnd = nullptr;
  const long l = strtol(pc, &pcEnd, 10);
  // Accepts 5 to 9999, and text after the digits is ignored: "50x" gives 50, "4" gives the
  // default. The lower bound matters to the pager, which subtracts 2 and 3 from the unsigned
  // height and would wrap around on tiny values.
  return pcEnd != pc && l > 4 && l < 10000 ? static_cast<unsigned>(l) : uDefault;
}

// This is a printf format with two %s places, filled by usage(), so a literal percent sign would
// have to be doubled. Info() formats into 2048 bytes, and the text with both insertions must stay
// below that or its end is cut.
const char* const kUsageText =
    "UnZip 5.52 of 28 February 2005.\n"
    "\n"
    "Usage: unzip %s[-opts[modifiers]] file[.zip] [list] [-x xlist] [-d exdir]\n"
    "  Default action is to extract files in list, except those in xlist, to exdir;\n"
    "  file[.zip] may be a wildcard.  %s\n"
    "\n"
    "  -p  extract files to pipe, no messages     -l  list files (short format)\n"
    "  -f  freshen existing files, create none    -t  test compressed archive data\n"
    "  -u  update files, create if necessary      -z  display archive comment\n"
    "  -x  exclude files that follow (in xlist)   -d  extract files into exdir\n"
    "\n"
    "modifiers:                                   -q  quiet mode (-qq => quieter)\n"
    "  -n  never overwrite existing files         -a  auto-convert any text files\n"
    "  -o  overwrite files WITHOUT prompting      -aa treat ALL files as text\n"
    "  -j  junk paths (do not make directories)   -v  be verbose/print version info\n"
    "  -C  match filenames case-insensitively     -L  make (some) names lowercase\n"
    "  -V  retain VMS version numbers             -K  keep setuid/setgid/tacky bits\n"
    "  -M  pipe through \"more\" pager              -X  restore UID/GID info\n"
    "\n"
    "Examples:\n"
    "  unzip data1 -x joe   => extract all files except joe from zipfile data1.zip\n"
    "  unzip -fo foo ReadMe => quietly replace existing ReadMe if archive file newer\n"
    "  unzip -t -q ide0:\\bootfsub.qvp => test an archive, show only errors\n";

}  // namespace

LocaltimeFn g_pfnLocaltime = nullptr;

unsigned long StopCount() { return s_ulStops.load(); }

const Callbacks& DefaultCallbacks() {
  // The false is the terminal flag. uz_opts() switches the pager off when it is not set, so -M has
  // no effect with these callbacks.
  static const Callbacks s_cb = {&ConsoleMessage, &ConsoleInput, &ConsolePassword, false, nullptr};
  return s_cb;
}

UzGlobals::UzGlobals(const Callbacks& c, const RunSetup& s) : cb(c), setup(s) {
  // Taking the count here means that only stops requested after this point end the run.
  ulStopSeen = StopCount();
  uScreenHeight = ScreenValue("LINES", 24);
  uScreenWidth = ScreenValue("COLUMNS", 80);
}

UzGlobals::~UzGlobals() {
  // Also covers a run ended by an exception while an output file was open, since unzip_run()
  // destroys the record on those paths too.
  if (outfile != nullptr) fclose(outfile);
}

void UzGlobals::CheckStop() const {
  // Any difference counts, so two stops before the next check still give one abort. The exception
  // unwinds to unzip_run(), which turns its code into the run's result.
  if (StopCount() != ulStopSeen) throw UzAbort{IZ_CTRLC};
}

void UzGlobals::Info(bool bError, const char* pcFmt, ...) {
  char ac[2048];
  va_list ap;
  va_start(ap, pcFmt);
  const int n = vsnprintf(ac, sizeof ac, pcFmt, ap);
  va_end(ap);
  if (n <= 0) return;
  // vsnprintf returns the length the full text would have had. For a text of 3000 characters the
  // buffer holds 2047, and the clamp keeps Out() from reading past it.
  Out(ac, std::min(static_cast<size_t>(n), sizeof ac - 1), bError);
}

// Passes text on to the message callback, directly or page by page when M_flag is set. Line and
// column counts live in the record, so a page can be built up over many calls.
void UzGlobals::Out(const char* pcText, size_t ulLen, bool bError) {
  // The length test also protects the look at the last character further down.
  if (cb.pfnMessage == nullptr || ulLen == 0) return;
  // Error messages of a test run stay with its other lines.
  const bool bErr = bError && !tflag;
  if (!M_flag) {
    cb.pfnMessage(cb.pCtx, pcText, ulLen, bErr);
    // Remembers whether the output now stands at the start of a line.
    bSol = pcText[ulLen - 1] == '\n';
    return;
  }
  // The pager: count lines (a line also ends at the screen's width) and
  // stop two short of the screen's height.
  size_t ulFrom = 0;
  for (size_t i = 0; i < ulLen; ++i) {
    // A newline ends the line without being added to the column, because the second test is then
    // not evaluated. At width 80 the 80th character ends a line by itself.
    const bool bEol = pcText[i] == '\n' || ++uCol >= uScreenWidth;
    if (!bEol) continue;
    uCol = 0;
    // With a height of 24 the prompt comes when the count reaches 22.
    if (++ulLines < uScreenHeight - 2) continue;
    // The text up to and including this line must go out before the prompt. ulFrom then marks the
    // start of what is still unsent.
    cb.pfnMessage(cb.pCtx, pcText + ulFrom, i + 1 - ulFrom, bErr);
    ulFrom = i + 1;
    char acPrompt[40];
    snprintf(acPrompt, sizeof acPrompt, "--More--(%lu)", ulLines);
    cb.pfnMessage(cb.pCtx, acPrompt, strlen(acPrompt), true);
    char acKey[16];
    const bool bGot = Input(acKey, sizeof acKey);
    // Returns to the left edge, overwrites the prompt with blanks and returns again, so the next
    // text starts on a clean line.
    cb.pfnMessage(cb.pCtx, "\r                                                         \r", 59, true);
    // The end of input ends the paging rather than the run.
    if (!bGot) {
      // Paging stays off for later calls as well. Leaving the loop lets the unsent rest go out
      // below in one piece.
      M_flag = 0;
      break;
    }
    // Quitting at the prompt ends the whole run through the same exception as a stop, but with the
    // success code.
    if (acKey[0] == 'q' || acKey[0] == 'Q') throw UzAbort{PK_OK};
    // A space starts a new page. Any other answer moves on by one line: at height 24 the count is
    // set to 21, so the next line end makes it 22 and prompts again.
    ulLines = acKey[0] == ' ' ? 0 : uScreenHeight - 3;
  }
  if (ulFrom < ulLen) cb.pfnMessage(cb.pCtx, pcText + ulFrom, ulLen - ulFrom, bErr);
  bSol = pcText[ulLen - 1] == '\n';
}

// A nonzero error sends the text out as an error message and gives PK_PARAM; zero makes the same
// text a successful answer to a help request.
int usage(UzGlobals& G, int error) {
  G.Info(error != 0, kUsageText, "[-Z] ", "-Z => ZipInfo mode (\"unzip -Z\" for usage).");
  return error ? PK_PARAM : PK_OK;
}

void version(UzGlobals& G) {
  G.Info(false, "UnZip 5.52 of 28 February 2005.\n"
                "Latest sources and executables are at the archiver family's public site.\n\n");
  // __DATE__ is the day this source file was compiled, so it does not move when only other sources
  // are rebuilt.
  G.Info(false, "Compiled with %s%s for %s%s%s%s.\n\n", "gcc ", __VERSION__, "talo4", " (x86-64)", " on ", __DATE__);
  G.Info(false, "UnZip special compilation options:\n");
  // These are fixed strings, not derived from build macros, so a change in the supported features
  // has to be entered here by hand.
  for (const char* pc : {"COPYRIGHT_CLEAN (PKZIP 0.9x unreducing method not supported)", "SET_DIR_ATTRIB", "TIMESTAMP",
                         "USE_EF_UT_TIME", "USE_UNSHRINK (PKZIP/Zip 1.x unshrinking method supported)",
                         "USE_DEFLATE64 (PKZIP 4.x Deflate64(tm) supported)", "VMS_TEXT_CONV"})
    G.Info(false, "\t%s\n", pc);
  G.Info(false, "\t[decryption, version %d.%d%s of %s]\n", 2, 9, "", "05 May 2000");
  G.Info(false, "\nUnZip and ZipInfo environment options:\n");
  for (const char* pc : {"UNZIP", "UNZIPOPT", "ZIPINFO", "ZIPINFOOPT"}) {
    const char* pcValue = vx::getenv(pc);
    G.Info(false, "%16s:  %s\n", pc, pcValue != nullptr ? pcValue : "[none]");
  }
}

// Puts the words of an environment variable between argv[0] and the real arguments, so command
// line options are parsed later and can undo them. With "-q -o" in the variable, {unzip, a.zip}
// becomes {unzip, -q, -o, a.zip} and the count goes from 2 to 4. The new vector points into
// *pStore and *pVec, which must outlive its use.
int envargs(int* pargc, char*** pargv, const char* envstr, const char* envstr2, std::vector<std::string>* pStore,
            std::vector<char*>* pVec) {
  auto blank = [](const char* pc) {
    while (*pc != '\0' && isspace(static_cast<unsigned char>(*pc))) ++pc;
    return *pc == '\0';
  };
  const char* pcValue = vx::getenv(envstr);
  // The second name is consulted when the first is unset or holds only blanks.
  if (pcValue == nullptr || blank(pcValue)) pcValue = envstr2 != nullptr ? vx::getenv(envstr2) : nullptr;
  if (pcValue == nullptr || blank(pcValue)) return PK_OK;
  try {
    std::vector<std::string> words;
    const char* pc = pcValue;
    for (;;) {
      while (*pc != '\0' && (isspace(static_cast<unsigned char>(*pc)) || iscntrl(static_cast<unsigned char>(*pc))))
        ++pc;
      if (*pc == '\0') break;
      std::string w;
      // A quote groups text only at the start of a word; inside an unquoted word it is an ordinary
      // character. A missing closing quote lets the word run to the end of the value.
      if (*pc == '"') {
        for (++pc; *pc != '\0' && *pc != '"'; ++pc) {
          // Within quotes a backslash takes the next character literally, so "a\"b" yields a"b.
          // The test of pc[1] keeps a final backslash from stepping over the terminator.
          if (*pc == '\\' && pc[1] != '\0') ++pc;
          w.push_back(*pc);
        }
        if (*pc == '"') ++pc;
      } else {
        while (*pc != '\0' && !isspace(static_cast<unsigned char>(*pc)) && !iscntrl(static_cast<unsigned char>(*pc)))
          w.push_back(*pc++);
      }
      words.push_back(std::move(w));
    }
    *pStore = std::move(words);
    pVec->clear();
    pVec->push_back((*pargv)[0]);
    // Pointers are taken only after the strings have reached their final place. Short strings may
    // keep their characters inside the object, so moving or growing the store afterwards would
    // leave these pointers dangling.
    for (std::string& s : *pStore) pVec->push_back(s.data());
    for (int i = 1; i < *pargc; ++i) pVec->push_back((*pargv)[i]);
    pVec->push_back(nullptr);
    *pargc = static_cast<int>(pVec->size()) - 1;
    *pargv = pVec->data();
  } catch (const std::bad_alloc&) {
    // The caller's count and vector are assigned last, so they are still the original ones here.
    return PK_MEM;
  }
  return PK_OK;
}

// Parses the leading option words and leaves *pargv at the archive name, with *pargc counting it
// and what follows. A count of -1 tells the caller that the run is already answered by help,
// version or usage text. Some errors return PK_PARAM without touching the count, so both must be
// checked.
int uz_opts(UzGlobals& G, int* pargc, char*** pargv) {
  int argc = *pargc;
  char** argv = *pargv;
  int error = 0;
  // Stops at the first word without a dash. For {unzip, -q, a.zip} the count falls from 3 to 1 and
  // argv ends on a.zip.
  while (--argc > 0 && (*++argv)[0] == '-') {
    const char* s = *argv + 1;
    int negative = 0;
    int c;
    while ((c = static_cast<unsigned char>(*s++)) != 0) {
      switch (c) {
        case '-':
          // The word's first dash was skipped, so each further one counts as a negation for the
          // next letter that honours it. "--q" lowers qflag by 1 and "---q" by 2, while "--qo"
          // lowers qflag and then raises overwrite_all.
          ++negative;
          break;
        case 'a':
          if (negative) {
            G.aflag = std::max(G.aflag - negative, 0);
            negative = 0;
          } else {
            ++G.aflag;
          }
          break;
        case 'b':
          if (negative)
            negative = 0;
          else
            G.aflag = 0;
          break;
        case 'c':
          if (negative) {
            G.cflag = 0;
            negative = 0;
          } else {
            G.cflag = 1;
          }
          break;
        case 'C':
          if (negative) {
            G.C_flag = 0;
            negative = 0;
          } else {
            G.C_flag = 1;
          }
          break;
        case 'd':
          if (negative) {
            G.Info(true, "error:  must specify directory to which to extract with -d option\n");
            return PK_PARAM;
          }
          if (G.bExdirSet) {
            G.Info(true, "error:  -d option used more than once (only one exdir allowed)\n");
            return PK_PARAM;
          }
          if (*s != '\0') {
            G.sExdir = s;
          } else if (argc > 1 && argv[1][0] != '-') {
            // The count and the pointer move together, otherwise the outer loop would take the
            // directory for its next word.
            --argc;
            G.sExdir = *++argv;
          } else {
            G.Info(true, "error:  must specify directory to which to extract with -d option\n");
            return PK_PARAM;
          }
          G.bExdirSet = true;
          // The rest of the word was the directory, or there was none; an empty string ends the
          // letter loop.
          s = "";
          break;
        case 'e':
        case 'x':
          break;
        case 'f':
          if (negative) {
            G.fflag = G.uflag = 0;
            negative = 0;
          } else {
            // Freshening also sets uflag, so the conflict tests after the loop cover -f through
            // uflag.
            G.fflag = G.uflag = 1;
          }
          break;
        case 'h':
          *pargc = -1;
          return usage(G, 0);
        case 'j':
          if (negative) {
            G.jflag = 0;
            negative = 0;
          } else {
            G.jflag = 1;
          }
          break;
        case 'K':
          if (negative) {
            G.K_flag = 0;
            negative = 0;
          } else {
            G.K_flag = 1;
          }
          break;
        case 'l':
          if (negative) {
            G.vflag = std::max(G.vflag - negative, 0);
            negative = 0;
          } else {
            ++G.vflag;
          }
          break;
        case 'L':
          if (negative) {
            G.L_flag = std::max(G.L_flag - negative, 0);
            negative = 0;
          } else {
            ++G.L_flag;
          }
          break;
        case 'M':
          if (negative) {
            G.M_flag = 0;
            negative = 0;
          } else {
            G.M_flag = 1;
          }
          break;
        case 'n':
          if (negative) {
            G.noflag = 0;
            negative = 0;
          } else {
            G.noflag = 1;
          }
          break;
        case 'o':
          if (negative) {
            G.overwrite_all = std::max(G.overwrite_all - negative, 0);
            negative = 0;
          } else {
            ++G.overwrite_all;
          }
          break;
        case 'p':
          if (negative) {
            G.cflag = 0;
            G.qflag = std::max(G.qflag - 999, 0);
            negative = 0;
          } else {
            G.cflag = 1;
            // The large step lets -p silence messages whatever -q adds, and its negation takes off
            // the same amount regardless of the number of dashes.
            G.qflag += 999;
          }
          break;
        case 'P':
          if (negative) {
            G.Info(true, "error:  must give decryption password with -P option\n");
            return PK_PARAM;
          }
          // A second P letter once a password is set is skipped; the
          // letters after it are options again.
          if (G.bPwdArgSet) break;
          if (*s != '\0') {
            G.sPwdArg = s;
          } else if (argc > 1 && argv[1][0] != '-') {
            --argc;
            G.sPwdArg = *++argv;
          } else {
            G.Info(true, "error:  must give decryption password with -P option\n");
            return PK_PARAM;
          }
          G.bPwdArgSet = true;
          s = "";
          break;
        case 'q':
          if (negative) {
            G.qflag = std::max(G.qflag - negative, 0);
            negative = 0;
          } else {
            ++G.qflag;
          }
          break;
        case 't':
          if (negative) {
            G.tflag = 0;
            negative = 0;
          } else {
            G.tflag = 1;
          }
          break;
        case 'T':
          if (negative) {
            G.T_flag = 0;
            negative = 0;
          } else {
            G.T_flag = 1;
          }
          break;
        case 'u':
          if (negative) {
            G.uflag = 0;
            negative = 0;
          } else {
            G.uflag = 1;
          }
          break;
        case 'U':
          if (negative) {
            G.L_flag = 1;
            negative = 0;
          } else {
            G.L_flag = 0;
          }
          break;
        // Shares vflag with -l, which adds 1. Here the flag starts at 2, so -l gives 1, -v gives 2
        // and -vv gives 3; the version text below depends on a value above 1.
        case 'v':
          if (negative) {
            G.vflag = std::max(G.vflag - negative, 0);
            negative = 0;
          } else if (G.vflag) {
            ++G.vflag;
          } else {
            G.vflag = 2;
          }
          break;
        case 'V':
          if (negative) {
            G.V_flag = 0;
            negative = 0;
          } else {
            G.V_flag = 1;
          }
          break;
        case 'X':
          if (negative) {
            G.X_flag = std::max(G.X_flag - negative, 0);
            negative = 0;
          } else {
            ++G.X_flag;
          }
          break;
        case 'z':
          if (negative) {
            G.zflag = std::max(G.zflag - negative, 0);
            negative = 0;
          } else {
            ++G.zflag;
          }
          break;
        case ':':
          if (negative) {
            G.ddotflag = std::max(G.ddotflag - negative, 0);
            negative = 0;
          } else {
            ++G.ddotflag;
          }
          break;
        case 'Z':
          // unzip() recognises -Z only as the first real argument, before the environment words
          // are added. One standing in the UNZIP variable therefore ends up here.
          G.Info(true, "error:  -Z must be first option for ZipInfo mode (check UNZIP variable?)\n");
          error = 1;
          break;
        default:
          // Parsing goes on after an unknown letter, and the usage text is printed once after the
          // loop.
          error = 1;
          break;
      }
    }
  }
  if ((G.cflag && G.tflag) || (G.cflag && G.uflag) || (G.tflag && G.uflag) || (G.fflag && G.noflag)) {
    G.Info(true, "error:  -fn or any combination of -c, -l, -p, -t, -u and -v options invalid\n");
    error = 1;
  }
  if (G.aflag > 2) G.aflag = 2;
  if (G.overwrite_all && G.noflag) {
    G.Info(true, "caution:  both -n and -o specified; ignoring -o\n");
    // When both are given, never overwriting wins.
    G.overwrite_all = 0;
  }
  if (G.M_flag && !G.cb.bTerminal) G.M_flag = 0;

  // No word is left for an archive name. This is valid only for the version request, or when the
  // user typed no arguments at all.
  if (argc <= 0) {
    *pargc = -1;
    if (G.vflag > 1 && !error) {
      // With more than three levels of quiet, as from -pv, only the bare version number is
      // printed.
      if (G.qflag > 3)
        G.Info(false, "%d\n", 552);
      else
        version(G);
      return PK_OK;
    }
    // bNoArgs was set before the environment words were added, so a plain "unzip" shows its help
    // as a success even with UNZIP set, while "unzip -q" is a parameter error.
    return usage(G, error || !G.bNoArgs ? 1 : 0);
  }
  if (error) {
    *pargc = -1;
    return usage(G, 1);
  }
  // Extraction is what remains when no option asks for piping, testing, listing, the comment or
  // T_flag.
  G.extract_flag = !G.cflag && !G.tflag && !G.vflag && !G.zflag && !G.T_flag;
  *pargc = argc;
  *pargv = argv;
  return PK_OK;
}

// Runs one command line: picks the mode, merges in the environment, parses options, sorts the
// remaining words into members and exclusions, and hands over to process_zipfiles().
int unzip(UzGlobals& G, int argc, char** argv) {
  // No process-wide signal handler: a stop comes from the shell's flag.
  G.bNoArgs = argc == 1;
  const char* pcName = argv[0] != nullptr ? argv[0] : "unzip";
  for (const char* pc = pcName; *pc != '\0'; ++pc)
    if (*pc == '/' || *pc == '\\') pcName = pc + 1;
  // Must be decided before envargs(), which moves argv[1] and needs the mode to choose its
  // variables. Only the beginning of the program name is compared, in any case.
  G.zipinfo_mode = strncasecmp(pcName, "zipinfo", 7) == 0 || strncasecmp(pcName, "ii", 2) == 0 ||
                   (argc > 1 && argv[1] != nullptr && strncmp(argv[1], "-Z", 2) == 0);
  // These own the words and the vector that argv points into after envargs(), so they have to live
  // until the end of this function.
  std::vector<std::string> envWords;
  std::vector<char*> envVec;
  const int r = G.zipinfo_mode ? envargs(&argc, &argv, "ZIPINFO", "ZIPINFOOPT", &envWords, &envVec)
                               : envargs(&argc, &argv, "UNZIP", "UNZIPOPT", &envWords, &envVec);
  if (r != PK_OK) {
    G.Info(true, "envargs:  cannot get memory for arguments\n");
    return r;
  }
  const int e = G.zipinfo_mode ? zi_opts(G, &argc, &argv) : uz_opts(G, &argc, &argv);
  // A negative count can come with PK_OK, as after -h, so the result alone does not show that the
  // run is over.
  if (argc < 0 || e != PK_OK) return e;

  G.sZipArg = argv[0];
  G.sZipfn = argv[0];
  // -d ends the list it stands in (when it stands first, the members
  // follow it); -x starts the exclusions.
  enum { kFiles, kExcluded, kNone } eList = kFiles;
  for (int i = 1; i < argc; ++i) {
    const char* pc = argv[i];
    if (pc == nullptr) break;
    // Only the first directory is taken here, and only if the leading options gave none.
    if (!G.zipinfo_mode && !G.bExdirSet && strncmp(pc, "-d", 2) == 0) {
      const bool bFirst = i == 1;
      if (pc[2] != '\0') {
        G.sExdir = pc + 2;
      } else if (i + 1 < argc && argv[i + 1] != nullptr) {
        G.sExdir = argv[++i];
      } else {
        G.Info(true, "error:  must specify directory to which to extract with -d option\n");
        return PK_PARAM;
      }
      G.bExdirSet = true;
      // In "a.zip -d out b.c" b.c is a member to extract. In "a.zip b.c -d out c.c" c.c falls into
      // neither list, though a later -x still opens the exclusions.
      eList = bFirst ? kFiles : kNone;
      continue;
    }
    // Once exclusions have begun, a further "-x" is itself a pattern.
    if (eList != kExcluded && strcmp(pc, "-x") == 0) {
      eList = kExcluded;
      continue;
    }
    if (eList == kFiles) G.pfnames.push_back(Pattern{pc});
    if (eList == kExcluded) G.pxnames.push_back(Pattern{pc});
  }
  if (G.bExdirSet && !G.extract_flag) {
    G.Info(true, "caution:  not extracting; -d ignored\n");
    // Clearing both flag and path keeps later steps from seeing a directory for a run that
    // extracts nothing.
    G.bExdirSet = false;
    G.sExdir.clear();
  }
  return process_zipfiles(G);
}

// Entry point that turns exceptions into result codes. The outer try also covers building the run
// record; the inner one handles UzAbort while the record still exists.
int unzip_run(int argc, char** argv, const Callbacks& cb, const RunSetup& setup) {
  if (argc < 1 || argv == nullptr || argv[0] == nullptr) return PK_PARAM;
  // The count is believed only up to the vector's first null entry.
  constexpr int kArgsMax = 4096;
  // Starts at 1 because argv[0] was just checked. A claimed count of 10 with a null at index 3
  // becomes 3.
  int n = 1;
  while (n < argc && n < kArgsMax && argv[n] != nullptr) ++n;
  argc = n;
  try {
    UzGlobals G(cb, setup);
    try {
      return unzip(G, argc, argv);
    } catch (const UzAbort& a) {
      // Carries IZ_CTRLC from a stop, or PK_OK from quitting the pager.
      return a.iCode;
    }
  } catch (const std::bad_alloc&) {
    return PK_MEM;
  }
}

}  // namespace unzip

// Shell: asks every running extractor run to stop (result 80).
int unzip_stop(void) {
  // Nothing is interrupted here; a run notices the new count at its next CheckStop().
  unzip::s_ulStops.fetch_add(1);
  return 0;
}
