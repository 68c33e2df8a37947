// vantor.glu's quadrics against the system's libGLU, call for call: for every quadric setting and
// many sets of arguments (odd ones too: too few slices, one stack, negative radii, sweeps beyond
// 360 or negative, an inner radius above the outer, no height), the same primitives with the same
// vertices, normals and texture coordinates as floats (0 ulps apart), and the same Normal calls.
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness.h"
#include "tests/shape_recording.h"

namespace {

using vantor::test::recorded_shapes;
using vantor::test::reference_shapes;
using vantor::test::shape_difference;

const char* const arguments[] = {
    "Sphere 1.5 5 4",  // more slices than stacks: libGLU's south pole is off z
    "Sphere 1 3 3",
    "Sphere 2 12 7",
    "Sphere 1 2 1",  // one stack: two fans, pole to pole
    "Sphere 0 3 1",
    "Sphere 1 1 2",  // libGLU draws nothing below 2 slices or for a negative radius
    "Sphere -1 4 2",
    "Sphere 1 3 5",
    "Sphere 0.75 240 6",  // 239 slices at most
    "Sphere 1 4.7 3.2",
    "Cylinder 1 0.5 1.5 5 3",
    "Cylinder 1 1 1.5 7 2",
    "Cylinder 0 2 1 2 1",
    "Cylinder 1 0.5 0 3 1",  // no height: flat, facing +z
    "Cylinder 1 1 0 3 1",    // no length: nothing
    "Cylinder -1 1 1 3 1",
    "Cylinder 1 0.3 -1 3 1",
    "Cylinder 1 1 1 1 1",
    "Disk 0.5 1.5 5 3",
    "Disk 0 1.5 7 2",
    "Disk 0 1 3 1",
    "Disk 0.5 1.5 1 3",
    "Disk 1 0.5 3 2",  // inner above outer, no outer radius, a negative one: nothing
    "Disk 0 0 3 2",
    "Disk 0 -1 3 2",
    "PartialDisk 0.5 1.5 12 3 30 120",
    "PartialDisk 0 1.5 12 3 200 -90",
    "PartialDisk 0.5 1.5 2 1 30 400",  // beyond 360 either way: the full disk
    "PartialDisk 0 1.5 3 1 200 -500",
    "PartialDisk 1 1 3 2 10 -360",  // no width: one circle as outline
    "PartialDisk 1 1 3 2 10 -300",
    "PartialDisk -1 1 3 2 10 20",
    "PartialDisk 0 1 3 2 -30 0",
    "PartialDisk 0.2 1 3 2 1e3 -359",
};

bool has_word(const std::string& call, const std::string& word) {
    std::istringstream in(call);
    std::string w;
    while (in >> w) {
        if (w == word) return true;
    }
    return false;
}

std::vector<double> numbers_of(const std::string& call) {
    std::istringstream in(call);
    std::string name;
    in >> name;
    std::vector<double> numbers;
    double value;
    while (in >> value) numbers.push_back(value);
    return numbers;
}

// Where libGLU reads normals it never set (FLAT points and silhouettes of a sphere or cylinder;
// the south pole of a sphere's fan with more stacks than slices): there normals are not compared.
bool unset_normals(const std::string& call) {
    const bool sphere = call.rfind("Sphere", 0) == 0;
    if ((sphere || call.rfind("Cylinder", 0) == 0) && has_word(call, "FLAT") &&
        (has_word(call, "SILHOUETTE") || has_word(call, "POINT"))) {
        return true;
    }
    const std::vector<double> n = numbers_of(call);
    return sphere && has_word(call, "FILL") && has_word(call, "SMOOTH") &&
           has_word(call, "false") && n[2] > n[1];
}

// Where vantor.glu does not follow libGLU: an inside cone's normals are the true ones, where
// libGLU keeps the z of the outward normal.
bool inside_cone(const std::string& call) {
    const std::vector<double> n = numbers_of(call);
    return call.rfind("Cylinder", 0) == 0 && has_word(call, "INSIDE") && !has_word(call, "NONE") &&
           n[0] != n[1];
}

std::string negated(const std::string& number) {
    if (number == "0" || number == "-0") return "0";
    return number[0] == '-' ? number.substr(1) : "-" + number;
}

// The text of the calls with those differences applied: normals left out where libGLU's are not
// set, and (for the reference) the z of an inside cone's normals negated.
std::string adjusted(const std::string& text, const std::vector<std::string>& calls,
                     bool reference) {
    std::istringstream in(text);
    std::string line, out, call;
    std::size_t next = 0;
    while (std::getline(in, line)) {
        if (next < calls.size() && line == calls[next]) call = calls[next++];
        std::vector<std::string> words;
        std::istringstream split(line);
        for (std::string w; split >> w;) words.push_back(w);
        const bool normal_call = !words.empty() && words[0] == "normal";
        const bool vertex = !words.empty() && words[0] == "v";
        if (unset_normals(call)) {
            if (normal_call) continue;
            if (vertex) words.erase(words.begin() + 4, words.begin() + 8);
        } else if (reference && inside_cone(call)) {
            if (normal_call) words[3] = negated(words[3]);
            if (vertex) words[7] = negated(words[7]);
        }
        std::string joined;
        for (const std::string& w : words) joined += (joined.empty() ? "" : " ") + w;
        out += joined + '\n';
    }
    return out;
}

using GluQuadricCalls = GluTest;

TEST_F(GluQuadricCalls, HandGlWhatLibGluHandsIt) {
    if (!vantor::test::shape_reference_available(false)) GTEST_SKIP() << "no libGLU reference";
    std::vector<std::string> calls;
    for (const char* shape : arguments) {
        for (const char* style : {"FILL", "LINE", "SILHOUETTE", "POINT"}) {
            for (const char* normals : {"SMOOTH", "FLAT", "NONE"}) {
                for (const char* orientation : {"OUTSIDE", "INSIDE"}) {
                    for (const char* texture : {"true", "false"}) {
                        calls.push_back(std::string(shape) + " " + style + " " + normals + " " +
                                        orientation + " " + texture);
                    }
                }
            }
        }
    }
    const std::string expected = adjusted(reference_shapes(calls, false, true), calls, true);
    const std::string drawn = adjusted(recorded_shapes(L, calls, true), calls, false);
    EXPECT_EQ(shape_difference(expected, drawn, 0), "");
}

}  // namespace
