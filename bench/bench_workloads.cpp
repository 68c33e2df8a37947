// Workloads of many calls, each written four ways and run by turns in one process: C making the
// GL calls itself, a Lua script through gl, the same script through vantor.ffi, and a minimal
// LuaJIT FFI peer (GL's functions declared with ffi.cdef, numeric constants) that takes and
// gives the same Lua values. Each is timed against C.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/workloads.h"
#include "host/gl_context.h"

namespace vantor::bench {
namespace {

// The scripts spell these sizes out as literals (256, 1024 values to a row, 256 * 256 * 4, 30000),
// so a change here must be made there too, or the four ways would no longer do the same work.
constexpr int pixels_side = 256;
constexpr int pixel_values = pixels_side * pixels_side * 4;
constexpr int array_vertices = 30000;

// The C side's data, made as the scripts make theirs.
std::vector<float>& image() {
    // Built on the first call, which falls in run_workload's untimed turn, so no timed frame pays
    // for filling it. Later frames hand GL the same memory.
    static std::vector<float> values = [] {
        std::vector<float> v(pixel_values);
        // A ramp from 0 to 1 that starts again every 256 values: i = 255 gives 1 and i = 256 gives
        // 0. A row of 1024 values holds four whole ramps, so all rows are alike.
        for (int i = 0; i < pixel_values; ++i) v[i] = static_cast<float>(i % 256) / 255.0f;
        return v;
    }();
    return values;
}
std::vector<double>& array_values(bool colors) {
    static std::array<std::vector<double>, 2> values = [] {
        std::array<std::vector<double>, 2> v;
        for (int i = 0; i < array_vertices; ++i) {
            // The vertices form 100 rows of 300, and i / 300 is an integer division that picks the
            // row. For i = 450, x is 150 / 150.0 - 1 = 0 and y is 1 / 50.0 - 1 = -0.98. The
            // scripts need math.floor to get the same y.
            v[0].insert(v[0].end(), {(i % 300) / 150.0 - 1, (i / 300) / 50.0 - 1, 0});
            v[1].insert(v[1].end(), {(i % 7) / 7.0, 0.5, 1});
        }
        return v;
    }();
    return values[colors ? 1 : 0];
}

// 100 strips of 2000 vertices (200k) for immediate mode, 25 (50k) for a display list.
void strips(int count) {
    for (int p = 0; p < count; ++p) {
        // Strips start 0.02 apart, so 100 of them run from y = -1 to 0.98. Inside a strip, k % 2
        // moves every other vertex up by 0.01, which gives the triangles their height.
        const double y = p * 0.02 - 1;
        glBegin(GL_TRIANGLE_STRIP);
        for (int k = 0; k < 2000; ++k) {
            glColor3d(k * 0.0005, 0.5, p * 0.01);
            glNormal3d(0, 0, 1);
            glVertex3d(k * 0.001 - 1, y + (k % 2) * 0.01, 0);
        }
        glEnd();
    }
}
void c_immediate() {
    strips(100);
}
// GL_COMPILE records the calls without drawing them. Each frame defines list 1 again, replacing
// the one before, and the workload's restore statement deletes it at the end.
void c_display_list() {
    glNewList(1, GL_COMPILE);
    strips(25);
    glEndList();
}
// Each round pushes the matrix before changing it and pops it afterwards, so 10000 translations
// and rotations neither add up nor overflow the stack. j runs through 0 to 3, so the color and the
// texture name (1 to 4) differ from one round to the next and no call merely repeats the last
// value.
void c_state_churn() {
    static const GLfloat colors[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}};
    for (int i = 0; i < 10000; ++i) {
        const int j = i % 4;
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glTranslated(i * 0.0001, j * 0.1, 0);
        glRotated(i * 0.01, 0, 0, 1);
        glEnable(GL_LIGHTING);
        glMaterialfv(GL_FRONT, GL_DIFFUSE, colors[j]);
        glBindTexture(GL_TEXTURE_2D, j + 1);
        glDisable(GL_LIGHTING);
        glPopMatrix();
    }
}
void c_queries() {
    double matrix[16], viewport[4];
    for (int i = 0; i < 10000; ++i) {
        glGetDoublev(GL_MODELVIEW_MATRIX, matrix);
        glGetDoublev(GL_VIEWPORT, viewport);
        // The results go to DoNotOptimize because C has no other use for them; the scripts receive
        // theirs as Lua values.
        benchmark::DoNotOptimize(glIsEnabled(GL_DEPTH_TEST));
        benchmark::DoNotOptimize(glGetError());
        benchmark::DoNotOptimize(matrix);
        benchmark::DoNotOptimize(viewport);
    }
}
// GL keeps the two addresses, not the data, and reads through them in glDrawArrays; the vectors
// are static, so they outlive the call. The arrays take part only because the workload's prepare
// statement enables both client states. The 30000 vertices make 10000 triangles.
void c_vertex_arrays() {
    glVertexPointer(3, GL_DOUBLE, 0, array_values(false).data());
    glColorPointer(3, GL_DOUBLE, 0, array_values(true).data());
    glDrawArrays(GL_TRIANGLES, 0, array_vertices);
}
void c_read_pixels() {
    // One buffer serves every frame, as the script and the peer also reuse theirs, so allocation
    // stays out of the timed work. A value takes four bytes, so GL's default row alignment of four
    // adds no padding and pixel_values is exactly enough.
    static std::vector<float> pixels(pixel_values);
    glReadPixels(0, 0, pixels_side, pixels_side, GL_RGBA, GL_FLOAT, pixels.data());
    benchmark::DoNotOptimize(pixels.data());
}
// The image lands at the current raster position, which the workload's prepare statement sets to
// (-1, -1).
void c_draw_pixels() {
    glDrawPixels(pixels_side, pixels_side, GL_RGBA, GL_FLOAT, image().data());
}
// Writes to whichever texture is bound; the workload's prepare statement binds number 5, apart
// from 1 to 4 that c_state_churn uses.
void c_tex_image() {
    glTexImage2D(GL_TEXTURE_2D, 0, 4, pixels_side, pixels_side, 0, GL_RGBA, GL_FLOAT,
                 image().data());
}

// The scripts: each chunk is given its gl table (or, for the peer, the GL library's namespace
// and ffi) and returns the function drawing one frame. STRIPS draws `strips` strips.
#define STRIPS                                                      \
    "    for p = 0, strips - 1 do\n"                                \
    "        local y = p * 0.02 - 1\n"                              \
    "        gl.Begin('TRIANGLE_STRIP')\n"                          \
    "        for k = 0, 1999 do\n"                                  \
    "            gl.Color(k * 0.0005, 0.5, p * 0.01)\n"             \
    "            gl.Normal(0, 0, 1)\n"                              \
    "            gl.Vertex(k * 0.001 - 1, y + (k % 2) * 0.01, 0)\n" \
    "        end\n"                                                 \
    "        gl.End()\n"                                            \
    "    end\n"
// Must match STRIPS and the C function strips call for call, since the ratios compare equal GL
// work. The chunk that pastes it in has to define both C and strips as locals.
#define PEER_STRIPS                                                    \
    "    for p = 0, strips - 1 do\n"                                   \
    "        local y = p * 0.02 - 1\n"                                 \
    "        C.glBegin(0x5)\n"                                         \
    "        for k = 0, 1999 do\n"                                     \
    "            C.glColor3d(k * 0.0005, 0.5, p * 0.01)\n"             \
    "            C.glNormal3d(0, 0, 1)\n"                              \
    "            C.glVertex3d(k * 0.001 - 1, y + (k % 2) * 0.01, 0)\n" \
    "        end\n"                                                    \
    "        C.glEnd()\n"                                              \
    "    end\n"

// The same text serves gl and vantor.ffi: the chunk's argument decides which table its calls go
// through. Adjacent string literals join, so STRIPS becomes the body of the returned function.
const char* const immediate_script =
    "local gl = ...\nlocal strips = 100\nreturn function()\n" STRIPS "end\n";
const char* const immediate_peer =
    "local C = ...\nlocal strips = 100\nreturn function()\n" PEER_STRIPS "end\n";
const char* const display_list_script =
    "local gl = ...\nlocal strips = 25\nreturn function()\n    gl.NewList(1, 'COMPILE')\n" STRIPS
    "    gl.EndList()\nend\n";
const char* const display_list_peer =
    "local C = ...\nlocal strips = 25\nreturn function()\n    C.glNewList(1, 0x1300)\n" PEER_STRIPS
    "    C.glEndList()\nend\n";

// Lua tables start at 1 while j starts at 0, hence colors[j + 1], which picks the same color as
// colors[j] in c_state_churn.
const char* const state_churn_script = R"(local gl = ...
local colors = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}}
return function()
    for i = 0, 9999 do
        local j = i % 4
        gl.MatrixMode('MODELVIEW')
        gl.PushMatrix()
        gl.Translate(i * 0.0001, j * 0.1, 0)
        gl.Rotate(i * 0.01, 0, 0, 1)
        gl.Enable('LIGHTING')
        gl.Material('FRONT', 'DIFFUSE', colors[j + 1])
        gl.BindTexture('TEXTURE_2D', j + 1)
        gl.Disable('LIGHTING')
        gl.PopMatrix()
    end
