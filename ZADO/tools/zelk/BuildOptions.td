// Options of `zelk build`: the shared compile options and the output ones.
include "ZADO/tools/zelk/SharedCompileOptions.td"

def grp_output : OptionGroup<"Output options">;

defm emit : Value<["--"], "emit", grp_output, "FILE_TYPE",
  "The kind of output to emit: `exe` (default): emit an executable binary file. `shared-lib`: emit a shared (dynamic) library. `object`: (EXPERIMENTAL) emit a single object file. `llvm`: emit unoptimized LLVM IR. `llvm-bitcode`: emit bitcode of unoptimized LLVM IR. `asm`: emit assembly code; for GPU targets a sidecar file per kernel is written beside the host assembly (`.ptx` for NVIDIA, `.amdgcn` for AMD, `.ll` for Metal).">;
defm o : Value<["-"], "o", grp_output, "PATH",
  "Sets the path and filename for the executable output. By default, it outputs the executable to the current directory, with the same name and no extension.">;
