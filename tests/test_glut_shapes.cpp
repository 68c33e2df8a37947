// vantor.glu's GLUT shapes against the system's freeglut, as reference: the same primitives with
// the same vertices and normals, in the same order, bit for bit, but for the normals vantor makes
// unit where freeglut's are short.
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness.h"
#include "tests/shape_recording.h"

namespace {

using vantor::test::recorded_shapes;
using vantor::test::reference_shapes;
using vantor::test::shape_difference;

class GlutShapes : public GluTest {};

// The reference's text with the normals of the shapes whose freeglut normals are short made unit,
// as vantor.glu makes them: each component divided by the length, in double, then a float.
std::string with_unit_normals(const std::string& text) {
    std::istringstream in(text);
    std::string line, out;
    bool short_normals = false;
    while (std::getline(in, line)) {
        float v[3], n[3];
        const bool call = line.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos &&
                          line.rfind("v ", 0) != 0;  // not a vertex, nor a mode
        if (call) {
            short_normals = line.ends_with("Icosahedron") || line.ends_with("RhombicDodecahedron");
        } else if (short_normals && std::sscanf(line.c_str(), "v %g %g %g n %g %g %g", &v[0], &v[1],
                                                &v[2], &n[0], &n[1], &n[2]) == 6) {
            const double length =
                std::sqrt(double{n[0]} * n[0] + double{n[1]} * n[1] + double{n[2]} * n[2]);
            char unit[160];
            std::snprintf(unit, sizeof unit, "v %.9g %.9g %.9g n %.9g %.9g %.9g", v[0], v[1], v[2],
                          static_cast<float>(n[0] / length), static_cast<float>(n[1] / length),
                          static_cast<float>(n[2] / length));
            line = unit;
        }
        out += line + '\n';
    }
    return out;
}

TEST_F(GlutShapes, DrawAsFreeglut) {
    if (!vantor::test::shape_reference_available(true)) GTEST_SKIP() << "no freeglut reference";
    const std::vector<std::string> calls = {
        "SolidTetrahedron",
        "WireTetrahedron",
        "SolidOctahedron",
        "WireOctahedron",
        "SolidDodecahedron",
        "WireDodecahedron",
        "SolidIcosahedron",
        "WireIcosahedron",
        "SolidRhombicDodecahedron",
        "WireRhombicDodecahedron",
        "SolidCube 1",
        "WireCube 2.5",
        "SolidCube -0.3",
        // Counts from the fewest freeglut draws; fractions dropped; sizes that round in floats.
        "SolidSphere 1 1 2",
        "WireSphere 0.7 7 5",
        "SolidSphere 1.3 64.9 32.2",
        "WireSphere 2 3 1",
        "SolidCone 1 2 1 1",
        "WireCone 0.7 1.3 7 5",
        "SolidCone 1.3 0.1 40 30",
        "WireCone 1 1 0 3",
        "SolidCylinder 0.3 1 1 1",
        "WireCylinder 0.7 1.3 7 5",
        "SolidCylinder 1.3 0.1 40 30",
        "SolidTorus 0.3 1 2 2",
        "WireTorus 0.25 1 3 4",
        "SolidTorus -0.5 1.7 7 9",
        "WireTorus 0.3 1 1 8",
        "SolidTorus 0.3 1 241 3",
        "SolidSierpinskiSponge 0 {0.3,-0.7,0.1} 1.7",
        "WireSierpinskiSponge 2 {0.3,-0.7,0.1} 1.7",
        "SolidSierpinskiSponge 4.9 {-0.13,0.77,0.123} 2.37",
        "WireSierpinskiSponge -1 {0,0,0} 1",
        // Drawn in parts, the solid one in one primitive still.
        "SolidSierpinskiSponge 6 {0.77,-0.31,0.1} 3.1",
    };
    const std::string expected = with_unit_normals(reference_shapes(calls, true));
    EXPECT_EQ(shape_difference(expected, recorded_shapes(L, calls), 0), "");
}

}  // namespace
