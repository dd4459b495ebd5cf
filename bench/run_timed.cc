// Runs one program and tells how long it took and how much memory it held,
// for the comparison run: the time from just before the program is started
// to just after it ended, so that nothing of the shell that runs the
// comparison is counted in it.
//
// Usage: fich_bench_time INPUT OUTPUT PROGRAM [ARGUMENT...]
//   The program reads INPUT as its standard input and writes its standard
//   output and standard error to OUTPUT; PROGRAM is looked up in PATH.
// Prints "MS STATUS PEAK": the wall time in ms, the exit status (128 + the
// signal when a signal ended it) and the peak resident memory in KiB.
// Exits 1 when the program could not be started.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: fich_bench_time INPUT OUTPUT PROGRAM [ARGUMENT...]\n");
    return 1;
  }
  const int input = open(argv[1], O_RDONLY | O_CLOEXEC);
  const int output = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (input < 0 || output < 0) {
    std::perror("fich_bench_time");
    return 1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input, 0);
  posix_spawn_file_actions_adddup2(&actions, output, 1);
  posix_spawn_file_actions_adddup2(&actions, output, 2);
  pid_t child = 0;
  const auto start = std::chrono::steady_clock::now();
  const int spawned = posix_spawnp(&child, argv[3], &actions, nullptr, argv + 3, environ);
  if (spawned != 0) {
    std::fprintf(stderr, "fich_bench_time: cannot start %s\n", argv[3]);
    return 1;
  }
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("fich_bench_time");
      return 1;
    }
  }
  const auto end = std::chrono::steady_clock::now();
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::printf("%.3f %d %ld\n", std::chrono::duration<double, std::milli>(end - start).count(), code,
              usage.ru_maxrss);
  return 0;
}
