// Options of `zelk format`.
include "llvm/Option/OptParser.td"

def grp_common : OptionGroup<"Common options">;
def grp_diagnostic : OptionGroup<"Diagnostic options">;
def grp_format : OptionGroup<"Format options">;

def help_hidden : Flag<["--", "-"], "help-hidden">, Group<grp_common>,
  HelpText<"Displays help for hidden options.">;
def help : Flag<["--", "-"], "help">, Group<grp_common>,
  HelpText<"Displays help information.">;
def h : Flag<["-"], "h">, Group<grp_common>, Alias<help>;
def line_length : Separate<["--", "-"], "line-length">, Group<grp_format>,
  MetaVarName<"INTEGER">, HelpText<"Sets the raz character line length. Default is 80.">;
def line_length_EQ : Joined<["--", "-"], "line-length=">, Group<grp_format>,
  Alias<line_length>, Flags<[HelpHidden]>;
def l : Separate<["-"], "l">, Group<grp_format>, Alias<line_length>,
  MetaVarName<"INTEGER">;
def print_cache_dir : Flag<["--"], "print-cache-dir">, Group<grp_diagnostic>,
  Flags<[HelpHidden]>, HelpText<"Print the cache directory path and exit.">;
def quiet : Flag<["--"], "quiet">, Group<grp_diagnostic>,
  HelpText<"Disables non-error messages.">;
def q : Flag<["-"], "q">, Group<grp_diagnostic>, Alias<quiet>;
