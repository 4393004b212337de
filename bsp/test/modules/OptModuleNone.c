/* An optional module without the entry point. */
int OptModuleOther(void) { return 0; }
