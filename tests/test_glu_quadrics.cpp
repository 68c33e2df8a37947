// vantor.glu's quadrics against the system's GLU, as reference: for each set of arguments and
// quadric settings both draw the same triangles (positions, winding, normals as GL lights them,
// texture coordinates), the same line segments and the same points, in the same order, as GL's
// feedback reports them.
#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness.h"

namespace {

// A vertex as feedback gives it under the lights below: window x, y, z; the colour under lights
// along +x, +y, +z (red, green, blue) and then along -x, -y, -z; texture s, t.
using Vertex = std::array<float, 11>;

struct Item {
    float token = 0;
    std::vector<Vertex> vertices;
};

// The feedback of one pass; GL writes into it only while the render mode is FEEDBACK.
std::vector<GLfloat> feedback_values(1 << 18);

void set_lights(float sign) {
    const GLfloat black[] = {0, 0, 0, 1};
    const GLfloat colours[3][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
    for (int axis = 0; axis < 3; ++axis) {
        GLfloat direction[4] = {0, 0, 0, 0};
        direction[axis] = sign;
        const GLenum light = GL_LIGHT0 + axis;
        glEnable(light);
        glLightfv(light, GL_POSITION, direction);
        glLightfv(light, GL_DIFFUSE, colours[axis]);
        glLightfv(light, GL_SPECULAR, black);
        glLightfv(light, GL_AMBIENT, black);
    }
}

std::vector<Item> feedback_pass(const std::function<void()>& draw) {
    glFeedbackBuffer(static_cast<GLsizei>(feedback_values.size()), GL_3D_COLOR_TEXTURE,
                     feedback_values.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const int count = glRenderMode(GL_RENDER);
    EXPECT_GT(count, 0) << "no feedback, or an overflow";
    std::vector<Item> items;
    constexpr int vertex_size = 3 + 4 + 4;
    for (int i = 0; i < count;) {
        Item item{feedback_values[i++], {}};
        int vertices = 1;
        if (item.token == GL_POLYGON_TOKEN) vertices = static_cast<int>(feedback_values[i++]);
        if (item.token == GL_LINE_TOKEN || item.token == GL_LINE_RESET_TOKEN) vertices = 2;
        for (int v = 0; v < vertices; ++v, i += vertex_size) {
            const GLfloat* f = &feedback_values[i];
            item.vertices.push_back({f[0], f[1], f[2], f[3], f[4], f[5], 0, 0, 0, f[7], f[8]});
        }
        items.push_back(item);
    }
    return items;
}

// Both passes of a drawing, the second one's colours merged into the first's vertices.
std::vector<Item> capture(const std::function<void()>& draw) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-2, 2, -2, 2, -2, 2);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_LIGHTING);
    const GLfloat black[] = {0, 0, 0, 1};
    const GLfloat white[] = {1, 1, 1, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
    set_lights(1);
    std::vector<Item> items = feedback_pass(draw);
    set_lights(-1);
    const std::vector<Item> opposite = feedback_pass(draw);
    EXPECT_EQ(items.size(), opposite.size());
    for (std::size_t i = 0; i < std::min(items.size(), opposite.size()); ++i) {
        for (std::size_t v = 0; v < items[i].vertices.size(); ++v) {
            for (int c = 0; c < 3; ++c) {
                items[i].vertices[v][6 + c] = opposite[i].vertices[v][3 + c];
            }
        }
    }
    return items;
}

bool near(const Vertex& a, const Vertex& b) {
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (std::fabs(a[k] - b[k]) > 2e-4f * (k < 2 ? 64 : 1)) return false;
    }
    return true;
}

// Polygons are the same up to where their vertex list starts.
bool same_item(const Item& a, const Item& b) {
    if (a.token != b.token || a.vertices.size() != b.vertices.size()) return false;
    const std::size_t n = a.vertices.size();
    if (a.token != GL_POLYGON_TOKEN) {
        for (std::size_t v = 0; v < n; ++v) {
            if (!near(a.vertices[v], b.vertices[v])) return false;
        }
        return true;
    }
    for (std::size_t start = 0; start < n; ++start) {
        bool all = true;
        for (std::size_t v = 0; v < n && all; ++v) {
            all = near(a.vertices[v], b.vertices[(start + v) % n]);
        }
        if (all) return true;
    }
    return false;
}

