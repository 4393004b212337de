#pragma once
// The shell's file utilities on card volumes: copy a file, copy a file
// or a tree, delete files and trees by pattern. They go through the card
// layer (card.h), so no name leaves its volume.

namespace vx {

// Copies the file source to dest (created or emptied). 0, or -1 with
// errno set.
int copy(const char* source, const char* dest);
// Copies a file or a whole directory tree. A file goes to dest, or into
// dest under its own name when dest is a directory; a directory's
// entries go into dest, which is created when missing. A tree is never
// copied into itself. 0, or -1 when an entry could not be copied (the
// entries copied so far stay).
int xcopy(const char* source, const char* dest);
// Deletes the files and directory trees the pattern names; "*" and "?"
// may stand in its last component (matched as host::fileNameMatch). A
// pattern that matches nothing deletes nothing and gives 0; -1 when an
// entry could not be deleted (the others are gone).
int xdelete(const char* pattern);

}  // namespace vx

namespace host {
// True when name matches the pattern of one name component: "*" any run
// of characters, "?" one character, letters case-blind; as on DOS a
// pattern ending in ".*" also takes names without a dot ("*.*" is all).
bool fileNameMatch(const char* pattern, const char* name);
}  // namespace host
