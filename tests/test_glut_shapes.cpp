// vantor.glu's GLUT shapes against the system's freeglut, as reference: the same primitives with
// the same vertices, normals and texture coordinates, in the same order.
#include <string>
#include <vector>

#include "tests/harness.h"
#include "tests/shape_recording.h"

namespace {

using vantor::test::recorded_shapes;
using vantor::test::reference_shapes;
using vantor::test::shape_difference;

class GlutShapes : public GluTest {};

TEST_F(GlutShapes, DISABLED_DrawAsFreeglut) {
    if (!vantor::test::shape_reference_available(true)) GTEST_SKIP() << "no freeglut reference";
    const std::vector<std::string> calls = {
        "SolidCube 1",
        "WireCube 2.5",
    };
    const std::string expected = reference_shapes(calls, true);
    EXPECT_EQ(shape_difference(expected, recorded_shapes(L, calls), 0), "");
}

}  // namespace
