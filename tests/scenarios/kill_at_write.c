/* Preloaded into a child program: counts its writes (write, pwrite, fsync and their kin) to the files whose
 * path holds BLESSING_KILL_FILE, and ends the process with SIGKILL just before write number
 * BLESSING_KILL_AT_WRITE (0: count only). When the process ends by itself, the count is left in the file
 * BLESSING_KILL_COUNT_FILE. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

static const char* watched;
static long killAt;
static long counted;

__attribute__((constructor)) static void Setup(void) {
  watched = getenv("BLESSING_KILL_FILE");
  const char* at = getenv("BLESSING_KILL_AT_WRITE");
  killAt = at ? atol(at) : 0;
}

__attribute__((destructor)) static void Report(void) {
  const char* file = getenv("BLESSING_KILL_COUNT_FILE");
  if (!file || !watched) return;
  FILE* f = fopen(file, "w");
  if (!f) return;
  fprintf(f, "%ld\n", counted);
  fclose(f);
}

static void Point(int fd) {
  if (!watched || !*watched) return;
  char link[64], path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return;
  path[n] = 0;
  if (!strstr(path, watched)) return;
  const long now = __atomic_add_fetch(&counted, 1, __ATOMIC_SEQ_CST);
  if (killAt > 0 && now == killAt) raise(SIGKILL);
}

typedef ssize_t (*WriteFn)(int, const void*, size_t);
typedef ssize_t (*PwriteFn)(int, const void*, size_t, off_t);
typedef ssize_t (*Pwrite64Fn)(int, const void*, size_t, off64_t);
typedef int (*SyncFn)(int);
typedef int (*TruncateFn)(int, off_t);

#define REAL(name, type)                                                                                       \
  static type real_##name;                                                                                     \
  if (!real_##name) real_##name = (type)dlsym(RTLD_NEXT, #name)

ssize_t write(int fd, const void* buf, size_t n) {
  REAL(write, WriteFn);
  Point(fd);
  return real_write(fd, buf, n);
}
ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) {
  REAL(pwrite, PwriteFn);
  Point(fd);
  return real_pwrite(fd, buf, n, at);
}
ssize_t pwrite64(int fd, const void* buf, size_t n, off64_t at) {
  REAL(pwrite64, Pwrite64Fn);
  Point(fd);
  return real_pwrite64(fd, buf, n, at);
}
int fsync(int fd) {
  REAL(fsync, SyncFn);
  Point(fd);
  return real_fsync(fd);
}
int fdatasync(int fd) {
  REAL(fdatasync, SyncFn);
  Point(fd);
  return real_fdatasync(fd);
}
int ftruncate(int fd, off_t size) {
  REAL(ftruncate, TruncateFn);
  Point(fd);
  return real_ftruncate(fd, size);
}
