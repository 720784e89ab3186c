#pragma once

// What the consoles of both systems share: no other folder includes this.
#include <string>
#include <string_view>

#include "platform/console.hpp"

namespace resumemois {

// Every line the program writes ends so, on every system.
inline constexpr std::string_view ConsoleLineEnd = "\r\n";

// A console on the standard streams: each line goes out with its line end
// in one write.
class SystemConsole : public Console {
 public:
  void WriteLine(std::string_view line) final {
    line_.assign(line);
    line_ += ConsoleLineEnd;
    WriteOutput(line_);
  }

 protected:
  // Writes every byte to standard output; throws a RunError on failure.
  virtual void WriteOutput(std::string_view bytes) = 0;

 private:
  // Kept from one line to the next.
  std::string line_;
};

}  // namespace resumemois
