#include "tests/fuzz/glu_calls.h"

#include <algorithm>
#include <cstdio>

namespace vantor::fuzz {

namespace {

std::string call(const std::string& function, const std::string& arguments) {
    return "vantor_fuzz_glu." + function + "(" + arguments + ")\n";
}

std::string number_text(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// A table constructor of small whole numbers, with negative and oversized counts among them.
std::string buffer_source(Random& random) {
    const char* const fixed[] = {"{-3, 0, 0}",   "{1, 0, 0, 5}",  "{0, 0, 0, 0, 0, 0}",
                                 "{2, 1, 2, 7}", "{-1, 4, 4, 1}", "{}",
                                 "{0/0, 0, 0}",  "{1e300, 0, 0}", "{0.5, 0, 0, 1}"};
    if (random.chance(0.6)) return random.pick(fixed);
    std::string text = "{";
    for (long i = random.between(0, 12); i > 0; --i) {
        const double values[] = {-3, -1, 0, 0, 1, 2, 3, 4294967295.0, 0.5, 1000};
        text += number_text(random.pick(values)) + ", ";
    }
    return text + "}";
}

}  // namespace

const char* GluCallGenerator::load_source() {
    return "vantor_fuzz_glu = require 'vantor.glu'\n";
}

std::string GluCallGenerator::count() {
    const char* const small[] = {"1", "2", "3", "4", "8", "16", "2.5", "'6'"};
    const char* const odd[] = {"0",   "-1",   "0/0",  "-(0/0)", "math.huge", "-math.huge",
                               "1e9", "2^31", "2^53", "{}",     "nil",       "'x'"};
    return random_.chance(0.85) ? random_.pick(small) : random_.pick(odd);
}

std::string GluCallGenerator::style() {
    const char* const styles[] = {"nil",
                                  "'FILL'",
                                  "'LINE'",
                                  "'SILHOUETTE'",
                                  "'POINT'",
                                  "'NONE'",
                                  "{draw = 'LINE', normals = 'FLAT'}",
                                  "{normals = 'NONE', texture = false}",
                                  "{orientation = 'INSIDE', normals = 'FLAT'}",
                                  "{texture = 1}"};
    return random_.pick(styles);
}

std::string GluCallGenerator::radius() {
    const char* const radii[] = {"1", "0.5", "0", "-1", "2", "0/0", "math.huge", "1e-300"};
    return random_.pick(radii);
}

GluStep GluCallGenerator::hits() {
    const char* const counts[] = {"-1", "0", "1", "2", "5", "0/0", "nil"};
    const std::string counted = random_.pick(counts);
    if (random_.chance(0.3)) {
        // The selection buffer GL holds, filled by a few named rectangles.
        return {"hits",
                "gl.SelectBuffer(32) gl.RenderMode('SELECT') gl.InitNames()\n"
                "gl.PushName(1) gl.Rect(-0.5, -0.5, 0.5, 0.5) gl.LoadName(2)\n"
                "gl.Rect(-0.5, -0.5, 0.5, 0.5) gl.RenderMode('RENDER')\n" +
                    call("hits", "nil, " + counted)};
    }
    return {"hits", call("hits", buffer_source(random_) + ", " + counted)};
}

GluStep GluCallGenerator::feedback() {
    const char* const counts[] = {"-1", "0", "1", "3", "8", "0/0"};
    const char* const types[] = {"nil", "'2D'", "'3D'", "'3D_COLOR'", "'4D_COLOR_TEXTURE'", "'4D'"};
    const char* const buffers[] = {"{0x0701, 1, 2}",
                                   "{0x0700, 5}",
                                   "{0x0702, -2, 0, 0, 0, 0}",
                                   "{0x0702, 1e9, 0, 0}",
                                   "{0x0702, 0/0}",
                                   "{}",
                                   "{1, 2, 3}"};
    return {"feedback", call("feedback", std::string(random_.pick(buffers)) + ", " +
                                             random_.pick(counts) + ", " + random_.pick(types))};
}

GluStep GluCallGenerator::shape() {
    switch (random_.below(10)) {
        case 0:
            return {"Sphere",
                    call("Sphere", radius() + ", " + count() + ", " + count() + ", " + style())};
        case 1:
            return {"Cylinder",
                    call("Cylinder", radius() + ", " + radius() + ", " + radius() + ", " + count() +
                                         ", " + count() + ", " + style())};
        case 2:
            return {"Disk", call("Disk", radius() + ", " + radius() + ", " + count() + ", " +
                                             count() + ", " + style())};
        case 3: {
            const char* const angles[] = {"0", "90", "-90", "360", "-720", "0/0", "1e300"};
            return {"PartialDisk",
                    call("PartialDisk", radius() + ", " + radius() + ", " + count() + ", " +
                                            count() + ", " + random_.pick(angles) + ", " +
                                            random_.pick(angles) + ", " + style())};
        }
        case 4: {
            const char* const tori[] = {"SolidTorus", "WireTorus"};
            const std::string torus = random_.pick(tori);
            return {torus,
                    call(torus, radius() + ", " + radius() + ", " + count() + ", " + count())};
        }
        case 5: {
            const char* const cubes[] = {"SolidCube", "WireCube", "SolidTeapot", "WireTeapot"};
            const std::string cube = random_.pick(cubes);
            return {cube, call(cube, radius())};
        }
        case 6: {
            const char* const spheres[] = {"SolidSphere", "WireSphere"};
            const std::string sphere = random_.pick(spheres);
            return {sphere, call(sphere, radius() + ", " + count() + ", " + count())};
        }
        case 7: {
            const char* const sides[] = {"SolidCone", "WireCone", "SolidCylinder", "WireCylinder"};
            const std::string side = random_.pick(sides);
            return {side, call(side, radius() + ", " + radius() + ", " + count() + ", " + count())};
        }
        case 8: {
            const char* const sponges[] = {"SolidSierpinskiSponge", "WireSierpinskiSponge"};
            const char* const levels[] = {"0", "1", "3", "-1", "2.5", "13", "0/0", "'x'"};
            const char* const offsets[] = {"{0, 0, 0}", "{0.5, -1, 2}", "{0, 0}", "{}", "nil"};
            const std::string sponge = random_.pick(sponges);
            return {sponge, call(sponge, std::string(random_.pick(levels)) + ", " +
                                             random_.pick(offsets) + ", " + radius())};
        }
        default: {
            const char* const solids[] = {"SolidTetrahedron",         "WireTetrahedron",
                                          "SolidOctahedron",          "WireOctahedron",
                                          "SolidDodecahedron",        "WireDodecahedron",
                                          "SolidIcosahedron",         "WireIcosahedron",
                                          "SolidRhombicDodecahedron", "WireRhombicDodecahedron"};
            const std::string solid = random_.pick(solids);
            return {solid, call(solid, "")};
        }
    }
}

GluStep GluCallGenerator::mipmaps() {
    const char* const components[] = {"1", "2", "3", "4", "0", "5", "3.5", "'x'"};
    const char* const formats[] = {
        "'RGB'",     "'RGBA'",        "'LUMINANCE'",     "'LUMINANCE_ALPHA'",
        "'ALPHA'",   "'COLOR_INDEX'", "'STENCIL_INDEX'", "'DEPTH_COMPONENT'",
        "'BGR_EXT'", "'BGRA_EXT'",    "'RED'",           "'NOPE'"};
    const char* const images[] = {"{{1, 2, 3, 4}}",
                                  "{{1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1}}",
                                  "{{0.5, 0.5, 0.5}, {0.25, 0.25, 0.25}, {1, 1, 1}}",
                                  "{{1, 2, 3, 4}, 7}",
                                  "{{}}",
                                  "{{'a', {}, true, 1}}",
                                  "{{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {1}}"};
    const std::string arguments = std::string(random_.pick(components)) + ", " +
                                  random_.pick(formats) + ", " + random_.pick(images);
    if (random_.chance(0.6)) return {"Build2DMipmaps", call("Build2DMipmaps", arguments)};
    // With vantor.strict, GL's errors inside raise; the gl table is put back afterwards.
    return {"Build2DMipmaps",
            "local saved = {} for k, f in pairs(gl) do saved[k] = f end\n"
            "require 'vantor.strict'\n"
            "local ok, message = pcall(vantor_fuzz_glu.Build2DMipmaps, " +
                arguments +
                ")\n"
                "for k, f in pairs(saved) do gl[k] = f end\n"
                "package.loaded['vantor.strict'], package.loaded['vantor.modes'] = nil, nil\n"
                "if not ok then error(message, 0) end\n",
            true, random_.chance(0.5) ? "gl.PixelStore('UNPACK_ALIGNMENT', 1)\n" : ""};
}

GluStep GluCallGenerator::matrices() {
    const char* const values[] = {"0", "1", "-1", "64", "0/0", "math.huge", "'2'", "{}"};
    const auto v = [&] { return std::string(random_.pick(values)); };
    switch (random_.below(4)) {
        case 0:
            return {"Ortho2D", call("Ortho2D", v() + ", " + v() + ", " + v() + ", " + v())};
        case 1:
            return {"PickMatrix",
                    call("PickMatrix", v() + ", " + v() + ", " + v() + ", " + v() +
                                           (random_.chance(0.3) ? ", {0, 0, 64}" : ""))};
        case 2:
            return {"Project", call("Project", v() + ", " + v() + ", " + v())};
        default:
            return {"UnProject", call("UnProject", v() + ", " + v() + ", " + v())};
    }
}

// Twelve large spheres that differ only in their radius: each is kept as its own shape.
void GluCallGenerator::large_shapes(std::vector<GluStep>& steps) {
    ++large_runs_;
    for (int i = 1; i <= 12; ++i) {
        const std::string radius = number_text(1 + static_cast<double>(large_runs_) * 0.001 +
                                               static_cast<double>(i) * 1e-6);
        steps.push_back({"Sphere", call("Sphere", radius + ", 200, 200")});
    }
}

std::vector<GluStep> GluCallGenerator::next_move(const std::vector<std::string>& skipped) {
    std::vector<GluStep> steps;
    const auto skip = [&](const std::string& name) {
        return std::find(skipped.begin(), skipped.end(), name) != skipped.end();
    };
    if (random_.chance(0.02) && !skip("Sphere")) {
        large_shapes(steps);
        return steps;
    }
    GluStep step;
    const std::size_t roll = random_.below(100);
    if (roll < 15) {
        step = hits();
    } else if (roll < 25) {
        step = feedback();
    } else if (roll < 70) {
        step = shape();
    } else if (roll < 90) {
        step = mipmaps();
    } else {
        step = matrices();
    }
    if (!skip(step.function)) steps.push_back(std::move(step));
    return steps;
}

}  // namespace vantor::fuzz
