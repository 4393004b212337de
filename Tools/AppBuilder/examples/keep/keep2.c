/* The changed build: the same data, counting in thousands. */
#define STEP 1000
#include "keep.c"
