#include "test_support.hpp"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "run/run.hpp"

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#else
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace resumemois::testing {

TestLine::TestLine(const std::vector<std::string>& cells) {
  for (std::size_t k = 0; k < cells.size(); ++k) {
    if (k > 0) text_ += ';';
    text_ += cells[k];
  }
  SplitLine(text_, cells_);
}

std::vector<std::string> PlainSplit(std::string_view text) {
  std::vector<std::string> cells(1);
  for (char c : text) {
    if (c == ';') {
      cells.emplace_back();
    } else {
      cells.back() += c;
    }
  }
  return cells;
}

std::vector<std::string> PlainLines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t i = 0;
  while (i < bytes.size() && bytes[i] != '\x1a') {
    std::string line;
    while (i < bytes.size() && bytes[i] != '\n' && bytes[i] != '\r' && bytes[i] != '\x1a') {
      line += bytes[i++];
    }
    lines.push_back(line);
    if (i < bytes.size() && bytes[i] == '\r') {
      ++i;
      if (i < bytes.size() && bytes[i] == '\n') ++i;
    } else if (i < bytes.size() && bytes[i] == '\n') {
      ++i;
    }
  }
  return lines;
}

TempDir::TempDir() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate =
        std::filesystem::temp_directory_path() / ("resume-mois-test-" + std::to_string(random()));
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Undo what permission tests may have taken away before removing.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

std::string DataFile(std::string_view name) {
  return (std::filesystem::path(RESUME_MOIS_TEST_DATA) / name).string();
}

std::string ExampleFile(std::string_view name) {
  return (std::filesystem::path(RESUME_MOIS_EXAMPLES) / name).string();
}

TRunOutcome RunIn(const TempDir& dir, std::vector<std::string> answers) {
  TRunOutcome outcome{std::nullopt, -1, ScriptedConsole(std::move(answers))};
  outcome.Error = ErrorOf([&] { outcome.Status = Run(outcome.Console, dir.Path().string()); });
  return outcome;
}

TRunOutcome RunExport(const TempDir& dir, std::string_view exportText) {
  WriteFile(dir.File(MayExport), exportText);
  return RunIn(dir);
}

#ifndef _WIN32
ScopedLimit::ScopedLimit(int resource, std::uint64_t soft) : resource_(resource) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0) throw std::runtime_error("getrlimit failed");
  savedSoft_ = limit.rlim_cur;
  limit.rlim_cur = static_cast<rlim_t>(soft);
  if (setrlimit(resource, &limit) != 0) throw std::runtime_error("setrlimit failed");
}

ScopedLimit::~ScopedLimit() {
  rlimit limit{};
  getrlimit(resource_, &limit);
  limit.rlim_cur = static_cast<rlim_t>(savedSoft_);
  setrlimit(resource_, &limit);
}

ScopedIgnoredSignal::ScopedIgnoredSignal(int signalNumber)
    : signal_(signalNumber), previous_(signal(signalNumber, SIG_IGN)) {}

ScopedIgnoredSignal::~ScopedIgnoredSignal() {
  signal(signal_, previous_);
}

ProcessResult RunProgram(const std::filesystem::path& folder, std::string_view input,
                         std::string_view redirections) {
  TempDir io;
  const std::string in = io.File("stdin"), out = io.File("stdout"), err = io.File("stderr");
  WriteFile(in, input);
  const std::string command = "cd '" + folder.string() + "' && '" RESUME_MOIS_EXE "' <'" + in +
                              "' >'" + out + "' 2>'" + err + "' " + std::string(redirections);
  const int status = std::system(command.c_str());
  ProcessResult result;
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadFile(out);
  result.err = ReadFile(err);
  return result;
}
#else
namespace {

// The executable's path as the build named it. Built on Linux and run under
// wine, that is a Linux path, and wine's drive Z: is the Linux root.
std::string ProgramPath() {
  std::string path = RESUME_MOIS_EXE;
  if (!path.empty() && path[0] == '/') path.insert(0, "Z:");
  return path;
}

// A standard handle for the child: a file it inherits, or none when the
// redirections close that stream.
class ChildHandle {
 public:
  ChildHandle(const std::string& path, bool write, bool closed) {
    if (closed) return;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    handle_ = CreateFileA(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                          write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
  }
  ~ChildHandle() {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  ChildHandle(const ChildHandle&) = delete;
  ChildHandle& operator=(const ChildHandle&) = delete;
  HANDLE Get() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
};

}  // namespace

// The shell redirections understood here are those that close a standard
// stream: "<&-", ">&-" (or "1>&-") and "2>&-", separated by blanks.
ProcessResult RunProgram(const std::filesystem::path& folder, std::string_view input,
                         std::string_view redirections) {
  bool closed[3] = {false, false, false};
  std::istringstream words{std::string(redirections)};
  for (std::string word; words >> word;) {
    if (word == "<&-" || word == "0<&-") {
      closed[0] = true;
    } else if (word == ">&-" || word == "1>&-") {
      closed[1] = true;
    } else if (word == "2>&-") {
      closed[2] = true;
    } else {
      throw std::invalid_argument("redirection not supported on Windows: " + word);
    }
  }

  TempDir io;
  const std::string in = io.File("stdin"), out = io.File("stdout"), err = io.File("stderr");
  WriteFile(in, input);
  ProcessResult result;
  {
    const ChildHandle childIn(in, false, closed[0]);
    const ChildHandle childOut(out, true, closed[1]);
    const ChildHandle childErr(err, true, closed[2]);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childIn.Get();
    startup.hStdOutput = childOut.Get();
    startup.hStdError = childErr.Get();
    const std::string program = ProgramPath();
    std::string commandLine = "\"" + program + "\"";
    const std::string directory = folder.string();
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        directory.c_str(), &startup, &process)) {
      throw std::runtime_error("cannot start " + program + ": error " +
                               std::to_string(GetLastError()));
    }
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    if (GetExitCodeProcess(process.hProcess, &status)) result.exitStatus = static_cast<int>(status);
    CloseHandle(process.hProcess);
  }
  if (!closed[1]) result.out = ReadFile(out);
  if (!closed[2]) result.err = ReadFile(err);
  return result;
}
#endif

