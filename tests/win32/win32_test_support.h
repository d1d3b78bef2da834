// What the Windows host layer's tests share: a fresh current directory for
// each test, whole files written with the C++ library, and the helper
// programs built beside the tests.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace xfersum::testing::win32 {

// Each test runs in a fresh directory of its own, which is also the
// current directory.
class ScratchDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (unsigned n = GetCurrentProcessId();; ++n) {
      dir_ = base / ("xfersum-win32-" + std::to_string(n));
      if (std::filesystem::create_directory(dir_)) break;
    }
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::filesystem::path dir_;
  std::filesystem::path previous_;
};

inline void WriteWhole(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A helper program of the tests, built into helpers\ beside the tests.
inline std::wstring HelperProgram(const std::wstring& name) {
  wchar_t own[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, own, MAX_PATH);
  std::wstring path(own, length);
  return path.substr(0, path.find_last_of(L"\\/") + 1) + L"helpers\\" + name;
}

}  // namespace xfersum::testing::win32
