// Prints the primitives the system's libGLU and freeglut draw for shapes named on the command
// line, for the shape tests to compare vantor.glu's with. This program defines the GL entry
// points those libraries draw with, so their calls come here (the executable's symbols are found
// first) and no GL context is needed; freeglut still wants glutInit, so GLUT shapes need an X
// display.
//
//   shape_reference [--normal-calls] 'Sphere 1 5 4 FILL SMOOTH OUTSIDE true' 'SolidTeapot 1' ...
//   shape_reference 'WireSierpinskiSponge 2 {0,0.5,0} 1.5'    (an array argument in braces)
//
// For each argument it prints the argument, then each primitive: its mode, then a line a vertex,
// "v x y z n nx ny nz" with " t s t" where texture coordinates are given, every value a float
// printed with 9 significant digits. The normal and texture coordinates are those current at the
// vertex: an array's element where the array is enabled, else the last glNormal3f/glTexCoord2f.
// Each call starts with GL's initial normal (0, 0, 1) and texture coordinates (0, 0).
// With --normal-calls each glNormal3f call also prints a line "normal nx ny nz", just before the
// line of the vertex that follows it.
#include <GL/freeglut.h>
#include <GL/glu.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

float current_normal[3] = {0, 0, 1};
float current_texture[2] = {0, 0};
bool texture_given = false;  // since the last primitive began
bool in_begin = false;
bool print_normal_calls = false;
std::string normal_calls;  // the lines of the calls since the last vertex

struct Array {
    bool enabled = false;
    int size = 0;
    const float* data = nullptr;
};
Array vertices{false, 3}, normals{false, 3}, textures{false, 2};

const char* mode_name(GLenum mode) {
    switch (mode) {
        case GL_POINTS:
            return "POINTS";
        case GL_LINES:
            return "LINES";
        case GL_LINE_LOOP:
            return "LINE_LOOP";
        case GL_LINE_STRIP:
            return "LINE_STRIP";
        case GL_TRIANGLES:
            return "TRIANGLES";
        case GL_TRIANGLE_STRIP:
            return "TRIANGLE_STRIP";
        case GL_TRIANGLE_FAN:
            return "TRIANGLE_FAN";
        case GL_QUADS:
            return "QUADS";
        case GL_QUAD_STRIP:
            return "QUAD_STRIP";
        case GL_POLYGON:
            return "POLYGON";
    }
    return "?";
}

void print_vertex(const float* v, const float* n, const float* t) {
    std::fputs(normal_calls.c_str(), stdout);
    normal_calls.clear();
    std::printf("v %.9g %.9g %.9g n %.9g %.9g %.9g", v[0], v[1], v[2], n[0], n[1], n[2]);
    if (t != nullptr) std::printf(" t %.9g %.9g", t[0], t[1]);
    std::printf("\n");
}

Array* array_of(GLenum name) {
    switch (name) {
        case GL_VERTEX_ARRAY:
            return &vertices;
        case GL_NORMAL_ARRAY:
            return &normals;
        case GL_TEXTURE_COORD_ARRAY:
            return &textures;
    }
    std::fprintf(stderr, "shape_reference: unexpected client array 0x%x\n", name);
    std::exit(3);
}

void set_pointer(Array& array, GLint size, GLenum type, GLsizei stride, const void* pointer) {
    if (type != GL_FLOAT || stride != 0 || size != array.size) {
        std::fprintf(stderr, "shape_reference: unexpected array layout\n");
        std::exit(3);
    }
    array.data = static_cast<const float*>(pointer);
}

void print_element(GLuint i) {
    if (!vertices.enabled) return;
    const float* n = normals.enabled ? normals.data + 3 * i : current_normal;
    const float* t = textures.enabled ? textures.data + 2 * i : nullptr;
    print_vertex(vertices.data + 3 * i, n, t);
}

}  // namespace

