#pragma once
// Shell: every logical and sum encoder with its address and position
// delay, then the Sercos III dead time and the cycle time T.

int EncShow(void);
