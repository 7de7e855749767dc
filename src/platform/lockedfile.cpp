#include "platform/lockedfile.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/shared_storage.hpp"

// Another copy holds the lock only for the few milliseconds of its save; a lock held for
// longer than this is not worth freezing the game for.
constexpr int LOCK_TRIES = 200;
constexpr long LOCK_RETRY_NANOSECONDS = 10 * 1000 * 1000;
// A path is followed through at most this many symbolic links, as the kernel does.
constexpr int MAX_LINK_HOPS = 40;
// Tries at the lock while other copies keep replacing the file under it.
constexpr int MAX_OPEN_ATTEMPTS = 8;

// ---------------------------------------------------------------------------------------------
// Opening

// Opens path only if it is, or with O_CREAT becomes, a regular file. Looking first spares a
// device the side effects of being opened; O_NONBLOCK keeps a FIFO swapped in meanwhile from
// waiting for a writer.
static int open_regular(const char *path, int flags) {
    struct stat info;
    if (stat(path, &info) == 0 && !S_ISREG(info.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    int fd = open(path, flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

FILE *open_regular_for_reading(const char *name) {
    int fd = open_regular(name, O_RDONLY);
    if (fd < 0)
        return nullptr;
    FILE *stream = fdopen(fd, "r");
    if (stream == nullptr)
        close(fd);
    return stream;
}

// The file that name leads to through symbolic links, which need not exist yet.
static bool follow_links(const char *name, char *path, size_t room) {
    int length = snprintf(path, room, "%s", name);
    if (length < 0 || static_cast<size_t>(length) >= room)
        return false;
    for (int hop = 0; hop < MAX_LINK_HOPS; ++hop) {
        struct stat info;
        if (lstat(path, &info) != 0 || !S_ISLNK(info.st_mode))
            return true;
        char link[PATH_MAX];
        ssize_t link_length = readlink(path, link, sizeof link - 1);
        if (link_length < 0)
            return false;
        link[link_length] = '\0';
        // A relative link is relative to the folder of the link itself.
        char next[PATH_MAX];
        const char *slash = strrchr(path, '/');
        if (link[0] == '/' || slash == nullptr)
            length = snprintf(next, sizeof next, "%s", link);
        else
            length =
                snprintf(next, sizeof next, "%.*s/%s", static_cast<int>(slash - path), path, link);
        if (length < 0 || static_cast<size_t>(length) >= room || length >= PATH_MAX)
            return false;
        memcpy(path, next, static_cast<size_t>(length) + 1);
    }
    return false;
}

// Opens the target for reading and writing, or makes it.
static bool open_target(LockedFile *file) {
    file->created = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (file_step_fails(STEP_OPEN_TARGET))
            return false;
        // Only a file that can be read back is rewritten: what it holds must not be lost.
        file->fd = open_regular(file->path, O_RDWR);
        if (file->fd >= 0 || errno != ENOENT)
            return file->fd >= 0;
        file->fd = open_regular(file->path, O_RDWR | O_CREAT | O_EXCL);
        if (file->fd >= 0) {
            file->created = true;
            return true;
        }
        // Another copy made it meanwhile: open that one.
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// False only while another process holds the lock. Where the file system has no locks the
// save goes on without one, as it always could.
static bool take_lock(int fd) {
    const struct timespec pause = {0, LOCK_RETRY_NANOSECONDS};
    for (int tries = 0; tries < LOCK_TRIES; ++tries) {
        bool failed = file_step_fails(STEP_LOCK) || flock(fd, LOCK_EX | LOCK_NB) != 0;
        if (!failed || (errno != EWOULDBLOCK && errno != EINTR))
            return true;
        nanosleep(&pause, nullptr);
    }
    return false;
}

// False once another copy has renamed a new file over the one that this copy holds.
static bool still_named(const LockedFile *file) {
    struct stat held;
    struct stat named;
    return fstat(file->fd, &held) == 0 && stat(file->path, &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

static void close_target(LockedFile *file) {
    if (file->created && still_named(file))
        unlink(file->path);
    close(file->fd);
    file->fd = -1;
}

// The temporary file's path: the folder of the target and the last part of name.
static bool name_temp(LockedFile *file, const char *name) {
    const char *base = strrchr(name, '/');
    base = base == nullptr ? name : base + 1;
    const char *slash = strrchr(file->path, '/');
    int folder_length = slash == nullptr ? 0 : static_cast<int>(slash - file->path) + 1;
    int length = snprintf(file->temp_path, sizeof file->temp_path, "%.*s%s%s", folder_length,
                          file->path, base, LOCKED_FILE_TEMP_SUFFIX);
    if (length < 0 || static_cast<size_t>(length) >= sizeof file->temp_path)
        return false;
    // A link named like the temporary file of its own target: the target is never the temp.
    if (strcmp(file->temp_path, file->path) == 0)
        snprintf(file->temp_path, sizeof file->temp_path, "%s%s", file->path,
                 LOCKED_FILE_TEMP_SUFFIX);
    return true;
}

static bool open_and_lock(LockedFile *file, const char *name) {
    memset(file, 0, sizeof *file);
    file->fd = -1;
    file->temp_fd = -1;
    file->temp_lock_fd = -1;
    file->old_copy_fd = -1;
    for (int attempt = 0; attempt < MAX_OPEN_ATTEMPTS; ++attempt) {
        if (!follow_links(name, file->path, sizeof file->path) || !open_target(file))
            return false;
        file->opened = true;
        if (!take_lock(file->fd)) {
            // Whoever holds the lock has the file now: not this copy's to remove.
            file->locked_elsewhere = true;
            file->created = false;
            close_target(file);
            return false;
        }
        if (still_named(file)) {
            if (name_temp(file, name))
                return true;
            close_target(file);
            return false;
        }
        // The lock came with a file no longer in the list's place: start again on the new one.
        file->created = false;
        close_target(file);
    }
    return false;
}

bool open_locked_file(LockedFile *file, const char *name) {
    // Where another copy's saves are not seen at once, they are brought in first.
    begin_storage_change(StoredFiles::TOP_LIST);
    if (open_and_lock(file, name))
        return true;
    end_storage_change(StoredFiles::TOP_LIST);
    return false;
}

FILE *read_locked_file(LockedFile *file) {
    // Rewritten in place, the file itself no longer holds the old content: its copy does.
    int source = file->old_copy_fd >= 0 ? file->old_copy_fd : file->fd;
    int copy = fcntl(source, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return nullptr;
    FILE *stream = lseek(copy, 0, SEEK_SET) == 0 ? fdopen(copy, "r") : nullptr;
    if (stream == nullptr)
        close(copy);
    return stream;
}

// ---------------------------------------------------------------------------------------------
// Rewriting

static bool write_all_at(int fd, const char *bytes, size_t length, off_t offset) {
    while (length > 0) {
        ssize_t written = pwrite(fd, bytes, length, offset);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        length -= static_cast<size_t>(written);
        offset += written;
    }
    return true;
}

enum TempResult { TEMP_MADE, TEMP_NOT_MADE, TEMP_FAILED };

static TempResult open_temp(LockedFile *file) {
    // What an interrupted save left under this name is taken over.
    unlink(file->temp_path);
    if (file_step_fails(STEP_OPEN_TEMP))
        return TEMP_NOT_MADE;
    file->temp_fd =
        open(file->temp_path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file->temp_fd < 0)
        return TEMP_NOT_MADE;
    file->temp_made = true;
    // Locked before it takes the list's place, and held through a descriptor of its own: once
    // renamed, the lock of the old file no longer keeps another copy out, this one does, until
    // the save lets go (what it does beside the list comes after the rename).
    if (flock(file->temp_fd, LOCK_EX | LOCK_NB) != 0 && errno != ENOLCK && errno != EINVAL &&
        errno != EOPNOTSUPP)
        return TEMP_FAILED;
    file->temp_lock_fd = fcntl(file->temp_fd, F_DUPFD_CLOEXEC, 0);
    if (file->temp_lock_fd < 0)
        return TEMP_FAILED;
    struct stat target;
    if (fstat(file->fd, &target) != 0)
        return TEMP_FAILED;
    // The new file takes the old one's place: its owner where allowed (only root may give a
    // file away, a member may keep the group), then its permissions.
    if (fchown(file->temp_fd, target.st_uid, target.st_gid) != 0 &&
        fchown(file->temp_fd, static_cast<uid_t>(-1), target.st_gid) != 0) {
    }
    if (file_step_fails(STEP_SET_MODE) || fchmod(file->temp_fd, target.st_mode & 07777) != 0)
        return TEMP_FAILED;
    return TEMP_MADE;
}

// Copies the first size bytes of from into to, a block at a time: a list of any size is
// copied without a buffer of its size.
static bool copy_bytes(int from, int to, off_t size) {
    char block[64 * 1024];
    for (off_t done = 0; done < size;) {
        size_t want = static_cast<size_t>(std::min<off_t>(size - done, sizeof block));
        ssize_t got = pread(from, block, want, done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || !write_all_at(to, block, static_cast<size_t>(got), done))
            return false;
        done += got;
    }
    return true;
}

// Keeps the old content, to be read while the file is overwritten and to be put back if the
// rewrite in place fails: in a file in memory, outside the game's heap.
static bool keep_old_bytes(LockedFile *file) {
    struct stat info;
    if (fstat(file->fd, &info) != 0)
        return false;
    int copy = memfd_create("top-list-old", MFD_CLOEXEC);
    if (copy < 0)
        return false;
    if (!copy_bytes(file->fd, copy, info.st_size)) {
        close(copy);
        return false;
    }
    file->old_copy_fd = copy;
    file->old_size = info.st_size;
    return true;
}

bool begin_rewrite(LockedFile *file) {
    file->written = 0;
    file->write_failed = false;
    switch (open_temp(file)) {
    case TEMP_MADE:
        return true;
    case TEMP_FAILED:
        return false;
    case TEMP_NOT_MADE:
        break;
    }
    // No file can be made beside it (a folder the user may not write, a file system out of
    // inodes): the target is rewritten in place.
    file->in_place = keep_old_bytes(file);
    return file->in_place;
}

bool write_text(LockedFile *file, const char *text, size_t length) {
    if (file->write_failed)
        return false;
    int fd = file->temp_fd >= 0 ? file->temp_fd : file->fd;
    while (length > 0) {
        ssize_t written =
            file_step_fails(STEP_WRITE) ? -1 : pwrite(fd, text, length, file->written);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            file->write_failed = true;
            file->error = written < 0 ? errno : EIO;
            return false;
        }
        text += written;
        length -= static_cast<size_t>(written);
        file->written += written;
    }
    return true;
}

static bool sync_file(int fd) {
    return !file_step_fails(STEP_SYNC) && fsync(fd) == 0;
}

// False, with the step's errno kept, when it failed.
static bool step_done(LockedFile *file, bool done) {
    if (!done && file->error == 0)
        file->error = errno;
    return done;
}

static bool commit_temp(LockedFile *file) {
    // On disk before the rename, or a crash could leave an empty list behind.
    bool ok = step_done(file, sync_file(file->temp_fd));
    ok = step_done(file, !file_step_fails(STEP_CLOSE_TEMP)) && ok;
    ok = step_done(file, close(file->temp_fd) == 0) && ok;
    file->temp_fd = -1;
    if (!ok ||
        !step_done(file, !file_step_fails(STEP_RENAME) && rename(file->temp_path, file->path) == 0))
        return false;
    file->temp_made = false;
    // The list is the new file now, and this save holds its lock.
    close(file->fd);
    file->fd = file->temp_lock_fd;
    file->temp_lock_fd = -1;
    return true;
}

static bool commit_in_place(LockedFile *file) {
    return step_done(file, !file_step_fails(STEP_TRUNCATE) &&
                               ftruncate(file->fd, file->written) == 0 && sync_file(file->fd));
}

bool commit_rewrite(LockedFile *file) {
    if (file->write_failed)
        return false;
    file->committed = file->temp_made ? commit_temp(file) : commit_in_place(file);
    return file->committed;
}

static void undo_rewrite(LockedFile *file) {
    if (file->temp_fd >= 0) {
        close(file->temp_fd);
        file->temp_fd = -1;
    }
    if (file->temp_lock_fd >= 0) {
        close(file->temp_lock_fd);
        file->temp_lock_fd = -1;
    }
    if (file->temp_made) {
        unlink(file->temp_path);
        file->temp_made = false;
    } else if (file->old_copy_fd >= 0) {
        // Best effort: the blocks of the old content are there to be written again.
        if (copy_bytes(file->old_copy_fd, file->fd, file->old_size) &&
            ftruncate(file->fd, file->old_size) == 0)
            fsync(file->fd);
    }
}

bool out_of_space(const LockedFile *file) {
    return file->temp_made && (file->error == ENOSPC || file->error == EDQUOT);
}

bool rewrite_in_place_instead(LockedFile *file) {
    undo_rewrite(file);
    file->written = 0;
    file->write_failed = false;
    file->error = 0;
    file->in_place = keep_old_bytes(file);
    return file->in_place;
}

void release_locked_file(LockedFile *file) {
    if (!file->committed)
        undo_rewrite(file);
    else
        file->created = false;
    if (file->old_copy_fd >= 0) {
        close(file->old_copy_fd);
        file->old_copy_fd = -1;
    }
    if (file->fd >= 0) {
        // A kill here comes after the new list is in place.
        file_step_fails(STEP_UNLOCK);
        close_target(file);
    }
    end_storage_change(StoredFiles::TOP_LIST);
}
