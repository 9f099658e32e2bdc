/* An LD_PRELOAD library that makes one file-system step fail on purpose.
 *
 * It counts the steps a process takes on paths below MV_FAULT_ROOT: opening a
 * file for writing, writing, fsync, rename, unlink and creating a folder. The
 * step numbered MV_FAULT_AT fails with EIO (ENOSPC for a write). Every counted
 * step is logged to MV_FAULT_LOG as "number step path", so a harness learns how
 * many points there are and which one failed.
 *
 * With MV_FAULT_NO_THREADS_AFTER=TEXT, once a file whose path contains TEXT is
 * opened for writing below the root, every new thread is refused (EAGAIN, as
 * when a process has reached its limit); each refusal is logged as
 * "-1 thread refused", outside the numbered steps.
 *
 * With MV_FAULT_MKDIR_RACE=PATH and MV_FAULT_MKDIR_RACE_TARGET=DIR, a link
 * PATH -> DIR is made just before the process creates the folder PATH.
 *
 * With MV_FAULT_FSYNC_FROM=N, every fsync numbered N or later fails with EIO
 * too, as on a disk that has gone bad (MV_FAULT_AT still fails its one step).
 *
 * With MV_FAULT_KILL_AT=N, the process kills itself (SIGKILL) as it is about
 * to take step N: a power cut at exactly that step, as far as the files go.
 *
 * With MV_FAULT_NO_TMPFILE set, opening an unnamed file (O_TMPFILE) fails with
 * EOPNOTSUPP anywhere, as on a file system without them. Linking a file to a
 * name below the root (linkat) is a counted step, "link". */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#define MAX_TRACKED_FD 65536

static const char* g_root;
static size_t g_root_len;
static long g_fail_at = -1;
static int g_log_fd = -1;
static long g_count;
static unsigned char g_tracked[MAX_TRACKED_FD];
static char g_fd_path[64][256]; /* path of tracked fds below 64, for the log */
static const char* g_no_threads_after;
static int g_refuse_threads;
static long g_fsync_from = -1;
static int g_no_tmpfile;
static long g_kill_at;

