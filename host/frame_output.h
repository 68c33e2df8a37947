// The names of the numbered PNGs that --frames and --window write, one per frame.
#pragma once

#include <string>

namespace vantor::host {

// A pattern holds at most one decimal conversion: %d, optionally with the flag 0 and a width
// (%03d, %6d); %% is a percent sign. Returns false and sets *error for any other use of %.
bool check_frame_pattern(const std::string& pattern, std::string* error);

// The name of frame `frame` (from 1): the pattern's conversion formatted with it, or, in a
// pattern with none, the name with _NNNN put before its extension (out.png: out_0001.png).
std::string frame_output_path(const std::string& pattern, int frame);

}  // namespace vantor::host
