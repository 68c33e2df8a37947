// Golden images: an example rendered by vantor-run matches its reference PNG in tests/golden.
//
// To regenerate a reference after a deliberate change, run the test with VANTOR_UPDATE_GOLDEN=1
// and look at the new image before keeping it.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "host/png_reader.h"
#include "tests/harness.h"

namespace {

constexpr int channel_tolerance = 2;
// Pixels allowed to differ beyond the tolerance, for rasterisation differences at edges between
// Mesa versions; a wrong colour or transform changes far more.
constexpr double differing_fraction_allowed = 0.001;

struct Difference {
    long differing = 0;
    std::string first;  // where the first differing pixels are
};

Difference compare(const vantor::host::RgbaImage& actual, const vantor::host::RgbaImage& golden) {
    Difference difference;
    for (std::size_t at = 0; at < actual.pixels.size(); at += 4) {
        bool differs = false;
        for (std::size_t channel = 0; channel < 4; ++channel) {
            differs |= std::abs(int{actual.pixels[at + channel]} -
                                int{golden.pixels[at + channel]}) > channel_tolerance;
        }
        if (!differs) continue;
        if (++difference.differing <= 5) {
            const std::size_t pixel = at / 4;
            difference.first += " (" + std::to_string(pixel % actual.width) + ", " +
                                std::to_string(pixel / actual.width) + ")";
        }
    }
    return difference;
}

void expect_matches_golden(const std::string& example, const std::vector<std::string>& options) {
    namespace fs = std::filesystem;
    const std::string script = std::string(vantor::test::source_dir) + "/examples/" + example;
    const std::string golden_path = std::string(vantor::test::source_dir) + "/tests/golden/" +
                                    fs::path(example).stem().string() + ".png";
    const std::string rendered = vantor::test::scratch_directory() + "/" + example + ".png";

    std::vector<std::string> arguments = options;
    arguments.insert(arguments.end(), {"--output", rendered, script});
    const auto result = vantor::test::run_vantor(arguments);
    ASSERT_EQ(result.exit_code, 0) << result.err;

    const char* update = std::getenv("VANTOR_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
        fs::create_directories(fs::path(golden_path).parent_path());
        fs::copy_file(rendered, golden_path, fs::copy_options::overwrite_existing);
        GTEST_SKIP() << "wrote " << golden_path;
    }

    vantor::host::RgbaImage actual, golden;
    std::string error;
    ASSERT_TRUE(vantor::host::read_png(rendered, &actual, &error)) << error;
    ASSERT_TRUE(vantor::host::read_png(golden_path, &golden, &error)) << error;
    ASSERT_EQ(actual.width, golden.width);
    ASSERT_EQ(actual.height, golden.height);

    const Difference difference = compare(actual, golden);
    const long allowed =
        static_cast<long>(differing_fraction_allowed * actual.width * actual.height);
    if (difference.differing > allowed) {
        // Keep the rendering beside the runner for a look.
        const fs::path kept = fs::path(vantor::test::runner_path).parent_path() /
                              (fs::path(example).stem().string() + ".actual.png");
        std::error_code ignored;
        fs::copy_file(rendered, kept, fs::copy_options::overwrite_existing, ignored);
        ADD_FAILURE() << difference.differing << " of " << actual.width * actual.height
                      << " pixels differ from " << golden_path << " by more than "
                      << channel_tolerance << " in a channel (allowed: " << allowed << "); first at"
                      << difference.first << "; rendering kept as " << kept;
    }
    testing::Test::RecordProperty("differing_pixels", static_cast<int>(difference.differing));
    std::printf("%s: %ld of %d pixels differ beyond the tolerance (allowed: %ld)\n",
                example.c_str(), difference.differing, actual.width * actual.height, allowed);
}

TEST(GoldenImage, SceneExample) {
    expect_matches_golden("scene.lua", {});
}

}  // namespace