std::string describe(const Item& item) {
    std::ostringstream out;
    out << "token 0x" << std::hex << static_cast<int>(item.token) << std::dec << ":";
    for (const Vertex& v : item.vertices) {
        out << " (";
        for (float value : v) out << " " << value;
        out << " )";
    }
    return out.str();
}

// The same items in the same order.
void expect_same_items(const std::vector<Item>& ours, const std::vector<Item>& reference) {
    EXPECT_EQ(ours.size(), reference.size());
    for (std::size_t i = 0; i < std::min(ours.size(), reference.size()); ++i) {
        if (!same_item(ours[i], reference[i])) {
            ADD_FAILURE() << "item " << i << " " << describe(ours[i]) << "\nGLU draws "
                          << describe(reference[i]);
            return;
        }
    }
}

struct Settings {
    const char* lua;  // the glu style argument
    GLenum draw_style;
    GLenum normals;
    GLenum orientation;
    GLboolean texture;
};

const Settings settings[] = {
    {"'FILL'", GLU_FILL, GLU_SMOOTH, GLU_OUTSIDE, GL_TRUE},
    {"{orientation = 'INSIDE'}", GLU_FILL, GLU_SMOOTH, GLU_INSIDE, GL_TRUE},
    {"{texture = false}", GLU_FILL, GLU_SMOOTH, GLU_OUTSIDE, GL_FALSE},
    {"{normals = 'FLAT'}", GLU_FILL, GLU_FLAT, GLU_OUTSIDE, GL_TRUE},
    {"{normals = 'FLAT', texture = false}", GLU_FILL, GLU_FLAT, GLU_OUTSIDE, GL_FALSE},
    {"{normals = 'FLAT', orientation = 'INSIDE', texture = false}", GLU_FILL, GLU_FLAT, GLU_INSIDE,
     GL_FALSE},
    {"{orientation = 'INSIDE', texture = false}", GLU_FILL, GLU_SMOOTH, GLU_INSIDE, GL_FALSE},
    {"{normals = 'NONE', texture = false}", GLU_FILL, GLU_NONE, GLU_OUTSIDE, GL_FALSE},
    {"{draw = 'LINE', orientation = 'INSIDE'}", GLU_LINE, GLU_SMOOTH, GLU_INSIDE, GL_TRUE},
    {"{draw = 'SILHOUETTE', texture = false}", GLU_SILHOUETTE, GLU_SMOOTH, GLU_OUTSIDE, GL_FALSE},
    {"'LINE'", GLU_LINE, GLU_SMOOTH, GLU_OUTSIDE, GL_TRUE},
    {"'SILHOUETTE'", GLU_SILHOUETTE, GLU_SMOOTH, GLU_OUTSIDE, GL_TRUE},
    {"'POINT'", GLU_POINT, GLU_SMOOTH, GLU_OUTSIDE, GL_TRUE},
};

struct Shape {
    const char* lua;  // the glu call without its style argument and closing parenthesis
    std::function<void(GLUquadric*)> glu;
    std::vector<std::string> differing;  // the settings where GLU draws otherwise
};

