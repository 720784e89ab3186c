/*
 * Gives tests a private directory and whole-file reading and writing that throws when a file
 * cannot be opened.
 */
#include "support/files.hpp"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace resumemois::testing {

TempDir::TempDir() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate =
        std::filesystem::temp_directory_path() / ("resume-mois-test-" + std::to_string(random()));
    // False means that the name is already taken, so another is tried. path_ is set only for a
    // directory created here, which is the one the destructor removes.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir() {
  // The error-code overloads keep a failed cleanup from throwing out of the destructor.
  std::error_code ignored;
  // Undo what permission tests may have taken away before removing.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, std::string_view bytes) {
  // Binary mode keeps CR LF pairs as given, which byte-for-byte comparisons rely on.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  std::ostringstream content;
  // An empty file sets the stream's fail bit here, but str() still returns an empty string.
  content << file.rdbuf();
  return content.str();
}

std::string DataFile(std::string_view name) {
  // An absolute name would replace the data directory instead of being joined to it.
  return (std::filesystem::path(RESUME_MOIS_TEST_DATA) / name).string();
}

std::string ExampleFile(std::string_view name) {
  return (std::filesystem::path(RESUME_MOIS_EXAMPLES) / name).string();
}

}  // namespace resumemois::testing
