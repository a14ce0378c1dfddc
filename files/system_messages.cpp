/*
 * Turns errno values, and the Windows device-name error, into the texts the system's own dialogs
 * show; a missing file whose folder is missing too is reported as a missing path.
 */
#include "files/system_messages.h"

#include <cerrno>

#include "files/file_status.h"
#include "files/paths.h"

namespace recolor {

std::string systemText(int errorCode) {
    switch (errorCode) {
        case ENOENT:
            return "指定されたファイルが見つかりません。";
        case ENOTDIR:
            return "指定されたパスが見つかりません。";
        case EACCES:
        case EPERM:
        case EISDIR:
            return "アクセスが拒否されました。";
#ifdef ETXTBSY  // not in every C runtime's <cerrno>
        case ETXTBSY:
#endif
        case EBUSY:
            return "プロセスはファイルにアクセスできません。別のプロセスが使用中です。";
        case ENOSPC:
#ifdef EDQUOT  // Windows has no disk quotas that its C runtime names
        case EDQUOT:
#endif
            return "ディスクに十分な空き領域がありません。";
        case ENAMETOOLONG:
        case EILSEQ:
        case EINVAL:
            return "ファイル名、ディレクトリ名、またはボリューム ラベルの構文が間違っています。";
        case EROFS:
            return "メディアは書き込み禁止になっています。";
        case ENOMEM:
            return "このコマンドを実行するのに十分な記憶域がありません。";
        case kDeviceNameError:
            return "デバイス名 (CON、PRN、AUX、NUL、COM1、LPT1 など) はファイル名に使えません。";
        // Any other code, negative ones included, shows its number: -7 gives "システム エラー (コード -7)。".
        default:
            return "システム エラー (コード " + std::to_string(errorCode) + ")。";
    }
}

namespace {

// A missing path, or one naming any other kind of file, gives false.
bool isExistingFolder(const std::string& path) {
    const auto status = statusOf(path);
    return status && status->kind == FileKind::Folder;
}

}  // namespace

std::string systemTextForPath(int errorCode, const std::string& path) {
    // An empty path is a missing path without looking at the disk; otherwise the folder that would
    // hold the file is checked.
    if (errorCode == ENOENT && (path.empty() || !isExistingFolder(folderOf(path)))) {
        return systemText(ENOTDIR);
    }
    return systemText(errorCode);
}

}  // namespace recolor
