// The examples of docs/guide.md: every Lua block runs in vantor-run without a Lua error and
// leaves no GL error, and every `print(...) --> text` line prints that text. The blocks find
// vantor.glu in the source tree and vantor.constants in the build.
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness.h"

namespace {

struct Block {
    int line = 0;  // where the block starts in the guide
    std::string code;
    std::vector<std::optional<std::string>> printed;  // per print line: the text shown, if any
};

std::vector<Block> guide_blocks() {
    std::ifstream in(std::string(vantor::test::source_dir) + "/docs/guide.md");
    std::vector<Block> blocks;
    std::string text;
    bool inside = false;
    for (int number = 1; std::getline(in, text); ++number) {
        if (!inside && text == "```lua") {
            inside = true;
            blocks.push_back(Block{number, "", {}});
        } else if (inside && text == "```") {
            inside = false;
        } else if (inside) {
            Block& block = blocks.back();
            block.code += text + "\n";
            if (text.rfind("print(", 0) != 0) continue;
            const std::size_t arrow = text.find("--> ");
            if (arrow == std::string::npos) {
                block.printed.emplace_back();
            } else {
                block.printed.emplace_back(text.substr(arrow + 4));
            }
        }
    }
    return blocks;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(GuideTest, EveryExampleRunsAndPrintsWhatItShows) {
    const std::string build_dir =
        std::filesystem::path(vantor::test::runner_path).parent_path().string();
    const std::vector<std::string> module_paths = {
        "LUA_PATH=" + std::string(vantor::test::source_dir) + "/host/lua/?.lua;;",
        "LUA_CPATH=" + build_dir + "/lua/?.so;;"};
    const std::vector<Block> blocks = guide_blocks();
    ASSERT_GE(blocks.size(), 17u) << "one example per group of functions";
    for (const Block& block : blocks) {
        SCOPED_TRACE("docs/guide.md:" + std::to_string(block.line));
        const std::string script =
            vantor::test::write_scratch_file("guide_" + std::to_string(block.line) + ".lua",
                                             block.code + "print('gl error: ' .. gl.GetError())\n");
        const auto result = vantor::test::run_process(
            {vantor::test::runner_path, "--size", "64x64", script}, "", module_paths);
        ASSERT_EQ(result.exit_code, 0) << result.err;
        const std::vector<std::string> lines = lines_of(result.out);
        ASSERT_EQ(lines.size(), block.printed.size() + 1) << result.out;
        for (std::size_t i = 0; i < block.printed.size(); ++i) {
            if (block.printed[i]) {
                EXPECT_EQ(lines[i], *block.printed[i]);
            }
        }
        EXPECT_EQ(lines.back(), "gl error: NO_ERROR");
    }
}

}  // namespace
