// Options of `zelk doc`.
include "llvm/Option/OptParser.td"

def grp_common : OptionGroup<"Common options">;
def grp_compilation : OptionGroup<"Compilation options">;
def grp_diagnostics : OptionGroup<"Compilation diagnostic options">,
  HelpText<"Controls how the Zelk compiler outputs diagnostics related to compiling and running Zelk source code.">;
def grp_output : OptionGroup<"Output options">;
def grp_validation : OptionGroup<"Validation options">,
  HelpText<"The following validation options help ensure that your docstrings use valid structure and meet other style criteria. By default, warnings are emitted only if the docstrings contain errors that prevent translation to the output format. (More options coming later.)">;

defvar both = ["--", "-"];

// A value option: the separate form and its hidden joined "=" alias.
multiclass Value<list<string> prefixes, string name, OptionGroup group,
                 string meta, string help, list<OptionFlag> flags = []> {
  def NAME : Separate<prefixes, name>, Group<group>, MetaVarName<meta>,
    HelpText<help>, Flags<flags>;
  def NAME#_EQ : Joined<prefixes, name#"=">, Group<group>,
    Alias<!cast<Separate>(NAME)>, Flags<[HelpHidden]>;
}

def diagnose_missing_doc_strings : Flag<both, "diagnose-missing-doc-strings">,
  Group<grp_validation>,
  HelpText<"Emits diagnostic warnings for missing or partial doc strings.">;
defm diagnostic_format : Value<both, "diagnostic-format", grp_common, "FORMAT",
  "The format in which diagnostics and error messages are printed. Must be one of \"text\" or \"json\" (\"text\" is the default).">;
defm docs_base_path : Value<both, "docs-base-path", grp_validation, "PATH",
  "Sets the path prefix for generated documentation links.">;
def help_hidden : Flag<both, "help-hidden">, Group<grp_common>,
  HelpText<"Displays help for hidden options.">;
def help : Flag<both, "help">, Group<grp_common>,
  HelpText<"Displays help information.">;
def h : Flag<["-"], "h">, Group<grp_common>, Alias<help>;
def I : JoinedOrSeparate<["-"], "I">, Group<grp_compilation>, MetaVarName<"PATH">,
  HelpText<"Appends the given path to the list of directories that Zelk will search for any package/module dependencies. That is, if the file you pass to `zelk doc` imports any packages that do not reside in the local path and are not part of the Zelk standard library, use this to specify the path where Zelk can find those packages.">;
defm raz_notes_per_diagnostic : Value<both, "raz-notes-per-diagnostic", grp_diagnostics, "INTEGER",
  "When the Zelk compiler emits diagnostics, it sometimes also prints notes with additional information. This option sets an upper threshold on the number of notes that can be printed with a diagnostic. If not specified, the default maximum is 10.">;
defm o : Value<["-"], "o", grp_output, "PATH",
  "Sets the path and filename for the JSON output. If not provided, output is written to stdout.">;
defm strip_file_prefix : Value<["-"], "strip-file-prefix", grp_diagnostics, "PATH",
  "Strip this prefix from filenames used for diagnostics & debugging.", [HelpHidden]>;
def validate_doc_strings : Flag<both, "validate-doc-strings">,
  Group<grp_diagnostics>, Flags<[HelpHidden]>,
  HelpText<"Deprecated: use -Werror instead. Treat doc string warnings as errors.">;
def Werror : Flag<both, "Werror">, Group<grp_diagnostics>,
  HelpText<"Treat warnings as errors.">;
def Wno_error : Flag<both, "Wno-error">, Group<grp_diagnostics>,
  HelpText<"Do not treat warnings as errors (overrides -Werror).">;
