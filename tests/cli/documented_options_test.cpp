// Every option that --help lists is also in the manual page and offered by the bash
// completion, so that a new option cannot be left out of either.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "cli/options.h"

namespace recolor::cli {
namespace {

std::string fileText(const std::string& relativePath) {
    std::ifstream file(std::string(RECOLOR_SOURCE_DIR) + "/" + relativePath);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::set<std::string> optionsListedIn(const std::string& text) {
    static const std::regex option(R"((^|[\s|,\[])(--?[a-zA-Z][a-z-]*))");
    std::set<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it) {
        found.insert((*it)[2]);
    }
    return found;
}

TEST(DocumentedOptions, ManualPageAndCompletionCoverTheHelp) {
    const std::set<std::string> helped = optionsListedIn(helpText());
    ASSERT_TRUE(helped.contains("--steps") && helped.contains("-V")) << "the help lists options";
    const std::string manual = fileText("packaging/man/recolor-cli.1.scd");
    const std::string completion = fileText("packaging/recolor-cli.bash-completion");
    ASSERT_FALSE(manual.empty());
    ASSERT_FALSE(completion.empty());
    for (const std::string& option : helped) {
        // scdoc marks an option bold: *--steps*.
        EXPECT_NE(manual.find("*" + option + "*"), std::string::npos) << option;
        // Short forms are not offered: the long ones say what they do.
        if (option.starts_with("--")) {
            EXPECT_TRUE(optionsListedIn(completion).contains(option)) << option;
        }
    }
}

}  // namespace
}  // namespace recolor::cli
