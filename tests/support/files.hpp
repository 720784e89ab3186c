#pragma once

// Temporary folders, and whole files written and read back.
#include <filesystem>
#include <string>
#include <string_view>

namespace resumemois::testing {

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string File(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

void WriteFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path);
// A file of the committed test data (tests/data) or examples folder.
std::string DataFile(std::string_view name);
std::string ExampleFile(std::string_view name);

}  // namespace resumemois::testing
