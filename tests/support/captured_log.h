// Sends the log to a scratch file for one test and hands back what was
// written, with line ends as the program wrote them ("\n").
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

    // Everything logged so far; forgets it, so the next call sees only newer lines.
    std::string take() {
        fclose(LogStream);
        std::string text = ReadFileBytes(path_), lines;
        for (size_t i = 0; i < text.size(); ++i)
            if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
                lines += text[i];
        LogStream = fopen(path_.c_str(), "w");
        return lines;
    }

  private:
    ScratchFolder folder_;
    std::string path_;
};