namespace {

std::uint32_t Little(const std::string& bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = 0; i < width; ++i) {
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  }
  return value;
}

bool Inflate(std::string_view packed, std::size_t size, std::string& out) {
  out.assign(size + 1, '\0');
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  stream.avail_in = static_cast<uInt>(packed.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = inflate(&stream, Z_FINISH);
  const bool whole = result == Z_STREAM_END && stream.avail_in == 0 && stream.total_out == size;
  inflateEnd(&stream);
  out.resize(size);
  return whole;
}

}  // namespace

std::string ReadZip(const std::string& bytes, std::map<std::string, std::string>& members) {
  members.clear();
  constexpr std::size_t EndRecord = 22;
  if (bytes.size() < EndRecord) return "shorter than a zip's end record";
  const std::size_t end = bytes.size() - EndRecord;
  if (Little(bytes, end, 4) != 0x06054b50 || Little(bytes, end + 20, 2) != 0) {
    return "no end record at the end of the file";
  }
  const std::size_t count = Little(bytes, end + 10, 2);
  const std::size_t directory = Little(bytes, end + 16, 4);
  if (directory + Little(bytes, end + 12, 4) != end) return "central directory out of place";
  std::size_t at = directory;
  for (std::size_t i = 0; i < count; ++i) {
    if (at + 46 > end || Little(bytes, at, 4) != 0x02014b50) return "bad central directory";
    const std::uint32_t method = Little(bytes, at + 10, 2);
    const std::uint32_t crc = Little(bytes, at + 16, 4);
    const std::size_t packedSize = Little(bytes, at + 20, 4);
    const std::size_t size = Little(bytes, at + 24, 4);
    const std::size_t nameSize = Little(bytes, at + 28, 2);
    const std::size_t local = Little(bytes, at + 42, 4);
    if (at + 46 + nameSize > end) return "bad central directory";
    const std::string name = bytes.substr(at + 46, nameSize);
    at += 46 + nameSize + Little(bytes, at + 30, 2) + Little(bytes, at + 32, 2);
    if (local + 30 > directory || Little(bytes, local, 4) != 0x04034b50 ||
        bytes.compare(local + 30, nameSize, name) != 0) {
      return name + ": bad local header";
    }
    const std::size_t data = local + 30 + nameSize + Little(bytes, local + 28, 2);
    if (data + packedSize > directory) return name + ": data past the central directory";
    const std::string_view packed = std::string_view(bytes).substr(data, packedSize);
    std::string content;
    if (method == 0) {
      content = packed;
    } else if (method != 8 || !Inflate(packed, size, content)) {
      return name + ": does not inflate to its size";
    }
    if (content.size() != size ||
        crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(size)) != crc) {
      return name + ": CRC differs";
    }
    members[name] = content;
  }
  if (at != end) return "central directory longer than its entries";
  return "";
}

std::string StraceUnusable() {
#ifdef _WIN32
  return "strace cannot trace a Windows program under wine";
#else
  static const std::string why = [] {
    if (std::system("command -v strace >/dev/null 2>&1") != 0) {
      return std::string("strace is not installed (bash scripts/deps.sh test)");
    }
    // Quiet as the runs use it: a warning would reach the program's standard error.
    FILE* probe = popen("strace -f --seccomp-bpf -o /dev/null -e trace=write true 2>&1", "r");
    if (probe == nullptr) return std::string("strace cannot be started");
    std::string said;
    char buffer[256];
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, probe)) {
      said.append(buffer, got);
    }
    if (pclose(probe) != 0 || !said.empty()) {
      return "strace cannot trace here (ptrace or seccomp refused): " + said;
    }
    return std::string();
  }();
  return why;
#endif
}

#ifndef _WIN32
bool HoldsOpen(pid_t pid, const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
    if (std::filesystem::read_symlink(entry.path(), error) == path) return true;
  }
  return false;
}
#endif

}  // namespace resumemois::testing
