#include "cli/batch_report.h"

#include <gtest/gtest.h>

#include <string>

namespace recolor::cli {
namespace {

TEST(BatchReport, JsonStringsKeepEveryByteAndStayValidUtf8) {
    const struct {
        std::string text;
        std::string json;
    } cases[] = {
        {"plain.bmp", R"("plain.bmp")"},
        {"写真 ☃.png", "\"写真 ☃.png\""},
        {"a\"b\\c", R"("a\"b\\c")"},
        {"line\nbreak\r\x1b[31m\x7f", R"("line\u000abreak\u000d\u001b[31m\u007f")"},
        {std::string("nul\0in", 6), R"("nul\u0000in")"},
        // Bytes that are not UTF-8, a surrogate's encoding and a cut sequence among them.
        {"\xff\xfe.bmp", R"("\udcff\udcfe.bmp")"},
        {"\xed\xa0\x80", R"("\udced\udca0\udc80")"},
        {"caf\xc3", R"("caf\udcc3")"},
        {"", R"("")"},
    };
    for (const auto& c : cases) EXPECT_EQ(jsonString(c.text), c.json) << c.json;
}

// Every line has every key, so that a reader of one line needs no other to know its shape.
TEST(BatchReport, OneLineForEachStatusWithEveryKey) {
    EXPECT_EQ(reportLine("in.bmp", "o/in.bmp", {FileOutcome::Status::Converted, "", 1234}, 7),
              R"({"input":"in.bmp","output":"o/in.bmp","status":"converted","message":null,)"
              R"("bytes":1234,"milliseconds":7})"
              "\n");
    EXPECT_EQ(reportLine("in.bmp", "o/in.bmp", {FileOutcome::Status::Skipped, "", 99}, 0),
              R"({"input":"in.bmp","output":"o/in.bmp","status":"skipped","message":null,)"
              R"("bytes":99,"milliseconds":0})"
              "\n");
    EXPECT_EQ(
        reportLine("x", "o/x", {FileOutcome::Status::Failed, "無効です.\r\n次", 0}, 3),
        R"({"input":"x","output":"o/x","status":"failed","message":"無効です.\u000d\u000a次",)"
        R"("bytes":null,"milliseconds":3})"
        "\n");
}

}  // namespace
}  // namespace recolor::cli
