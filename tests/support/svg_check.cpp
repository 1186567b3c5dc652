#include "svg_check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sys/wait.h>

#include "tool_run.h"

namespace fs = std::filesystem;

bool have_program(const char* name) {
    const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

int run_command(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void expect_self_contained(const fs::path& svg_path) {
    const std::string svg = read_file(svg_path);
    for (const char* banned : {"<script", "href", "url(", "@import", "<image", "<foreignObject"}) {
        EXPECT_EQ(svg.find(banned), std::string::npos) << banned;
    }
    const std::regex font(R"(font-family="([^"]*)\")");
    int fonts = 0;
    for (std::sregex_iterator it(svg.begin(), svg.end(), font), end; it != end; ++it) {
        EXPECT_TRUE((*it)[1] == "sans-serif" || (*it)[1] == "serif" || (*it)[1] == "monospace")
            << (*it)[1];
        ++fonts;
    }
    EXPECT_GT(fonts, 0);
    if (have_program("python3")) {
        EXPECT_EQ(run_command("python3 -c 'import sys, xml.etree.ElementTree as E; "
                              "E.parse(sys.argv[1])' '" +
                              svg_path.string() + "'"),
                  0)
            << "not well-formed XML";
    }
}

rgba_image render_svg(const fs::path& svg_path) {
    const fs::path png = fs::path(svg_path).replace_extension(".png");
    EXPECT_EQ(run_command("rsvg-convert -o '" + png.string() + "' '" + svg_path.string() + "'"), 0);
    rgba_image image;
    EXPECT_TRUE(read_png(png, image));
    return image;
}
