#pragma once

// The folder of a fuzz target: one per fuzzing process, removed when it
// exits, and the export that each input is written to.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

struct Workspace {
  Workspace() = default;
  ~Workspace() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  std::string PathOf(const char* name) const { return folder + "/" + name; }

  // The input as the export of May 2024, replacing the last one.
  void WriteExport(const std::uint8_t* data, std::size_t size) const {
    std::ofstream out(exportPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out.flush()) abort();
  }

  // Made first: the export's path is made of it.
  const std::string folder = NewFolder();
  const std::string exportPath = PathOf("WLL_2024-05.txt");

 private:
  static std::string NewFolder() {
    std::string name =
        (std::filesystem::temp_directory_path() / "resume-mois-fuzz-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) abort();
    return name;
  }
};
