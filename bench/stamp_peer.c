/* The stamper's peer in the benchmarks: the same work in plain C. Reads the directory, then
 * for each name that matches the pattern (fnmatch, any letter case) stats it, opens it
 * read-only and sets its modification time to the same date at HH:MM:SS, local time.
 * Usage: stamp_peer DIRECTORY PATTERN HH MM SS */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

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
  closedir(d);

  int errors = 0;
  char path[8192];
  for (size_t i = 0; i < count; ++i) {
    snprintf(path, sizeof path, "%s/%s", dir, names[i]);
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) continue;
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      ++errors;
      continue;
    }
    struct tm local;
    localtime_r(&st.st_mtime, &local);
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    struct timespec times[2] = {{0, UTIME_OMIT}, {mktime(&local), 0}};
    if (futimens(fd, times) != 0) ++errors;
    close(fd);
    free(names[i]);
  }
  free(names);
  puts(errors ? "There were errors with some files." : "Ok.");
  return 0;
}
