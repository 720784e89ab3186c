#pragma once

#include <string>

namespace resumemois {

// Cuts console input into answers: LF, CR LF or a lone CR ends one. The LF
// of a CR LF pair arrives with the next answer and is dropped there, so a
// lone CR never waits for a byte that may not come.
class AnswerLine {
 public:
  // Takes the next input byte; true when it ended the answer (the line end
  // is not kept in `answer`).
  bool Take(char c, std::string& answer) {
    const bool pairedLf = afterCr_ && c == '\n' && answer.empty();
    afterCr_ = c == '\r';
    if (pairedLf) return false;
    if (c == '\n' || c == '\r') return true;
    answer += c;
    return false;
  }

 private:
  bool afterCr_ = false;
};

}  // namespace resumemois
