/* An optional module whose function succeeds and tells the image it ran. */
void BspTestOptModuleRan(void);

int OptModuleFunc(void) {
  BspTestOptModuleRan();
  return 0;
}
