// A stand-in for the command interpreter named by COMSPEC: appends each
// argument it was started with (after its own name) and a line feed to
// the file comspec.args in the current directory, and exits 0.
#include <cstdio>

int main(int argc, char** argv) {
  std::FILE* out = std::fopen("comspec.args", "ab");
  if (out == nullptr) return 1;
  for (int i = 1; i < argc; ++i) std::fprintf(out, "%s\n", argv[i]);
  return std::fclose(out) == 0 ? 0 : 1;
}
