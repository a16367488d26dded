// The one atomic file save of the client. Every writer of a whole file goes
// through it, so one function holds the guarantee: readers and a crash see
// either the old content or the new one, never a mix.
//
// Steps: a unique temporary file beside the target (created new with
// O_EXCL, so no link is followed), every byte written, fsync, the mode set,
// rename over the target (a link at the target is replaced, not followed),
// fsync of the folder. On failure the temporary file is removed and the
// target is left as it was.
//
// A save syncs to disk and can take long: keep it out of loops on the
// user-interface thread.
#pragma once

#include <vlplatform/vlplatformExport.h>

#include <cstddef>
#include <filesystem>
#include <string>

namespace plat {

// The mode of the saved file.
enum : int {
    // The target's mode when it exists, 0600 for a new file: the default of
    // stored user data and settings.
    kSaveModeKeepOrPrivate = -1,
    // The target's mode when it exists, 0666 less the umask for a new file:
    // files the user asked for (downloads, exported images).
    kSaveModeKeepOrUmask = -2,
};

struct [[nodiscard]] SaveResult {
    int err = 0;            // errno of the failed step; 0: saved
    const char* step = "";  // "path", "mkstemp", "write", "fsync", "chmod", "rename"
    explicit operator bool() const { return err == 0; }
};

// mode: one of the values above, or a permission mode (0 to 07777) that the
// file always gets, whatever the old file had (key files: 0600).
VLPLATFORM_EXPORT SaveResult SaveFileAtomic(const std::filesystem::path& target, const void* data,
                                            std::size_t len, int mode = kSaveModeKeepOrPrivate);

// A client path (UTF-16, '\' or '/' separators) as a file-system path; empty
// for a null or empty text or one that is not valid UTF-16.
VLPLATFORM_EXPORT std::filesystem::path FsPathFromWide(const char16_t* path);

}  // namespace plat
