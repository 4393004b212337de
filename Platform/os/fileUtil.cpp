/*
 * Copies and deletes files and directory trees on card volumes, and matches names against wildcard
 * patterns. xcopy and xdelete check their arguments and settle the target or the pattern, then
 * hand over to copyTree and deleteTree, which recurse with a depth count. A walk goes on past an
 * entry that fails and remembers it in its result, so -1 can mean that part of the work is done.
 * Nothing is kept between calls.
 */
#include "fileUtil.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "card.h"

namespace {

// Deeper trees than this are not walked: a card holds none, and a bound
// keeps a looping tree from exhausting the caller's stack.
constexpr int kMaxDepth = 64;

bool isSep(char c) { return c == '/' || c == '\\'; }

// An empty dir leaves the name bare, and a dir ending in a separator or a colon gets no extra
// slash: "sd0:" and "a" give "sd0:a", "d" and "a" give "d/a".
std::string join(const std::string& dir, const char* name) {
  if (dir.empty()) return name;
  if (isSep(dir.back()) || dir.back() == ':') return dir + name;
  return dir + "/" + name;
}

// The entries of a directory other than "." and "..", read at once so
// that changing the directory afterwards cannot disturb the walk.
bool entries(const std::string& dir, std::vector<std::string>* out) {
  DIR* d = vx::opendir(dir.c_str());
  if (!d) return false;
  while (struct dirent* e = vx::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    out->emplace_back(e->d_name);
  }
  vx::closedir(d);
  return true;
}

int copyFile(const char* source, const char* dest) {
  // The source is opened first, so a missing source neither creates nor empties dest.
  FILE* in = vx::fopen(source, "rb");
  if (!in) return -1;
  FILE* out = vx::fopen(dest, "wb");
  if (!out) {
    // fclose may change errno; the reason why dest did not open is what the caller needs.
    int e = errno;
    fclose(in);
    errno = e;
    return -1;
  }
  char buf[4096];
  int result = 0;
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, in)) > 0) {
    if (fwrite(buf, 1, n, out) != n) {
      result = -1;
      break;
    }
  }
  // fread gives 0 at the end of the file and on an error alike; only ferror tells them apart.
  if (ferror(in)) result = -1;
  int e = errno;
  fclose(in);
  // Buffered bytes may be written only here, so a failing close counts as a failed copy.
  if (fclose(out) != 0) result = -1;
  // EIO fills in when no error number was left, so a failure does not return with errno 0.
  if (result != 0) errno = e ? e : EIO;
  return result;
}

int copyTree(const std::string& source, const std::string& dest, int depth) {
  struct stat st;
  if (vx::stat(source.c_str(), &st) != 0) return -1;
  if (!S_ISDIR(st.st_mode)) return copyFile(source.c_str(), dest.c_str());
  // The root has depth 0, so directories down to depth 64 are walked and one at 65 gives ELOOP.
  // Files are handled above and do not meet the bound.
  if (depth > kMaxDepth) {
    errno = ELOOP;
    return -1;
  }
  struct stat dst;
  // An existing directory is merged into; only a missing one is created.
  if (vx::stat(dest.c_str(), &dst) != 0) {
    if (vx::mkdir(dest.c_str()) != 0) return -1;
  } else if (!S_ISDIR(dst.st_mode)) {
    errno = ENOTDIR;
    return -1;
  }
  std::vector<std::string> names;
  if (!entries(source, &names)) return -1;
  int result = 0;
  for (const std::string& n : names)
    if (copyTree(join(source, n.c_str()), join(dest, n.c_str()), depth + 1) != 0) result = -1;
  return result;
}

int deleteTree(const std::string& name, int depth) {
  struct stat st;
  if (vx::stat(name.c_str(), &st) != 0) return -1;
  if (!S_ISDIR(st.st_mode)) return vx::remove(name.c_str());
  if (depth > kMaxDepth) {
    errno = ELOOP;
    return -1;
  }
  std::vector<std::string> names;
  if (!entries(name, &names)) return -1;
  int result = 0;
  for (const std::string& n : names)
    if (deleteTree(join(name, n.c_str()), depth + 1) != 0) result = -1;
  // A directory can go only when it is empty, so after a failure below it the rmdir is left out
  // and the parents stay too.
  if (result == 0 && vx::rmdir(name.c_str()) != 0) result = -1;
  return result;
}

