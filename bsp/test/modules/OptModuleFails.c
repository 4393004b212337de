/* An optional module whose function reports a failure. */
int OptModuleFunc(void) { return 1; }
