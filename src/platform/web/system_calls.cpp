// Two calls that the browser's C library (emscripten's musl) declares but has no body for, and
// one whose body there loses files. The game's code uses them as on the desktop, and they keep
// their meaning here.

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

// A file in memory with no name: every file of the page is in memory, so a new file in /tmp,
// its name removed at once, is one.
extern "C" int memfd_create(const char *name, unsigned flags) {
    static unsigned made = 0;
    for (int tries = 0; tries < 100; ++tries) {
        char path[96];
        snprintf(path, sizeof path, "/tmp/%.40s-%u", name, made++);
        int fd =
            open(path, O_RDWR | O_CREAT | O_EXCL | ((flags & MFD_CLOEXEC) ? O_CLOEXEC : 0), 0600);
        if (fd >= 0) {
            unlink(path);
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

// Not there, as where the kernel forbids it: the allocation checker then reads through a pipe.
extern "C" ssize_t process_vm_readv(pid_t, const struct iovec *, unsigned long,
                                    const struct iovec *, unsigned long, unsigned long) {
    errno = ENOSYS;
    return -1;
}

// The page's files are in memory, and reach the browser's storage at the end of each change,
// under the tabs' lock (shared_storage.cpp): that is their way to the disk. Emscripten's own
// fsync stores the file's whole folder at once, in the middle of a change, and the storage tells
// a changed file only by its time to the millisecond: a list made empty and replaced by its
// temporary file within one millisecond was stored empty, and the replacement never. So fsync
// has nothing to do but check its file.
extern "C" int fsync(int fd) {
    return fcntl(fd, F_GETFD) < 0 ? -1 : 0;
}
