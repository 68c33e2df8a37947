// vantor.glu's teapots against the system's freeglut, as reference: the same primitives with the
// same vertices, normals and texture coordinates, in the same order, bit for bit; but freeglut's
// solid teapot runs clockwise seen from outside, and vantor.glu's counter-clockwise, the first two
// vertices of each of freeglut's triangles traded.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness.h"
#include "tests/shape_recording.h"

namespace {

using vantor::test::recorded_shapes;
using vantor::test::reference_shapes;
using vantor::test::shape_difference;

class GlutTeapot : public GluTest {};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The text with the first two vertices of each triangle of a TRIANGLES primitive traded.
std::string counter_clockwise(const std::string& text) {
    std::vector<std::string> lines = lines_of(text);
    bool triangles = false;
    for (std::size_t i = 0; i < lines.size();) {
        if (lines[i].rfind("v ", 0) != 0) {
            triangles = lines[i] == "TRIANGLES";
            ++i;
        } else if (triangles) {
            std::swap(lines[i], lines[i + 1]);
            i += 3;
        } else {
            ++i;
        }
    }
    std::string out;
    for (const std::string& line : lines) out += line + '\n';
    return out;
}

// A vertex line's numbers: position, normal (and texture coordinates).
std::vector<double> values_of(const std::string& line) {
    std::istringstream in(line);
    std::vector<double> values;
    for (std::string word; in >> word;) {
        if (word != "v" && word != "n" && word != "t") values.push_back(std::stod(word));
    }
    return values;
}

TEST_F(GlutTeapot, DrawsAsFreeglut) {
    if (!vantor::test::shape_reference_available(true)) GTEST_SKIP() << "no freeglut reference";
    // freeglut keeps the normals of the first size it draws for the other sizes: one run a size.
    for (const std::string size : {"1", "0.3", "2.5", "40"}) {
        const std::vector<std::string> calls = {"SolidTeapot " + size, "WireTeapot " + size};
        const std::string expected = counter_clockwise(reference_shapes(calls, true));
        EXPECT_EQ(shape_difference(expected, recorded_shapes(L, calls), 0), "");
    }
}

// Each triangle turns counter-clockwise about its vertices' normals, by the right-hand rule.
TEST_F(GlutTeapot, FacesOutwardCounterClockwise) {
    const std::vector<std::string> lines = lines_of(recorded_shapes(L, {"SolidTeapot 1"}));
    ASSERT_EQ(lines.at(1), "TRIANGLES");
    int checked = 0;
    for (std::size_t i = 2; i + 2 < lines.size(); i += 3) {
        const std::vector<double> a = values_of(lines[i]), b = values_of(lines[i + 1]),
                                  c = values_of(lines[i + 2]);
        double u[3], v[3];
        for (int k = 0; k < 3; ++k) u[k] = b[k] - a[k], v[k] = c[k] - a[k];
        const double face[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                                u[0] * v[1] - u[1] * v[0]};
        // The triangles at the top of the knob and the middle of the bottom fold over the axis.
        if (std::hypot(a[0], a[2]) < 1e-3 || std::hypot(b[0], b[2]) < 1e-3 ||
            std::hypot(c[0], c[2]) < 1e-3) {
            continue;
        }
        double along = 0;
        for (const auto* vertex : {&a, &b, &c}) {
            for (int k = 0; k < 3; ++k) along += face[k] * (*vertex)[3 + k];
        }
        EXPECT_GT(along, 0) << lines[i];
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

// A size of 0 puts every vertex at the origin and keeps the size-1 teapot's unit normals, where
// freeglut's are NaN.
TEST_F(GlutTeapot, KeepsUnitNormalsAtSizeZero) {
    for (const std::string name : {"SolidTeapot", "WireTeapot"}) {
        const std::vector<std::string> zero = lines_of(recorded_shapes(L, {name + " 0"}));
        const std::vector<std::string> one = lines_of(recorded_shapes(L, {name + " 1"}));
        ASSERT_EQ(zero.size(), one.size());
        for (std::size_t i = 1; i < zero.size(); ++i) {
            if (zero[i].rfind("v ", 0) != 0) continue;
            const std::vector<double> a = values_of(zero[i]), b = values_of(one[i]);
            ASSERT_EQ(a.size(), b.size());
            for (std::size_t k = 0; k < a.size(); ++k) {
                EXPECT_EQ(a[k], k < 3 ? 0.0 : b[k]) << name << " line " << i;
            }
        }
    }
}

}  // namespace
