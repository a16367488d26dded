// The one atomic file save of the client. Every writer of a whole file goes
// through it, so one function holds the guarantee: readers and a crash see
// either the old content or the new one, never a mix.
//
// Steps: a unique temporary file beside the target (created new with
// O_EXCL, so no link is followed), every byte written, the mode (and the
// times, when given) set, fsync, rename over the target (a link at the
// target is replaced, not followed), fsync of the folder. On failure the
// temporary file is removed and the target is left as it was.
//
// The bytes come from a buffer or, for content too large to hold (file
// copies), from a source read piece by piece. A save that must not replace
// anything places the file with a rename that refuses an existing target,
// so a target made meanwhile by someone else wins.
//
// A save syncs to disk and can take long: keep it out of loops on the
// user-interface thread.
#pragma once

#include <vlplatform/vlplatformExport.h>

#include <cstddef>
#include <ctime>
#include <filesystem>
#include <functional>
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
    int err = 0;  // errno of the failed step; 0: saved
    // "path", "mkstemp", "read" (the source), "write", "chmod", "utimens",
    // "fsync", "rename" (EEXIST: a no-replace save found a target).
    const char* step = "";
    explicit operator bool() const { return err == 0; }
};

struct SaveOptions {
    // One of the values above, or a permission mode (0 to 07777) that the
    // file always gets, whatever the old file had (key files: 0600).
    int mode = kSaveModeKeepOrPrivate;
    // Refuse a target that exists (step "rename", EEXIST) instead of
    // replacing it; both files are then left as they were.
    bool noReplace = false;
    // Access and last-write times of the saved file (two entries, as
    // futimens takes them); null: the time of the save.
    const struct timespec* times = nullptr;
};

// Fills `buffer` with up to `capacity` next bytes of the content; returns
// how many (0: the end), or -1 with errno set when the source failed, which
// fails the save at step "read".
using SaveSource = std::function<std::ptrdiff_t(char* buffer, std::size_t capacity)>;

// mode: see SaveOptions::mode.
VLPLATFORM_EXPORT SaveResult SaveFileAtomic(const std::filesystem::path& target, const void* data,
                                            std::size_t len, int mode = kSaveModeKeepOrPrivate);
VLPLATFORM_EXPORT SaveResult SaveFileAtomic(const std::filesystem::path& target, const void* data,
                                            std::size_t len, const SaveOptions& options);
// The content read from `source` until it reports the end.
VLPLATFORM_EXPORT SaveResult SaveFileAtomic(const std::filesystem::path& target,
                                            const SaveSource& source,
                                            const SaveOptions& options = {});

// A client path (UTF-16, '\' or '/' separators) as a file-system path; empty
// for a null or empty text or one that is not valid UTF-16.
VLPLATFORM_EXPORT std::filesystem::path FsPathFromWide(const char16_t* path);

}  // namespace plat