extern "C" {

void glBegin(GLenum mode) {
    std::printf("%s\n", mode_name(mode));
    in_begin = true;
    texture_given = false;
}
void glEnd() {
    in_begin = false;
}
void glNormal3f(GLfloat x, GLfloat y, GLfloat z) {
    current_normal[0] = x, current_normal[1] = y, current_normal[2] = z;
    if (print_normal_calls) {
        char line[128];
        std::snprintf(line, sizeof line, "normal %.9g %.9g %.9g\n", x, y, z);
        normal_calls += line;
    }
}
void glTexCoord2f(GLfloat s, GLfloat t) {
    current_texture[0] = s, current_texture[1] = t;
    texture_given = true;
}
void glVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    const float v[3] = {x, y, z};
    print_vertex(v, current_normal, texture_given ? current_texture : nullptr);
}
void glEnableClientState(GLenum array) {
    array_of(array)->enabled = true;
}
void glDisableClientState(GLenum array) {
    array_of(array)->enabled = false;
}
void glVertexPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
    set_pointer(vertices, size, type, stride, pointer);
}
void glNormalPointer(GLenum type, GLsizei stride, const void* pointer) {
    set_pointer(normals, 3, type, stride, pointer);
}
void glTexCoordPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
    set_pointer(textures, size, type, stride, pointer);
}
void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    std::printf("%s\n", mode_name(mode));
    for (GLsizei k = 0; k < count; ++k) print_element(static_cast<GLuint>(first + k));
}
void glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    std::printf("%s\n", mode_name(mode));
    for (GLsizei k = 0; k < count; ++k) {
        GLuint i = 0;
        if (type == GL_UNSIGNED_SHORT)
            i = static_cast<const GLushort*>(indices)[k];
        else if (type == GL_UNSIGNED_INT)
            i = static_cast<const GLuint*>(indices)[k];
        else
            i = static_cast<const GLubyte*>(indices)[k];
        print_element(i);
    }
}

}  // extern "C"

