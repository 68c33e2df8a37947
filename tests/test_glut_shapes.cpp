// vantor.glu's GLUT shapes against the system's freeglut, as reference: the same primitives with
// the same vertices and normals, in the same order, bit for bit.
#include <string>
#include <vector>

#include "tests/harness.h"
#include "tests/shape_recording.h"

namespace {

using vantor::test::recorded_shapes;
using vantor::test::reference_shapes;
using vantor::test::shape_difference;

class GlutShapes : public GluTest {};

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
    const std::string expected = reference_shapes(calls, true);
    EXPECT_EQ(shape_difference(expected, recorded_shapes(L, calls), 0), "");
}

}  // namespace
