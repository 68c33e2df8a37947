/*
 * Draws one status line on standard error and rewrites it in place as frames finish. frame_done
 * decides whether a redraw is due, draw builds the text and pads over the old one, and finish ends
 * the line with a newline. The first draw registers an exit handler, which reaches the live object
 * through a file-wide pointer, so the line is also ended when the process exits without running
 * the destructor.
 */
#include "host/progress.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace vantor::host {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto redraw_interval = std::chrono::milliseconds(100);

// The line being drawn, ended at exit too: a script may end the run with os.exit.
Progress* drawing = nullptr;

void end_line_at_exit() {
    if (drawing != nullptr) drawing->finish();
}

double seconds_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// 75 as "1:15", 4000 as "1:06:40".
std::string duration_text(double seconds) {
    // Adds a half to round to the nearest second: 59.6 becomes 60, shown as 1:00.
    const long total = static_cast<long>(seconds + 0.5);
    char text[32];
    if (total >= 3600) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60,
                      total % 60);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    }
    return text;
}

}  // namespace

bool stderr_is_terminal() {
    return isatty(STDERR_FILENO) == 1;
}

Progress::Progress(bool shown, int frames)
    : shown_(shown), frames_(frames), start_(Clock::now()), last_draw_(start_) {}

void Progress::frame_done(int frame) {
    if (!shown_) return;
    const Clock::time_point now = Clock::now();
    // The first draw and the last frame skip the wait; with frames_ 0 no frame counts as the last.
    if (frame != frames_ && drawn_ && now - last_draw_ < redraw_interval) return;
    last_draw_ = now;
    draw(frame);
}

void Progress::draw(int frame) {
    const double elapsed = seconds_between(start_, last_draw_);
    const double rate = elapsed > 0 ? frame / elapsed : 0;
    char text[128];
    if (frames_ > 0) {
        const std::string left = rate > 0 ? duration_text((frames_ - frame) / rate) + " left" : "";
        std::snprintf(text, sizeof text, "frame %d/%d, %.1f frames/s, %s", frame, frames_, rate,
                      left.c_str());
    } else {
        std::snprintf(text, sizeof text, "frame %d, %.1f frames/s", frame, rate);
    }
    std::string line = text;
    const std::size_t width = line.size();
    // Spaces cover the rest of a longer old line: 38 characters after 41 get three. width_ keeps
    // the length without them.
    if (width < width_) line.append(width_ - width, ' ');
    width_ = width;
    std::fprintf(stderr, "\r%s", line.c_str());
    std::fflush(stderr);
    if (!drawn_) {
        static const bool registered = std::atexit(end_line_at_exit) == 0;
        if (registered) drawing = this;
    }
    drawn_ = true;
}

void Progress::finish() {
    // Cleared first, so that the exit handler cannot reach an object already destroyed.
    if (drawing == this) drawing = nullptr;
    if (!drawn_) return;
    std::fputc('\n', stderr);
    std::fflush(stderr);
    drawn_ = false;
}

}  // namespace vantor::host
