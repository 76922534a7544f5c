// Options of `zelk debug`: its own attach, debugger and debug-server
// options, and the compile options it forwards to `run` when it builds and
// debugs a Zelk file.
#define ZELK_NO_DIAGNOSTIC_FORMAT
include "ZADO/tools/zelk/SharedCompileOptions.td"

def grp_attach : OptionGroup<"Attach options">;
def grp_debug_server : OptionGroup<"Debug server options">;
def grp_debugger : OptionGroup<"Debugger options">;
def grp_cuda_gdb : OptionGroup<"cuda-gdb options">;

// Attach options.
defm pid : Value<both, "pid", grp_attach, "PID",
  "Indicates the debugger to attach to the process with the given PID.">;
defm process_name : Value<both, "process-name", grp_attach, "NAME",
  "Indicates the debugger to attach to the process with the given name or path.">;
def dry_run : Flag<both, "dry-run">, Group<grp_attach>, Flags<[HelpHidden]>,
  HelpText<"Instead of executing LLDB on the CLI, dumps the command that would be used to start the LLDB command-line interface. If using the RPC mode, dumps the payload that would be sent to the RPC server.">;

// cuda-gdb options.
def cuda_gdb : Flag<both, "cuda-gdb">, Group<grp_cuda_gdb>,
  HelpText<"Uses cuda-gdb instead of LLDB for debugging. In this mode, it's possible to step into GPU code, but the CPU debugging experience is degraded.">;
defm cuda_gdb_path : Value<both, "cuda-gdb-path", grp_cuda_gdb, "CUDA_GDB_PATH",
  "Uses the given CUDA_GDB_PATH instead of looking for cuda-gdb in the PATH environment variable.">;
def break_on_launch : Flag<both, "break-on-launch">, Group<grp_cuda_gdb>,
  HelpText<"Set the breakOnLaunch option for cuda-gdb.  This makes the debugger break on the first instruction of every launched kernel.">;

// Debugger options.
defm X : Value<both, "X", grp_debugger, "ARG",
  "Passes ARG as an argument to the debugger when the debug session is launched using the debugger command-line interface. This option can be specified multiple times. It is ignored when using the RPC mode.">;

// Debug server options.
def vscode : Flag<both, "vscode">, Group<grp_debug_server>,
  HelpText<"Launches the debug session on VS Code via the Zelk extension.">;
def rpc : Flag<both, "rpc">, Group<grp_debug_server>,
  HelpText<"Alias for --vscode.">;
defm terminal : Value<["--"], "terminal", grp_debug_server, "TERMINAL",
  "The type of terminal to use when starting a launch debug session.\n\n* `console` (default): the debuggee will be launched in the default environment for the editor. If using VS Code, this will be the Debug Console.\n* `dedicated`: the debuggee will be launched in a dedicated terminal within the editor.">;
defm port : Value<both, "port", grp_debug_server, "PORT",
  "Uses the given PORT to communicate with the RPC debug server. Defaults to trying all ports from 12355 to 12364 inclusive.">;
def stop_on_entry : Flag<both, "stop-on-entry">, Group<grp_debug_server>,
  HelpText<"Automatically stop after launch.">;
defm init_command : Value<both, "init-command", grp_debug_server, "INIT_COMMAND",
  "Initialization command executed upon debugger startup. Can be specified multiple times.">;