namespace {

GLenum glu_setting(const std::string& name) {
    static const std::map<std::string, GLenum> settings = {
        {"FILL", GLU_FILL},   {"LINE", GLU_LINE},       {"SILHOUETTE", GLU_SILHOUETTE},
        {"POINT", GLU_POINT}, {"SMOOTH", GLU_SMOOTH},   {"FLAT", GLU_FLAT},
        {"NONE", GLU_NONE},   {"OUTSIDE", GLU_OUTSIDE}, {"INSIDE", GLU_INSIDE},
    };
    const auto found = settings.find(name);
    if (found == settings.end()) {
        std::fprintf(stderr, "shape_reference: no setting %s\n", name.c_str());
        std::exit(2);
    }
    return found->second;
}

bool glut_ready = false;

void need_glut(int* argc, char** argv) {
    if (glut_ready) return;
    glutInit(argc, argv);
    glut_ready = true;
}

// One shape call: its name, then its numbers, then (for the GLU quadrics) the draw style,
// normals, orientation and texture setting.
void draw(const std::string& call, int* argc, char** argv) {
    std::istringstream in(call);
    std::string name;
    in >> name;
    std::vector<double> a;
    std::string word;
    std::vector<std::string> words;
    while (in >> word) {
        char* end = nullptr;
        const double value = std::strtod(word.c_str(), &end);
        if (*end == '\0')
            a.push_back(value);
        else
            words.push_back(word);
    }
    auto arguments = [&](std::size_t count) {
        if (a.size() != count) {
            std::fprintf(stderr, "shape_reference: %s takes %zu numbers\n", name.c_str(), count);
            std::exit(2);
        }
    };
    static const std::map<std::string, int> quadrics = {
        {"Sphere", 3}, {"Cylinder", 5}, {"Disk", 4}, {"PartialDisk", 6}};
    if (const auto q = quadrics.find(name); q != quadrics.end()) {
        arguments(static_cast<std::size_t>(q->second));
        if (words.size() != 4) {
            std::fprintf(stderr, "shape_reference: %s needs style normals orientation texture\n",
                         name.c_str());
            std::exit(2);
        }
        GLUquadric* quadric = gluNewQuadric();
        gluQuadricDrawStyle(quadric, glu_setting(words[0]));
        gluQuadricNormals(quadric, glu_setting(words[1]));
        gluQuadricOrientation(quadric, glu_setting(words[2]));
        gluQuadricTexture(quadric, words[3] == "true");
        const int i1 = static_cast<int>(a[1]), i2 = static_cast<int>(a[2]);
        if (name == "Sphere") gluSphere(quadric, a[0], i1, i2);
        if (name == "Cylinder") {
            gluCylinder(quadric, a[0], a[1], a[2], static_cast<int>(a[3]), static_cast<int>(a[4]));
        }
        if (name == "Disk") gluDisk(quadric, a[0], a[1], i2, static_cast<int>(a[3]));
        if (name == "PartialDisk") {
            gluPartialDisk(quadric, a[0], a[1], i2, static_cast<int>(a[3]), a[4], a[5]);
        }
        gluDeleteQuadric(quadric);
        return;
    }
    need_glut(argc, argv);
    using Shape0 = void (*)();
    static const std::map<std::string, Shape0> solids = {
        {"SolidTetrahedron", glutSolidTetrahedron},
        {"WireTetrahedron", glutWireTetrahedron},
        {"SolidOctahedron", glutSolidOctahedron},
        {"WireOctahedron", glutWireOctahedron},
        {"SolidDodecahedron", glutSolidDodecahedron},
        {"WireDodecahedron", glutWireDodecahedron},
        {"SolidIcosahedron", glutSolidIcosahedron},
        {"WireIcosahedron", glutWireIcosahedron},
        {"SolidRhombicDodecahedron", glutSolidRhombicDodecahedron},
        {"WireRhombicDodecahedron", glutWireRhombicDodecahedron},
    };
    if (const auto s = solids.find(name); s != solids.end()) {
        arguments(0);
        s->second();
        return;
    }
    using Shape1 = void (*)(double);
    static const std::map<std::string, Shape1> sized = {
        {"SolidCube", glutSolidCube},         {"WireCube", glutWireCube},
        {"SolidTeapot", glutSolidTeapot},     {"WireTeapot", glutWireTeapot},
        {"SolidTeacup", glutSolidTeacup},     {"WireTeacup", glutWireTeacup},
        {"SolidTeaspoon", glutSolidTeaspoon}, {"WireTeaspoon", glutWireTeaspoon},
    };
    if (const auto s = sized.find(name); s != sized.end()) {
        arguments(1);
        s->second(a[0]);
        return;
    }
    if (name == "SolidSphere" || name == "WireSphere") {
        arguments(3);
        (name == "SolidSphere" ? glutSolidSphere : glutWireSphere)(a[0], static_cast<int>(a[1]),
                                                                   static_cast<int>(a[2]));
        return;
    }
    if (name == "SolidCone" || name == "WireCone") {
        arguments(4);
        (name == "SolidCone" ? glutSolidCone : glutWireCone)(a[0], a[1], static_cast<int>(a[2]),
                                                             static_cast<int>(a[3]));
        return;
    }
    if (name == "SolidCylinder" || name == "WireCylinder") {
        arguments(4);
        (name == "SolidCylinder" ? glutSolidCylinder : glutWireCylinder)(
            a[0], a[1], static_cast<int>(a[2]), static_cast<int>(a[3]));
        return;
    }
    // The levels, the offset as a table "{x,y,z}", the scale.
    if (name == "SolidSierpinskiSponge" || name == "WireSierpinskiSponge") {
        arguments(2);
        double offset[3] = {0, 0, 0};
        if (words.size() != 1 || std::sscanf(words[0].c_str(), "{%lf,%lf,%lf}", &offset[0],
                                             &offset[1], &offset[2]) != 3) {
            std::fprintf(stderr, "shape_reference: %s needs an offset {x,y,z}\n", name.c_str());
            std::exit(2);
        }
        (name == "SolidSierpinskiSponge" ? glutSolidSierpinskiSponge : glutWireSierpinskiSponge)(
            static_cast<int>(a[0]), offset, a[1]);
        return;
    }
    if (name == "SolidTorus" || name == "WireTorus") {
        arguments(4);
        (name == "SolidTorus" ? glutSolidTorus : glutWireTorus)(a[0], a[1], static_cast<int>(a[2]),
                                                                static_cast<int>(a[3]));
        return;
    }
    std::fprintf(stderr, "shape_reference: no shape %s\n", name.c_str());
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> calls(argv + 1, argv + argc);
    if (!calls.empty() && calls.front() == "--normal-calls") {
        print_normal_calls = true;
        calls.erase(calls.begin());
    }
    int glut_argc = 1;
    for (const std::string& call : calls) {
        std::printf("%s\n", call.c_str());
        current_normal[0] = 0, current_normal[1] = 0, current_normal[2] = 1;
        current_texture[0] = 0, current_texture[1] = 0;
        draw(call, &glut_argc, argv);
    }
    return 0;
}
