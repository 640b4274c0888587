#include <new>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "run/run_sequence.h"

// A working folder that no drive holds leaves nothing to run on: exit code 3, path not found.
constexpr int exit_no_drive = 3;

int main(int argc, char** argv) {
  guard_signals();
  try {
    std::string message;
    if (!start_file_system(message)) {
      console_note(message);
      end_process(exit_no_drive);
    }
    end_process(run_sequence(command_arguments(argc, argv)));
  } catch (const std::bad_alloc&) {
    runtime_error(status_heap_overflow, "allocation of memory");
  }
}
