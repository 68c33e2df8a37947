// The names of the numbered PNGs that --frames and --window write, one per frame.
#pragma once

#include <string>

namespace vantor::host {

// A pattern holds at most one integer conversion for the frame number, in the file name (after the
// last '/'): %d or %i with printf's flags '-', '+', ' ' and '0', a width and a precision, each at
// most 255 (%04d, %6d, %.3d); %% is a percent sign. Returns false and sets *error for any other
// use of %. The pattern is never handed to printf.
bool check_frame_pattern(const std::string& pattern, std::string* error);

// The name of frame `frame` (from 1) for a pattern that passed check_frame_pattern: its conversion
// formatted with the number as printf would, or, in a pattern with none, the name with _NNNN put
// before its extension (out.png: out_0001.png).
std::string frame_output_path(const std::string& pattern, int frame);

}  // namespace vantor::host
