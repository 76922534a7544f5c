// The options that the compiling commands (build, run, debug) share. Each
// command's table includes this file and adds its own options.
include "llvm/Option/OptParser.td"

def grp_common : OptionGroup<"Common options">;
def grp_compilation : OptionGroup<"Compilation options">;
def grp_diagnostics : OptionGroup<"Compilation diagnostic options">,
  HelpText<"Controls how the Zelk compiler outputs diagnostics related to compiling and running Zelk source code.">;
def grp_experimental : OptionGroup<"Experimental compilation options">;
def grp_linker : OptionGroup<"Linker options">;
def grp_target : OptionGroup<"Target options">;

defvar both = ["--", "-"];

// A value option: the separate form and its hidden joined "=" alias.
multiclass Value<list<string> prefixes, string name, OptionGroup group,
                 string meta, string help, list<OptionFlag> flags = []> {
  def NAME : Separate<prefixes, name>, Group<group>, MetaVarName<meta>,
    HelpText<help>, Flags<flags>;
  def NAME#_EQ : Joined<prefixes, name#"=">, Group<group>,
    Alias<!cast<Separate>(NAME)>, Flags<[HelpHidden]>;
}

// Common options.
def help_hidden : Flag<both, "help-hidden">, Group<grp_common>,
  HelpText<"Displays help for hidden options.">;
def help : Flag<both, "help">, Group<grp_common>,
  HelpText<"Displays help information.">;
def h : Flag<["-"], "h">, Group<grp_common>, Alias<help>;
// `debug` prints its own errors as text only and defines
// ZELK_NO_DIAGNOSTIC_FORMAT before including this file.
#ifndef ZELK_NO_DIAGNOSTIC_FORMAT
defm diagnostic_format : Value<both, "diagnostic-format", grp_common, "FORMAT",
  "The format in which diagnostics and error messages are printed. Must be one of \"text\" or \"json\" (\"text\" is the default).">;
#endif

// Compilation options.
defm optimization_level : Value<both, "optimization-level", grp_compilation, "LEVEL",
  "Sets the level of optimization to use at compilation. The value must be a number between 0 and 3. The default is 3.">;
def O : JoinedOrSeparate<["-"], "O">, Group<grp_compilation>,
  Alias<optimization_level>, MetaVarName<"LEVEL">;
def no_optimization : Flag<both, "no-optimization">, Group<grp_compilation>,
  Alias<optimization_level>, AliasArgs<["0"]>;
defm debug_level : Value<both, "debug-level", grp_compilation, "LEVEL",
  "Sets the level of debug info to use at compilation. The value must be one of: `none`, `line-tables`, or `full`. Default is `none`, except when using `zelk debug foo.zelk`, which defaults to `full`. Please note that there are issues when generating debug info for some Zelk programs that have yet to be addressed.">;
def g0 : Flag<["-"], "g0">, Group<grp_compilation>, Alias<debug_level>, AliasArgs<["none"]>;
def g1 : Flag<["-"], "g1">, Group<grp_compilation>, Alias<debug_level>, AliasArgs<["line-tables"]>;
def g2 : Flag<["-"], "g2">, Group<grp_compilation>, Alias<debug_level>, AliasArgs<["full"]>;
def g : Flag<["-"], "g">, Group<grp_compilation>, Alias<debug_level>, AliasArgs<["full"]>;
def D : JoinedOrSeparate<["-"], "D">, Group<grp_compilation>, MetaVarName<"KEY=VALUE">,
  HelpText<"Defines a named value that can be used from within the Zelk source file being executed. For example, `-Dfoo=42` defines a name `foo` that, when queried with the `std.defines` module from within the Zelk program, would yield the compile-time value `42`.">;
def I : JoinedOrSeparate<["-"], "I">, Group<grp_compilation>, MetaVarName<"PATH">,
  HelpText<"Appends the given path to the list of directories to search for imported Zelk files.">;
defm num_threads : Value<both, "num-threads", grp_compilation, "NUM",
  "Sets the maximum number of threads to use for compilation. The default is 0 (use all available threads).">;
