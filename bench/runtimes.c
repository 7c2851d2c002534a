/* Times whole program runs side by side: each command runs RUNS times, the
 * commands taking turns (one run of each, then the next round), so a slow
 * stretch of the machine falls on all of them alike. No shell and no
 * interpreter stands between the timer and the program: posix_spawn, then
 * waitpid, with standard input and output on /dev/null.
 *
 *   runtimes RUNS LABEL=COMMAND [LABEL=COMMAND ...]
 *
 * COMMAND is split at spaces (no quoting). Leading words NAME=VALUE are
 * set in that command's environment only, the way a shell takes them, so
 * commands that differ in one variable need no program between the timer
 * and them. Ten warm-up runs of each come
 * first. Prints one line per command: label, median, 10th and 90th
 * percentile in milliseconds. A run that exits non-zero stops everything:
 * the timing of a failure is no answer. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

struct command {
  const char* label;
  char* argv[64];
  char** envp;
  double* times;
};

/* The length of the name in an assignment NAME=VALUE, or 0 when `word` is
 * none. */
static size_t assigned_name(const char* word) {
  size_t n = 0;
  while (word[n] == '_' || (word[n] >= 'A' && word[n] <= 'Z') ||
         (word[n] >= 'a' && word[n] <= 'z') || (n > 0 && word[n] >= '0' && word[n] <= '9')) {
    ++n;
  }
  return n > 0 && word[n] == '=' ? n : 0;
}

/* This process's environment with `assignments` (count of them) replacing
 * or adding their variables. */
static char** environment_with(char** assignments, int count) {
  size_t size = 0;
  while (environ[size] != NULL) ++size;
  char** envp = (char**)calloc(size + (size_t)count + 1, sizeof *envp);
  size_t n = 0;
  for (size_t e = 0; e < size; ++e) {
    int replaced = 0;
    for (int a = 0; a < count && !replaced; ++a) {
      const size_t length = assigned_name(assignments[a]) + 1;
      replaced = strncmp(environ[e], assignments[a], length) == 0;
    }
    if (!replaced) envp[n++] = environ[e];
  }
  for (int a = 0; a < count; ++a) envp[n++] = assignments[a];
  return envp;
}

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

static double run_once(const struct command* c, posix_spawn_file_actions_t* quiet) {
  pid_t pid;
  const double start = now_ms();
  if (posix_spawn(&pid, c->argv[0], quiet, NULL, c->argv, c->envp) != 0) {
    fprintf(stderr, "runtimes: cannot start %s\n", c->argv[0]);
    exit(2);
  }
  int status;
  if (waitpid(pid, &status, 0) != pid) {
    perror("runtimes: waitpid");
    exit(2);
  }
  const double elapsed = now_ms() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "runtimes: %s failed (status %d)\n", c->label, status);
    exit(2);
  }
  return elapsed;
}

static int by_value(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: runtimes RUNS LABEL=COMMAND [LABEL=COMMAND ...]\n");
    return 2;
  }
  const int runs = atoi(argv[1]);
  const int count = argc - 2;
  if (runs < 1) {
    fprintf(stderr, "runtimes: RUNS must be a positive number\n");
    return 2;
  }
  struct command* commands = calloc((size_t)count, sizeof *commands);
  for (int i = 0; i < count; ++i) {
    char* labelled = argv[i + 2];
    char* equals = strchr(labelled, '=');
    if (equals == NULL) {
      fprintf(stderr, "runtimes: %s is not LABEL=COMMAND\n", labelled);
      return 2;
    }
    *equals = '\0';
    commands[i].label = labelled;
    char* assignments[64];
    int assigned = 0;
    int n = 0;
    for (char* word = strtok(equals + 1, " "); word != NULL && n < 63; word = strtok(NULL, " ")) {
      if (n == 0 && assigned < 64 && assigned_name(word) > 0) {
        assignments[assigned++] = word;
      } else {
        commands[i].argv[n++] = word;
      }
    }
    commands[i].argv[n] = NULL;
    if (n == 0) {
      fprintf(stderr, "runtimes: %s names no program\n", commands[i].label);
      return 2;
    }
    commands[i].envp = environment_with(assignments, assigned);
    commands[i].times = calloc((size_t)runs, sizeof(double));
  }

  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);

  for (int i = 0; i < count; ++i) {
    for (int w = 0; w < 10; ++w) run_once(&commands[i], &quiet);
  }
  for (int r = 0; r < runs; ++r) {
    for (int i = 0; i < count; ++i) commands[i].times[r] = run_once(&commands[i], &quiet);
  }
  for (int i = 0; i < count; ++i) {
    qsort(commands[i].times, (size_t)runs, sizeof(double), by_value);
    printf("%s\t%.3f\t%.3f\t%.3f\n", commands[i].label, commands[i].times[runs / 2],
           commands[i].times[runs / 10], commands[i].times[runs - 1 - runs / 10]);
  }
  return 0;
}
