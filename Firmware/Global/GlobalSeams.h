#pragma once
// The image's seams: hook pointers and provider links that stay null
// until the manager providing them exists, or start at a default of their
// own. Firmware and runtime components declare and link them with the
// macros of seams.h, into one linker section; here the shell lists every
// seam of the image, the boot's end names each one it still needs and
// tests put them all back.

#include <cstddef>
#include <span>

#include "seams.h"

using GlobalSeamList = std::span<const S_GlobalSeam* const>;
// The links made while the image starts; an entry may be null (a link
// made in a function).
using GlobalSeamLinkList = std::span<const S_GlobalSeamLink* const>;

// Every seam of the image, in link order.
GlobalSeamList GlobalSeamsAll();
// Every link of the image made while it starts, in link order.
GlobalSeamLinkList GlobalSeamLinksAll();
// Puts every seam of the list back to how the image starts: null, or its
// default (tests).
void GlobalSeamsClear(GlobalSeamList seams);
// The same for every seam of one owner ("CL_Owner") of the image (tests).
void GlobalSeamsClearOwner(const char* pcOwner);
// One line per seam, by name: name, "set" or "null", need, provider,
// subsystem and the default where it has one.
void GlobalSeamsShow(GlobalSeamList seams);
// Reports each seam of the list that the boot must have linked, or that
// has lost its default, and that is still null: one line each with name,
// provider and subsystem, then a count line; nothing when all are linked.
// A seam one of the links names must be linked whatever its need says:
// its provider is in the image; its line also says where the link is.
// Returns the count.
int GlobalSeamsCheckBootEnd(GlobalSeamList seams, void (*pfnReport)(const char* pcLine),
                            GlobalSeamLinkList links = {});
// Runs just before the boot's end check: nothing in talo4's image; a test
// image defines its own to leave a seam unlinked.
void GlobalSeamsBeforeBootEndCheck();
// The boot's end: the check over every seam of the image.
int GlobalSeamsCheckImageAtBootEnd(void (*pfnReport)(const char* pcLine));