def j : JoinedOrSeparate<["-"], "j">, Group<grp_compilation>, Alias<num_threads>,
  MetaVarName<"NUM">;
defm elaboration_error_limit : Value<both, "elaboration-error-limit", grp_compilation, "ELABERRORLIMIT",
  "Sets limit to number of produced errors during elaboration before stop emitting diagnostics. The default is 20, and the limit can be disabled with -elaboration-error-limit=0.",
  [HelpHidden]>;
def elaboration_error_include_prelude : Flag<both, "elaboration-error-include-prelude">,
  Group<grp_compilation>,
  HelpText<"Show elaboration error with locations in zelk startup modules (prelude).">;
defm elaboration_error_verbose : Value<both, "elaboration-error-verbose", grp_compilation, "ELABERRORVERBOSE",
  "Controls how parameter values are displayed as part of elaboration errors when function instantiation fails. The default is `simple-params`, which display concretized parameter values for simple types, including numeric types and strings, in a user-friendly format; `no-params` means don't display any concrete parameter values; `all-params` means show all concrete parameter values.",
  [HelpHidden]>;
defm elaboration_raz_depth : Value<both, "elaboration-raz-depth", grp_compilation, "ELABMAXDEPTH",
  "The maximum elaborator instantiation depth. Default is std::numeric_limits<unsigned>::raz(). Elaborator errors out if the depth of compile time recursion exceeds this value.",
  [HelpHidden]>;
defm loop_unrolling_warn_threshold : Value<both, "loop-unrolling-warn-threshold", grp_compilation, "LUWT",
  "Sets loop unrolling factor warning threshold, default is 1024, set to 0 to disable the warning.",
  [HelpHidden]>;

// Compilation diagnostic options.
def disable_warnings : Flag<both, "disable-warnings">, Group<grp_diagnostics>,
  HelpText<"Do not print warning messages.">;
def Werror : Flag<both, "Werror">, Group<grp_diagnostics>,
  HelpText<"Treat warnings as errors.">;
def Wno_error : Flag<both, "Wno-error">, Group<grp_diagnostics>,
  HelpText<"Do not treat warnings as errors.">;
def warn_on_unstable_apis : Flag<both, "warn-on-unstable-apis">, Group<grp_diagnostics>,
  HelpText<"Warn when using unstable APIs from the standard library.">;
def ignore_incompatible_precompiled_file_errors
  : Flag<["--"], "ignore-incompatible-precompiled-file-errors">, Group<grp_diagnostics>,
  HelpText<"Ignore errors encountered when loading incompatible Zelk precompiled files.">;
def diagnose_missing_doc_strings : Flag<both, "diagnose-missing-doc-strings">,
  Group<grp_diagnostics>,
  HelpText<"Emits diagnostics for missing or partial doc strings.">;
def disable_builtins : Flag<both, "disable-builtins">, Group<grp_diagnostics>,
  HelpText<"Do not use builtins when create package.">;
defm raz_notes_per_diagnostic : Value<both, "raz-notes-per-diagnostic", grp_diagnostics, "INTEGER",
  "When the Zelk compiler emits diagnostics, it sometimes also prints notes with additional information. This option sets an upper threshold on the number of notes that can be printed with a diagnostic. If not specified, the default maximum is 10.">;
def zelk_search_paths : JoinedOrSeparate<["-"], "zelk-search-paths">, Group<grp_diagnostics>,
  MetaVarName<"PATH">, Flags<[HelpHidden]>,
  HelpText<"Specify additional search paths for Zelk modules.">;
defm strip_file_prefix : Value<["-"], "strip-file-prefix", grp_diagnostics, "PATH",
  "Strip this prefix from filenames used for diagnostics & debugging.", [HelpHidden]>;
def experimental_fixit : Flag<both, "experimental-fixit">, Group<grp_diagnostics>,
  HelpText<"Automatically apply fix-its to the code, and rerun the command again after the fix-its are applied. WARNING: this feature is highly experimental and may result in irreversible data loss.">;
