#pragma once
// The controller object until the board classes are in the image: made by
// the controller's device component, or by the boot on a card without
// that component. Its address is the controller's own (0x3A010000),
// whatever address it is asked for.

class CL_Quorvane;

// A new stand-in, which becomes g_pQuorvane; null when it cannot be made.
CL_Quorvane* NewQuorvaneStandIn();