__attribute__((constructor)) static void fault_init(void) {
  g_root = getenv("MV_FAULT_ROOT");
  g_root_len = g_root ? strlen(g_root) : 0;
  const char* at = getenv("MV_FAULT_AT");
  if (at) g_fail_at = atol(at);
  g_no_threads_after = getenv("MV_FAULT_NO_THREADS_AFTER");
  const char* fsync_from = getenv("MV_FAULT_FSYNC_FROM");
  if (fsync_from) g_fsync_from = atol(fsync_from);
  g_no_tmpfile = getenv("MV_FAULT_NO_TMPFILE") != NULL;
  const char* kill_at = getenv("MV_FAULT_KILL_AT");
  g_kill_at = kill_at ? atol(kill_at) : 0;
  const char* log = getenv("MV_FAULT_LOG");
  if (log) g_log_fd = (int)syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

static int below_root(const char* path) { return g_root_len && path && strncmp(path, g_root, g_root_len) == 0; }

/* The vault names the files in a folder it holds open as /proc/self/fd/N/NAME.
 * Such a path counts (and is logged) as the folder's own path joined with
 * NAME, so the steps in that folder stay below the root. Any other path is
 * its own. */
static const char* seen_path(const char* path, char* buf, size_t size) {
  static const char prefix[] = "/proc/self/fd/";
  if (!path || strncmp(path, prefix, sizeof prefix - 1) != 0) return path;
  const char* number = path + sizeof prefix - 1;
  const char* rest = number + strspn(number, "0123456789");
  if (rest == number || (*rest != '/' && *rest != '\0')) return path;
  char link[64];
  snprintf(link, sizeof link, "%.*s", (int)(rest - path), path);
  ssize_t n = readlink(link, buf, size - 1);
  if (n <= 0 || (size_t)n + strlen(rest) >= size) return path;
  buf[n] = '\0';
  strcat(buf, rest);
  return buf;
}
#define SEEN(name)       \
  char name##_buf[4096]; \
  const char* name##_seen = seen_path(name, name##_buf, sizeof name##_buf)

/* Counts one step and returns its number. */
static long count_step(const char* what, const char* path) {
  long n = __atomic_add_fetch(&g_count, 1, __ATOMIC_SEQ_CST);
  if (n == g_kill_at) syscall(SYS_kill, (pid_t)syscall(SYS_getpid), SIGKILL);
  if (g_log_fd >= 0) {
    char line[512];
    int len = snprintf(line, sizeof line, "%ld %s %s\n", n, what, path ? path : "?");
    if (len > 0) syscall(SYS_write, g_log_fd, line, (size_t)(len < (int)sizeof line ? len : (int)sizeof line - 1));
  }
  return n;
}

/* Counts one step; returns nonzero when this step must fail. */
static int step(const char* what, const char* path) { return count_step(what, path) == g_fail_at; }

static int fsync_step(const char* path) {
  long n = count_step("fsync", path);
  return n == g_fail_at || (g_fsync_from > 0 && n >= g_fsync_from);
}

static int tracked(int fd) { return fd >= 0 && fd < MAX_TRACKED_FD && g_tracked[fd]; }
static const char* fd_path(int fd) { return fd >= 0 && fd < 64 ? g_fd_path[fd] : "(fd)"; }

static void track(int fd, const char* path) {
  if (fd < 0 || fd >= MAX_TRACKED_FD) return;
  g_tracked[fd] = 1;
  if (fd < 64) snprintf(g_fd_path[fd], sizeof g_fd_path[fd], "%s", path);
}

#define REAL(name, type)   \
  static type real_##name; \
  if (!real_##name) real_##name = (type)dlsym(RTLD_NEXT, #name)

static int open_common(int dirfd, const char* path, int flags, mode_t mode, int use_at) {
  typedef int (*openat_t)(int, const char*, int, ...);
  REAL(openat, openat_t);
  int writing = (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
  if (g_no_tmpfile && (flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  SEEN(path);
  if (below_root(path_seen) && writing && step("open", path_seen)) {
    errno = EIO;
    return -1;
  }
  int fd = real_openat(use_at ? dirfd : AT_FDCWD, path, flags, mode);
  if (fd >= 0 && below_root(path_seen)) track(fd, path_seen);
  if (fd >= 0 && below_root(path_seen) && writing && g_no_threads_after && strstr(path_seen, g_no_threads_after))
    __atomic_store_n(&g_refuse_threads, 1, __ATOMIC_SEQ_CST);
  return fd;
}

int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = va_arg(ap, mode_t);
    va_end(ap);
  }
  return open_common(AT_FDCWD, path, flags, mode, 0);
}
int open64(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = va_arg(ap, mode_t);
    va_end(ap);
  }
  return open_common(AT_FDCWD, path, flags, mode, 0);
}
int openat(int dirfd, const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = va_arg(ap, mode_t);
    va_end(ap);
  }
  return open_common(dirfd, path, flags, mode, 1);
}
int openat64(int dirfd, const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = va_arg(ap, mode_t);
    va_end(ap);
  }
  return open_common(dirfd, path, flags, mode, 1);
}

int close(int fd) {
  typedef int (*close_t)(int);
  REAL(close, close_t);
  if (fd >= 0 && fd < MAX_TRACKED_FD) g_tracked[fd] = 0;
  return real_close(fd);
}

ssize_t write(int fd, const void* buf, size_t n) {
  typedef ssize_t (*write_t)(int, const void*, size_t);
  REAL(write, write_t);
  if (tracked(fd) && step("write", fd_path(fd))) {
    errno = ENOSPC;
    return -1;
  }
  return real_write(fd, buf, n);
}
ssize_t pwrite(int fd, const void* buf, size_t n, off_t off) {
  typedef ssize_t (*pwrite_t)(int, const void*, size_t, off_t);
  REAL(pwrite, pwrite_t);
  if (tracked(fd) && step("write", fd_path(fd))) {
    errno = ENOSPC;
    return -1;
  }
  return real_pwrite(fd, buf, n, off);
}
ssize_t pwrite64(int fd, const void* buf, size_t n, off_t off) { return pwrite(fd, buf, n, off); }
ssize_t writev(int fd, const struct iovec* iov, int count) {
  typedef ssize_t (*writev_t)(int, const struct iovec*, int);
  REAL(writev, writev_t);
  if (tracked(fd) && step("write", fd_path(fd))) {
    errno = ENOSPC;
    return -1;
  }
  return real_writev(fd, iov, count);
}