end
)";
// The material helper copies the Lua table into one float[4], because the C function takes a
// pointer to floats. GL reads the values during the call, so the same buffer can be filled again
// in the next round. The copy belongs to the measured cost, as the peer must accept the same Lua
// values as gl.
const char* const state_churn_peer = R"(local C, ffi = ...
local colors = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}}
local values = ffi.new('float[4]')
local function material(face, name, t)
    values[0], values[1], values[2], values[3] = t[1], t[2], t[3], t[4]
    C.glMaterialfv(face, name, values)
end
return function()
    for i = 0, 9999 do
        local j = i % 4
        C.glMatrixMode(0x1700)
        C.glPushMatrix()
        C.glTranslated(i * 0.0001, j * 0.1, 0)
        C.glRotated(i * 0.01, 0, 0, 1)
        C.glEnable(0x0B50)
        material(0x0404, 0x1201, colors[j + 1])
        C.glBindTexture(0x0DE1, j + 1)
        C.glDisable(0x0B50)
        C.glPopMatrix()
    end
end
)";

// The locals only give the results somewhere to go. m keeps just the first value the call returns.
const char* const queries_script = R"(local gl = ...
return function()
    for i = 1, 10000 do
        local m = gl.Get('MODELVIEW_MATRIX')
        local x, y, width, height = gl.Get('VIEWPORT')
        local on = gl.IsEnabled('DEPTH_TEST')
        local e = gl.GetError()
    end
