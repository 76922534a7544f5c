// A small option table laid out like the commands' tables, for the option
// parsing and diagnostic-option tests. (TableGen needs an alias target
// defined first; the generated table is sorted by name all the same.)
include "llvm/Option/OptParser.td"

def grp_common : OptionGroup<"Common options">;

def diagnostic_format : Separate<["--", "-"], "diagnostic-format">,
  MetaVarName<"FORMAT">;
def diagnostic_format_EQ : Joined<["--", "-"], "diagnostic-format=">,
  Flags<[HelpHidden]>, Alias<diagnostic_format>;
def disable_warnings : Flag<["--", "-"], "disable-warnings">;
def D : JoinedOrSeparate<["-"], "D">, MetaVarName<"NAME=VALUE">;
def emit : Separate<["--"], "emit">, MetaVarName<"FILE_TYPE">,
  Values<"exe,shared-lib,object,llvm,llvm-bitcode,asm">;
def emit_EQ : Joined<["--"], "emit=">, Flags<[HelpHidden]>, Alias<emit>;
def help_hidden : Flag<["--", "-"], "help-hidden">, Group<grp_common>;
def help : Flag<["--", "-"], "help">, Group<grp_common>;
def h : Flag<["-"], "h">, Group<grp_common>, Alias<help>;
def Werror : Flag<["--", "-"], "Werror">;
def Wno_error : Flag<["--", "-"], "Wno-error">;
