// How long the transfer log scan takes on a board of 3639 conferences,
// whose logs list each exchange's conferences in the order of the
// conference list, or shuffled. A conference that is not where the block
// position expects it is looked up by name, so the two should take about
// the same time.
//
// Usage: scan_benchmark [megabytes] [directory]. Writes two logs of at
// least the given size (100 MB when not given) into a fresh folder of the
// directory (the system's temporary directory when not given), scans each
// on the real file system, prints the times and removes the folder.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "driver/phases.h"
#include "calendar/calendar.h"
#include "driver/program_state.h"
#include "log/conference_table.h"
#include "log/transfer_log_scanner.h"
#include "platform/posix/posix_file_system.h"

namespace {

using namespace xfersum;

constexpr int Conferences = MaxConferences;

class FixedDay : public Clock {
 public:
  LocalDate Today() override { return {1991, 7, 5}; }
  double SecondsSinceMidnight() override { return 43200.0; }
};

class NoCommands : public CommandInterpreter {
 public:
  CommandOutcome Run(const RotationCommand&) override { return {}; }
  CommandOutcome Foresee(const RotationCommand&) override { return {}; }
  bool BuiltIn() const override { return true; }
  std::optional<Outside> OutsideInterpreter() const override { return std::nullopt; }
};

class NoRunLock : public RunLock {
 public:
  void Acquire(const std::vector<std::string>&, const std::function<void()>&) override {}
  void Release() noexcept override {}
};

std::string ConferenceName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "CNF%05d", i);
  return name;
}

// A dated record: the date in characters 1 to 8, the direction word in 26
// to 31.
std::string Dated(const std::string& date, const char* word) {
  std::string r = date + " 21:40:07  Mail";
  r.resize(25, ' ');
  return r + word + " of mail with 1:234/5";
}

// A log of exchanges on the window's days, each a dated record and a block
// of one Messages record per conference, until it holds `bytes`.
std::uintmax_t WriteLog(const std::filesystem::path& path, std::uintmax_t bytes, bool shuffled) {
  const char* const dates[] = {"07-02-91", "07-03-91", "07-04-91", "07-05-91"};
  std::vector<int> order(Conferences);
  for (int i = 0; i < Conferences; ++i) order[i] = i + 1;
  std::mt19937 random(1991);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string block;
  std::uintmax_t written = 0;
  for (int exchange = 0; written < bytes; ++exchange) {
    if (shuffled) std::shuffle(order.begin(), order.end(), random);
    block = Dated(dates[exchange % 4], exchange % 2 == 0 ? "Export" : "Import") + "\r\n";
    for (int i : order) {
      char count[16];
      std::snprintf(count, sizeof count, "%3d", (exchange + i) % 200);
      block += "   Messages            ";
      block += count;
      block += " in " + ConferenceName(i) + "\r\n";
    }
    block += "Session ended\r\n";
    out << block;
    written += block.size();
  }
  return written;
}

struct Outcome {
  double seconds = 0;
  std::int32_t out = 0;
  std::int32_t in = 0;
};

Outcome Scan(const std::filesystem::path& log) {
  NullConsole console;
  PosixFileSystem files;
  FixedDay clock;
  NoCommands commands;
  NoRunLock run_lock;
  Host host{console, files, clock, commands, run_lock};
  ProgramState state(host);
  state.settings.log_file = log.string();
  state.settings.keep_days = 0;
  state.calendar = BuildCalendar(clock.Today(), 0);
  CreateConferenceTables(state.conferences, Conferences);
  for (int i = 1; i <= Conferences; ++i) state.conferences.names[i] = ConferenceName(i);
  IndexConferenceNames(state.conferences);

  const auto start = std::chrono::steady_clock::now();
  LogScanStep(state);
  const auto end = std::chrono::steady_clock::now();
  return {std::chrono::duration<double>(end - start).count(), state.totals.grand_out_total,
          state.totals.grand_in_total};
}

}  // namespace

int main(int argc, char** argv) {
  const double megabytes = argc > 1 ? std::atof(argv[1]) : 100.0;
  const std::filesystem::path base =
      argc > 2 ? std::filesystem::path(argv[2]) : std::filesystem::temp_directory_path();
  std::filesystem::path dir;
  for (unsigned n = 0;; ++n) {
    dir = base / ("xfersum-scan-benchmark-" + std::to_string(n));
    if (std::filesystem::create_directory(dir)) break;
  }
  const auto bytes = static_cast<std::uintmax_t>(megabytes * 1e6);
  int status = 0;
  try {
    const std::uintmax_t ordered_size = WriteLog(dir / "ordered.log", bytes, false);
    const std::uintmax_t shuffled_size = WriteLog(dir / "shuffled.log", bytes, true);
    // A first pass warms the page cache, so both timed scans read from it.
    Scan(dir / "ordered.log");
    Scan(dir / "shuffled.log");
    const Outcome ordered = Scan(dir / "ordered.log");
    const Outcome shuffled = Scan(dir / "shuffled.log");
    std::printf("%d conferences\n", Conferences);
    const double ordered_mb = static_cast<double>(ordered_size) / 1e6;
    const double shuffled_mb = static_cast<double>(shuffled_size) / 1e6;
    std::printf("in list order: %.1f MB in %.3f s (%.0f MB/s), out %d in %d\n", ordered_mb,
                ordered.seconds, ordered_mb / ordered.seconds, ordered.out, ordered.in);
    std::printf("shuffled:      %.1f MB in %.3f s (%.0f MB/s), out %d in %d\n", shuffled_mb,
                shuffled.seconds, shuffled_mb / shuffled.seconds, shuffled.out, shuffled.in);
    std::printf("shuffled / in order: %.2f\n", shuffled.seconds / ordered.seconds);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "scan_benchmark: %s\n", e.what());
    status = 1;
  }
  std::filesystem::remove_all(dir);
  return status;
}
