// Sends the log to a scratch file for one test and hands back what was
// written: the one way the tests read the program's log lines.
#pragma once

#include <cstdio>
#include <string>

#include "base/log.h"
#include "support/scratch_folder.h"

class CapturedLog {
  public:
    CapturedLog() : path_(folder_ / "log.txt") { LogStream = fopen(path_.c_str(), "w"); }
    ~CapturedLog() {
        if (LogStream)
            fclose(LogStream);
        LogStream = nullptr;
    }
    CapturedLog(const CapturedLog &) = delete;
    CapturedLog &operator=(const CapturedLog &) = delete;

    // The lines logged since the last call (all of them the first time), with
    // line ends as the program wrote them ("\n").
    std::string take() {
        std::string text = bytes();
        std::string lines = newLines(text.substr(taken_));
        taken_ = text.size();
        return lines;
    }
    // Everything logged while the capture ran, with "\n" line ends; take()
    // does not shorten it.
    std::string text() const { return newLines(bytes()); }
    // The same as the file holds it, with the "\r\n" line ends of text mode.
    std::string bytes() const {
        LogFlush();
        return ReadFileBytes(path_);
    }

  private:
    static std::string newLines(const std::string &text) {
        std::string lines;
        for (size_t i = 0; i < text.size(); ++i)
            if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
                lines += text[i];
        return lines;
    }

    ScratchFolder folder_;
    std::string path_;
    size_t taken_ = 0;
};
