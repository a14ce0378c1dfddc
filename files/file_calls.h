#pragma once

// The fault hook that every system call of the file layer passes first, so that a test can
// make any call fail with a real error and see that nothing is lost. The calls are named after
// the POSIX ones; another system's implementation passes the hook as the nearest of these.
namespace recolor::file_calls {

enum class Call {
    Open,
    OpenUnnamed,  // a file created without a name (O_TMPFILE)
    Read,
    Write,
    Fsync,
    Close,
    Fstat,
    Stat,
    Lstat,
    Readlink,
    Access,
    Fchmod,
    Fchown,
    Link,
    Rename,
    Unlink,
    Lock,       // an advisory lock on a whole open file, taken without waiting
    Duplicate,  // a second descriptor for an open file
    Mkdir,
};

// What a fault hook asks for: nothing, a failure with `error` (as <cerrno> names it), or (for
// a read or a write) a transfer of fewer bytes than were asked for.
struct Fault {
    int error = 0;
    bool shortTransfer = false;
};

// Called before every call above. Tests only; nullptr (the default) injects nothing.
using FaultHook = Fault (*)(Call);
void setFaultHook(FaultHook hook);

// What the hook asks of `call`; no fault without a hook.
Fault faultFor(Call call);

}  // namespace recolor::file_calls