end
)";
// The peer reads into two buffers made once, then returns the elements as separate Lua numbers, so
// the conversion from C is part of its time. glIsEnabled gives a number here, and 0 counts as true
// in Lua, so it is compared with 0 to get a boolean. The errors table turns GL's code into a name.
const char* const queries_peer = R"(local C, ffi = ...
local m, v = ffi.new('double[16]'), ffi.new('double[4]')
local errors = {[0] = 'NO_ERROR', [0x500] = 'INVALID_ENUM', [0x501] = 'INVALID_VALUE',
    [0x502] = 'INVALID_OPERATION', [0x503] = 'STACK_OVERFLOW', [0x504] = 'STACK_UNDERFLOW',
    [0x505] = 'OUT_OF_MEMORY'}
local function get_matrix()
    C.glGetDoublev(0x0BA6, m)
    return m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11], m[12],
        m[13], m[14], m[15]
end
local function get_viewport()
    C.glGetDoublev(0x0BA2, v)
    return v[0], v[1], v[2], v[3]
end
return function()
    for i = 1, 10000 do
        local matrix = get_matrix()
        local x, y, width, height = get_viewport()
        local on = C.glIsEnabled(0x0B71) ~= 0
        local e = errors[C.glGetError()]
    end
end
)";

// Builds flat tables when the chunk loads, outside any timed frame. Vertex i takes elements 3i + 1
// to 3i + 3: for i = 450 these are 1351 to 1353, holding 0, -0.98 and 0 as in array_values.
#define ARRAY_DATA                                                  \
    "local n = 30000\n"                                             \
    "local vertices, colors = {}, {}\n"                             \
    "for i = 0, n - 1 do\n"                                         \
    "    vertices[3 * i + 1] = (i % 300) / 150 - 1\n"               \
    "    vertices[3 * i + 2] = math.floor(i / 300) / 50 - 1\n"      \
    "    vertices[3 * i + 3] = 0\n"                                 \
    "    colors[3 * i + 1], colors[3 * i + 2] = (i % 7) / 7, 0.5\n" \
    "    colors[3 * i + 3] = 1\n"                                   \
    "end\n"
const char* const vertex_arrays_script = "local gl = ...\n" ARRAY_DATA R"(return function()
    gl.VertexPointer(vertices, 3)
    gl.ColorPointer(colors, 3)
    gl.DrawArrays('TRIANGLES', 0, n)
end
)";
// Copies both tables into C arrays in every frame, moving from Lua's first index 1 to C's 0. GL
// keeps only the addresses until the draw, so the arrays must stay reachable; as upvalues of the
// returned function they are not collected between the pointer calls and the draw.
const char* const vertex_arrays_peer =
    "local C, ffi = ...\n" ARRAY_DATA
    R"(local vertex_array, color_array = ffi.new('double[?]', 3 * n), ffi.new('double[?]', 3 * n)
return function()
    for i = 1, 3 * n do vertex_array[i - 1] = vertices[i] end
    C.glVertexPointer(3, 0x140A, 0, vertex_array)
    for i = 1, 3 * n do color_array[i - 1] = colors[i] end
    C.glColorPointer(3, 0x140A, 0, color_array)
    C.glDrawArrays(0x4, 0, n)
end
)";

#define IMAGE_DATA              \
    "local n = 256 * 256 * 4\n" \
    "local image = {}\n"        \
    "for i = 0, n - 1 do image[i + 1] = (i % 256) / 255 end\n"
