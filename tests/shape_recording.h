// What vantor.glu draws for a shape call, and what the system's libGLU and freeglut draw for the
// same call (the program tests/references/shape_reference.cpp), in one text form, for the shape
// tests to compare.
//
// A call is a shape's name and its arguments as the reference program takes them:
//
//   "Sphere 1 5 4 FILL SMOOTH OUTSIDE true"   the GLU quadrics: numbers, then draw style,
//                                             normals, orientation, texture
//   "SolidTeapot 1"  "WireCone 1 2 8 4"       the GLUT shapes: their numbers, and arrays in
//   "WireSierpinskiSponge 2 {0,0.5,0} 1.5"    braces (Lua tables), in order
//
// The text is the call, then each primitive: its mode, then one line a vertex
// "v x y z n nx ny nz [t s t]", floats with 9 significant digits, the normal and texture
// coordinates those current at the vertex (texture coordinates only where the primitive gives
// them), each call starting from GL's initial normal (0, 0, 1). With `normal_calls`, each call
// of glNormal (gl.Normal) also gives a line "normal nx ny nz" before the line of the vertex that
// follows it, so that the texts show how often the normal is set.
#pragma once
#include <lua.hpp>
#include <string>
#include <vector>

namespace vantor::test {

// Whether the reference program was built (freeglut and its headers found) and, for GLUT shapes,
// xvfb-run is there to give freeglut its display.
bool shape_reference_available(bool with_glut);

// The reference program's text for the calls, run once for all of them (under xvfb-run where
// `with_glut`). Fails the test and returns "" if it fails.
std::string reference_shapes(const std::vector<std::string>& calls, bool with_glut,
                             bool normal_calls = false);

// vantor.glu's text for the calls, drawn in L (whose global glu is vantor.glu) with gl.Begin,
// gl.End, gl.Normal, gl.TexCoord and gl.Vertex recording instead of drawing (restored after).
// Fails the test and returns what was recorded if a call raises an error.
std::string recorded_shapes(lua_State* L, const std::vector<std::string>& calls,
                            bool normal_calls = false);

// "" if the texts are the same, every value within `ulps` units in the last place of a float
// of each other; else the first difference, with the call it is in.
std::string shape_difference(const std::string& expected, const std::string& actual, int ulps);

}  // namespace vantor::test