// The host folder of a card name and everything below it, for the test
// that a tree is not copied into itself.
bool inside(const char* inner, const char* outer) {
  char a[4096], b[4096];
  // Host paths are compared because one place can have several card names. A name without a host
  // path counts as not inside.
  if (!host::cardHostPath(inner, a, sizeof a) || !host::cardHostPath(outer, b, sizeof b)) return false;
  size_t n = std::strlen(b);
  while (n > 1 && b[n - 1] == '/') b[--n] = '\0';
  // The prefix must end at a component boundary: "/a/b" lies inside "/a", "/ab" does not.
  return std::strncmp(a, b, n) == 0 && (a[n] == '\0' || a[n] == '/');
}

}  // namespace

namespace host {

namespace {
bool matchPlain(const char* p, const char* s) {
  // Iterative with one backtrack point: linear in practice, never
  // exponential for patterns of many stars.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*s) {
    if (*p == '*') {
      star = p++;
      resume = s;
    } else if (*p && (*p == '?' || std::tolower(static_cast<unsigned char>(*p)) ==
                                       std::tolower(static_cast<unsigned char>(*s)))) {
      p++;
      s++;
    } else if (star) {
      // On a mismatch the latest star takes one more character and matching resumes behind it.
      // "*ab" on "aab": 'b' fails at the second 'a', the star takes the first 'a', and "ab" then
      // fits.
      p = star + 1;
      s = ++resume;
    } else {
      return false;
    }
  }
  while (*p == '*') p++;
  return *p == '\0';
}
}  // namespace

bool fileNameMatch(const char* p, const char* s) {
  if (!p || !s) return false;
  if (matchPlain(p, s)) return true;
  // As on DOS, a pattern ending in ".*" also takes names without a dot:
  // "*.*" is every name.
  const size_t n = std::strlen(p);
  // "READ*.*" on "README": the name has no dot, so the stem "READ*" is tried and matches.
  if (n >= 2 && p[n - 2] == '.' && p[n - 1] == '*' && !std::strchr(s, '.')) {
    std::string stem(p, n - 2);
    return matchPlain(stem.c_str(), s);
  }
  return false;
}

}  // namespace host

namespace vx {

int copy(const char* source, const char* dest) {
  if (!source || !dest) {
    errno = EINVAL;
    return -1;
  }
  return copyFile(source, dest);
}

int xcopy(const char* source, const char* dest) {
  if (!source || !dest || !*source || !*dest) {
    errno = EINVAL;
    return -1;
  }
  struct stat st, dst;
  if (vx::stat(source, &st) != 0) return -1;
  std::string target = dest;
  // A file copied to an existing directory keeps its last component: "sd0:/a/b.txt" to "d" becomes
  // "d/b.txt".
  if (!S_ISDIR(st.st_mode) && vx::stat(dest, &dst) == 0 && S_ISDIR(dst.st_mode)) {
    std::string s = source;
    size_t cut = s.find_last_of("/\\:");
    target = join(target, cut == std::string::npos ? s.c_str() : s.c_str() + cut + 1);
  }
  // copyTree creates dest before it lists the source, so a dest inside the source would be found
  // by the walk and copied again at each level.
  if (S_ISDIR(st.st_mode) && inside(dest, source)) {
    errno = EINVAL;
    return -1;
  }
  return copyTree(source, target, 0);
}

int xdelete(const char* pattern) {
  if (!pattern || !*pattern) {
    errno = EINVAL;
    return -1;
  }
  std::string s = pattern;
  size_t cut = s.find_last_of("/\\:");
  std::string last = cut == std::string::npos ? s : s.substr(cut + 1);
  if (last.find_first_of("*?") == std::string::npos) {
    struct stat st;
    // Without wildcards a missing name is a pattern that matches nothing, hence 0; other stat
    // errors stay errors.
    if (vx::stat(pattern, &st) != 0) return errno == ENOENT ? 0 : -1;
    return deleteTree(s, 0);
  }
  // The separator stays at the end of dir, which also keeps a root such as "sd0:/" intact.
  std::string dir = cut == std::string::npos ? std::string() : s.substr(0, cut + 1);
  if (dir.find_first_of("*?") != std::string::npos) {
    errno = EINVAL;
    return -1;
  }
  std::vector<std::string> names;
  if (!entries(dir, &names)) return -1;
  int result = 0;
  for (const std::string& n : names)
    if (host::fileNameMatch(last.c_str(), n.c_str()) && deleteTree(join(dir, n.c_str()), 0) != 0) result = -1;
  return result;
}

}  // namespace vx