// The table is made once and reused, so it has its full 262144 elements after the untimed turn and
// the timed frames overwrite elements without growing it.
const char* const read_pixels_script = R"(local gl = ...
local pixels = {}
return function() gl.ReadPixels(0, 0, 256, 256, 'RGBA', pixels) end
)";
const char* const read_pixels_peer = R"(local C, ffi = ...
local n = 256 * 256 * 4
local pixels, read = {}, ffi.new('float[?]', n)
return function()
    C.glReadPixels(0, 0, 256, 256, 0x1908, 0x1406, read)
    for i = 1, n do pixels[i] = read[i - 1] end
end
)";
const char* const draw_pixels_script =
    "local gl = ...\n" IMAGE_DATA "return function() gl.DrawPixels(256, 256, 'RGBA', image) end\n";
const char* const draw_pixels_peer =
    "local C, ffi = ...\n" IMAGE_DATA R"(local handed = ffi.new('float[?]', n)
return function()
    for i = 1, n do handed[i - 1] = image[i] end
    C.glDrawPixels(256, 256, 0x1908, 0x1406, handed)
end
)";
// Holds the same values as image(), cut into 256 row tables of 1024: column c of row r is value (r
// - 1) * 1024 + c of the flat image, with c counted from 0.
#define ROW_IMAGE_DATA                                                           \
    "local rows = {}\n"                                                          \
    "for r = 1, 256 do\n"                                                        \
    "    local row = {}\n"                                                       \
    "    for c = 0, 1023 do row[c + 1] = ((r - 1) * 1024 + c) % 256 / 255 end\n" \
    "    rows[r] = row\n"                                                        \
    "end\n"
const char* const tex_image_script =
    "local gl = ...\n" ROW_IMAGE_DATA "return function() gl.TexImage(0, 4, 'RGBA', rows) end\n";
// base takes in both the row's offset and the step from index 1 to 0: row 1, column 1 goes to
// element 0, row 2, column 1 to 1024, and row 256, column 1024 to 262143, the last one.
const char* const tex_image_peer =
    "local C, ffi = ...\n" ROW_IMAGE_DATA R"(local handed = ffi.new('float[?]', 256 * 1024)
return function()
    for r = 1, #rows do
        local row, base = rows[r], (r - 1) * 1024 - 1
        for c = 1, #row do handed[base + c] = row[c] end
    end
    C.glTexImage2D(0x0DE1, 0, 4, 256, 256, 0, 0x1908, 0x1406, handed)
end
)";

// The GL functions the peers call, declared once per state; the chunk returns the namespace.
const char* const peer_library = R"(local ffi = require('ffi')
ffi.cdef([[
typedef unsigned int GLenum;
typedef unsigned char GLboolean;
typedef int GLint;
typedef int GLsizei;
typedef unsigned int GLuint;
typedef float GLfloat;
typedef double GLdouble;
void glBegin(GLenum mode);
void glEnd(void);
void glColor3d(GLdouble red, GLdouble green, GLdouble blue);
void glNormal3d(GLdouble x, GLdouble y, GLdouble z);
void glVertex3d(GLdouble x, GLdouble y, GLdouble z);
void glEnable(GLenum capability);
void glDisable(GLenum capability);
void glMatrixMode(GLenum mode);
void glPushMatrix(void);
void glPopMatrix(void);
void glTranslated(GLdouble x, GLdouble y, GLdouble z);
void glRotated(GLdouble angle, GLdouble x, GLdouble y, GLdouble z);
void glMaterialfv(GLenum face, GLenum name, const GLfloat *values);
void glBindTexture(GLenum target, GLuint texture);
void glNewList(GLuint list, GLenum mode);
void glEndList(void);
void glGetDoublev(GLenum name, GLdouble *values);
GLboolean glIsEnabled(GLenum capability);
GLenum glGetError(void);
void glVertexPointer(GLint size, GLenum type, GLsizei stride, const void *pointer);
void glColorPointer(GLint size, GLenum type, GLsizei stride, const void *pointer);
void glDrawArrays(GLenum mode, GLint first, GLsizei count);
void glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                  void *pixels);
void glDrawPixels(GLsizei width, GLsizei height, GLenum format, GLenum type, const void *pixels);
void glTexImage2D(GLenum target, GLint level, GLint components, GLsizei width, GLsizei height,
                  GLint border, GLenum format, GLenum type, const void *pixels);
]])
return ffi.load('libGL.so.1'), ffi
)";

struct Workload {
    // Written to the figures file as one word and read back with %63s, so it must hold no spaces
    // and at most 63 characters. It is also the key of the figure maps.
    const char* name;
    void (*c_frame)();
    const char* script;  // through gl and vantor.ffi
    const char* peer;
    // Only printed beside the measured ratios; a workload that misses it does not fail the run.
    double ffi_target;  // vantor.ffi / C, under LuaJIT
    // Lua through gl, run before the turns and after them.
    const char* prepare = "";
    const char* restore = "";
};

