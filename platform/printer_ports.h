// The three printer ports on the host. Port 0, 1 and 2 are configured by
// FICH_PRINTER, FICH_PRINTER2 and FICH_PRINTER3:
//   a path       bytes are appended to that file or device (created if
//                missing) as they come;
//   "|command"   bytes are piped to the command, run by /bin/sh -c with its
//                output thrown away and its error output kept for the
//                report; one command runs for each print job;
//   empty        no printer.
// When FICH_PRINTER is unset, port 0 pipes to "lp -s" if an lp command is
// on PATH, else it has no printer; PATH is searched when port 0 is first
// used, so a program that never prints never looks for lp.
// A job fails when one of its bytes cannot be sent (no printer, a file that
// cannot be opened or written, a command that stopped reading) or when its
// command ends with a status other than 0; the failure's reason is the
// command's first line of error output when it wrote one.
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
  // Ends the print jobs still running; their failures go unreported.
  ~HostPrinterPorts() override;
  HostPrinterPorts(const HostPrinterPorts&) = delete;
  HostPrinterPorts& operator=(const HostPrinterPorts&) = delete;

  // Ends a job running on `port` (a failure of it is kept for
  // TakeJobFailure); ready when the port has a printer that looks usable (a
  // pipe always does, a path when it or, for a new file, its folder is
  // writable).
  uint8_t Init(int port) override;
  // Writes the byte through at once, starting the job if none runs. Once
  // a write failed the port stays not ready until the job ends.
  uint8_t Write(int port, uint8_t byte) override;
  // Ends every job: closes the files and pipes and waits for the commands,
  // taking their exit status.
  void Flush() override;
  PrintJobFailure TakeJobFailure() override;

  // What `port` is configured to: a path, "|command", or empty for none.
  std::string Sink(int port);

 private:
  static constexpr int kPortCount = 3;

  struct Port {
    std::string sink;       // the configuration, empty for no printer
    std::string noPrinter;  // why there is no printer, when sink is empty
    int fd = -1;            // the open file or pipe while a job runs
    int errors = -1;        // the command's error output while it runs
    pid_t child = -1;       // the command of a piped job
    bool inJob = false;     // a byte was sent since the job began
    bool failed = false;    // a write or start of this job failed
    std::string failure;    // why it failed
  };

  // Opens the file or starts the command; false (with port.failure set)
  // when it cannot.
  static bool StartJob(Port& port);
  // Closes the sink, reaps the command and keeps a failure of the job.
  void EndJob(int port);
  // Settles port 0's sink on lp from PATH when FICH_PRINTER left it to
  // that, the first time it is asked for.
  void FindDefaultSink();

  Port ports_[kPortCount];
  bool lookForLp_ = false;   // port 0 still waits for the PATH search
  std::string path_;         // the PATH for that search
  PrintJobFailure failure_;  // the first failure not yet taken
};

// The full path of `command` found on `path` (directories separated by
// ':', an empty one meaning the current folder); empty when not found.
std::string FindOnPath(const char* path, const char* command);

}  // namespace fich