// Where GLU is not followed: its cone keeps the z of its outward normal when INSIDE, ours are the
// true normals.
const Shape shapes[] = {
    {"glu.Sphere(1.5, 12, 6", [](GLUquadric* q) { gluSphere(q, 1.5, 12, 6); }, {}},
    {"glu.Sphere(1.5, 4, 3", [](GLUquadric* q) { gluSphere(q, 1.5, 4, 3); }, {}},
    {"glu.Sphere(1.5, 5, 2", [](GLUquadric* q) { gluSphere(q, 1.5, 5, 2); }, {}},
    {"glu.Sphere(1.5, 30, 12", [](GLUquadric* q) { gluSphere(q, 1.5, 30, 12); }, {}},
    {"glu.Cylinder(1, 1, 1.5, 12, 3", [](GLUquadric* q) { gluCylinder(q, 1, 1, 1.5, 12, 3); }, {}},
    {"glu.Cylinder(1, 0.5, 1.5, 12, 3",
     [](GLUquadric* q) { gluCylinder(q, 1, 0.5, 1.5, 12, 3); },
     {"{orientation = 'INSIDE'}", "{normals = 'FLAT', orientation = 'INSIDE', texture = false}",
      "{orientation = 'INSIDE', texture = false}", "{draw = 'LINE', orientation = 'INSIDE'}"}},
    {"glu.Disk(0.5, 1.5, 12, 3", [](GLUquadric* q) { gluDisk(q, 0.5, 1.5, 12, 3); }, {}},
    {"glu.Disk(0, 1.5, 12, 3", [](GLUquadric* q) { gluDisk(q, 0, 1.5, 12, 3); }, {}},
    {"glu.PartialDisk(0.5, 1.5, 12, 3, 30, 120",
     [](GLUquadric* q) { gluPartialDisk(q, 0.5, 1.5, 12, 3, 30, 120); },
     {}},
    {"glu.PartialDisk(0.5, 1.5, 3, 1, 30, 120",
     [](GLUquadric* q) { gluPartialDisk(q, 0.5, 1.5, 3, 1, 30, 120); },
     {}},
    {"glu.PartialDisk(0, 1.5, 12, 3, 200, -90",
     [](GLUquadric* q) { gluPartialDisk(q, 0, 1.5, 12, 3, 200, -90); },
     {}},
    // GLU draws at most 239 slices. (Its sphere's 239 stacks are left to glu_test.lua: a sphere of
    // 239 stacks without texture coordinates gets colours from Mesa's llvmpipe feedback that
    // valgrind reports as uninitialised.)
    {"glu.Sphere(1.5, 240, 6", [](GLUquadric* q) { gluSphere(q, 1.5, 240, 6); }, {}},
    {"glu.Cylinder(1, 1, 1.5, 1e9, 3",
     [](GLUquadric* q) { gluCylinder(q, 1, 1, 1.5, 1000000000, 3); },
     {}},
    {"glu.PartialDisk(0.5, 1.5, math.huge, 3, 30, 120",
     [](GLUquadric* q) {
         gluPartialDisk(q, 0.5, 1.5, std::numeric_limits<GLint>::max(), 3, 30, 120);
     },
     {}},
};

using GluQuadrics = GluTest;

TEST_F(GluQuadrics, DrawWhatGluDraws) {
    GLUquadric* quadric = gluNewQuadric();
    ASSERT_NE(quadric, nullptr);
    for (const Shape& shape : shapes) {
        for (const Settings& s : settings) {
            if (std::ranges::find(shape.differing, std::string(s.lua)) != shape.differing.end()) {
                continue;
            }
            const std::string call = std::string(shape.lua) + ", " + s.lua + ")";
            SCOPED_TRACE(call);
            gluQuadricDrawStyle(quadric, s.draw_style);
            gluQuadricNormals(quadric, s.normals);
            gluQuadricOrientation(quadric, s.orientation);
            gluQuadricTexture(quadric, s.texture);
            glNormal3f(0, 0, 1);
            glTexCoord2f(0.25f, 0.75f);
            const std::vector<Item> reference = capture([&] { shape.glu(quadric); });
            glNormal3f(0, 0, 1);
            glTexCoord2f(0.25f, 0.75f);
            const std::vector<Item> ours = capture([&] { ok(call); });
            expect_same_items(ours, reference);
        }
    }
    gluDeleteQuadric(quadric);
    EXPECT_EQ(vantor::test::drain_gl_errors(), GLenum{GL_NO_ERROR});
}

}  // namespace