// Leaves GL few pixels to fill, so the time of a frame goes mainly to the calls and the vertices.
const char* const small_viewport = "gl.Viewport(0, 0, 8, 8)";
// Puts back the full size of the workloads' context, so it must agree with pixels_side.
const char* const whole_viewport = "gl.Viewport(0, 0, 256, 256)";

// The immediate frame appears twice under different prepare statements: culling both faces drops
// every triangle before it is filled, while the 8 x 8 viewport still fills a few pixels. A restore
// statement has to undo what its prepare statement changed, since all workloads share one context.
// Entries without these statements run an empty chunk.
const Workload workloads[] = {
    {"immediate/culled", c_immediate, immediate_script, immediate_peer, 1.3,
     "gl.Enable('CULL_FACE') gl.CullFace('FRONT_AND_BACK')", "gl.Disable('CULL_FACE')"},
    {"immediate/8x8", c_immediate, immediate_script, immediate_peer, 1.3, small_viewport,
     whole_viewport},
    {"state_churn", c_state_churn, state_churn_script, state_churn_peer, 1.3},
    {"display_list", c_display_list, display_list_script, display_list_peer, 1.3, "",
     "gl.DeleteLists(1, 1)"},
    {"queries", c_queries, queries_script, queries_peer, 1.5},
    {"vertex_arrays", c_vertex_arrays, vertex_arrays_script, vertex_arrays_peer, 1.5,
     "gl.Viewport(0, 0, 8, 8) gl.EnableClientState('VERTEX_ARRAY')"
     " gl.EnableClientState('COLOR_ARRAY')",
     "gl.Viewport(0, 0, 256, 256) gl.DisableClientState('VERTEX_ARRAY')"
     " gl.DisableClientState('COLOR_ARRAY')"},
    {"read_pixels", c_read_pixels, read_pixels_script, read_pixels_peer, 2.2},
    {"draw_pixels", c_draw_pixels, draw_pixels_script, draw_pixels_peer, 1.6,
     "gl.RasterPos(-1, -1)"},
    {"tex_image", c_tex_image, tex_image_script, tex_image_peer, 2.0,
     "gl.BindTexture('TEXTURE_2D', 5)", "gl.BindTexture('TEXTURE_2D', 0) gl.DeleteTextures({5})"},
};

// The ways a workload runs besides C, in the columns' order.
enum Way { through_gl, through_ffi, through_peer, ways };
// Indexed by Way, so the order must follow the enum. The names serve both as counter names and as
// column headings.
const char* const way_names[ways] = {"gl", "vantor.ffi", "FFI peer"};

// A way that did not run leaves its vector empty, and that emptiness is how the later steps
// recognize it.
struct Figures {
    std::array<std::vector<double>, ways> ratio;  // way / C
    std::vector<double> c_ms;                     // C's time per frame
};
std::map<std::string, Figures> repetition_figures;  // this process's, per repetition
std::map<std::string, Figures> run_figures;         // per process

// Borrowed from the caller of register_workloads, which also closes it.
lua_State* state = nullptr;
std::unique_ptr<host::GlContext> context;
// The registry references of the gl table, vantor.ffi's table and the peer's library and ffi
// (LUA_NOREF where there is none).
int gl_table = LUA_NOREF, ffi_table = LUA_NOREF, peer_namespace = LUA_NOREF, peer_ffi = LUA_NOREF;
#ifdef LUAJIT_VERSION
std::string ffi_absent;  // why vantor.ffi does not run
#else
std::string ffi_absent = "a LuaJIT build only";
#endif

// Takes its own copy, so sorting leaves the caller's order alone. An even count gives the upper of
// the two middle values, so 1, 2, 3, 4 gives 3. An empty vector gives 0, which
// write_workload_figures relies on to mark an absent way.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The message is copied into *error before the pop, because Lua may free the string once it is off
// the stack.
bool run_lua(const char* code, std::string* error) {
    if (luaL_dostring(state, code) == 0) return true;
    *error = lua_tostring(state, -1);
    lua_pop(state, 1);
    return false;
}

// A frame function from a script chunk given the tables at the references; a reference to it,
// or LUA_NOREF with the error left in *error.
int load_frame(const char* script, int first, int second, std::string* error) {
    if (luaL_loadstring(state, script) != 0) {
        *error = lua_tostring(state, -1);
        lua_pop(state, 1);
        return LUA_NOREF;
    }
    // Both values are passed to every chunk. The peers take them as the library and ffi; the gl
    // scripts name only the first, so their callers pass the same reference twice.
    lua_rawgeti(state, LUA_REGISTRYINDEX, first);
    lua_rawgeti(state, LUA_REGISTRYINDEX, second);
    if (lua_pcall(state, 2, 1, 0) != 0) {
        *error = lua_tostring(state, -1);
        lua_pop(state, 1);
        return LUA_NOREF;
    }
    return luaL_ref(state, LUA_REGISTRYINDEX);
}

