#include "platform/folder.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/filesteps.hpp"

bool open_folder(Folder *folder, const char *path, bool make) {
    if (make)
        mkdir(path, 0777);
    folder->fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return folder->fd >= 0;
}

void close_folder(Folder *folder) {
    if (folder->fd >= 0)
        close(folder->fd);
    folder->fd = -1;
}

FolderEntry folder_entry(const Folder *folder, const char *name, off_t *size) {
    struct stat info;
    if (fstatat(folder->fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? ENTRY_NONE : ENTRY_OTHER;
    if (size != nullptr)
        *size = info.st_size;
    return S_ISREG(info.st_mode) ? ENTRY_REGULAR : ENTRY_OTHER;
}

int open_in_folder(const Folder *folder, const char *name, off_t *size) {
    // O_NOFOLLOW: a link at the name is refused; O_NONBLOCK: a FIFO does not wait for a writer.
    int fd = openat(folder->fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return -1;
    }
    *size = info.st_size;
    return fd;
}

bool remove_in_folder(const Folder *folder, const char *name) {
    return unlinkat(folder->fd, name, 0) == 0;
}

static bool sync_folder(const Folder *folder) {
    return !file_step_fails(STEP_NEW_SYNC_FOLDER) && fsync(folder->fd) == 0;
}

bool rename_in_folder(const Folder *folder, const char *from, const char *to) {
    int fd = openat(folder->fd, from, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool synced = fsync(fd) == 0;
    close(fd);
    if (!synced || renameat(folder->fd, from, folder->fd, to) != 0)
        return false;
    sync_folder(folder);
    return true;
}

void walk_folder(const Folder *folder, void (*visit)(const char *name, void *user), void *user) {
    int fd = fcntl(folder->fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return;
    DIR *dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return;
    }
    // readdir hands out one entry at a time from its own buffer. Removing the entry just read
    // leaves the others to come as they were; whether one renamed meanwhile comes again is open,
    // and visit takes it as it finds it.
    for (dirent *item = readdir(dir); item != nullptr; item = readdir(dir)) {
        if (strcmp(item->d_name, ".") == 0 || strcmp(item->d_name, "..") == 0)
            continue;
        visit(item->d_name, user);
    }
    closedir(dir);
}

bool begin_new_file(NewFile *file, const Folder *folder, const char *temp_name) {
    file->folder = folder;
    file->fd = -1;
    file->failed = false;
    int length = snprintf(file->temp_name, sizeof file->temp_name, "%s", temp_name);
    if (length < 0 || static_cast<size_t>(length) >= sizeof file->temp_name) {
        file->temp_name[0] = '\0';
        errno = ENAMETOOLONG;
        return false;
    }
    if (file_step_fails(STEP_NEW_OPEN)) {
        file->temp_name[0] = '\0';
        return false;
    }
    // O_EXCL with O_NOFOLLOW: made here and now, never a file or a link that stood there.
    file->fd = openat(folder->fd, temp_name,
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    // Only a name this file took is ever removed again.
    if (file->fd < 0)
        file->temp_name[0] = '\0';
    return file->fd >= 0;
}

bool write_new_file(NewFile *file, const void *bytes, size_t size) {
    const char *at = static_cast<const char *>(bytes);
    while (!file->failed && size > 0) {
        if (file_step_fails(STEP_NEW_WRITE)) {
            file->failed = true;
            break;
        }
        ssize_t written = write(file->fd, at, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            file->failed = true;
            break;
        }
        at += written;
        size -= static_cast<size_t>(written);
    }
    return !file->failed;
}

bool commit_new_file(NewFile *file, const char *name) {
    // On disk before the rename, or a crash could leave an empty file under the name.
    bool ok = !file->failed && !file_step_fails(STEP_NEW_SYNC) && fsync(file->fd) == 0;
    if (file_step_fails(STEP_NEW_CLOSE))
        ok = false;
    if (close(file->fd) != 0)
        ok = false;
    file->fd = -1;
    ok = ok && !file_step_fails(STEP_NEW_RENAME) &&
         renameat(file->folder->fd, file->temp_name, file->folder->fd, name) == 0;
    if (!ok) {
        abandon_new_file(file);
        return false;
    }
    file->temp_name[0] = '\0';
    // The rename itself on disk; the file is in place whatever this says.
    sync_folder(file->folder);
    return true;
}

void abandon_new_file(NewFile *file) {
    if (file->fd >= 0)
        close(file->fd);
    file->fd = -1;
    if (file->temp_name[0] != '\0')
        unlinkat(file->folder->fd, file->temp_name, 0);
    file->temp_name[0] = '\0';
}
