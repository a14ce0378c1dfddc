// Writes the tests' variant fixtures as .bmp files into a folder, to seed the fuzzer.
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/formats/bmp/bmp_fixture_support.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    for (const auto& fixture : recolor::testing::variantFixtures()) {
        std::ofstream out(std::string(argv[1]) + "/fixture-" + fixture.name + ".bmp",
                          std::ios::binary);
        out.write(reinterpret_cast<const char*>(fixture.bytes.data()),
                  static_cast<std::streamsize>(fixture.bytes.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", fixture.name.c_str());
            return 1;
        }
    }
    return 0;
}