// Runs one frame (C where frame is LUA_NOREF) and waits for GL to finish it.
bool run_frame(const Workload& w, int frame, std::string* error) {
    // LUA_NOREF means C here, so a script that failed to load would be timed as C if it got this
    // far. run_workload prevents that by giving up when load_frame left an error.
    if (frame == LUA_NOREF) {
        w.c_frame();
    } else {
        lua_rawgeti(state, LUA_REGISTRYINDEX, frame);
        if (lua_pcall(state, 0, 0, 0) != 0) {
            *error = lua_tostring(state, -1);
            lua_pop(state, 1);
            return false;
        }
    }
    // Waiting here keeps queued drawing inside the time of the frame that asked for it, instead of
    // letting it run into the next way's.
    glFinish();
    return true;
}

// C and each way by turns, in an order that changes from turn to turn, after one turn untimed.
void run_workload(benchmark::State& benchmark_state, const Workload* w) {
    using clock = std::chrono::steady_clock;
    std::string error;
    host::TemporarilyCurrent current(*context, &error);
    if (!current.ok()) {
        benchmark_state.SkipWithError(error.c_str());
        return;
    }
    // The global gl is kept on the stack while the copy at gl_table stands in for it, because the
    // prepare and restore statements look gl up as a global. Whatever loading vantor.ffi did to
    // the original table therefore does not affect them. The frames get their table as an
    // argument.
    lua_getglobal(state, "gl");
    const int global_gl = lua_gettop(state);
    lua_rawgeti(state, LUA_REGISTRYINDEX, gl_table);
    lua_setglobal(state, "gl");
    // runs[0] is C; runs[1 + way] the way's frame, LUA_NOREF where the way is absent.
    std::array<int, 1 + ways> runs;
    runs.fill(LUA_NOREF);
    // Needed besides runs, where LUA_NOREF stands for C and for an absent way alike.
    std::array<bool, 1 + ways> present = {true, true, false, false};
    runs[1 + through_gl] = load_frame(w->script, gl_table, gl_table, &error);
    if (ffi_table != LUA_NOREF) {
        runs[1 + through_ffi] = load_frame(w->script, ffi_table, ffi_table, &error);
        present[1 + through_ffi] = true;
    }
    if (peer_namespace != LUA_NOREF) {
        runs[1 + through_peer] = load_frame(w->peer, peer_namespace, peer_ffi, &error);
        present[1 + through_peer] = true;
    }
    std::array<clock::duration, 1 + ways> time{};
    // A script that failed to load has left its message in error, so the prepare statement is not
    // run for it. The restore statement further down runs in either case.
    bool failed = !error.empty() || !run_lua(w->prepare, &error);
    // This untimed turn fills the static data of the C side, lets the scripts' tables reach their
    // size and gives LuaJIT a chance to compile the loops. It is also the only turn checked for GL
    // errors, which keeps the check out of the timings.
    for (int k = 0; k <= ways && !failed; ++k) {
        if (present[k]) failed = !run_frame(*w, runs[k], &error);
        const GLenum code = glGetError();
        if (!failed && code != GL_NO_ERROR) {
            failed = true;
            error = "GL error " + std::to_string(code) + " in a frame";
        }
    }
    // Each turn runs C and the ways in the order of a row of a balanced Latin square, the row
    // changing from turn to turn: each runs first as often as the others, and right after each
    // other one as often (a frame leaves the caches to the one after it).
    constexpr int n = 1 + ways;
    int row = 0;
    for (auto _ : benchmark_state) {
        if (failed) break;
        for (int k = 0; k < n && !failed; ++k) {
            // For k = 0, 1, 2, 3 the offsets from row are 0, +1, -1 and +2, so the rows are 0 1 3
            // 2, 1 2 0 3, 2 3 1 0 and 3 0 2 1. Each of the twelve ordered pairs of neighbors
            // occurs once in four turns. Adding n keeps the dividend from going negative: row 0
            // with step 1 gives 3.
            const int step = (k + 1) / 2;
            const int which = (k % 2 == 1 ? row + step : row - step + n) % n;
            // Skipping an absent way keeps the order of the rest. With only C and gl present, each
            // of them goes first in two of the four rows.
            if (!present[which]) continue;
            const auto start = clock::now();
            failed = !run_frame(*w, runs[which], &error);
            time[which] += clock::now() - start;
        }
        row = (row + 1) % n;
    }
    // Runs after a failure too, so that the next workload does not inherit this one's state.
    if (!run_lua(w->restore, &error)) failed = true;
    glFinish();
    for (int run : runs) {
        if (run != LUA_NOREF) luaL_unref(state, LUA_REGISTRYINDEX, run);
    }
    // Puts the saved table back as the global, then drops the saved value so the stack is as high
    // as on entry.
    lua_pushvalue(state, global_gl);
    lua_setglobal(state, "gl");
    lua_settop(state, global_gl - 1);
    if (failed) {
        benchmark_state.SkipWithError(error.c_str());
        return;
    }
    const double c_ns = std::chrono::duration<double, std::nano>(time[0]).count();
    // Without a completed turn or any time for C there is nothing to divide by, so no figures are
    // stored.
    if (benchmark_state.iterations() == 0 || c_ns <= 0) return;
    Figures& figures = repetition_figures[w->name];
    figures.c_ms.push_back(c_ns / 1e6 / static_cast<double>(benchmark_state.iterations()));
    benchmark_state.counters["C_ms"] = figures.c_ms.back();
    for (int way = 0; way < ways; ++way) {
        if (!present[1 + way]) continue;
        // Every present way ran once per turn, so the totals can be divided directly. Over 20
        // turns, 400 ms for C and 520 ms for gl give a C_ms of 20 and a ratio of 1.3.
        const double ratio = std::chrono::duration<double, std::nano>(time[1 + way]).count() / c_ns;
        figures.ratio[way].push_back(ratio);
        benchmark_state.counters[way_names[way]] = ratio;
    }
}

}  // namespace

