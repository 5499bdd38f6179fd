// Window-free stand-ins for what the passes report to: a progress bar, the
// optimize page and the analysis page. Each records what it was told, so a
// test can compare it with what it expects.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "analysis/analysis_driver.h"
#include "changes/apply_pass.h"
#include "changes/progress.h"

// Records "range N" for each range and "N" for each position, in order.
struct RecordingProgress : ProgressTarget {
    void setRange(int maximum) override {
        if (onRange)
            onRange();
        calls.push_back("range " + std::to_string(maximum));
    }
    void setPosition(int position) override { calls.push_back(std::to_string(position)); }
    std::vector<std::string> calls;
    std::function<void()> onRange; // runs as the range is set: a step has begun
};

// The optimize page: the step lines, and one progress bar for every step.
struct RecordingApplyView : ApplyView {
    ProgressTarget *announceStep(const std::string &text) override {
        lines.push_back(text);
        return &progress;
    }
    std::vector<std::string> lines;
    RecordingProgress progress;
};

// An optimize page with nothing to show on.
struct SilentApplyView : ApplyView {
    ProgressTarget *announceStep(const std::string &) override { return nullptr; }
};

// The analysis page: rows read "text | status"; connection error boxes are
// recorded, not shown.
struct RecordingAnalysisView : AnalysisView {
    int addStepRow(const char *text) override {
        rows.push_back(std::string(text) + " | running");
        return int(rows.size()) - 1;
    }
    void setStepStatus(int row, const char *text) override {
        rows[row] = rowText(row) + " | " + text;
    }
    void showConnectionError(const char *text) override { boxes.push_back(text); }
    void finished() override { ++finishedCount; }

    std::string rowText(size_t row) const { return rows[row].substr(0, rows[row].find(" | ")); }
    std::string rowStatus(size_t row) const {
        return rows[row].substr(rows[row].find(" | ") + 3);
    }

    std::vector<std::string> rows;
    std::vector<std::string> boxes;
    int finishedCount = 0;
};
