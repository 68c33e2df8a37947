// The runner's progress line on standard error, while --frames or --window run: the frame, the
// frames a second and, with a known count, the time left; redrawn in place, only on a terminal.
#pragma once

#include <chrono>
#include <cstdio>

namespace vantor::host {

class Progress {
  public:
    // `shown`: whether to draw at all; `frames`: how many will run, 0 if not known.
    Progress(bool shown, int frames);
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    ~Progress() { finish(); }

    // Frame `frame` is done. Redraws at most ten times a second, and at the last frame.
    void frame_done(int frame);
    // Ends the line, if one was drawn, so that what follows starts on a line of its own.
    void finish();

  private:
    void draw(int frame);

    bool shown_;
    int frames_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_draw_;
    bool drawn_ = false;
    std::size_t width_ = 0;  // of the line last drawn, to blank what a shorter one leaves
};

// Whether standard error is a terminal.
bool stderr_is_terminal();

}  // namespace vantor::host