// Expects the global gl to be in place already, as it is copied and handed to vantor.ffi here. If
// the context cannot be made, no workload is registered and the other benchmarks still run.
void register_workloads(lua_State* L) {
    state = L;
    std::string error;
    // The binding is noted before the new context is made and put back right after, so that the
    // call cases go on drawing in the context their caller set up.
    const auto before = host::CurrentBinding::of_this_thread();
    context = host::GlContext::create(pixels_side, pixels_side, &error);
    before.restore();
    if (!context) {
        std::fprintf(stderr, "vantor_bench: no GL context for the workloads: %s\n", error.c_str());
        return;
    }
    // A copy of the gl table, which vantor.ffi, once loaded, cannot change.
    lua_newtable(L);
    lua_getglobal(L, "gl");
    // lua_next needs the key again to find the next pair, so the key is duplicated first. The
    // stack then holds copy, gl, key, key, value, which puts the copy at -5; lua_settable takes
    // the upper key and the value and leaves the lower key for the next step.
    for (lua_pushnil(L); lua_next(L, -2) != 0;) {
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_settable(L, -5);
    }
    lua_pop(L, 1);
    gl_table = luaL_ref(L, LUA_REGISTRYINDEX);
#ifdef LUAJIT_VERSION
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "path");
    // lua_insert moves the directory below the old path before the two are joined, so this
    // directory is searched first.
    lua_pushstring(L, VANTOR_LUA_DIRECTORY "/?.lua;");
    lua_insert(L, -2);
    lua_concat(L, 2);
    lua_setfield(L, -2, "path");
    lua_getfield(L, -1, "cpath");  // vantor.constants, which vantor.ffi reads names with
    lua_pushstring(L, VANTOR_LUA_DIRECTORY "/?.so;");
    lua_insert(L, -2);
    lua_concat(L, 2);
    lua_setfield(L, -2, "cpath");
    // vantor.ffi's C functions are this state's gl, not a second library loaded as gl.so.
    lua_getfield(L, -1, "loaded");
    lua_getfield(L, -1, "gl");
    // An entry that is already there is left alone; otherwise the global table is entered, and a
    // later require of gl finds it without searching for a library.
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_getglobal(L, "gl");
        lua_setfield(L, -2, "gl");
    } else {
        lua_pop(L, 1);
    }
    lua_pop(L, 2);
    lua_getglobal(L, "require");
    lua_pushstring(L, "vantor.ffi");
    if (lua_pcall(L, 1, 1, 0) == 0 && lua_istable(L, -1)) {
        ffi_table = luaL_ref(L, LUA_REGISTRYINDEX);
    } else {
        // The first line of require's message.
        ffi_absent = lua_isstring(L, -1) ? lua_tostring(L, -1) : "it gives no table";
        // The message goes on with every path tried, so it is cut at the first colon or line
        // break, leaving for example: module 'vantor.ffi' not found. Without either character the
        // whole text stays.
        ffi_absent = ffi_absent.substr(0, ffi_absent.find_first_of(":\n"));
        lua_pop(L, 1);
    }
    if (luaL_loadstring(L, peer_library) == 0 && lua_pcall(L, 0, 2, 0) == 0) {
        // The chunk returns the library and then ffi, so ffi is on top of the stack and must be
        // taken first.
        peer_ffi = luaL_ref(L, LUA_REGISTRYINDEX);
        peer_namespace = luaL_ref(L, LUA_REGISTRYINDEX);
    } else {
        std::fprintf(stderr, "vantor_bench: no FFI peer: %s\n", lua_tostring(L, -1));
        lua_pop(L, 1);
    }
