/* A loadable module for the module component's test; the build makes it
   twice, as "m.out" and as "m.o", told apart by their value. */
int SysModTestValue(void) { return SYSMOD_TEST_VALUE; }