int fsync(int fd) {
  typedef int (*fsync_t)(int);
  REAL(fsync, fsync_t);
  if (tracked(fd) && fsync_step(fd_path(fd))) {
    errno = EIO;
    return -1;
  }
  return real_fsync(fd);
}
int fdatasync(int fd) {
  typedef int (*fdatasync_t)(int);
  REAL(fdatasync, fdatasync_t);
  if (tracked(fd) && fsync_step(fd_path(fd))) {
    errno = EIO;
    return -1;
  }
  return real_fdatasync(fd);
}

int rename(const char* from, const char* to) {
  typedef int (*rename_t)(const char*, const char*);
  REAL(rename, rename_t);
  SEEN(from);
  SEEN(to);
  if ((below_root(from_seen) || below_root(to_seen)) && step("rename", to_seen)) {
    errno = EIO;
    return -1;
  }
  return real_rename(from, to);
}
int renameat(int fd1, const char* from, int fd2, const char* to) {
  typedef int (*renameat_t)(int, const char*, int, const char*);
  REAL(renameat, renameat_t);
  SEEN(from);
  SEEN(to);
  if ((below_root(from_seen) || below_root(to_seen)) && step("rename", to_seen)) {
    errno = EIO;
    return -1;
  }
  return real_renameat(fd1, from, fd2, to);
}

int linkat(int fd1, const char* from, int fd2, const char* to, int flags) {
  typedef int (*linkat_t)(int, const char*, int, const char*, int);
  REAL(linkat, linkat_t);
  SEEN(to);
  if (below_root(to_seen) && step("link", to_seen)) {
    errno = EIO;
    return -1;
  }
  return real_linkat(fd1, from, fd2, to, flags);
}

int unlink(const char* path) {
  typedef int (*unlink_t)(const char*);
  REAL(unlink, unlink_t);
  SEEN(path);
  if (below_root(path_seen) && step("unlink", path_seen)) {
    errno = EIO;
    return -1;
  }
  return real_unlink(path);
}
int unlinkat(int dirfd, const char* path, int flags) {
  typedef int (*unlinkat_t)(int, const char*, int);
  REAL(unlinkat, unlinkat_t);
  SEEN(path);
  if (below_root(path_seen) && step("unlink", path_seen)) {
    errno = EIO;
    return -1;
  }
  return real_unlinkat(dirfd, path, flags);
}
int remove(const char* path) {
  typedef int (*remove_t)(const char*);
  REAL(remove, remove_t);
  SEEN(path);
  if (below_root(path_seen) && step("unlink", path_seen)) {
    errno = EIO;
    return -1;
  }
  return real_remove(path);
}
int rmdir(const char* path) {
  typedef int (*rmdir_t)(const char*);
  REAL(rmdir, rmdir_t);
  SEEN(path);
  if (below_root(path_seen) && step("unlink", path_seen)) {
    errno = EIO;
    return -1;
  }
  return real_rmdir(path);
}

int mkdir(const char* path, mode_t mode) {
  typedef int (*mkdir_t)(const char*, mode_t);
  REAL(mkdir, mkdir_t);
  SEEN(path);
  if (below_root(path_seen) && step("mkdir", path_seen)) {
    errno = EIO;
    return -1;
  }
  /* Another user wins the race for a name in a shared folder: just before our
   * mkdir, a link to a folder of theirs appears under that name. */
  const char* race_name = getenv("MV_FAULT_MKDIR_RACE");
  const char* race_target = getenv("MV_FAULT_MKDIR_RACE_TARGET");
  if (race_name && race_target && path && strcmp(path, race_name) == 0) symlink(race_target, path);
  return real_mkdir(path, mode);
}
int mkdirat(int dirfd, const char* path, mode_t mode) {
  typedef int (*mkdirat_t)(int, const char*, mode_t);
  REAL(mkdirat, mkdirat_t);
  SEEN(path);
  if (below_root(path_seen) && step("mkdir", path_seen)) {
    errno = EIO;
    return -1;
  }
  return real_mkdirat(dirfd, path, mode);
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
  typedef int (*pthread_create_t)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  REAL(pthread_create, pthread_create_t);
  if (__atomic_load_n(&g_refuse_threads, __ATOMIC_SEQ_CST)) {
    static const char line[] = "-1 thread refused\n";
    if (g_log_fd >= 0) syscall(SYS_write, g_log_fd, line, sizeof line - 1);
    return EAGAIN;
  }
  return real_pthread_create(thread, attr, start, arg);
}
