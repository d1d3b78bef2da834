// Writes each named file over again with the bytes it holds, as a run
// writes a bulletin: opened, cut to its first byte, written from its start
// 64 KiB at a time (the first write covering that byte), closed. The files
// are read first; only their writing is timed, which is what the disk
// alone costs the six bulletins of a board, beside the run that makes
// them. Prints the wall time and the CPU time (user + system) of the
// writing, in seconds, and the peak resident memory in kilobytes. No part
// of the program or of the tests.
//   rewrite FILE...
#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

double Seconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string bytes;
    const int in = open(argv[i], O_RDONLY | O_CLOEXEC);
    char buffer[1 << 16];
    ssize_t got = 0;
    while (in >= 0 && (got = read(in, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(got));
    if (in < 0 || got < 0 || close(in) != 0) {
      std::fprintf(stderr, "rewrite: cannot read %s\n", argv[i]);
      return 1;
    }
    files.push_back(std::move(bytes));
  }
  const double wall = Seconds(CLOCK_MONOTONIC);
  const double cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID);
  for (int i = 1; i < argc; ++i) {
    const std::string& bytes = files[static_cast<std::size_t>(i - 1)];
    const int out = open(argv[i], O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (out >= 0 && bytes.size() > 1 && ftruncate(out, 1) != 0) {
      std::fprintf(stderr, "rewrite: cannot cut %s\n", argv[i]);
      return 1;
    }
    std::size_t at = 0;
    while (out >= 0 && at < bytes.size()) {
      const ssize_t n = write(out, bytes.data() + at, std::min<std::size_t>(bytes.size() - at, 1 << 16));
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    if (out < 0 || at < bytes.size() || close(out) != 0) {
      std::fprintf(stderr, "rewrite: cannot write %s\n", argv[i]);
      return 1;
    }
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%.6f %.6f %ld\n", Seconds(CLOCK_MONOTONIC) - wall, Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu,
              usage.ru_maxrss);
  return 0;
}
