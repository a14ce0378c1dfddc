#include "picture/errors.h"

#include <new>

namespace recolor {
namespace {

// An error that wraps another is shown with the innermost message that is not empty.
std::string innermostMessage(const std::exception& error) {
    try {
        std::rethrow_if_nested(error);
    } catch (const std::exception& inner) {
        std::string message = innermostMessage(inner);
        if (!message.empty()) return message;
    } catch (...) {
    }
    return error.what();
}

}  // namespace

void failOutOfMemory() { throw PictureFileError(kOutOfMemoryMessage); }

std::string userMessage(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return kOutOfMemoryMessage;
    } catch (const std::exception& error) {
        return innermostMessage(error);
    }
}

}  // namespace recolor