defm experimental_export_fixit : Value<both, "experimental-export-fixit", grp_diagnostics, "YAML_FILE",
  "Export fix-its to a YAML file in clang-tidy format instead of applying them directly. The file can be applied using 'clang-apply-replacements'. WARNING: this feature is highly experimental.">;

// Experimental compilation options.
defm sanitize : Value<both, "sanitize", grp_experimental, "CHECK",
  "Turns on runtime checks. The following values are supported: `address` (detects memory issues), and `thread` (detects multi-threading issues).">;
def shared_libasan : Flag<both, "shared-libasan">, Group<grp_experimental>,
  HelpText<"Dynamically link the address sanitizer runtime. Requires address sanitization turned on with `--sanitize` option.">;
defm external_libasan : Value<both, "external-libasan", grp_experimental, "FILE",
  "Uses the provided file as libasan instead of the default provided by the system. This file must provide a compatible interface as libasan, and must be present at both compile time and run time of the program.",
  [HelpHidden]>;
defm bitcode_libs : Value<both, "bitcode-libs", grp_experimental, "LIBS",
  "External bitcode libraries to link into the generated LLVM IR.", [HelpHidden]>;
defm debug_info_language : Value<both, "debug-info-language", grp_experimental, "LANGUAGE",
  "Sets the language to emit as part of the debug info. The supported languages are: `Zelk`, and `C`. `Zelk` is the default. `C` is useful to enable rudimentary debugging and binary introspection in tools that don't understand Zelk, but is not required for `zelk debug`.">;

// Target options.
defm target_triple : Value<both, "target-triple", grp_target, "TRIPLE",
  "Sets the compilation target triple. Defaults to the host target.">;
defm target_cpu : Value<both, "target-cpu", grp_target, "CPU",
  "Sets the compilation target CPU. Defaults to the host CPU.">;
defm target_features : Value<both, "target-features", grp_target, "FEATURES",
  "Sets the compilation target CPU features. Defaults to the host features.">;
defm march : Value<both, "march", grp_target, "ARCHITECTURE",
  "Sets the architecture for which to generate code.">;
defm mcpu : Value<both, "mcpu", grp_target, "CPU",
  "Sets the CPU for which to generate code.">;
defm mtune : Value<both, "mtune", grp_target, "TUNE",
  "Sets the CPU for which to tune code.">;
defm target_accelerator : Value<both, "target-accelerator", grp_target, "ACCELERATOR",
  "Sets the GPU or accelerator architecture for heterogeneous computing (e.g., sm_90 for NVIDIA H100, gfx942 for AMD MI300).">;
defm mcmodel : Value<both, "mcmodel", grp_target, "MCMODEL",
  "Sets the CodeModel for object file, i.e. small (default), medium or large.",
  [HelpHidden]>;
defm large_data_threshold : Value<both, "large-data-threshold", grp_target, "LDT",
  "Choose large data threshold for x86_64 medium code model.", [HelpHidden]>;
defm relocation_model : Value<both, "relocation-model", grp_target, "MODEL",
  "Sets the relocation model. Supported values: `static`, `pic` (default), `dynamic-no-pic`, `ropi`, `rwpi`, `ropi-rwpi`.",
  [HelpHidden]>;
def print_effective_target : Flag<["--"], "print-effective-target">, Group<grp_target>,
  HelpText<"Print the effective target configuration after absorbing all command-line flags and exit.">;
def print_supported_targets : Flag<["--"], "print-supported-targets">, Group<grp_target>,
  HelpText<"Print all available target names and exit.">;
def print_supported_cpus : Flag<["--"], "print-supported-cpus">, Group<grp_target>,
  HelpText<"Print valid CPU names for the specified target and exit. Requires --target-triple.">;
def print_supported_accelerators : Flag<["--"], "print-supported-accelerators">,
  Group<grp_target>,
  HelpText<"Print all supported GPU and accelerator architectures and exit.">;

// Linker options.
defm Xlinker : Value<["-"], "Xlinker", grp_linker, "ARG", "Pass ARG to the linker.">;
