#pragma once

#include <memory>

namespace recolor {

// While one exists, std::cout and std::cerr carry the program's UTF-8 text so that it reads
// as itself wherever it goes: into a file or a pipe as the very bytes written, for scripts,
// and onto a console that takes another encoding as the characters those bytes mean, the
// progress line's cursor movements included. Where the streams carry bytes unchanged already,
// it does nothing. Standard input and output are left to carry pictures' bytes unchanged too.
// Made first thing in main(), before anything is written, and only once.
class ConsoleStreams {
  public:
    ConsoleStreams();
    ConsoleStreams(const ConsoleStreams&) = delete;
    ConsoleStreams& operator=(const ConsoleStreams&) = delete;
    // Writes out what is still held and gives the streams back as they were.
    ~ConsoleStreams();

  private:
    struct Replaced;
    std::unique_ptr<Replaced> replaced_;
};

}  // namespace recolor
