#pragma once
// The controller object until the board classes are in the image: made by
// the controller's device component, or by the boot on a card without
// that component. Its address is the controller's own (0x3A010000),
// whatever address it is asked for.

class CL_Quorvane;

// What the stand-in needs of the board's modules above it. The board
// object is its own interrupt controller; the stand-in has the board's
// boot make one (null: none made).
struct CL_QuorvaneStandInNeighbours {
  static void (*m_pfnIntContrCreate)();
};

// A new stand-in, which becomes g_pQuorvane; null when it cannot be made.
CL_Quorvane* NewQuorvaneStandIn();