#endif
    constexpr int repetitions = 3;
    constexpr double seconds_per_run = 0.3;
    for (const Workload& w : workloads) {
        // The address of w stays valid when the benchmark runs later, because workloads is an
        // array at namespace scope.
        benchmark::RegisterBenchmark((std::string("workloads/") + w.name).c_str(), run_workload, &w)
            ->Repetitions(repetitions)
            ->MinTime(seconds_per_run)
            ->Unit(benchmark::kMillisecond);
    }
}

// run_here closes the Lua state first, so whatever that state still holds is collected while this
// context exists. Does nothing if the context was never made.
void close_workloads() {
    context.reset();
}

// Reduces this process's repetitions to one median per workload, so each process has equal weight
// in the final figures. Clearing the source keeps a second call from counting the same repetitions
// again.
void keep_workload_figures() {
    for (const auto& [name, figures] : repetition_figures) {
        Figures& kept = run_figures[name];
        kept.c_ms.push_back(median(figures.c_ms));
        for (int way = 0; way < ways; ++way) {
            if (!figures.ratio[way].empty()) kept.ratio[way].push_back(median(figures.ratio[way]));
        }
    }
    repetition_figures.clear();
}

// Each line has the name, C's time and one ratio per way in enum order, with 0 for a way that did
// not run. A child holds one entry per vector, so each median is that entry, and 17 digits bring a
// double back unchanged.
void write_workload_figures(FILE* file) {
    for (const auto& [name, figures] : run_figures) {
        std::fprintf(file, "workload %s %.17g", name.c_str(), median(figures.c_ms));
        for (int way = 0; way < ways; ++way)
            std::fprintf(file, " %.17g", median(figures.ratio[way]));
        std::fprintf(file, "\n");
    }
}

// The caller has already read the word workload and the name. All four numbers are read before
// anything is stored, so a line cut short leaves no partial entry, and the caller stops reading.
bool read_workload_figures(FILE* file, const char* name) {
    double values[1 + ways];
    for (double& value : values) {
        if (std::fscanf(file, "%lf", &value) != 1) return false;
    }
    Figures& figures = run_figures[name];
    figures.c_ms.push_back(values[0]);
    for (int way = 0; way < ways; ++way) {
        if (values[1 + way] > 0) figures.ratio[way].push_back(values[1 + way]);  // 0: absent
    }
    return true;
}

void print_workload_figures() {
    if (run_figures.empty()) return;
    std::printf(
        "\nworkloads: time / C's time for the same GL calls, the median over processes "
        "[lowest to highest]\n");
    const bool ffi_ran = std::any_of(run_figures.begin(), run_figures.end(), [](const auto& f) {
        return !f.second.ratio[through_ffi].empty();
    });
    if (!ffi_ran) {
        // In a run of several processes the parent never loads vantor.ffi, so under LuaJIT its own
        // ffi_absent is empty and the reason was left in the children. Hence the hint to use one
        // process.
        std::printf("vantor.ffi not run: %s\n", !ffi_absent.empty()
                                                    ? ffi_absent.c_str()
                                                    : "require failed (--processes=1 shows why)");
    }
    std::printf("  %-17s %8s  %-22s %-22s %-22s %s\n", "workload", "C ms", way_names[0],
                way_names[1], way_names[2], "LuaJIT target for vantor.ffi");
    // Goes by the table rather than the map, to print in the table's order instead of by name.
    // Workloads that did not run have no entry and are passed over.
    for (const Workload& w : workloads) {
        const auto found = run_figures.find(w.name);
        if (found == run_figures.end()) continue;
        const Figures& figures = found->second;
        std::printf("  %-17s %8.2f ", w.name, median(figures.c_ms));
        for (const auto& ratio : figures.ratio) {
            // The dash stays for an absent way. A single process gives a bare ratio, and several
            // give the median with its range, such as 1.31 [1.28 to 1.40], which fits the column
            // of 22.
            char cell[64] = "-";
            if (ratio.size() == 1) {
                std::snprintf(cell, sizeof cell, "%.2f", ratio[0]);
            } else if (!ratio.empty()) {
                std::snprintf(cell, sizeof cell, "%.2f [%.2f to %.2f]", median(ratio),
                              *std::min_element(ratio.begin(), ratio.end()),
                              *std::max_element(ratio.begin(), ratio.end()));
            }
            std::printf(" %-22s", cell);
        }
        std::printf(" %.1f\n", w.ffi_target);
    }
}

}  // namespace vantor::bench
