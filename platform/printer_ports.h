// The three printer ports on the host. Port 0, 1 and 2 are configured by
// FICH_PRINTER, FICH_PRINTER2 and FICH_PRINTER3:
//   a path       bytes are appended to that file or device (created if
//                missing) as they come;
//   "|command"   bytes are piped to the command, run by /bin/sh -c with its
//                output and error output thrown away; one command runs for
//                each print job, which ends at Flush;
//   empty        no printer.
// When FICH_PRINTER is unset, port 0 pipes to "lp -s" if an lp command is
// on PATH, else it has no printer.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

#include "console/devices.h"

namespace fich {

class HostPrinterPorts : public PrinterPorts {
 public:
  // Gives the value of an environment variable, or null when it is unset.
  using Lookup = std::function<const char*(const char*)>;

  // Takes the configuration from the process environment.
  HostPrinterPorts();
  // Takes the configuration (and PATH) from `lookup`, once, here.
  explicit HostPrinterPorts(const Lookup& lookup);
  // Ends the print jobs still running.
  ~HostPrinterPorts() override;
  HostPrinterPorts(const HostPrinterPorts&) = delete;
  HostPrinterPorts& operator=(const HostPrinterPorts&) = delete;

  // Ends a job running on `port` and forgets an earlier failure; ready when
  // the port has a printer that looks usable (a pipe always does, a path
  // when it or, for a new file, its folder is writable).
  uint8_t Init(int port) override;
  // Writes the byte through at once, starting the job if none runs. Once
  // a write failed the port stays not ready until the job ends.
  uint8_t Write(int port, uint8_t byte) override;
  // Ends every job: closes the files and pipes and waits for the commands.
  void Flush() override;

  // What `port` is configured to: a path, "|command", or empty for none.
  std::string Sink(int port) const;

 private:
  static constexpr int kPortCount = 3;

  struct Port {
    std::string sink;     // the configuration, empty for no printer
    int fd = -1;          // the open file or pipe while a job runs
    pid_t child = -1;     // the command of a piped job
    bool failed = false;  // a write or start of this job failed
  };

  // Opens the file or starts the command; false when it cannot.
  static bool StartJob(Port& port);
  // Closes the sink and reaps the command.
  static void EndJob(Port& port);

  Port ports_[kPortCount];
};

// The full path of `command` found on `path` (directories separated by
// ':', an empty one meaning the current folder); empty when not found.
std::string FindOnPath(const char* path, const char* command);

}  // namespace fich
