// Preloaded into a run by the tests: a file system that cannot make hard
// links, as FAT or some network file systems, where link(2) fails with
// EPERM.
#include <cerrno>

extern "C" int link(const char*, const char*) {
  errno = EPERM;
  return -1;
}

extern "C" int linkat(int, const char*, int, const char*, int) {
  errno = EPERM;
  return -1;
}
