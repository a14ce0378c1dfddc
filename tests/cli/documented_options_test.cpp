// The option table of cli/options.cpp is the one place an option is written: the parse and
// --help read it, and these tests hold the manual page, the bash completion and the README
// to it, so that no option can be added, renamed or given a value in one place alone.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/options.h"

namespace recolor::cli {
namespace {

std::string fileText(const std::string& relativePath) {
    std::ifstream file(std::string(RECOLOR_SOURCE_DIR) + "/" + relativePath);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// A shell assignment of a list of words, broken before a word that would pass column 95.
std::string wordsAssigned(const std::string& variable, const std::vector<std::string_view>& words) {
    std::string out;
    std::string line = variable + "='";
    bool first = true;
    for (const std::string_view word : words) {
        if (!first && line.size() + 1 + word.size() > 95) {
            out += line + "\n";
            line = "    ";
        } else if (!first) {
            line += ' ';
        }
        line += word;
        first = false;
    }
    return out + line + "'\n";
}

// What the completion's block between "# BEGIN option table" and "# END option table" holds
// for the table as it is.
std::string completionBlock() {
    std::vector<std::string_view> names;
    std::vector<std::string_view> files;
    std::vector<std::string_view> folders;
    std::vector<std::string_view> typed;
    std::vector<std::string_view> worded;
    std::string wordCases;
    for (const OptionRow& row : optionTable()) {
        names.push_back(row.name);
        switch (row.kind) {
            case ValueKind::None:
                break;
            case ValueKind::File:
                files.push_back(row.name);
                break;
            case ValueKind::Folder:
                folders.push_back(row.name);
                break;
            case ValueKind::Typed:
                typed.push_back(row.name);
                break;
            case ValueKind::Words:
                worded.push_back(row.name);
                wordCases += "        " + std::string(row.name) + ") echo '" +
                             std::string(row.words) + "' ;;\n";
                break;
        }
    }
    return wordsAssigned("_recolor_cli_options", names) +
           wordsAssigned("_recolor_cli_files", files) +
           wordsAssigned("_recolor_cli_folders", folders) +
           wordsAssigned("_recolor_cli_typed", typed) +
           wordsAssigned("_recolor_cli_worded", worded) +
           "_recolor_cli_words() {\n"
           "    case $1 in\n" +
           wordCases +
           "    esac\n"
           "}\n";
}

TEST(DocumentedOptions, TheCompletionOffersTheTablesOptionsAndValues) {
    const std::string completion = fileText("packaging/recolor-cli.bash-completion");
    const std::string begin = "# BEGIN option table\n";
    const auto start = completion.find(begin);
    const auto end = completion.find("# END option table\n");
    ASSERT_NE(start, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(completion.substr(start + begin.size(), end - start - begin.size()),
              completionBlock())
        << "the block of packaging/recolor-cli.bash-completion, for the table as it is";
}

// The manual's OPTIONS section has one entry for each row, in the table's order, named as
// the row is and followed by a value where the row takes one.
TEST(DocumentedOptions, TheManualPageDescribesEveryOptionInTheTablesOrder) {
    const std::string manual = fileText("packaging/man/recolor-cli.1.scd");
    const auto section = manual.find("\n# OPTIONS\n");
    const auto after = manual.find("\n# ", section + 1);
    ASSERT_NE(section, std::string::npos);
    std::vector<std::string> entries;
    std::istringstream lines(manual.substr(section, after - section));
    std::string previous;
    for (std::string line; std::getline(lines, line); previous = line) {
        // scdoc's term of a definition: the option in bold, the text indented below it.
        if (previous.starts_with("*-") && line.starts_with('\t')) entries.push_back(previous);
    }
    const auto table = optionTable();
    ASSERT_EQ(entries.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const OptionRow& row = table[i];
        SCOPED_TRACE(row.name);
        std::string names = "*" + std::string(row.name) + "*";
        if (!row.shortName.empty()) names = "*" + std::string(row.shortName) + "*, " + names;
        EXPECT_TRUE(entries[i].starts_with(names)) << entries[i];
        // The value comes after a space, in the manual's own words (_R_,_G_,_B_).
        EXPECT_EQ(entries[i].size() > names.size(), !row.value.empty()) << entries[i];
    }
}

// The README's table of options names each one.
TEST(DocumentedOptions, TheReadmeListsEveryOption) {
    const std::string readme = fileText("README.md");
    for (const OptionRow& row : optionTable()) {
        EXPECT_NE(readme.find("`" + std::string(row.name)), std::string::npos) << row.name;
    }
}

}  // namespace
}  // namespace recolor::cli
