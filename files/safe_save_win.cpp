#include <windows.h>

#include <cerrno>
#include <memory>
#include <string>

#include "files/file_calls_win.h"
#include "files/paths.h"
#include "files/safe_save.h"
#include "files/safe_save_errors.h"
#include "picture/errors.h"

// The new file is made beside the target under a hidden temporary name and marked for
// deletion at once, so that the system removes it whatever ends the process (even a kill),
// until it is complete: then the mark is taken off and MoveFileExW puts it in the target's
// place in one step, through to the disk. ReplaceFileW would keep the target's own ACL too,
// but is several steps that can fail half-way (and leave the target under a backup name),
// while the new file gets the folder's inherited ACL, as any file saved there does; the
// target's attributes are kept by hand.
namespace recolor {
namespace {

constexpr int kNameAttempts = 100;

// What a replaced file's attributes keep: not read-only (such a target is refused), nor what
// the system alone sets (a folder, a link, compression).
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

std::wstring systemPathOrFail(const std::string& userPath, const std::string& path) {
    std::wstring wide;
    if (const int error = file_calls::systemPath(path, wide); error != 0) {
        throw createError(userPath, error, path);
    }
    return wide;
}

// The file a link leads to, as the system names it ("\\?\C:\…"), from a handle on it.
std::string finalPathOf(HANDLE file, const std::string& userPath) {
    std::wstring wide(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD length =
            ::GetFinalPathNameByHandleW(file, wide.data(), static_cast<DWORD>(wide.size()), 0);
        if (length == 0) throw createError(userPath, file_calls::errorFromSystem(::GetLastError()));
        if (length < wide.size()) {
            wide.resize(length);
            std::string utf8;
            if (!file_calls::utf8FromWide(wide, utf8)) throw createError(userPath, EILSEQ);
            return utf8;
        }
        wide.assign(length, L'\0');
    }
    throw createError(userPath, ENAMETOOLONG);
}

// Refuses a target that could not be replaced now, before a byte is written: one the user may
// not write, read-only, or held open by a program that lets no one else write or remove it.
// Gives the file a link leads to, or `target` itself.
std::string checkReplaceable(const std::string& userPath, const std::string& target,
                             const std::wstring& wide, DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) throw createError(userPath, EISDIR);
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) throw createError(userPath, EACCES);
    const HANDLE probe = file_calls::createFile(
        wide, GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, file_calls::Call::Access);
    if (probe == INVALID_HANDLE_VALUE) throw createError(userPath, errno);
    // Closed past the hook: only looking, it has nothing to lose.
    struct Closed {
        HANDLE handle;
        ~Closed() { ::CloseHandle(handle); }
    } closed{probe};
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return target;
    return finalPathOf(probe, userPath);
}

struct NewFile {
    FileHandle file;
    std::unique_ptr<TemporaryFileName> temporary;
    bool markedForDeletion = false;
};

NewFile openBeside(const std::string& userPath, const std::string& target) {
    const DWORD hidden = FILE_ATTRIBUTE_HIDDEN;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string name = temporaryNameBeside(target);
        const std::wstring wide = systemPathOrFail(userPath, name);
        bool marked = false;
        HANDLE file = file_calls::createDeletedOnClose(wide, hidden, marked);
        if (file == INVALID_HANDLE_VALUE) {
            if (errno == EEXIST) continue;
            if (errno != EOPNOTSUPP) throw createError(userPath, errno, target);
            file = file_calls::createFile(wide, GENERIC_WRITE | DELETE, FILE_SHARE_DELETE,
                                          CREATE_NEW, hidden);
            if (file == INVALID_HANDLE_VALUE) {
                if (errno == EEXIST) continue;
                throw createError(userPath, errno, target);
            }
        }
        // Without the mark the file is removed on a console interrupt rather than by the
        // system; it was opened so that the interrupt handler may remove it while it is open.
        return {FileHandle(file_calls::nativeOf(file)), std::make_unique<TemporaryFileName>(name),
                marked};
    }
    throw createError(userPath, EEXIST);
}

}  // namespace

void AtomicFileWriter::open() {
    const std::wstring wide = systemPathOrFail(path_, path_);
    DWORD attributes = 0;
    target_ = path_;
    if (file_calls::attributesOf(wide, attributes)) {
        target_ = checkReplaceable(path_, path_, wide, attributes);
    } else if (errno != ENOENT) {
        throw createError(path_, errno);
    }
    // The name stays with the file throughout: while the file is marked for deletion, it is
    // what the file is moved from once the mark is off.
    NewFile opened = openBeside(path_, target_);
    unnamed_ = opened.markedForDeletion;
    temporary_ = std::move(opened.temporary);
    file_ = std::move(opened.file);
}

void AtomicFileWriter::takeTargetsPlace() {
    const std::wstring target = systemPathOrFail(path_, target_);
    const std::wstring temporary = systemPathOrFail(path_, temporary_->path());
    // The target's attributes as they are now; a new file gets those of any new file.
    DWORD attributes = 0;
    if (!file_calls::attributesOf(target, attributes)) {
        if (errno != ENOENT) throw createError(path_, errno);
        attributes = FILE_ATTRIBUTE_ARCHIVE;
    }
    attributes &= kKeptAttributes;
    if (!file_calls::setAttributes(file_calls::handleOf(file_),
                                   attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL)) {
        throw createError(path_, errno);
    }
    if (!syncToDisk(file_)) throw PictureFileError(kWriteErrorMessage);
    if (unnamed_) {
        if (!file_calls::keepFile(file_calls::handleOf(file_))) {
            throw PictureFileError(kWriteErrorMessage);
        }
        unnamed_ = false;
    }
    if (!file_.close() || !file_calls::moveReplacing(temporary, target)) {
        throw PictureFileError(kWriteErrorMessage);
    }
    temporary_->keep();
    temporary_.reset();
}

}  // namespace recolor
