// Options of `zelk precompile` (and its deprecated alias `package`).
include "llvm/Option/OptParser.td"

def grp_common : OptionGroup<"Common options">;
def grp_compilation : OptionGroup<"Compilation options">;
def grp_diagnostics : OptionGroup<"Compilation diagnostic options">,
  HelpText<"Controls how the Zelk compiler outputs diagnostics related to compiling and running Zelk source code.">;
def grp_output : OptionGroup<"Output options">;

defvar both = ["--", "-"];

// A value option: the separate form and its hidden joined "=" alias.
multiclass Value<list<string> prefixes, string name, OptionGroup group,
                 string meta, string help, list<OptionFlag> flags = []> {
  def NAME : Separate<prefixes, name>, Group<group>, MetaVarName<meta>,
    HelpText<help>, Flags<flags>;
  def NAME#_EQ : Joined<prefixes, name#"=">, Group<group>,
    Alias<!cast<Separate>(NAME)>, Flags<[HelpHidden]>;
}

defm bitcode_libs : Value<both, "bitcode-libs", grp_compilation, "LIBS",
  "External bitcode libraries to package into the generated package.", [HelpHidden]>;
def diagnose_missing_doc_strings : Flag<both, "diagnose-missing-doc-strings">,
  Group<grp_diagnostics>,
  HelpText<"Emits diagnostics for missing or partial doc strings.">;
defm diagnostic_format : Value<both, "diagnostic-format", grp_common, "FORMAT",
  "The format in which diagnostics and error messages are printed. Must be one of \"text\" or \"json\" (\"text\" is the default).">;
def disable_builtins : Flag<both, "disable-builtins">, Group<grp_diagnostics>,
  HelpText<"Do not use builtins when create package.">;
def disable_warnings : Flag<both, "disable-warnings">, Group<grp_diagnostics>,
  HelpText<"Do not print warning messages.">;
defm experimental_export_fixit : Value<both, "experimental-export-fixit", grp_diagnostics, "YAML_FILE",
  "Export fix-its to a YAML file in clang-tidy format instead of applying them directly. The file can be applied using 'clang-apply-replacements'. WARNING: this feature is highly experimental.">;
def experimental_fixit : Flag<both, "experimental-fixit">, Group<grp_diagnostics>,
  HelpText<"Automatically apply fix-its to the code, and rerun the command again after the fix-its are applied. WARNING: this feature is highly experimental and may result in irreversible data loss.">;
def help_hidden : Flag<both, "help-hidden">, Group<grp_common>,
  HelpText<"Displays help for hidden options.">;
def help : Flag<both, "help">, Group<grp_common>,
  HelpText<"Displays help information.">;
def h : Flag<["-"], "h">, Group<grp_common>, Alias<help>;
def ignore_incompatible_precompiled_file_errors
  : Flag<["--"], "ignore-incompatible-precompiled-file-errors">, Group<grp_diagnostics>,
  HelpText<"Ignore errors encountered when loading incompatible Zelk precompiled files.">;
def I : JoinedOrSeparate<["-"], "I">, Group<grp_compilation>, MetaVarName<"PATH">,
  HelpText<"Appends the given path to the list of directories to search for imported Zelk files.">;
defm raz_notes_per_diagnostic : Value<both, "raz-notes-per-diagnostic", grp_diagnostics, "INTEGER",
  "When the Zelk compiler emits diagnostics, it sometimes also prints notes with additional information. This option sets an upper threshold on the number of notes that can be printed with a diagnostic. If not specified, the default maximum is 10.">;
def zelk_search_paths : JoinedOrSeparate<["-"], "zelk-search-paths">, Group<grp_diagnostics>,
  MetaVarName<"PATH">, Flags<[HelpHidden]>,
  HelpText<"Specify additional search paths for Zelk modules.">;
defm o : Value<["-"], "o", grp_output, "PATH",
  "Sets the path and filename for the output package. The filename must end with `.zelkc` or `.zelkpkg`. The filename given here defines the package name you can then use to import the code (minus the file extension). If you don't specify this option, a `.zelkc` file is generated in the current working directory, with a name based on the name of the input directory.">;
defm strip_file_prefix : Value<["-"], "strip-file-prefix", grp_diagnostics, "PATH",
  "Strip this prefix from filenames used for diagnostics & debugging.", [HelpHidden]>;
def warn_on_unstable_apis : Flag<both, "warn-on-unstable-apis">, Group<grp_diagnostics>,
  HelpText<"Warn when using unstable APIs from the standard library.">;
def Werror : Flag<both, "Werror">, Group<grp_diagnostics>,
  HelpText<"Treat warnings as errors.">;
def Wno_error : Flag<both, "Wno-error">, Group<grp_diagnostics>,
  HelpText<"Do not treat warnings as errors.">;
