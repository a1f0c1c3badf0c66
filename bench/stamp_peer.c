/* The stamper's peer in the benchmarks: the same work in plain C, making the same host calls.
 * Reads the directory, keeping the names that match the pattern (fnmatch, any letter case);
 * then looks each of them up (fstatat, and the DOS attributes in user.DOSATTRIB, by
 * getxattrat relative to the open directory where the kernel has it, else by path); then
 * opens each file read-only, reads its time from the open file (fstat), sets its modification
 * time to the same date at HH:MM:SS, local time (futimens), and closes it.
 * Usage: stamp_peer DIRECTORY PATTERN HH MM SS */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#ifndef SYS_getxattrat
#define SYS_getxattrat 464
#endif

static const char* const kAttrib = "user.DOSATTRIB";
static int no_getxattrat = 0;

static ssize_t read_attributes(int dir_fd, const char* dir, const char* name, char* value,
                               size_t size) {
  if (!no_getxattrat) {
    struct {
      uint64_t value;
      uint32_t size;
      uint32_t flags;
    } args = {(uint64_t)(uintptr_t)value, (uint32_t)size, 0};
    long got = syscall(SYS_getxattrat, dir_fd, name, 0, kAttrib, &args, sizeof args);
    if (got >= 0 || (errno != ENOSYS && errno != EPERM)) return (ssize_t)got;
    no_getxattrat = 1;
  }
  char path[8192];
  snprintf(path, sizeof path, "%s/%s", dir, name);
  return getxattr(path, kAttrib, value, size);
}

/* The host time of `date` at HH:MM:SS: mktime once per date, as a run mostly has one. */
static time_t stamp_of(const struct tm* date, int hour, int minute, int second) {
  static int year = -1, month = -1, day = -1;
  static time_t midnight_stamp;
  if (date->tm_year != year || date->tm_mon != month || date->tm_mday != day) {
    struct tm local = *date;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    midnight_stamp = mktime(&local);
    year = date->tm_year;
    month = date->tm_mon;
    day = date->tm_mday;
  }
  return midnight_stamp;
}

int main(int argc, char** argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: stamp_peer DIRECTORY PATTERN HH MM SS\n");
    return 2;
  }
  const char* dir = argv[1];
  const char* pattern = argv[2];
  int hour = atoi(argv[3]), minute = atoi(argv[4]), second = atoi(argv[5]);

  DIR* d = opendir(dir);
  if (d == NULL) {
    perror(dir);
    return 1;
  }
  size_t count = 0, capacity = 1024;
  char** names = malloc(capacity * sizeof *names);
  struct dirent* e;
  while ((e = readdir(d)) != NULL) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    if (fnmatch(pattern, e->d_name, FNM_CASEFOLD) != 0) continue;
    if (count == capacity) names = realloc(names, (capacity *= 2) * sizeof *names);
    names[count++] = strdup(e->d_name);
  }
  const int dir_fd = dirfd(d);

  /* First every match looked up, then every file kept stamped, in two passes as the stamper
   * makes them. */
  for (size_t i = 0; i < count; ++i) {
    struct stat st;
    char attributes[256];
    if (fstatat(dir_fd, names[i], &st, 0) == 0) {
      read_attributes(dir_fd, dir, names[i], attributes, sizeof attributes);
      if (S_ISREG(st.st_mode)) continue;
    }
    free(names[i]);
    names[i] = NULL;
  }
  int errors = 0;
  for (size_t i = 0; i < count; ++i) {
    if (names[i] == NULL) continue;
    struct stat st;
    int fd = openat(dir_fd, names[i], O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 || fstat(fd, &st) != 0) {
      ++errors;
      if (fd >= 0) close(fd);
      free(names[i]);
      continue;
    }
    struct tm local;
    localtime_r(&st.st_mtime, &local);
    struct timespec times[2] = {{0, UTIME_OMIT}, {stamp_of(&local, hour, minute, second), 0}};
    if (futimens(fd, times) != 0) ++errors;
    close(fd);
    free(names[i]);
  }
  free(names);
  closedir(d);
  puts(errors ? "There were errors with some files." : "Ok.");
  return 0;
}
